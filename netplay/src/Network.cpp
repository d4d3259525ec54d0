/*
 * Connects a room client to engine objects. Network is a thin static front over State, which
 * belongs to the current engine client and holds the room, the template pool, the table of views
 * by id and the callback targets. Outgoing work goes from Network through State to the room;
 * incoming reports arrive at Bridge, which lets State update objects first and then tells the
 * registered components. State::Frame runs as a system in the network-send phase, follows a level
 * load and services the room. Install has to come before anything that needs a room.
 */
#include "State.h"

#include <engine/content/Builtin.h>
#include <engine/content/ComponentRegistry.h>

#include <base/Check.h>
#include <base/Log.h>

#include <algorithm>
#include <exception>
#include <mutex>

namespace netplay {
namespace {

constexpr std::string_view kLog = "netplay";

using engine::Ref;
using engine::SceneObject;
using net::room::RoomCallbacks;

// Calls f on each component of the view's object that implements ViewCallbacks. The references are
// held in a local vector, so a callback may change the object's components without disturbing the
// loop. A standard exception is logged and the others still run.
template <class F>
void ForEachViewCallback(NetView& view, F&& f) {
    const Ref<SceneObject> object = view.Owner();
    if (!object) return;
    const std::vector<Ref<engine::Component>> components = object->Components();
    for (const Ref<engine::Component>& c : components) {
        auto* target = c ? dynamic_cast<ViewCallbacks*>(c.Get()) : nullptr;
        if (target == nullptr) continue;
        try {
            f(*target);
        } catch (const std::exception& e) {
            base::Log::Exception(kLog, std::string("a view callback threw: ") + e.what());
        }
    }
}

}  // namespace

namespace detail {

/// The one callback target netplay adds to its room client: binds each report to engine
/// objects, then passes it on to the registered component targets.
class Bridge final : public RoomCallbacks {
public:
    // Drops targets whose component is gone, then walks a copy of the list, since a callback may
    // add or remove targets while it runs. A target removed during the walk can still get the
    // current report. A standard exception stops at the target that threw it.
    template <class F>
    static void Fan(F&& f) {
        State& s = State::Get();
        std::erase_if(s.targets, [](const Ref<engine::Component>& t) { return !t; });
        const std::vector<Ref<engine::Component>> targets = s.targets;
        for (const Ref<engine::Component>& t : targets) {
            auto* callbacks = t ? dynamic_cast<RoomCallbacks*>(t.Get()) : nullptr;
            if (callbacks == nullptr) continue;
            try {
                f(*callbacks);
            } catch (const std::exception& e) {
                base::Log::Exception(kLog, std::string("a room callback target threw: ") + e.what());
            }
        }
    }

