/*
 * Provides what the netplay tests run on: components that log what reaches them, a content folder
 * with two templates and two scenes, and a world of engine clients stepped in lockstep. NetWorld
 * registers the types, then points each client at the folder, installs Network there and starts
 * log capture. A test usually calls Gather, acts on one client through On, waits with Until, and
 * compares the strings in the Unit logs. Client objects are touched only inside On or RunOnEach,
 * and plain values are what comes back.
 */
#pragma once

#include <sf_test/ContentFolder.h>
#include <sf_test/LockstepRelay.h>

#include <netplay/Network.h>

#include <engine/content/Builtin.h>
#include <engine/content/ComponentRegistry.h>

#include <base/Log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace nettest {

using engine::Ref;
using engine::SceneObject;
using net::room::Target;
using netplay::CallInfo;
using netplay::NetView;
using netplay::Network;
using netplay::ActorNumber;
using netplay::ViewId;

/// A networked test component: records what reached it, in order, and mirrors `value` over its
/// view's stream.
class Unit : public engine::Component, public netplay::ViewCallbacks, public netplay::StreamObserver {
public:
    std::string note;
    std::vector<std::string> log;
    bool ownedAtCreate = false;
    // Stays -1 when the object has no view, which differs from ViewId{}, the answer of a view
    // without an id.
    ViewId idAtCreate{-1};
    bool started = false;
    std::int32_t value = 0;
    int writes = 0;
    int reads = 0;
    bool writeText = false;  // writes a text where readers expect an int

    void Serialize(engine::Archive& a) {
        a.Field("note", note);
        // Ping and Hit become callable by name through this reflection, while the other remote
        // methods go through RemoteMethods::Register, so the tests cover both ways.
        a.Method("Ping", &Unit::Ping);
        a.Method("Hit", &Unit::Hit);
    }
    void Ping() { log.push_back("Ping"); }
    void Hit(int amount) { log.push_back("Hit " + std::to_string(amount)); }
    void SetTriggersHashes(const net::room::IntArray& hashes) { log.push_back("SetTriggers int[" + std::to_string(hashes.size()) + "]"); }
    void SetTriggersNames(const net::room::TextArray& names) {
        // An empty array logs empty brackets, because front() on an empty vector is undefined.
        log.push_back("SetTriggers text[" + (names.empty() ? std::string() : names.front()) + "]");
    }
    void CrossFade(std::string state, float seconds, const CallInfo& info) {
        // Keeps three characters of the number: 0.1f prints as 0.100000 and is logged as 0.1.
        log.push_back("CrossFade " + state + " " + std::to_string(seconds).substr(0, 3) + " from " + std::to_string(Number(info.sender)));
    }
    void Step(std::int32_t n) { log.push_back("Step " + std::to_string(n)); }
    void Place(glm::vec3 p, glm::quat) { log.push_back("Place " + std::to_string(static_cast<int>(p.x))); }

    void OnNetworkInstantiate(NetView& view) override {
        std::string line = "instantiated by " + std::to_string(Number(view.Creator()));
        // Appends each creation value with its type, as in: instantiated by 2 text "user-1" int32
        // 7. Without data the line ends after the actor number.
        for (const auto& v : view.InstantiationData()) line += ' ' + net::room::Describe(v);
        log.push_back(line);
    }
    void OnOwnershipTransferred(NetView& view, ActorNumber previous) override {
        // The new side is read from the view, so the log also shows that the view was updated
        // before this hook ran.
        log.push_back("control " + std::to_string(Number(previous)) + "->" + std::to_string(Number(view.Controller())));
    }
    void OnSerializeView(netplay::Stream& stream, bool writing) override {
        if (writing) {
            ++writes;
            if (writeText) {
                stream.Write("oops");
            } else {
                stream.Write(value);
            }
        } else if (stream.Read(value)) {
            // Counts only reads that succeed, so a text sent by a writer with writeText set does
            // not raise it.
            ++reads;
        }
    }

protected:
    void OnCreate() override {
        // Looks the view up inside the creation hook, which lets a test prove that owner and id
        // were set before any hook ran.
        const Ref<NetView> view = Get<NetView>();
        ownedAtCreate = view && view->OwnedHere();
        idAtCreate = view ? view->ViewId() : ViewId{-1};
        log.push_back("created");
    }
    void OnStart() override { started = true; }
};

