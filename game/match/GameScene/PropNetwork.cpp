/*
 * Gives scene props one rule for sharing state: the owner of a prop's view sends, and receivers
 * check the sender with FromAuthority. Outside a room SharedView is empty, so ShareState does
 * nothing and props work locally.
 */
#include <game/match/GameScene/PropNetwork.h>

#include <game/multiplayer/Player/SyncPlayer.h>

#include <base/Log.h>
#include <netplay/Network.h>

namespace game::PropNetwork {

namespace {
constexpr const char* kContext = "game.props";

bool InRoom() {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room != nullptr && room->InRoom();
}
}  // namespace

engine::Ref<netplay::NetView> SharedView(const engine::Component& prop) {
    if (!InRoom()) return {};
    return netplay::Network::ViewOf(prop);
}

bool IsAuthority(const engine::Component& prop) {
    const engine::Ref<netplay::NetView> view = SharedView(prop);
    return view && view->OwnedHere();
}

void ShareState(const engine::Component& prop, const std::string& method, netplay::ObjectArray args) {
    const engine::Ref<netplay::NetView> view = SharedView(prop);
    if (!view || !view->OwnedHere()) return;
    // One state per prop stays in the room's cache: the latest replaces what led to it.
    (void)view->RemoveBufferedCalls(method);
    if (!view->SendCall(method, net::room::Target::OthersBuffered, std::move(args))) {
        base::Log::Warning(kContext, method + " of " + std::string(prop.Owner()->Name()) + " could not be sent");
    }
}

bool FromAuthority(const engine::Component& prop, const netplay::CallInfo& info) {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(prop);
    return netplay::FromController(info, view, kContext, prop.Owner() ? prop.Owner()->Name() : std::string_view("a prop"));
}

// An actor can own several views, so the search goes on until one of them has a SyncPlayer. The
// default actor number is turned away first, as it would match views with no player as owner.
engine::Ref<engine::SceneObject> CharacterOf(netplay::ActorNumber actor) {
    if (actor == netplay::ActorNumber{}) return {};
    for (const engine::Ref<netplay::NetView>& view : netplay::Network::Views()) {
        if (view->OwnerActor() != actor) continue;
        const engine::Ref<engine::SceneObject> object = view->Owner();
        if (object && object->Get<SyncPlayer>()) return object;
    }
    return {};
}

// Gives 0 outside a room, so a caller can't tell that case from a clock that reads 0.
double RoomTime() {
    net::room::RoomClient* room = netplay::Network::Room();
    return room != nullptr && room->InRoom() ? room->ServerTime() : 0.0;
}

}  // namespace game::PropNetwork
