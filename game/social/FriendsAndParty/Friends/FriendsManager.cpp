/*
 * Sends the party and friend requests of the social screens and passes the replies on to the panel
 * and the party manager. Joining and inviting first go through PassLobbyGuard, which demands that
 * the room service is in its lobby and otherwise starts getting there. The friend list is kept in
 * friendJson, from which FriendsListUIManager builds its rows.
 */
#include <game/social/FriendsAndParty/Friends/FriendsManager.h>

#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/multiplayer/Network/RealtimeRoomManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/server/ServerManager/WebSeviceData.h>
#include <game/social/FriendsAndParty/Friends/FriendListItem.h>
#include <game/social/FriendsAndParty/Friends/FriendsListUIManager.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/SocialUi.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/Clock.h>
#include <engine/ui/Controls.h>
#include <net/room/RoomClient.h>
#include <netplay/Network.h>

namespace game {

namespace {
constexpr std::string_view kLog = "game.social";
}

void FriendsManager::Serialize(engine::Archive& /*archive*/) {}

void FriendsManager::OnCreate() {
    if (!instance) instance = engine::Ref<FriendsManager>(this);
}

void FriendsManager::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

bool FriendsManager::IsInRoomServiceLobby() {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room && room->IsConnected() && room->InLobby();
}

// Never waits for the lobby: a refused call starts the way there and still returns false, so the
// player has to repeat the action. The scene's room manager is preferred, then an existing
// connection, and last a full connect.
bool FriendsManager::PassLobbyGuard() {
    if (IsInRoomServiceLobby()) return true;
    social::Toast("Please Try again Later!");
    if (RealtimeRoomManager::instance) {
        RealtimeRoomManager::instance->JoinLobby();
    } else if (net::room::RoomClient* room = netplay::Network::Room(); room && room->IsConnected()) {
        // The hub keeps the room connection without the lobby screen's manager.
        (void)room->JoinLobby();
    } else if (room && instance) {
        // The hub leaves the room service when it starts: connect, then join the lobby, so the
        // player's next try goes through.
        instance->StartRoutine(instance->ConnectAndJoinLobby());
    }
    return false;
}

engine::Routine FriendsManager::ConnectAndJoinLobby() {
    // Only one attempt runs at a time. The flag is set before the first wait, so further refused
    // taps end here.
    if (joiningLobby_) co_return;
    joiningLobby_ = true;
    if (net::room::RoomClient* room = netplay::Network::Room(); room && MyRealtimeManager::IsOfflineMode()) {
        (void)room->SetOfflineMode(false);
    }
    MyRealtimeManager::ConnectToRoomService(MyRealtimeManager::instance ? MyRealtimeManager::instance->lastConnectedRegion : "");
    // The wait ends after 15 seconds of real time, or earlier if the connection is ready or the
    // room client disappears.
    const double giveUpAt = engine::Clock::Current().RealTime() + 15.0;
    auto connected = engine::Until([giveUpAt] {
        const net::room::RoomClient* room = netplay::Network::Room();
        return !room || room->IsConnectedAndReady() || engine::Clock::Current().RealTime() > giveUpAt;
    });
    co_await std::move(connected);
    joiningLobby_ = false;
    // Fetched again because the pointer read before the wait may no longer be valid.
    net::room::RoomClient* room = netplay::Network::Room();
    // A client that has already reached the lobby needs neither the join nor the warning.
    if (room && room->IsConnectedAndReady() && !room->InLobby()) {
        (void)room->JoinLobby();
    } else if (!room || !room->IsConnectedAndReady()) {
        base::Log::Warning(kLog, "the room service did not connect for the friends screens");
    }
}

// The result says that the request was sent, not that the party was joined; that is known only in
// the reply.
bool FriendsManager::JoinToParty(const std::string& partyHostUserId) {
    if (!PassLobbyGuard()) return false;
    if (GeneralFunction::intance) GeneralFunction::intance->SetSmallLoadingView(true, "Please wait...");
    social::Emit("JOIN_PARTY", base::Json{{"PartyHostUserId", partyHostUserId}}, [](const ServiceResponse& reply) {
        if (reply.StatusCode() == 200) {
            // The reply is handed to PartyManager in the form of a socket event. This comes before
            // UpdateUI, which compares invitations and friends with the current party.
            SocketEvent state{"JOIN_PARTY", reply.Content()};
            if (PartyManager::instance) PartyManager::instance->OnPartyUpdateData(state);
            if (FriendsListUIManager::instance) FriendsListUIManager::instance->UpdateUI();
        }
        social::Toast(reply.Message());
        // Stands outside the success branch because the loading view has to close after a refusal
        // too.
        if (GeneralFunction::intance) GeneralFunction::intance->SetSmallLoadingView(false, "Please wait...");
    });
    return true;
}

void FriendsManager::InviteFriendToParty(const engine::Ref<FriendListItem>& item) {
    if (!item || !PassLobbyGuard()) return;
    // Hidden at once so the same friend is not invited twice; a 200 reply lets the row decide
    // again.
    social::Show(item->inviteBtn, false);
    social::Emit("INVITE_FRIEND_TO_PARTY", base::Json{{"InviteeUserId", item->userId}}, [item](const ServiceResponse& reply) {
        if (reply.StatusCode() == 200 && item) item->UpdateInviteButton();
        social::Toast(reply.Message());
    });
}

void FriendsManager::UpdateFriendJson() {
    const engine::Ref<FriendsManager> self(this);
    social::Emit("GET_FRIEND_LIST", base::Json::object(), [self](const ServiceResponse& reply) {
        if (self) self->OnFriendList(reply);
    });
}

void FriendsManager::OnFriendList(const ServiceResponse& reply) {
    const engine::Ref<FriendsListUIManager> panel = FriendsListUIManager::instance;
    if (reply.StatusCode() == 200) {
        const base::Json& friends = base::json::GetArray(reply.Content(), "Friends");
        // Anything but an array becomes an empty one. Otherwise UpdateFriendListItem would take
        // the list as not loaded and ask for it again.
        friendJson = friends.is_array() ? friends : base::Json::array();
        if (panel) panel->UpdateFriendListItem();
    } else {
        base::Log::Info(kLog, "Failed : " + reply.Message());
    }
    // Ends the refresh after a failure as well, which unlocks the button and stops the icon; the
    // previous friendJson then stays in use.
    if (panel) panel->SetRefreshingList(false);
}

void FriendsManager::OnPartyInvitation(SocketEvent& event) {
    // Without a panel the invitation is dropped, as nothing here stores it for later.
    if (!FriendsListUIManager::instance) return;
    FriendsListUIManager::instance->AddInvitaion(event.data);
}

}  // namespace game
