/*
 * Shows one party invitation and carries out the player's answer. Accepting goes through
 * FriendsManager, which reports whether the join was sent, and then through FriendsListUIManager,
 * which owns the list the row sits in. Both answers close the full friend list.
 */
#include <game/social/FriendsAndParty/Friends/FriendInviteItem.h>

#include <game/server/UI/ProfileImagePanel.h>
#include <game/social/FriendsAndParty/Friends/FriendsListUIManager.h>
#include <game/social/FriendsAndParty/Friends/FriendsManager.h>
#include <game/social/SocialUi.h>

#include <engine/content/Archive.h>
#include <engine/render/Color.h>
#include <engine/ui/Graphic.h>

namespace game {

void FriendInviteItem::SetData(const base::Json& invitation) {
    // The inviter's look travels at the top level of the invitation.
    userId = social::ShowPlayer(*this, nameLbl, profileImagePanel, base::json::GetObject(invitation, "InviterUser"), invitation);
    // Names the party, while userId names the inviter. The join request sends this id, and
    // UpdateInvitaionList drops the row once it equals the local party's host.
    partyHostUserId = base::json::GetValueText(invitation, "PartyHostUserId");
    if (statusDot) statusDot->SetColor(engine::Color{0, 1, 0, 1});
}

void FriendInviteItem::OnAcceptBtn() {
    // A join the lobby guard refused keeps the invitation, so the player can accept it again.
    const bool sent = FriendsManager::instance && FriendsManager::instance->JoinToParty(partyHostUserId);
    if (FriendsListUIManager::instance) {
        // RemoveInvitaion passes this row's object to engine::Destroy, so the join has to read
        // partyHostUserId first and the lines after it use no member.
        if (sent) FriendsListUIManager::instance->RemoveInvitaion(engine::Ref<FriendInviteItem>(this));
        FriendsListUIManager::instance->CloseFriendList();
    }
    social::Click();
}

void FriendInviteItem::OnDeclainBtn() {
    if (FriendsListUIManager::instance) {
        FriendsListUIManager::instance->RemoveInvitaion(engine::Ref<FriendInviteItem>(this));
        FriendsListUIManager::instance->CloseFriendList();
    }
    social::Click();
}

void FriendInviteItem::Serialize(engine::Archive& archive) {
    archive.Field("nameLbl", nameLbl);
    archive.Field("profileImagePanel", profileImagePanel);
    archive.Field("statusDot", statusDot);
    archive.Method("OnAcceptBtn", &FriendInviteItem::OnAcceptBtn);
    archive.Method("OnDeclainBtn", &FriendInviteItem::OnDeclainBtn);
}

}  // namespace game
