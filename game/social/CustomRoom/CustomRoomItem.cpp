/*
 * Fills one row of the room list from a room's JSON record and turns the row's buttons into
 * actions on that room. SetData keeps the record, and the button handlers read RoomCode back from
 * it, so a press acts on the room the row was given last. CustomRoomManager passes records in when
 * the list view builds a cell, and RefreshCellView fetches a newer record of the same room from
 * the manager's shown list. Requests to the server go out through the manager.
 */
#include <game/social/CustomRoom/CustomRoomItem.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/WorldRecords.h>
#include <game/server/GeneralFunction.h>
#include <game/social/CustomRoom/CustomRoomManager.h>
#include <game/social/CustomRoom/CustomRoomTexts.h>
#include <game/social/SocialTypes.h>
#include <game/social/SocialUi.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/AssetViews.h>
#include <engine/content/Builtin.h>
#include <engine/platform/Clipboard.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

namespace game {

void CustomRoomItem::Serialize(engine::Archive& archive) {
    archive.Field("mapImage", mapImage);
    archive.Field("gameModeLbl", gameModeLbl);
    archive.Field("roomNameLbl", roomNameLbl);
    archive.Field("creatorNameLbl", creatorNameLbl);
    archive.Field("romeCodeLbl", romeCodeLbl);
    archive.Field("roomStatusLbl", roomStatusLbl);
    archive.Field("joinRoomBtn", joinRoomBtn);
    archive.Field("showScoreBtn", showScoreBtn);
    archive.Field("deleteBtn", deleteBtn);
    archive.Method("OnCopyCode", &CustomRoomItem::OnCopyCode);
    archive.Method("OnJoinRoom", &CustomRoomItem::OnJoinRoom);
    archive.Method("OnShowScore", &CustomRoomItem::OnShowScore);
    archive.Method("OnDeleteRoom", &CustomRoomItem::OnDeleteRoom);
}

void CustomRoomItem::SetData(const base::Json& record) {
    data = record;
    // A record without a readable GameMode counts as StoryMode, which is neither of the two modes
    // tested below, so the label keeps the text it had.
    const GameMode mode = EnumOf(record, "GameMode", GameMode::StoryMode);
    if (gameModeLbl && (mode == GameMode::DeathMatch || mode == GameMode::MineralHuntMode)) {
        gameModeLbl->SetText(customroom::ModeLabel(mode, ""));
    }
    // Room and user names are free text, so rich text is switched off before they are set and any
    // markup in them shows as typed.
    for (const auto& label : {roomNameLbl, creatorNameLbl}) {
        if (label) label->SetRichText(false);
    }
    social::SetText(roomNameLbl, base::json::GetValueText(record, "RoomName"));
    social::SetText(romeCodeLbl, "ROOM CODE : " + base::json::GetValueText(record, "RoomCode"));
    social::SetText(creatorNameLbl, base::json::GetValueText(record, "CreatorUserName"));
    if (const DeathMatchMap* map = customroom::MapOf(record); map && mapImage) {
        mapImage->SetSprite(engine::SpriteOf(engine::Builtin::Load<engine::SpriteAsset>(map->menuItemBgPath)));
    }
    // Ownership is decided by user id, not by the creator name shown above. It affects nothing but
    // the delete button.
    const bool mine = base::json::GetValueText(record, "CreatorUserId") == GameManager::UserId();
    switch (EnumOf(record, "Status", CustomRoomStatus::None)) {
        case CustomRoomStatus::Waiting:
            social::Show(joinRoomBtn, true);
            social::Show(showScoreBtn, false);
            social::SetText(roomStatusLbl, "Waiting for players");
            social::Show(deleteBtn, mine);
            break;
        // A running match can still be joined, but even its creator gets no delete button until
        // the room is completed.
        case CustomRoomStatus::InProgress:
            social::Show(joinRoomBtn, true);
            social::Show(showScoreBtn, false);
            social::SetText(roomStatusLbl, "Match in progress");
            social::Show(deleteBtn, false);
            break;
        case CustomRoomStatus::Completed:
            social::Show(joinRoomBtn, false);
            social::Show(showScoreBtn, true);
            social::SetText(roomStatusLbl, "Completed");
            social::Show(deleteBtn, mine);
            break;
        default:
            break;
    }
}

// Finds the room by its code and not by its row index, since a new list may hold the same rooms in
// another order. If no shown room has the code, the row keeps its old record.
void CustomRoomItem::RefreshCellView() {
    const auto manager = CustomRoomManager::instance;
    if (!manager) return;
    // A refreshed row shows the current record of its room.
    const std::string code = base::json::GetValueText(data, "RoomCode");
    for (const base::Json& room : manager->ShownRooms()) {
        if (base::json::GetValueText(room, "RoomCode") == code) {
            SetData(room);
            return;
        }
    }
}

void CustomRoomItem::OnCopyCode() {
    engine::Clipboard::SetText(base::json::GetValueText(data, "RoomCode"));
    social::Toast("Room Code Copied!");
}

void CustomRoomItem::OnJoinRoom() {
    if (CustomRoomManager::instance) CustomRoomManager::instance->EmitCustomRoomJoin(base::json::GetValueText(data, "RoomCode"));
}

void CustomRoomItem::OnShowScore() {
    if (CustomRoomManager::instance) {
        CustomRoomManager::instance->EmitCustomRoomShowScoreboard(base::json::GetValueText(data, "RoomCode"));
    }
}

void CustomRoomItem::OnDeleteRoom() {
    // The code is copied into the confirm callback, so the room deleted is the one shown at the
    // press, even if this row has been given another record or destroyed by the time the player
    // confirms.
    const std::string code = base::json::GetValueText(data, "RoomCode");
    if (!GeneralFunction::intance) return;
    GeneralFunction::intance->ShowConfirmDialoag(
        "Confirm Room Deletion",
        "Are you sure you want to delete this room? This action cannot be undone. All players currently in the room will be "
        "disconnected, and the room will be permanently removed from the game. Please confirm if you wish to proceed with the "
        "deletion.",
        [code] {
            if (CustomRoomManager::instance) CustomRoomManager::instance->EmitCustomRoomDelete(code);
        },
        nullptr, "Delete", "Cancel");
}

}  // namespace game
