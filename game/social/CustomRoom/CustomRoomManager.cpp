/*
 * Sends the custom room requests, holds the player's own and the public room lists, and decides
 * which popup gets which record. A join sets the static currentRoomCode and resets currentStatus;
 * UpdateUI then drops records with another code and compares the old status with the new one to
 * see whether a match has begun. The two lists are filled by separate requests, and RefreshScroll
 * picks the one that the toggles ask for and the list view callbacks read. Replies come later than
 * the calls, so callbacks that use the manager object hold a Ref and test it first.
 */
#include <game/social/CustomRoom/CustomRoomManager.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/AssetBundleManager/AssetBundleSetting.h>
#include <game/server/ServerManager/WebSeviceData.h>
#include <game/social/ChatUI/ChatPopup.h>
#include <game/social/CustomRoom/CustomRoomCreatePopup.h>
#include <game/social/CustomRoom/CustomRoomItem.h>
#include <game/social/CustomRoom/CustomRoomLobbyPopup.h>
#include <game/social/CustomRoom/CustomRoomScoreboardPopup.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/SocialUi.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

namespace game {

namespace {

constexpr std::string_view kLog = "game.social";
// Name of the repeating timer; starting and stopping the poll must use the same one.
constexpr std::string_view kPoll = "UpdatePublicRoomList";

// Sent as IsUseAssetBundle with the join, leave, switch and start requests. It is false while no
// bundle setting is loaded.
bool UseAssetBundle() {
    const auto setting = AssetBundleManager::currentSetting();
    return setting && setting->useSceneAssetBundle;
}

}  // namespace

void CustomRoomManager::Serialize(engine::Archive& archive) {
    archive.Field("listingPopup", listingPopup);
    archive.Field("JoinRoomPopup", JoinRoomPopup);
    archive.Field("LP_scroll", LP_scroll);
    archive.Field("roomItemTemplate", roomItemTemplate);
    archive.Field("noRoomText", noRoomText);
    archive.Field("LP_roomCode_popup", LP_roomCode_popup);
    archive.Field("publicRoomToggle", publicRoomToggle);
    archive.Field("myRoomToggle", myRoomToggle);
    archive.Field("customRoomCreatePopup", customRoomCreatePopup);
    archive.Field("customRoomLobbyPopup", customRoomLobbyPopup);
    archive.Field("customRoomScoreboardPopup", customRoomScoreboardPopup);
    archive.Method("OpenListingPopup", &CustomRoomManager::OpenListingPopup);
    archive.Method("CloseListingPopup", &CustomRoomManager::CloseListingPopup);
    archive.Method("ShowJoinRoom", &CustomRoomManager::ShowJoinRoom);
    archive.Method("CloseJoinRoom", &CustomRoomManager::CloseJoinRoom);
    archive.Method("OnJoinRoomPopupBtn", &CustomRoomManager::OnJoinRoomPopupBtn);
}

// The first live manager holds instance, and a second one does not take it over.
void CustomRoomManager::OnCreate() {
    // A manager of an earlier hub that was destroyed counts as absent.
    if (!instance) instance = engine::Ref<CustomRoomManager>(this);
}

void CustomRoomManager::OnStart() {
    // The manager is the list's data source: the list view asks it for the row count, the row
    // height and the cells through the three callbacks at the end.
    if (LP_scroll) LP_scroll->SetDataSource(engine::Ref<engine::Component>(this));
    if (publicRoomToggle) publicRoomToggle->SetIsOn(true);
    if (myRoomToggle) myRoomToggle->SetIsOn(false);
    const engine::Ref<CustomRoomManager> self(this);
    // The listeners are added after the toggles get their first values, so setting those cannot
    // start a refresh.
    for (const auto& toggle : {publicRoomToggle, myRoomToggle}) {
        if (!toggle) continue;
        toggle->onValueChanged.AddListener([self](bool on) {
            if (self) self->RefreshScroll(on);
        });
    }
}

// Covers the create, lobby and scoreboard popups. The listing and the code entry popup do not
// count, so the public list keeps updating under them.
bool CustomRoomManager::AnyRoomPopupOpen() const {
    return (customRoomCreatePopup && customRoomCreatePopup->IsOpen()) || (customRoomLobbyPopup && customRoomLobbyPopup->IsOpen()) ||
           (customRoomScoreboardPopup && customRoomScoreboardPopup->IsOpen());
}

void CustomRoomManager::OpenLobby() {
    if (customRoomLobbyPopup) customRoomLobbyPopup->OpenPopup();
}

void CustomRoomManager::OpenScoreboard(const base::Json& record) {
    if (!customRoomScoreboardPopup) return;
    customRoomScoreboardPopup->OpenPopup();
    customRoomScoreboardPopup->SetupData(record);
}

// ---- Requests -------------------------------------------------------------------------------

void CustomRoomManager::EmitCustomRoomJoin(const std::string& roomCode) {
    // The code is set before the request because UpdateUI drops a record whose code differs. The
    // status goes back to None so that the first record counts as an entry: InProgress after None
    // means rejoining a running match, while InProgress after Waiting means the match has just
    // begun.
    currentRoomCode = roomCode;
    currentStatus = CustomRoomStatus::None;
    const engine::Ref<CustomRoomManager> self(this);
    const base::Json payload{{"RoomCode", roomCode},
                             {"IsUseAssetBundle", UseAssetBundle()},
                             {"LastPlayedRoomId", GameManager::RoomId()},
                             {"AppVersion", GameManager::AppVersionMajor()}};
    social::Emit("CUSTOM_ROOM_JOIN", payload, [self, roomCode](const ServiceResponse& reply) {
        if (!self) return;
        // Captures by reference, which holds because it is called solely inside this reply.
        const auto closeJoin = [&] {
            self->CloseJoinRoom();
            if (self->LP_roomCode_popup) self->LP_roomCode_popup->SetText("");
        };
        if (reply.StatusCode() == 200) {
            const base::Json& room = reply.Content();
            const CustomRoomStatus status = EnumOf(room, "Status", CustomRoomStatus::None);
            // Opens the popup that fits the status, and UpdateUI then fills it. A completed room
            // in a 200 reply opens neither.
            if (status == CustomRoomStatus::InProgress) self->OpenScoreboard(room);
            if (status == CustomRoomStatus::Waiting) self->OpenLobby();
            self->UpdateUI(room);
            closeJoin();
        } else if (reply.StatusCode() == 204) {
            // A 204 brings no room to enter, so the scoreboard is fetched by code instead.
            self->EmitCustomRoomShowScoreboard(roomCode);
            closeJoin();
        } else {
            // On a refusal the popup and the typed code stay, so the player can correct the code
            // and try again.
            social::Toast(reply.Message());
        }
    });
}

void CustomRoomManager::EmitCustomRoomShowScoreboard(const std::string& roomCode) {
    const engine::Ref<CustomRoomManager> self(this);
    social::Emit("CUSTOM_ROOM_GET", base::Json{{"RoomCode", roomCode}}, [self, roomCode](const ServiceResponse& reply) {
        if (!self) return;
        if (reply.StatusCode() != 200) {
            social::Toast(reply.Message());
            return;
        }
        // Set on success alone, so a failed fetch leaves the current room as it was. With the
        // status already Completed, UpdateUI finds neither of its two match start cases, so
        // looking at a board never triggers a rejoin or a leave.
        currentRoomCode = roomCode;
        currentStatus = CustomRoomStatus::Completed;
        self->OpenScoreboard(reply.Content());
        self->UpdateUI(reply.Content());
    });
}

void CustomRoomManager::EmitCustomRoomDelete(const std::string& roomCode) {
    const engine::Ref<CustomRoomManager> self(this);
    social::Emit("CUSTOM_ROOM_DELETE", base::Json{{"RoomCode", roomCode}}, [self](const ServiceResponse& reply) {
        // Only a successful delete needs a new list. The toast is shown either way, even if the
        // manager is gone by then.
        if (reply.StatusCode() == 200 && self) self->UpdateMyRoomList(true);
        social::Toast(reply.Message());
    });
}

void CustomRoomManager::EmitCustomRoomLeave() {
    // The code stays set until the reply comes, whatever its status, so records of this room still
    // pass the check in UpdateUI in the meantime.
    social::Emit("CUSTOM_ROOM_LEAVE", base::Json{{"RoomCode", currentRoomCode}, {"IsUseAssetBundle", UseAssetBundle()}},
                 [](const ServiceResponse&) { currentRoomCode.clear(); });
}

void CustomRoomManager::EmitCustomRoomCreate(const base::Json& payload) {
    const engine::Ref<CustomRoomManager> self(this);
    // The payload is copied into the callback because the room type, mode and name are read from
    // it after the caller has returned.
    social::Emit("CUSTOM_ROOM_CREATE", payload, [self, payload](const ServiceResponse& reply) {
        if (reply.StatusCode() == 200 && self) {
            if (self->customRoomCreatePopup) self->customRoomCreatePopup->CloseCreateRoomPopup();
            const base::Json& content = reply.Content();
            // The balance changes only if the reply carries one; otherwise the fallback of 0 would
            // wipe the coins shown.
            if (base::json::Has(content, "GoldCoins")) GameManager::GoldCoins = base::json::GetInt64(content, "GoldCoins", 0);
            const std::string code = base::json::GetValueText(content, "RoomCode");
            // The creator enters the new room through the same join request as everyone else, and
            // that reply opens the lobby.
            self->EmitCustomRoomJoin(code);
            // A payload without a readable RoomType counts as private here, so the code is not
            // posted in the global chat by mistake.
            if (EnumOf(payload, "RoomType", RoomType::Private) == RoomType::Public && ChatPopup::intance) {
                // The typed room name goes where the map name would.
                ChatPopup::intance->SendRoomCodeGlobalChatMessage(code, EnumOf(payload, "GameMode", GameMode::DeathMatch),
                                                                  base::json::GetValueText(payload, "RoomName"));
            }
        }
        social::Toast(reply.Message());
    });
}

void CustomRoomManager::EmitCustomRoomSwitchTeam(int teamId) {
    const engine::Ref<CustomRoomManager> self(this);
    social::Emit("CUSTOM_ROOM_SWITCH_TEAM",
                 base::Json{{"RoomCode", currentRoomCode}, {"TeamId", teamId}, {"IsUseAssetBundle", UseAssetBundle()}},
                 [self](const ServiceResponse& reply) {
                     if (!self) return;
                     if (reply.StatusCode() == 200) {
                         self->UpdateUI(reply.Content());
                     } else if (reply.StatusCode() == 204) {
                         // A 204 is taken to mean that the map data is missing: the team stays
                         // unchanged and the lobby offers the download.
                         if (self->customRoomLobbyPopup) self->customRoomLobbyPopup->ShowMapDownload();
                     } else {
                         social::Toast(reply.Message());
                     }
                 });
}

void CustomRoomManager::EmitCustomRoomStartGame() {
    social::Emit("CUSTOM_ROOM_START_GAME",
                 base::Json{{"RoomCode", currentRoomCode},
                            {"RoomBestRegion", MyRealtimeManager::currentBestRegion()},
                            {"IsUseAssetBundle", UseAssetBundle()},
                            {"IsAddSpectators", true}},
                 [](const ServiceResponse& reply) {
                     // Success moves nothing on the screen here. The change comes when UpdateUI
                     // receives a record that goes from Waiting to InProgress.
                     if (reply.StatusCode() == 200) {
                         GameManager::ReportEvent("Custom_Room_Started", "");
                     } else {
                         social::Toast(reply.Message());
                     }
                 });
}

void CustomRoomManager::EmitCustomRoomKickPlayer(const std::string& userId) {
    // The server answers a refusal; the kick itself is seen in the room's next update.
    social::Emit("CUSTOM_ROOM_KICK_PLAYER", base::Json{{"RoomCode", currentRoomCode}, {"KickPlayerUserId", userId}},
                 [](const ServiceResponse& reply) {
                     if (reply.StatusCode() != 200) social::Toast(reply.Message());
                 });
}

void CustomRoomManager::UpdateMyRoomList(bool reCatchData) {
    // Without reCatchData a filled list is reused. An empty one is asked for again, so a player
    // with no rooms causes a request each time.
    if (!reCatchData && myRoomList.is_array() && !myRoomList.empty()) return;
    const engine::Ref<CustomRoomManager> self(this);
    // Asks for one page of at most 100 rooms; no further pages are requested.
    social::Emit("CUSTOM_ROOM_LIST", base::Json{{"Page", 1}, {"Limit", 100}}, [self](const ServiceResponse& reply) {
        if (!self || reply.StatusCode() != 200) return;
        self->myRoomList = base::json::GetArray(reply.Content(), "CustomRooms");
        // Redraws whichever list the toggles choose, so a reply for the own list does not switch a
        // player who is looking at the public one.
        self->RefreshScroll(true);
    });
}

void CustomRoomManager::UpdatePublicRoomList() {
    // The timer keeps running while a room popup covers the list, so the first tick after it
    // closes fetches again.
    if (AnyRoomPopupOpen()) return;
    const engine::Ref<CustomRoomManager> self(this);
    social::Emit("CUSTOM_ROOM_PUBLIC_LIST", base::Json::object(), [self](const ServiceResponse& reply) {
        if (!self || reply.StatusCode() != 200) return;
        self->publicRoomList = base::json::GetArray(reply.Content(), "PublicCustomRooms");
        self->RefreshScroll(true);
    });
}

// ---- The room state machine -----------------------------------------------------------------

void CustomRoomManager::UpdateUI(const base::Json& details) {
    const std::string code = base::json::GetValueText(details, "RoomCode");
    // A late reply or update for a room the player has moved on from ends here and cannot
    // overwrite the current one.
    if (code != currentRoomCode) {
        base::Log::Info(kLog, "Error currentRoomCode = " + currentRoomCode + " is not match with data code " + code);
        return;
    }
    // Read without a fallback, so an unknown status is logged and the record dropped before it can
    // change currentStatus or a popup.
    const std::optional<CustomRoomStatus> read = EnumFromText<CustomRoomStatus>(base::json::GetValueText(details, "Status"));
    if (!read) {
        base::Log::Error(kLog, "custom room record without a known status: " + base::json::Dump(details));
        return;
    }
    const CustomRoomStatus status = *read;
    // A room that returns from a match to Waiting closes both popups; the lobby still takes the
    // new record below.
    if (status == CustomRoomStatus::Waiting && currentStatus == CustomRoomStatus::InProgress) {
        if (customRoomLobbyPopup) customRoomLobbyPopup->ClosePopup();
        if (customRoomScoreboardPopup) customRoomScoreboardPopup->ClosePopup();
    }
    // Both match start cases hang on the previous status. After Waiting, the party is told that
    // the game starts; after None, the player has joined a match already running and asks to
    // rejoin it. In either case the room itself is left. A further InProgress record matches
    // neither, so nothing is sent twice.
    if (status == CustomRoomStatus::InProgress && currentStatus == CustomRoomStatus::Waiting) {
        if (PartyManager::instance) PartyManager::instance->OnCustomRoomGameStart();
        EmitCustomRoomLeave();
    } else if (status == CustomRoomStatus::InProgress && currentStatus == CustomRoomStatus::None) {
        // The rejoin call is given no arguments, so the mode and the room id are put into
        // GameManager before it.
        GameManager::currentGameMode(EnumOf(details, "GameMode", GameMode::DeathMatch));
        GameManager::RoomId(base::json::GetValueText(details, "RoomId"));
        GameManager::currentGameHasBotPlayer = false;
        PartyManager::EmitRejoinGameForDeathMatchAndMineralHunt();
        EmitCustomRoomLeave();
    }
    // Waiting belongs to the lobby, every other status to the scoreboard.
    if (status == CustomRoomStatus::Waiting) {
        if (customRoomLobbyPopup) customRoomLobbyPopup->UpdateData(details);
    } else if (customRoomScoreboardPopup) {
        customRoomScoreboardPopup->UpdateData(details);
    }
    // Must stay last, since the cases above compare the new status with the old one.
    currentStatus = status;
}

void CustomRoomManager::OnKickPlayer(const base::Json& data) {
    if (customRoomCreatePopup) customRoomCreatePopup->CloseCreateRoomPopup();
    if (customRoomLobbyPopup) customRoomLobbyPopup->ClosePopup();
    if (customRoomScoreboardPopup) customRoomScoreboardPopup->ClosePopup();
    // With the code cleared, later records of the room the player was removed from no longer match
    // in UpdateUI.
    currentRoomCode.clear();
    currentStatus = CustomRoomStatus::None;
    UpdateMyRoomList(true);
    social::Toast(base::json::GetValueText(data, "Message"));
}

void CustomRoomManager::SetupCreateRoomMaxPlayerOption() {
    if (customRoomCreatePopup) customRoomCreatePopup->SetupCreateRoomMaxPlayerOption();
}

// ---- Listing --------------------------------------------------------------------------------

void CustomRoomManager::OpenListingPopup() {
    if (publicRoomToggle) publicRoomToggle->SetIsOn(true);
    // The own list is fetched once per opening, while the public one is polled until the popup
    // closes.
    UpdateMyRoomList(true);
    if (LP_roomCode_popup) LP_roomCode_popup->SetText("");
    if (listingPopup) listingPopup->Open();
    GameManager::ReportEvent("OnClick_Custom_Room", "");
    StartUpdatePublicRoomList();
}

void CustomRoomManager::CloseListingPopup() {
    if (listingPopup) listingPopup->Close();
    StopUpdatePublicRoomList();
}

void CustomRoomManager::StartUpdatePublicRoomList() {
    // Cancelling first keeps a second opening from running two polls. The direct call then fills
    // the list without waiting for the first tick.
    CancelScheduled(kPoll);
    UpdatePublicRoomList();
    const engine::Ref<CustomRoomManager> self(this);
    ScheduleRepeating(std::string(kPoll), 5, 5, [self] {
        if (self) self->UpdatePublicRoomList();
    });
}

void CustomRoomManager::StopUpdatePublicRoomList() { CancelScheduled(kPoll); }

// The row count, the cells and the row refresh all read through here. The choice follows
// showingOwnList_, set by RefreshScroll, and not the toggle itself, so they agree on one list
// until the next refresh.
const base::Json& CustomRoomManager::ShownRooms() const { return showingOwnList_ ? myRoomList : publicRoomList; }

void CustomRoomManager::RefreshScroll(bool on) {
    // A tab change reports one toggle going off and the other on; only the one going on needs a
    // redraw.
    if (!on) return;
    const bool own = myRoomToggle && myRoomToggle->IsOn();
    // New records for the list already shown. Five rooms replaced by five refresh the visible rows
    // in place, while five replaced by six need a full reload.
    if (shownOnce_ && own == showingOwnList_) {
        if (LP_scroll) {
            // The same list with new records: a changed length needs the rows read again.
            if (LP_scroll->NumberOfCells() != static_cast<int>(ShownRooms().size())) {
                LP_scroll->ReloadData(0);
            } else {
                LP_scroll->RefreshActiveCellViews();
            }
        }
        social::Show(noRoomText, ShownRooms().empty());
        return;
    }
    // Both flags are set before any reload, because the list view calls back into ShownRooms for
    // its rows. shownOnce_ makes the very first call take this path even though the chosen list
    // equals the default.
    shownOnce_ = true;
    showingOwnList_ = own;
    if (ShownRooms().empty()) {
        social::Show(noRoomText, true);
        if (LP_scroll) LP_scroll->ClearAll();
    } else {
        if (LP_scroll) LP_scroll->ReloadData(0);
        social::Show(noRoomText, false);
    }
}

void CustomRoomManager::OnJoinRoomPopupBtn() {
    const std::string code = LP_roomCode_popup ? LP_roomCode_popup->Text() : std::string();
    // Just a length check to spare a pointless request: "ABC" is refused here, "ABCD" is sent and
    // the server decides.
    if (code.size() > 3) {
        EmitCustomRoomJoin(code);
    } else {
        social::Toast("Enter valid Room Code");
    }
}

void CustomRoomManager::ShowJoinRoom() {
    if (JoinRoomPopup) JoinRoomPopup->Open();
}

void CustomRoomManager::CloseJoinRoom() {
    if (JoinRoomPopup) JoinRoomPopup->Close();
}

int CustomRoomManager::GetNumberOfCells(ui::ListView&) { return static_cast<int>(ShownRooms().size()); }

float CustomRoomManager::GetCellSize(ui::ListView&, int) { return 180.0f; }

engine::Ref<engine::SceneObject> CustomRoomManager::GetCellView(ui::ListView& list, int dataIndex, int cellIndex) {
    // The list view supplies the row object for the template; if it has none, the empty Ref is
    // passed on.
    const engine::Ref<engine::SceneObject> cell = list.GetCellView(roomItemTemplate);
    if (!cell) return cell;
    cell->SetName("Cell " + std::to_string(cellIndex));
    const base::Json& rooms = ShownRooms();
    // cellIndex only names the object, while dataIndex picks the record. The index is checked
    // against the current list because a reply may have replaced it with a shorter one since the
    // list view last counted.
    if (const auto item = cell->Get<CustomRoomItem>(); item && dataIndex >= 0 && dataIndex < static_cast<int>(rooms.size())) {
        item->SetData(rooms[static_cast<std::size_t>(dataIndex)]);
    }
    return cell;
}

}  // namespace game