/// A second observed component, to check order across components and read failures.
class Tail : public engine::Component, public netplay::StreamObserver {
public:
    std::string text = "t";
    void Serialize(engine::Archive& a) { a.Field("text", text); }
    // One call serves both directions, so the writing flag is not needed here.
    void OnSerializeView(netplay::Stream& stream, bool) override { stream.Serialize(text); }
};

/// Records room reports, as a game manager registered for them would.
class Listener : public engine::Component, public net::room::RoomCallbacks {
public:
    std::vector<std::string> log;
    void Serialize(engine::Archive&) {}
    void OnJoinedRoom() override { log.push_back("joined"); }
    void OnEvent(const net::room::EventData& e) override {
        log.push_back("event " + std::to_string(e.code) + " " + net::room::Describe(e.payload));
    }
    void OnMasterClientSwitched(const net::room::Player& p) override { log.push_back("master " + std::to_string(Number(p.actorNumber))); }
};

inline void RegisterTestTypes() {
    // Each NetWorld constructor comes through here, and the flag limits registration to once per
    // process.
    static std::once_flag once;
    std::call_once(once, [] {
        netplay::RegisterTypes();
        engine::ComponentRegistry::Register<Unit>("Unit");
        engine::ComponentRegistry::Register<Tail>("Tail");
        engine::ComponentRegistry::Register<Listener>("Listener");
        // Two methods share one call name and differ only in their parameter type, which gives the
        // tests an overload to resolve.
        netplay::RemoteMethods::Register<Unit>("SetTriggers", &Unit::SetTriggersHashes);
        netplay::RemoteMethods::Register<Unit>("SetTriggers", &Unit::SetTriggersNames);
        netplay::RemoteMethods::Register<Unit>("CrossFadeInFixedTime", &Unit::CrossFade);
        netplay::RemoteMethods::Register<Unit>("Step", &Unit::Step);
        netplay::RemoteMethods::Register<Unit>("Place", &Unit::Place);
    });
}

using TokenAuthenticator = sf_test::TokenAuthenticator;

/// A content folder of its own, removed afterwards.
class Folder : public sf_test::ContentFolder {
public:
    Folder() : ContentFolder("sf-netplay", R"({"tags": [], "layers": {}})") {
        // The observed list puts Unit before Tail, and the stream tests rely on that order.
        Write("Resources/Templates/Unit.template.json", R"({"format": "template/1", "root": {"id": "u", "name": "Unit",
            "components": [{"type": "NetView", "fields": {"observed": ["#u/Unit", "#u/Tail"]}}, {"type": "Unit"}, {"type": "Tail"}]}})");
        // Has a Unit but no NetView, for the test that such a template is refused.
        Write("Resources/Templates/Plain.template.json",
              R"({"format": "template/1", "root": {"id": "p", "components": [{"type": "Unit"}]}})");
        const std::string view = R"({"type": "NetView", "fields": {"observed": ["#ID/Unit"]}}, {"type": "Unit"})";
        // Puts the object's own id into the component reference, so with("a") observes #a/Unit.
        auto with = [&view](const std::string& id) {
            std::string v = view;
            v.replace(v.find("ID"), 2, id);
            return v;
        };
        Scene("Lobby", R"({"format": "scene/1", "objects": [{"id": "l1", "name": "Board", "components": [)" + with("l1") + "]}]}");
        // In file order, parents before children, the views belong to Gate, Lever and Chest, which
        // the tests expect as ids 1, 2 and 3. Rock has no view and takes no id, and Chest is
        // inactive to show that it is numbered all the same.
        Scene("Arena", R"({"format": "scene/1", "objects": [
            {"id": "a", "name": "Gate", "components": [)" + with("a") + R"(], "children": [
                {"id": "b", "name": "Lever", "components": [)" + with("b") + R"(]}]},
            {"id": "x", "name": "Rock", "components": []},
            {"id": "c", "name": "Chest", "active": false, "components": [)" + with("c") + R"(]}]})");
    }
};