    void OnConnected() override { Fan([](RoomCallbacks& t) { t.OnConnected(); }); }
    void OnConnectedToMaster() override { Fan([](RoomCallbacks& t) { t.OnConnectedToMaster(); }); }
    // A lost connection ends the room as well, so instantiated objects are released here too. If a
    // leave is reported besides, the second pass finds none left.
    void OnDisconnected(net::room::DisconnectCause cause) override {
        State::Get().OnLeftRoom();
        Fan([cause](RoomCallbacks& t) { t.OnDisconnected(cause); });
    }
    void OnJoinedLobby() override { Fan([](RoomCallbacks& t) { t.OnJoinedLobby(); }); }
    void OnLeftLobby() override { Fan([](RoomCallbacks& t) { t.OnLeftLobby(); }); }
    void OnRoomListUpdate(const std::vector<net::room::RoomInfo>& rooms) override {
        Fan([&rooms](RoomCallbacks& t) { t.OnRoomListUpdate(rooms); });
    }
    void OnCreatedRoom() override { Fan([](RoomCallbacks& t) { t.OnCreatedRoom(); }); }
    void OnCreateRoomFailed(std::int16_t code, const std::string& message) override {
        Fan([code, &message](RoomCallbacks& t) { t.OnCreateRoomFailed(code, message); });
    }
    void OnJoinedRoom() override {
        State::Get().OnJoinedRoom();
        Fan([](RoomCallbacks& t) { t.OnJoinedRoom(); });
    }
    void OnJoinRoomFailed(std::int16_t code, const std::string& message) override {
        Fan([code, &message](RoomCallbacks& t) { t.OnJoinRoomFailed(code, message); });
    }
    void OnJoinRandomFailed(std::int16_t code, const std::string& message) override {
        Fan([code, &message](RoomCallbacks& t) { t.OnJoinRandomFailed(code, message); });
    }
    void OnLeftRoom() override {
        State::Get().OnLeftRoom();
        Fan([](RoomCallbacks& t) { t.OnLeftRoom(); });
    }
    void OnPlayerEntered(const net::room::Player& p) override { Fan([&p](RoomCallbacks& t) { t.OnPlayerEntered(p); }); }
    void OnPlayerLeft(const net::room::Player& p) override { Fan([&p](RoomCallbacks& t) { t.OnPlayerLeft(p); }); }
    void OnMasterClientSwitched(const net::room::Player& p) override {
        Fan([&p](RoomCallbacks& t) { t.OnMasterClientSwitched(p); });
    }
    void OnRoomPropertiesUpdate(const net::room::Properties& changes) override {
        Fan([&changes](RoomCallbacks& t) { t.OnRoomPropertiesUpdate(changes); });
    }
    void OnPlayerPropertiesUpdate(const net::room::Player& p, const net::room::Properties& changes) override {
        Fan([&p, &changes](RoomCallbacks& t) { t.OnPlayerPropertiesUpdate(p, changes); });
    }
    void OnEvent(const net::room::EventData& e) override { Fan([&e](RoomCallbacks& t) { t.OnEvent(e); }); }
    void OnRemoteCall(const net::room::RemoteCall& c) override {
        State::Get().OnRemoteCall(c);
        Fan([&c](RoomCallbacks& t) { t.OnRemoteCall(c); });
    }
    // Targets can look the new view up by its id, because the object has been made and registered
    // by then; when making it failed they are told all the same.
    void OnInstantiate(const net::room::InstantiateData& d) override {
        State::Get().OnInstantiate(d);
        Fan([&d](RoomCallbacks& t) { t.OnInstantiate(d); });
    }
    void OnDestroy(ViewId viewId) override {
        State::Get().OnDestroy(viewId);
        Fan([viewId](RoomCallbacks& t) { t.OnDestroy(viewId); });
    }
    void OnStream(const net::room::StreamData& s) override {
        State::Get().OnStream(s);
        Fan([&s](RoomCallbacks& t) { t.OnStream(s); });
    }
    void OnOwnershipTransferred(ViewId viewId, ActorNumber previous, ActorNumber owner) override {
        State::Get().OnOwnershipTransferred(viewId, previous, owner);
        Fan([=](RoomCallbacks& t) { t.OnOwnershipTransferred(viewId, previous, owner); });
    }
    void OnOwnershipTransferFailed(ViewId viewId, const std::string& reason) override {
        State::Get().OnOwnershipTransferFailed(viewId, reason);
        Fan([viewId, &reason](RoomCallbacks& t) { t.OnOwnershipTransferFailed(viewId, reason); });
    }
    void OnLoadLevel(const std::string& level) override {
        State::Get().OnLoadLevel(level);
        Fan([&level](RoomCallbacks& t) { t.OnLoadLevel(level); });
    }
    void OnRefused(net::room::Op op, const std::string& reason) override {
        Fan([op, &reason](RoomCallbacks& t) { t.OnRefused(op, reason); });
    }
    void OnNotCached(net::room::Op op, ViewId viewId, const std::string& method, std::uint8_t code) override {
        if (op == net::room::Op::Rpc) State::Get().OnCallNotCached(viewId, method);
        Fan([=, &method](RoomCallbacks& t) { t.OnNotCached(op, viewId, method, code); });
    }
};

// Registration comes first, so a State reached without a prior RegisterTypes still has the
// component type known. Without a current client there are no scenes or frames to hook into, and
// the constructor stops there.
State::State() : pool(std::make_shared<BuiltinTemplatePool>()) {
    RegisterTypes();
    engine::Client* client = engine::Client::Current();
    if (client == nullptr) return;
    // The incoming scene is active (its objects built, none created yet) when the old one has
    // unloaded: number its views now, so creation hooks already see their ids.
    client->SceneUnloaded().AddListener([](Ref<engine::Scene> old) {
        State& s = Get();
        std::erase_if(s.numbered, [&old](const Ref<engine::Scene>& sc) { return sc.Get() == old.Get(); });
        if (engine::Client* c = engine::Client::Current()) s.NumberScene(c->ActiveScene());
    });
    // A scene may reach NumberScene by this listener, the one above and NetView::OnCreate; the
    // numbered list makes the repeats harmless.
    client->SceneLoaded().AddListener([](Ref<engine::Scene> scene) { Get().NumberScene(scene); });
    client->AddSystem(engine::FramePhase::NetworkSend, "netplay", [] { Get().Frame(); });
}

State::~State() = default;

State& State::Get() {
    engine::Client* client = engine::Client::Current();
    if (client == nullptr) {
        // no client on this thread: a state of its own, so callers never crash
        thread_local State orphan;
        return orphan;
    }
    return client->Extension<State>();
}

// insert reports whether the key is new, so a repeated problem is logged once for this State. Keys
// begin with a kind word, as in "stream 1001", to keep different problems apart.
void State::LogOnce(const std::string& key, const std::string& line) {
    if (loggedOnce.insert(key).second) base::Log::Warning(kLog, line);
}

// Puts the view in the table under the id it already carries. Registering the same view twice is
// fine, and an entry whose view has died gives way to the new one; a different live view keeps the
// id and the newcomer is refused.
bool State::Register(const Ref<NetView>& view) {
    const ViewId id = view->ViewId();
    auto it = views.find(id);
    if (it != views.end() && it->second && it->second.Get() != view.Get()) {
        base::Log::Error(kLog, "view id " + std::to_string(Number(id)) + " is taken here; the new view stays unregistered");
        return false;
    }
    views[id] = view;
    NetViewAccess::Registered(*view) = true;
    return true;
}

// Clears the flag first, so a second call, such as one from OnDestroyed after Release, ends at
// once.
void State::Unregister(NetView& view) {
    if (!NetViewAccess::Registered(view)) return;
    NetViewAccess::Registered(view) = false;
    auto it = views.find(view.ViewId());
    if (it != views.end() && it->second.Get() == &view) views.erase(it);
    // Mirrors AddLocalView, which is called only for views that were not instantiated.
    if (!NetViewAccess::Instantiated(view) && room) room->RemoveLocalView(view.ViewId());
}

// Dead entries are cleared on lookup, so a null result covers both an unknown id and a view that
// is gone.
Ref<NetView> State::Find(ViewId viewId) {
    auto it = views.find(viewId);
    if (it == views.end()) return {};
    if (!it->second) {
        views.erase(it);
        return {};
    }
    return it->second;
}

// Gives the views of a scene ids 1, 2, 3 and so on in the order of its roots and their trees.
// Nothing is exchanged to agree on them, so clients match only if their copies of the scene hold
// the same views in the same order. A persistent scene is left out, and a scene is numbered once
// until it unloads.
void State::NumberScene(const Ref<engine::Scene>& scene) {
    if (!scene || scene->IsPersistent()) return;
    for (const Ref<engine::Scene>& s : numbered) {
        if (s.Get() == scene.Get()) return;
    }
    numbered.push_back(scene);
    std::int32_t next = 0;
    const std::vector<Ref<SceneObject>> roots = scene->Roots();
    for (const Ref<SceneObject>& root : roots) {
        if (!root) continue;
        root->VisitTree(true, [&](const SceneObject& o) {
            for (const Ref<NetView>& v : o.GetAll<NetView>()) {
                if (v->ViewId() != ViewId{} || NetViewAccess::Instantiated(*v)) continue;
                // The range ends one below kViewIdsPerActor: if that were 1000, id 999 would be
                // the last one given, since next is then 999 and 999 + 1 reaches the limit.
                if (next + 1 >= net::room::kViewIdsPerActor) {
                    base::Log::Error(kLog, "scene \"" + scene->Name() + "\" has more views than its id range; the rest stay local");
                    return false;
                }
                NetViewAccess::Setup(*v, ViewId{++next}, ActorNumber{}, ActorNumber{}, 0, Value(), {}, false, true);
                // Outside a room the view is only registered; OnJoinedRoom announces it later.
                if (Register(v) && InRoom()) room->AddLocalView(v->ViewId());
            }
            return true;
        });
    }
}

// Progress is reported before Service, so the room works with this frame's value. A failed load
// also ends with 1.0, because waiting longer would not bring the level and dispatch has to go on.
void State::Frame() {
    if (!room) return;
    if (levelLoad) {
        if (levelLoad->IsDone()) {
            if (levelLoad->Failed()) {
                base::Log::Error(kLog, "the room level \"" + levelLoad->SceneName() + "\" failed to load; resuming dispatch");
            }
            levelLoad.Reset();
            room->SetLevelLoadProgress(1.0f);
        } else {
            // Held at 0.99 while the load runs, so that 1.0 is sent only when it is over: a
            // progress of 1.0 on a load that is not yet done goes out as 0.99.
            room->SetLevelLoadProgress(std::min(0.99f, static_cast<float>(levelLoad->Progress())));
        }
    }
    room->Service();
}

// Makes a networked object in a fixed order: check, take an id, copy the template, set the view
// up, announce the creation, register, activate, call back. Each failing step returns null; once a
// copy exists, failure hands it back to the pool.
Ref<SceneObject> State::Create(const std::string& path, glm::vec3 position, glm::quat rotation, std::uint8_t group,
                               Value data, bool roomObject) {
    SF_FAIL_IF_V(!InRoom(), {}, "networked instantiation needs a room; nothing made");
    SF_FAIL_IF_V(roomObject && !room->IsMasterClient(), {}, "only the master client creates room objects; nothing made");
    SF_FAIL_IF_V(!data.IsNull() && !data.Is<ObjectArray>(), {}, "instantiation data must be an object array; nothing made");
    const ViewId id = room->AllocateViewId();
    SF_FAIL_IF_V(id == ViewId{}, {}, "no free view id; nothing made");
    Ref<SceneObject> copy = pool ? pool->Instantiate(path, position, rotation) : Ref<SceneObject>();
    SF_FAIL_IF_V(!copy, {}, "no template \"" + path + "\" in the template pool; nothing made");
    Ref<NetView> view = copy->Get<NetView>();
    if (!view) {
        base::Log::Error(kLog, "template \"" + path + "\" has no NetView; nothing made");
        pool->Destroy(copy);
        return {};
    }
    const ActorNumber actor = room->LocalPlayer().actorNumber;
    // A room object gets no owner, so the master client of the moment controls it, while the
    // creator is still recorded. This has to come before data is moved into the message below.
    NetViewAccess::Setup(*view, id, roomObject ? ActorNumber{} : actor, actor, group, data, path, true, false);
    net::room::InstantiateData d;
    d.viewId = id;
    d.owner = roomObject ? ActorNumber{} : actor;
    d.creator = actor;
    d.path = path;
    d.position = {position.x, position.y, position.z};
    d.rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
    d.group = group;
    d.data = std::move(data);
    // the creation goes out before anything the object's own hooks send on it
    if (!room->Instantiate(d, roomObject) || !Register(view)) {
        pool->Destroy(copy);
        return {};
    }
    // Activated only now, so hooks that run on activation see the id, the owner and the data.
    copy->SetActive(true);
    ForEachViewCallback(*view, [&view](ViewCallbacks& t) { t.OnNetworkInstantiate(*view); });
    return copy;
}

// Takes the view out of the table, then destroys its object, through the pool if it was
// instantiated and otherwise by the engine. The caller must pass a reference of its own and not
// the one in the table, because Unregister erases that entry. The pool used is the one set now,
// which need not be the one that made the object.
void State::Release(const Ref<NetView>& view) {
    Unregister(*view);
    const Ref<SceneObject> object = view->Owner();
    if (!object) return;
    if (NetViewAccess::Instantiated(*view) && pool) {
        pool->Destroy(object);
    } else {
        engine::Destroy(object);
    }
}

void State::OnJoinedRoom() {
    for (const auto& [id, view] : views) {
        if (view && !NetViewAccess::Instantiated(*view)) room->AddLocalView(id);
    }
}

void State::OnLeftRoom() {
    // objects of a room this client is no longer in have nobody to answer to
    std::vector<Ref<NetView>> made;
    // Collected first, because Release erases from the table being walked.
    for (const auto& [id, view] : views) {
        if (view && NetViewAccess::Instantiated(*view)) made.push_back(view);
    }
    for (const Ref<NetView>& v : made) Release(v);
}

// The receiving side of Create: much the same steps, but id, owner and creator come from the
// message and no creation is sent. An id that is already present here keeps its object.
void State::OnInstantiate(const net::room::InstantiateData& d) {
    if (Ref<NetView> existing = Find(d.viewId)) {
        base::Log::Warning(kLog, "view " + std::to_string(Number(d.viewId)) + " exists here already; second creation ignored");
        return;
    }
    const glm::vec3 position{d.position.x, d.position.y, d.position.z};
    // glm's constructor takes w first, while Create fills the message in the order x, y, z, w.
    const glm::quat rotation(d.rotation.w, d.rotation.x, d.rotation.y, d.rotation.z);
    Ref<SceneObject> copy = pool ? pool->Instantiate(d.path, position, rotation) : Ref<SceneObject>();
    if (!copy) {
        base::Log::Error(kLog, "cannot make view " + std::to_string(Number(d.viewId)) + ": no template \"" + d.path + "\"");
        return;
    }
    Ref<NetView> view = copy->Get<NetView>();
    if (!view) {
        base::Log::Error(kLog, "cannot make view " + std::to_string(Number(d.viewId)) + ": template \"" + d.path + "\" has no NetView");
        pool->Destroy(copy);
        return;
    }
    NetViewAccess::Setup(*view, d.viewId, d.owner, d.creator, d.group, d.data, d.path, true, false);
    if (!Register(view)) {
        pool->Destroy(copy);
        return;
    }
    copy->SetActive(true);
    ForEachViewCallback(*view, [&view](ViewCallbacks& t) { t.OnNetworkInstantiate(*view); });
}

void State::OnDestroy(ViewId viewId) {
    if (Ref<NetView> view = Find(viewId)) Release(view);
}

// Offers the call to every component on the view's object, so several may run it. A component that
// has the method but no fitting overload counts as a receiver, so that mismatch does not also
// produce the message about a missing receiver.
void State::OnRemoteCall(const net::room::RemoteCall& call) {
    const Ref<NetView> view = Find(call.viewId);
    if (!view) {
        LogOnce("view " + std::to_string(Number(call.viewId)) + " " + call.method,
                "a call of \"" + call.method + "\" for view " + std::to_string(Number(call.viewId)) + ", which is not here, was dropped");
        return;
    }
    const Ref<SceneObject> object = view->Owner();
    if (!object) return;
    const CallInfo info{call.sender, call.viewId, call.method, call.target, call.sentServerTime};
    bool received = false;
    const std::vector<Ref<engine::Component>> components = object->Components();
    for (const Ref<engine::Component>& c : components) {
        if (!c) continue;
        try {
            switch (RemoteMethods::Invoke(*c, call.method, call.args, info)) {
                case RemoteMethods::Result::Ran: received = true; break;
                case RemoteMethods::Result::NoReceiver: break;
                case RemoteMethods::Result::NoOverload: {
                    std::string types;
                    for (const Value& a : call.args) types += (types.empty() ? "" : ", ") + std::string(net::room::ValueTypeName(a.Type()));
                    LogOnce("overload " + call.method + " " + types,
                            "\"" + call.method + "\" on \"" + engine::ComponentRegistry::TypeNameOf(*c) +
                                "\" has no overload for (" + types + "); skipped");
                    received = true;
                    break;
                }
            }
        } catch (const std::exception& e) {
            base::Log::Exception(kLog, "remote call \"" + call.method + "\" failed: " + e.what());
        }
    }
    if (!received) {
        LogOnce("receiver " + call.method, "no receiver of \"" + call.method + "\" on \"" + object->Name() + "\"; dropped");
    }
}

// Gathers one list of values from all observers of a view. An empty result means there is nothing
// to send: the view is unknown, inactive or has synchronization off, no observer wrote anything,
// or one threw, in which case the values already written are dropped too.
std::optional<ObjectArray> State::WriteStream(ViewId viewId) {
    const Ref<NetView> view = Find(viewId);
    if (!view) return std::nullopt;
    const Ref<SceneObject> object = view->Owner();
    if (!object || !object->IsActiveInHierarchy() || !view->Synchronization()) return std::nullopt;
    Stream stream;
    // The order of observed is part of the format: no marker is added between observers, so
    // OnStream has to find the same observers in the same order.
    for (const Ref<engine::Component>& c : view->observed) {
        auto* observer = c ? dynamic_cast<StreamObserver*>(c.Get()) : nullptr;
        if (observer == nullptr) continue;
        try {
            observer->OnSerializeView(stream, true);
        } catch (const std::exception& e) {
            base::Log::Exception(kLog, std::string("writing a stream failed: ") + e.what());
            return std::nullopt;
        }
    }
    if (stream.Count() == 0) return std::nullopt;
    return stream.TakeValues();
}

// Once an observer throws or reads what does not fit, the read position means nothing to those
// after it, so the rest is skipped. What earlier observers have read stays applied.
void State::OnStream(const net::room::StreamData& s) {
    const Ref<NetView> view = Find(s.viewId);
    if (!view || view->OwnedHere()) return;  // ours now: a late update of the previous owner
    Stream stream(s.values, s.sender, s.sentServerTime);
    for (const Ref<engine::Component>& c : view->observed) {
        auto* observer = c ? dynamic_cast<StreamObserver*>(c.Get()) : nullptr;
        if (observer == nullptr) continue;
        try {
            observer->OnSerializeView(stream, false);
        } catch (const std::exception& e) {
            base::Log::Exception(kLog, std::string("reading a stream failed: ") + e.what());
            return;
        }
        if (stream.Failed()) {
            LogOnce("stream " + std::to_string(Number(s.viewId)),
                    "a stream of view " + std::to_string(Number(s.viewId)) + " did not match its readers; the rest was skipped");
            return;
        }
    }
}

// The owner is taken from the room's own record and not from the report's last argument; if the
// room has no such view, the stored owner stays. It is set before the callbacks, which can then
// see the new controller.
void State::OnOwnershipTransferred(ViewId viewId, ActorNumber previous, ActorNumber) {
    const Ref<NetView> view = Find(viewId);
    if (!view) return;
    if (room) {
        if (std::optional<net::room::ViewInfo> info = room->View(viewId)) NetViewAccess::SetOwner(*view, info->owner);
    }
    ForEachViewCallback(*view, [&view, previous](ViewCallbacks& t) { t.OnOwnershipTransferred(*view, previous); });
}

void State::OnOwnershipTransferFailed(ViewId viewId, const std::string& reason) {
    const Ref<NetView> view = Find(viewId);
    if (!view) return;
    ForEachViewCallback(*view, [&view, &reason](ViewCallbacks& t) { t.OnOwnershipTransferFailed(*view, reason); });
}

void State::OnCallNotCached(ViewId viewId, const std::string& method) {
    const Ref<NetView> view = Find(viewId);
    if (!view) return;
    ForEachViewCallback(*view, [&view, &method](ViewCallbacks& t) { t.OnCallNotCached(*view, method); });
}

// Starts the load through the custom loader if one is set, else by the engine. A load that cannot
// start or has failed already reports 1.0 at once; one that is done without failing is kept, and
// the next Frame finishes it.
void State::OnLoadLevel(const std::string& level) {
    Ref<engine::LoadOperation> op = loader ? loader(level) : engine::Scenes::LoadAsync(level);
    if (!op || (op->IsDone() && op->Failed())) {
        base::Log::Error(kLog, "cannot load the room level \"" + level + "\"; resuming dispatch");
        levelLoad.Reset();
        if (room) room->SetLevelLoadProgress(1.0f);
        return;
    }
    levelLoad = op;
}

}  // namespace detail

// May be called many times and from several threads; the body runs once. A client that exists
// already gets its State on the first State::Get instead.
void RegisterTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        engine::ComponentRegistry::Register<NetView>("NetView");
        // every client made from now on watches its scenes from the start, so scene views
        // are numbered before any creation hook of their scene runs
        engine::Client::AddModule("netplay", [](engine::Client& client) { (void)client.Extension<detail::State>(); });
    });
}

