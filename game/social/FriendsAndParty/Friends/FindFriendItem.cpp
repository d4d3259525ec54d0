/*
 * Fills one row of the player search and sends a friend request from it. SetData and a successful
 * request both end in SetStatus, which picks the status text and decides whether the request
 * button is visible. Whether that button can be pressed is a separate state, held by
 * OnRequestSendBtn while a reply is awaited.
 */
#include <game/social/FriendsAndParty/Friends/FindFriendItem.h>

#include <game/server/ServerManager/WebSeviceData.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <game/social/SocialUi.h>

#include <engine/content/Archive.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

namespace game {

void FindFriendItem::SetData(const base::Json& result) {
    userId = social::ShowPlayer(*this, nameLbl, profileImagePanel, result, result);
    SetStatus(EnumOf(result, "UserFriendStatus", FriendStatus::None));
}

void FindFriendItem::SetStatus(FriendStatus status) {
    friendStatus = status;
    switch (status) {
        case FriendStatus::Requested:
            social::SetText(statusLbl, "Request Sended!");
            social::Show(requestSendBtn, false);
            break;
        case FriendStatus::Accepted:
            social::SetText(statusLbl, "Already Friend!");
            social::Show(requestSendBtn, false);
            break;
        // Search rows are reused for later results, so this case also has to clear an old text and
        // bring back a button hidden for the previous player.
        default:
            social::SetText(statusLbl, "");
            social::Show(requestSendBtn, true);
            break;
    }
}

void FindFriendItem::OnRequestSendBtn() {
    social::Click();
    if (requestSendBtn) requestSendBtn->SetInteractable(false);
    // The reply can arrive after the row was destroyed; the Ref lets the callback notice that and
    // stop.
    const engine::Ref<FindFriendItem> self(this);
    social::Emit("SEND_FRIEND_REQUEST", base::Json{{"RequesteeUserId", userId}}, [self](const ServiceResponse& reply) {
        if (!self) return;
        // Runs for a failed request too, so the player can try again.
        if (self->requestSendBtn) self->requestSendBtn->SetInteractable(true);
        if (reply.StatusCode() == 200) {
            self->SetStatus(FriendStatus::Requested);
        } else {
            social::Toast(reply.Message());
        }
    });
}

void FindFriendItem::Serialize(engine::Archive& archive) {
    archive.Field("nameLbl", nameLbl);
    archive.Field("profileImagePanel", profileImagePanel);
    archive.Field("statusLbl", statusLbl);
    archive.Field("requestSendBtn", requestSendBtn);
    archive.Method("OnRequestSendBtn", &FindFriendItem::OnRequestSendBtn);
}

}  // namespace game
