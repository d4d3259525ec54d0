/*
 * Puts one lobby seat into one of three looks, locked, empty or occupied, and keeps the occupant's
 * user id so that the remove button can ask the room manager to kick that player.
 */
#include <game/social/CustomRoom/CustomRoomPlayerSeat.h>

#include <game/core/GameManager.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <game/social/CustomRoom/CustomRoomManager.h>
#include <game/social/SocialUi.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

namespace game {

void CustomRoomPlayerSeat::Serialize(engine::Archive& archive) {
    archive.Field("lockObject", lockObject);
    archive.Field("playerObject", playerObject);
    archive.Field("profileImagePanel", profileImagePanel);
    archive.Field("playerNameLbl", playerNameLbl);
    archive.Field("removeBtn", removeBtn);
    archive.Method("OnRemoveBtn", &CustomRoomPlayerSeat::OnRemoveBtn);
}

void CustomRoomPlayerSeat::SetupData(bool locked, const base::Json* entry, bool isCreator) {
    if (locked) {
        social::Show(lockObject, true);
        social::Show(playerObject, false);
        // The id goes together with the player: OnRemoveBtn sends nothing while it is empty, so a
        // seat that was reused cannot kick its former occupant.
        userId.clear();
        return;
    }
    social::Show(lockObject, false);
    if (!entry) {
        social::Show(playerObject, false);
        userId.clear();
        return;
    }
    social::Show(playerObject, true);
    if (profileImagePanel) profileImagePanel->Setup(*entry);
    if (playerNameLbl) {
        // Names are shown as plain text; with rich text on, markup inside a name would be
        // rendered.
        playerNameLbl->SetRichText(false);
        playerNameLbl->SetText(base::json::GetValueText(*entry, "Name"));
    }
    userId = base::json::GetValueText(*entry, "UserId");
    // Both conditions are needed: the button is for the creator, and not on the seat holding the
    // local user.
    social::Show(removeBtn, isCreator && userId != GameManager::UserId());
}

void CustomRoomPlayerSeat::OnRemoveBtn() {
    if (CustomRoomManager::instance && !userId.empty()) CustomRoomManager::instance->EmitCustomRoomKickPlayer(userId);
}

}  // namespace game
