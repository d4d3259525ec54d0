/*
 * Fills one chat cell from a line and works out how tall it must be. SetData writes the line to
 * both the left and the right half, picks the half by comparing the sender with the local user,
 * and leaves the showing and measuring to UpdateUI. The same path serves the visible cells and the
 * hidden one the chat view measures with, so both follow one height rule. OnJoinRoom acts on the
 * room code of the last line set.
 */
#include <game/social/ChatUI/ChatMessageItem.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <game/social/ChatUI/ChatMessageData.h>
#include <game/social/ChatUI/ChatPopup.h>
#include <game/social/CustomRoom/CustomRoomLobbyPopup.h>
#include <game/social/CustomRoom/CustomRoomManager.h>
#include <game/social/SocialUi.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <algorithm>

namespace game {

namespace {

void ShowText(const engine::Ref<ui::Label>& label, const std::string& text) {
    if (!label) return;
    // What another player typed is shown as typed, never as markup.
    label->SetRichText(false);
    label->SetText(text);
}

}  // namespace

float ChatMessageItem::SetData(const ChatMessageData& data) {
    ShowText(rightNameLbl, data.playerName);
    ShowText(leftNameLbl, data.playerName);
    ShowText(rightMessageLbl, data.messageText);
    ShowText(leftMessageLbl, data.messageText);
    lastUserId = data.playerId;
    for (const auto& panel : {rightProfileImagePanel, leftProfileImagePanel}) {
        if (panel) panel->Setup(data.playerProfileImageType, data.playerProfileImageId, data.playerProfileFrameId, data.playerSocialId);
    }
    // Must be settled, like the texts above, before UpdateUI: it decides which label gets
    // measured.
    isRightSideView = data.playerId == GameManager::UserId();
    // Empty for a plain line, which also clears the code a reused cell had from an earlier
    // invitation.
    roomCode = data.RoomCode();
    UpdateUI();
    return dataHeight;
}

void ChatMessageItem::UpdateUI() {
    social::Show(rightRoot, isRightSideView);
    social::Show(leftRoot, !isRightSideView);
    const engine::Ref<ui::Label> label = isRightSideView ? rightMessageLbl : leftMessageLbl;
    const engine::Ref<ui::Rect> bubble = isRightSideView ? rightCalloutBg : leftCalloutBg;
    float textHeight = 0.0f;
    if (label) {
        textHeight = label->PreferredHeight();
        if (const auto rect = label->Get<ui::Rect>()) {
            const glm::vec2 size = rect->SizeDelta();
            if (bubble) {
                // The bubble hugs short text and stops at the label's width: with a label 300 wide
                // and an offset of 20, text of 120 gives 140 and text of 500 gives 320. The inner
                // max keeps the upper bound from falling below zero, which clamp does not allow.
                const float width = std::clamp(label->PreferredWidth(), 0.0f, std::max(0.0f, size.x));
                bubble->SetSizeDelta({calloutBgWidthOffset + width, bubble->SizeDelta().y});
            }
            // Only the height follows the text; the width stays, as it is the limit for the next
            // line this cell shows.
            rect->SetSizeDelta({size.x, textHeight});
        }
    }
    // Without a label (a cell made from data alone) the height stays as it was.
    if (label) dataHeight = textHeight + mainheighOffset;
    // Both buttons are set alike, since the hidden root keeps the other side's out of sight.
    social::Show(rightJoinBtn, !roomCode.empty());
    social::Show(leftJoinBtn, !roomCode.empty());
}

void ChatMessageItem::OnJoinRoom() {
    // The chat closes first, even when the join is then refused because a lobby is still open.
    if (ChatPopup::intance) ChatPopup::intance->ClosePopup();
    const auto manager = CustomRoomManager::instance;
    if (manager && manager->customRoomLobbyPopup && manager->customRoomLobbyPopup->IsOpen()) {
        social::Toast("Please exit the current room before joining another one.");
        return;
    }
    if (manager) manager->EmitCustomRoomJoin(roomCode);
}

void ChatMessageItem::Serialize(engine::Archive& archive) {
    archive.Field("rightRoot", rightRoot);
    archive.Field("rightJoinBtn", rightJoinBtn);
    archive.Field("rightCalloutBg", rightCalloutBg);
    archive.Field("rightNameLbl", rightNameLbl);
    archive.Field("rightMessageLbl", rightMessageLbl);
    archive.Field("rightProfileImagePanel", rightProfileImagePanel);
    archive.Field("leftRoot", leftRoot);
    archive.Field("leftJoinBtn", leftJoinBtn);
    archive.Field("leftCalloutBg", leftCalloutBg);
    archive.Field("leftNameLbl", leftNameLbl);
    archive.Field("leftMessageLbl", leftMessageLbl);
    archive.Field("leftProfileImagePanel", leftProfileImagePanel);
    archive.Field("mainheighOffset", mainheighOffset);
    archive.Field("calloutBgWidthOffset", calloutBgWidthOffset);
    archive.Method("OnJoinRoom", &ChatMessageItem::OnJoinRoom);
}

}  // namespace game