using detail::State;

// Replaces the room client. The old one is destroyed before the new one is built, so references
// from an earlier Install or Room end here. The component targets live in State and carry over to
// the new client.
net::room::RoomClient& Network::Install(net::room::RoomClientOptions options) {
    State& s = State::Get();
    if (!options.clock) {
        if (engine::Client* c = engine::Client::Current()) options.clock = c->GetTimeSource();  // manual-clock frames drive the room client too
    }
    s.room.reset();
    s.room = std::make_unique<net::room::RoomClient>(std::move(options));
    s.bridge = std::make_shared<detail::Bridge>();
    s.room->AddCallbackTarget(s.bridge);
    s.room->SetStreamSource([](ViewId viewId) { return State::Get().WriteStream(viewId); });
    return *s.room;
}

net::room::RoomClient* Network::Room() { return State::Get().room.get(); }

void Network::SetTemplatePool(std::shared_ptr<TemplatePool> pool) {
    State::Get().pool = pool ? std::move(pool) : std::make_shared<BuiltinTemplatePool>();
}

void Network::SetLevelLoader(LevelLoader loader) { State::Get().loader = std::move(loader); }

Ref<SceneObject> Network::Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation,
                                      std::uint8_t group, Value data) {
    return State::Get().Create(path, position, rotation, group, std::move(data), false);
}

