/*
 * Gives a networked view its identity and routes what is asked of it to the room client or to the
 * per-client state. Ids come from SetViewId here, or from the state's scene numbering and
 * instantiation. Setters keep their value locally and pass it to the room only when the view has
 * an id and a room client exists. The create and destroy hooks keep the state's table of views in
 * step with the scene.
 */
#include "State.h"

#include <base/Log.h>

#include <engine/core/Client.h>

#include <string>

namespace netplay {
namespace {
constexpr std::string_view kLog = "netplay.view";
}  // namespace

// An owned view answers with its owner. One without an owner falls to the current master client:
// with players 1 and 2 and 2 as master, the result is 2. Outside a room it is the empty actor
// number.
ActorNumber NetView::Controller() const {
    if (owner_ != ActorNumber{}) return owner_;
    const net::room::RoomClient* room = Network::Room();
    if (room == nullptr || !room->InRoom()) return ActorNumber{};
    for (const net::room::Player& p : room->Players()) {
        if (p.isMaster) return p.actorNumber;
    }
    return ActorNumber{};
}

bool NetView::OwnedHere() const {
    const net::room::RoomClient* room = Network::Room();
    return viewId_ != net::room::ViewId{} && room != nullptr && room->OwnedHere(viewId_);
}

const ObjectArray& NetView::InstantiationData() const {
    static const ObjectArray kNone;
    const ObjectArray* a = data_.As<ObjectArray>();
    return a != nullptr ? *a : kNone;
}

void NetView::SetGroup(std::uint8_t group) {
    group_ = group;
    if (auto* room = Network::Room(); room != nullptr && viewId_ != net::room::ViewId{}) room->SetViewGroup(viewId_, group);
}

void NetView::SetSynchronization(bool on) {
    synchronization_ = on;
    if (auto* room = Network::Room(); room != nullptr && viewId_ != net::room::ViewId{}) room->SetViewSynchronization(viewId_, on);
}

bool NetView::SetViewId(net::room::ViewId viewId) {
    const std::int32_t number = net::room::Number(viewId);
    if (viewId_ != net::room::ViewId{}) {
        base::Log::Error(kLog, "view " + std::to_string(net::room::Number(viewId_)) + " is networked already; its id stays");
        return false;
    }
    // If an actor's range held 1000 ids, 2000 would be refused and 2001 taken.
    if (number <= 0 || number % net::room::kViewIdsPerActor == 0) {
        base::Log::Error(kLog, "view id " + std::to_string(number) + " is in no range; the view stays without one");
        return false;
    }
    const ActorNumber owner = net::room::ViewRangeActor(viewId);
    // Register reads the id from the view, so it has to be set first; if a live view holds the id
    // already, the second Setup takes it away again.
    NetViewAccess::Setup(*this, viewId, owner, owner, group_, Value(), {}, false, owner == ActorNumber{});
    detail::State& state = detail::State::Get();
    if (!state.Register(engine::Ref<NetView>(this))) {
        NetViewAccess::Setup(*this, net::room::ViewId{}, ActorNumber{}, ActorNumber{}, group_, Value(), {}, false, false);
        return false;
    }
    if (state.InRoom()) state.room->AddLocalView(viewId);
    return true;
}

// The result is the room's answer to the request. owner_ is not touched here; it changes when the
// state handles the transfer report.
bool NetView::TransferOwnership(ActorNumber actor) {
    auto* room = Network::Room();
    if (room == nullptr || viewId_ == net::room::ViewId{}) return false;
    return room->TransferOwnership(viewId_, actor);
}

bool NetView::SendCall(const std::string& method, net::room::Target target, ObjectArray args) const {
    return Network::Rpc(*this, method, target, std::move(args));
}

bool NetView::RemoveBufferedCalls(const std::string& method) const {
    auto* room = Network::Room();
    if (room == nullptr || viewId_ == net::room::ViewId{}) return false;
    return room->RemoveBufferedCalls(viewId_, method);
}

void NetView::OnCreate() {
    // a view of a scene that was activated before netplay watched it: number that scene now
    if (viewId_ != net::room::ViewId{} || instantiated_) return;
    const engine::Ref<engine::SceneObject> object = Owner();
    if (object) detail::State::Get().NumberScene(object->GetScene());
}

void NetView::OnDestroyed() {
    // destroyed here only (a scene change, a local destroy): the view leaves quietly
    if (registered_) detail::State::Get().Unregister(*this);
}

}  // namespace netplay
