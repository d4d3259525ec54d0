#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <base/Json.h>

#include <string>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

class FriendListItem;
class ServiceResponse;
struct SocketEvent;

/// The friend list of the run and the party requests it leads to. One per run: the first one
/// created is `instance`.
class FriendsManager : public engine::Component {
public:
    static inline thread_local engine::Ref<FriendsManager> instance;

    /// The friend records of the last friend-list reply; null until one arrived.
    base::Json friendJson;

    /// Joins the party `partyHostUserId` leads; false (toast, lobby asked for) when the room
    /// service is not in its lobby, so nothing was sent.
    bool JoinToParty(const std::string& partyHostUserId);
    /// Invites the friend of a full-list row; refused like a join outside the lobby.
    void InviteFriendToParty(const engine::Ref<FriendListItem>& item);
    /// Asks the server for the friend list.
    void UpdateFriendJson();
    /// "ON_PARTY_INVITATION": hands the invitation to the friends panel, when there is one.
    virtual void OnPartyInvitation(SocketEvent& event);
    /// Whether the room service is connected and in its lobby.
    [[nodiscard]] static bool IsInRoomServiceLobby();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    [[nodiscard]] static bool PassLobbyGuard();
    engine::Routine ConnectAndJoinLobby();
    void OnFriendList(const ServiceResponse& reply);

    bool joiningLobby_ = false;
};

}  // namespace game