Ref<SceneObject> Network::InstantiateRoomObject(const std::string& path, glm::vec3 position, glm::quat rotation,
                                                std::uint8_t group, Value data) {
    return State::Get().Create(path, position, rotation, group, std::move(data), true);
}

// The room is asked first; if it refuses, the local object stays.
bool Network::Destroy(const Ref<SceneObject>& object) {
    State& s = State::Get();
    const Ref<NetView> view = object ? object->Get<NetView>() : Ref<NetView>();
    SF_FAIL_IF_V(!view || view->ViewId() == ViewId{}, false, "Destroy of an object without a networked view; ignored");
    SF_FAIL_IF_V(view->IsSceneView(), false, "a scene view is not destroyed over the network; ignored");
    SF_FAIL_IF_V(!s.InRoom(), false, "a networked destroy needs a room; ignored");
    if (!s.room->Destroy(view->ViewId())) return false;
    s.Release(view);
    return true;
}

void Network::DestroyLocal(const Ref<NetView>& view) {
    if (view) State::Get().Release(view);
}

Ref<NetView> Network::Find(ViewId viewId) { return State::Get().Find(viewId); }

Ref<NetView> Network::ViewOf(const Ref<SceneObject>& object) {
    return object ? object->FindInParents<NetView>(true) : Ref<NetView>();
}

