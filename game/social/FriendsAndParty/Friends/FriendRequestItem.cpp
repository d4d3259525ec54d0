/*
 * Shows one incoming friend request and sends the player's answer to the server. Both buttons lead
 * to Respond, which differs only in the flag it sends. On success FriendsListUIManager removes the
 * row and fetches the friend list again.
 */
#include <game/social/FriendsAndParty/Friends/FriendRequestItem.h>

#include <game/server/ServerManager/WebSeviceData.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <game/social/FriendsAndParty/Friends/FriendsListUIManager.h>
#include <game/social/SocialUi.h>

#include <engine/content/Archive.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

namespace game {

void FriendRequestItem::SetData(const base::Json& request) {
    // Also runs on a row already listed when the same requester arrives again; the buttons keep
    // their state.
    userId = social::ShowPlayer(*this, nameLbl, profileImagePanel, request, request);
}

void FriendRequestItem::SetButtonsInteractable(bool on) {
    if (acceptBtn) acceptBtn->SetInteractable(on);
    if (declainBtn) declainBtn->SetInteractable(on);
}

void FriendRequestItem::OnAcceptBtn() { Respond(true); }
void FriendRequestItem::OnDeclainBtn() { Respond(false); }

void FriendRequestItem::Respond(bool accepted) {
    social::Click();
    // Locks both buttons before sending, so a second tap cannot answer the same request twice or
    // contradict the first answer.
    SetButtonsInteractable(false);
    const engine::Ref<FriendRequestItem> self(this);
    social::Emit("RESPONSE_FRIEND_REQUEST", base::Json{{"RequesterUserId", userId}, {"IsRequestAccepted", accepted}},
                 [self](const ServiceResponse& reply) {
                     if (reply.StatusCode() != 200) {
                         // The buttons stay disabled: the request is answered or gone on the server.
                         social::Toast(reply.Message());
                         return;
                     }
                     // If the row was destroyed meanwhile, self is empty: no row object is
                     // destroyed then, but the friend list is still fetched.
                     if (FriendsListUIManager::instance) FriendsListUIManager::instance->OnFriendRequestAnswered(self);
                 });
}

void FriendRequestItem::Serialize(engine::Archive& archive) {
    archive.Field("nameLbl", nameLbl);
    archive.Field("profileImagePanel", profileImagePanel);
    archive.Field("acceptBtn", acceptBtn);
    archive.Field("declainBtn", declainBtn);
    archive.Method("OnAcceptBtn", &FriendRequestItem::OnAcceptBtn);
    archive.Method("OnDeclainBtn", &FriendRequestItem::OnDeclainBtn);
}

}  // namespace game