/// Engine clients in lockstep, each with a room client against one relay in this process.
class NetWorld : public sf_test::LockstepRelayWorld {
public:
    /// `transports` (when given) replaces the in-process relay, and each step then also waits a
    /// moment of real time for the I/O thread.
    explicit NetWorld(std::size_t count, net::room::TransportFactory transports = {}) : LockstepRelayWorld(count) {
        RegisterTestTypes();
        const std::string root = folder.Root();
        realTime_ = static_cast<bool>(transports);
        clients.RunOnEach([this, root, &transports](engine::Client&, std::size_t i) {
            engine::SetContentRoot(root);
            net::room::RoomClientOptions options;
            options.transports = Transports(transports);
            Network::Install(options);
            CaptureLog(i);
        });
    }

    ~NetWorld() override {
        // each capture goes on the thread it records
        clients.RunOnEach([this](engine::Client&, std::size_t i) { ReleaseLog(i); });
    }

    /// Steps until `done` (checked between frames) holds; false after `maxFrames`.
    bool Until(const std::function<bool()>& done, int maxFrames = 200) {
        // The default of 200 frames becomes 4000, and AfterFrame sleeps 2 ms in each.
        if (realTime_) maxFrames *= 20;  // bounded by about ten seconds of real time
        return LockstepRelayWorld::Until(done, maxFrames);
    }

    // Call it on a client's thread, after the constructor has installed Network there; the pointer
    // is not checked.
    static net::room::RoomClient& Room() { return *Network::Room(); }

    void Connect(std::size_t index) {
        // Connect only starts the attempt, so the wait below steps the world until it is done. A
        // failed ASSERT_TRUE leaves just this helper, and the calling test runs on.
        On(index, [index] {
            const std::string user = "user" + std::to_string(index);
            Room().Connect({"squadfall", "1.0", "eu", "token-" + user, user});
        });
        ASSERT_TRUE(Until([&] { return On(index, [] { return Room().IsConnected(); }); })) << "client " << index << " connects";
    }

    /// Client 0 creates the room, the others in `members` join it, in order.
    void Gather(std::vector<std::size_t> members, const std::string& room = "match") {
        // Needs at least one member, since front() is read next. Everyone is connected before the
        // room is created.
        for (std::size_t m : members) Connect(m);
        On(members.front(), [&room] {
            net::room::RoomOptions options;
            options.emptyRoomTtlMs = 0;
            Room().CreateRoom(room, options);
        });
        ASSERT_TRUE(Until([&] { return On(members.front(), [] { return Room().InRoom(); }); }));
        // Each Join finishes before the next begins, so actor numbers follow the list: clients 0,
        // 1 and 2 become actors 1, 2 and 3.
        for (std::size_t i = 1; i < members.size(); ++i) Join(members[i], room);
    }

    void Join(std::size_t index, const std::string& room = "match") {
        // The client must be connected already; a late joiner calls Connect first.
        On(index, [&room] { Room().JoinRoom(room); });
        ASSERT_TRUE(Until([&] { return On(index, [] { return Room().InRoom(); }); })) << "client " << index << " joins";
    }

    /// The log of the Unit on the view with that id on client `index` (empty when absent).
    std::vector<std::string> Log(std::size_t index, ViewId viewId) {
        return On(index, [viewId] {
            const Ref<NetView> v = Network::Find(viewId);
            const Ref<Unit> u = v ? v->Get<Unit>() : Ref<Unit>();
            // Returns a copy, so the test can compare it without touching an object of the client.
            return u ? u->log : std::vector<std::string>{};
        });
    }

    bool Has(std::size_t index, ViewId viewId) {
        return On(index, [viewId] { return static_cast<bool>(Network::Find(viewId)); });
    }

    bool realTime_ = false;
    // Built before the constructor body, which reads its root, and destroyed after the destructor
    // body has released the logs.
    Folder folder;

protected:
    void AfterFrame() override {
        if (realTime_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
};

}  // namespace nettest
