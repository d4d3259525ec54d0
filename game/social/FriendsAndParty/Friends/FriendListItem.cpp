/*
 * Shows one friend in the full or the short list and offers a party invitation where that is
 * possible. SetData copies the record into the status fields, and CanInvite judges from these
 * fields and the local party whether the button appears. The owner of the row sets isFullListItem
 * before SetData, because both the state line and the button depend on it.
 */
#include <game/social/FriendsAndParty/Friends/FriendListItem.h>

#include <game/core/GameManager.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <game/social/FriendsAndParty/Friends/FriendsListUIManager.h>
#include <game/social/FriendsAndParty/Friends/FriendsManager.h>
#include <game/social/SocialUi.h>

#include <engine/content/Archive.h>
#include <engine/ui/Controls.h>
#include <engine/render/Color.h>
#include <engine/ui/Graphic.h>

namespace game {

void FriendListItem::SetData(const base::Json& record) {
    userId = social::ShowPlayer(*this, nameLbl, profileImagePanel, record, record);
    partyHostUserId = base::json::GetValueText(record, "PartyHostUserId");
    playerStatus = EnumOf(record, "Status", PlayerStatus::Offline);
    partyStatus = EnumOf(record, "PartyStatus", PartyStatus::InLobby);
    const bool online = playerStatus == PlayerStatus::Online;
    if (statusDot) statusDot->SetColor(online ? engine::Color{0, 1, 0, 1} : engine::Color{1, 0, 0, 1});
    // Being offline outranks the party state: an offline friend whose record still says InGame
    // reads "(Offline)".
    if (isFullListItem) {
        social::SetText(playerLevelLbl, !online ? "(Offline)" : partyStatus == PartyStatus::InGame ? "In Game" : "In Lobby");
    }
    // Comes last because CanInvite reads the three fields assigned above.
    UpdateInviteButton();
}

bool FriendListItem::CanInvite() const {
    if (!isFullListItem) return false;
    const base::Json party = GameManager::PartyPlayersJson();
    // Without a party array the count is 0, so a player who has no party yet can still invite.
    const std::int64_t members = party.is_array() ? static_cast<std::int64_t>(party.size()) : 0;
    return playerStatus == PlayerStatus::Online && partyStatus == PartyStatus::InLobby &&
           partyHostUserId != GameManager::PartyHostUserId() && members < GameManager::PartyPlayerCapacity;
}

void FriendListItem::UpdateInviteButton() { social::Show(inviteBtn, CanInvite()); }

void FriendListItem::OnInviteBtn() {
    if (FriendsListUIManager::instance) FriendsListUIManager::instance->CloseFriendList();
    social::Click();
    // Passes the row itself, since the manager hides its button and calls UpdateInviteButton after
    // a 200 reply.
    if (FriendsManager::instance) FriendsManager::instance->InviteFriendToParty(engine::Ref<FriendListItem>(this));
}

void FriendListItem::Serialize(engine::Archive& archive) {
    archive.Field("isFullListItem", isFullListItem);
    archive.Field("nameLbl", nameLbl);
    archive.Field("profileImagePanel", profileImagePanel);
    archive.Field("statusDot", statusDot);
    archive.Field("playerLevelLbl", playerLevelLbl);
    archive.Field("inviteBtn", inviteBtn);
    archive.Method("OnInviteBtn", &FriendListItem::OnInviteBtn);
}

}  // namespace game