Ref<NetView> Network::ViewOf(const engine::Component& component) { return component.FindInParents<NetView>(true); }

// The result holds references of its own, so the caller may destroy views while walking it.
std::vector<Ref<NetView>> Network::Views() {
    std::vector<Ref<NetView>> out;
    for (const auto& [id, view] : State::Get().views) {
        if (view) out.push_back(view);
    }
    return out;
}

bool Network::Rpc(const NetView& view, const std::string& method, net::room::Target target, ObjectArray args) {
    State& s = State::Get();
    SF_FAIL_IF_V(view.ViewId() == ViewId{}, false, "remote call \"" + method + "\" on a view that is not networked; not sent");
    SF_FAIL_IF_V(!s.InRoom(), false, "remote call \"" + method + "\" needs a room; not sent");
    return s.room->Rpc(view.ViewId(), method, target, std::move(args));
}

bool Network::LoadRoomLevel(const std::string& level) {
    State& s = State::Get();
    SF_FAIL_IF_V(!s.room, false, "LoadRoomLevel before Install; ignored");
    return s.room->LoadRoomLevel(level);
}

void Network::SetDispatchPaused(bool paused) {
    if (auto* room = Room()) room->SetDispatchPaused(paused);
}

bool Network::DispatchPaused() {
    auto* room = Room();
    return room != nullptr && room->DispatchPaused();
}

// Adding a target twice keeps one entry and still returns true, so it gets each report once.
bool Network::AddCallbackTarget(const Ref<engine::Component>& target) {
    SF_FAIL_IF_V(!target || dynamic_cast<RoomCallbacks*>(target.Get()) == nullptr, false,
                 "a callback target must be a live component implementing RoomCallbacks; ignored");
    State& s = State::Get();
    for (const Ref<engine::Component>& t : s.targets) {
        if (t.Get() == target.Get()) return true;
    }
    s.targets.push_back(target);
    return true;
}

void Network::RemoveCallbackTarget(const Ref<engine::Component>& target) {
    std::erase_if(State::Get().targets,
                  [&target](const Ref<engine::Component>& t) { return !t || t.Get() == target.Get(); });
}

}  // namespace netplay
