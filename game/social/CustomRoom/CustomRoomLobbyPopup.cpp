/*
 * Draws the lobby of a room from one JSON record and passes the player's actions to
 * CustomRoomManager. UpdateData redraws the whole lobby and keeps the record, which the chat
 * invite and the map download read later, so it has to run before them. Team switches and the
 * start are just sent as requests here; the view changes when the manager hands over a new record.
 * The map download watches one asset bundle at a time, shows its progress in the small loading
 * view and drops its listener when another watch begins or the component is destroyed.
 */
#include <game/social/CustomRoom/CustomRoomLobbyPopup.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/WorldRecords.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>
#include <game/social/ChatUI/ChatPopup.h>
#include <game/social/CustomRoom/CustomRoomManager.h>
#include <game/social/CustomRoom/CustomRoomPlayerSeat.h>
#include <game/social/CustomRoom/CustomRoomTexts.h>
#include <game/social/SocialTypes.h>
#include <game/social/SocialUi.h>

#include <engine/content/Archive.h>
#include <engine/platform/Clipboard.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <algorithm>
#include <cstdio>

namespace game {

namespace {

// Key of the timer that enables the invite button again. Scheduling and cancelling must use the
// same key, or an old timer would stay pending.
constexpr std::string_view kInvite = "RoomCodeInviteButton";

// Two players on a team of four give "( 2/4 )".
std::string CountText(std::size_t count, std::int64_t of) {
    return "( " + std::to_string(count) + "/" + std::to_string(of) + " )";
}

bool Contains(const std::vector<base::Json>& players, const std::string& userId) {
    return std::any_of(players.begin(), players.end(),
                       [&](const base::Json& p) { return base::json::GetValueText(p, "UserId") == userId; });
}

/// The bundle that holds the room's map, or null.
AssetBundleDetail* BundleOf(const base::Json& record) {
    // Both a known map and a loaded bundle setting are needed to name a bundle; without either
    // there is nothing to download.
    const DeathMatchMap* map = customroom::MapOf(record);
    const auto setting = AssetBundleManager::currentSetting();
    if (!map || !setting) return nullptr;
    // Iterates by reference because the address of the match is returned. A copy would leave the
    // caller with a dangling pointer.
    for (AssetBundleDetail& detail : setting->assetBundles) {
        if (detail.ContainSceneName(map->mapScene)) return &detail;
    }
    return nullptr;
}

}  // namespace

void CustomRoomLobbyPopup::Serialize(engine::Archive& archive) {
    archive.Field("popup", popup);
    archive.Field("roomNameLbl", roomNameLbl);
    archive.Field("roomCodeLbl", roomCodeLbl);
    archive.Field("roomGameModeLbl", roomGameModeLbl);
    archive.Field("roomTypeLbl", roomTypeLbl);
    archive.Field("roomMapNameLbl", roomMapNameLbl);
    archive.Field("startBtn", startBtn);
    archive.Field("team1CountLbl", team1CountLbl);
    archive.Field("team2CountLbl", team2CountLbl);
    archive.Field("spectatorCountLbl", spectatorCountLbl);
    archive.Field("team1JoinBtn", team1JoinBtn);
    archive.Field("team2JoinBtn", team2JoinBtn);
    archive.Field("spectatorJoinBtn", spectatorJoinBtn);
    archive.Field("team1Seats", team1Seats);
    archive.Field("team2Seats", team2Seats);
    archive.Field("spectatorSeats", spectatorSeats);
    archive.Field("btnSendRequriment", btnSendRequriment);
    archive.Method("OnSwitchTeam", &CustomRoomLobbyPopup::OnSwitchTeam);
    archive.Method("OnCopyBtn", &CustomRoomLobbyPopup::OnCopyBtn);
    archive.Method("OnStartBtn", &CustomRoomLobbyPopup::OnStartBtn);
    archive.Method("OnBackBtn", &CustomRoomLobbyPopup::OnBackBtn);
    archive.Method("OpenGlobalChatPopupWithBroadcast", &CustomRoomLobbyPopup::OpenGlobalChatPopupWithBroadcast);
}

// The listener is registered on the bundle's event, not on this component, so it has to be removed
// here.
void CustomRoomLobbyPopup::OnDestroyed() { StopWatchingBundle(); }

void CustomRoomLobbyPopup::OpenPopup() {
    if (popup) popup->Open();
}

void CustomRoomLobbyPopup::ClosePopup() {
    if (popup) popup->Close();
}

bool CustomRoomLobbyPopup::IsOpen() const { return popup && popup->isOpen; }

// Rebuilds the lobby from scratch out of one record, so it can be called for each update without
// regard to what was shown before. Labels, buttons and seats that are not wired are skipped.
void CustomRoomLobbyPopup::UpdateData(const base::Json& record) {
    data = record;
    const std::int64_t teamSeats = base::json::GetInt64(record, "MaxTeamPlayers", 1);
    // The team size belongs to the room, but the spectator limit comes from the game settings.
    // With no such setting the limit is 0 and the spectator join button stays hidden.
    const std::int64_t spectatorLimit =
        base::json::GetInt64(base::json::GetObject(GameManager::settingJson(), "CustomRoom"), "MaximumSpectators", 0);
    const std::string me = GameManager::UserId();
    isCreator = base::json::GetValueText(record, "CreatorUserId") == me;

    if (roomNameLbl) roomNameLbl->SetRichText(false);
    social::SetText(roomNameLbl, base::json::GetValueText(record, "RoomName"));
    social::SetText(roomCodeLbl, base::json::GetValueText(record, "RoomCode"));
    const DeathMatchMap* map = customroom::MapOf(record);
    social::SetText(roomMapNameLbl, map ? map->mapName : "");
    social::SetText(roomGameModeLbl, customroom::ModeLabel(EnumOf(record, "GameMode", GameMode::StoryMode), "Teams"));
    social::SetText(roomTypeLbl, std::string(EnumName(EnumOf(record, "RoomType", RoomType::Public))));

    // Team 0, team 1 and, under -1, the spectators. The seats below get pointers into these local
    // vectors, which end with this call, so a seat must not keep the pointer.
    const std::vector<base::Json> first = customroom::PlayersOf(record, 0);
    const std::vector<base::Json> second = customroom::PlayersOf(record, 1);
    const std::vector<base::Json> spectators = customroom::PlayersOf(record, -1);

    social::Show(startBtn, isCreator);
    // Starting takes at least one player on both teams; spectators do not count.
    if (startBtn) startBtn->SetInteractable(!first.empty() && !second.empty());

    social::SetText(team1CountLbl, CountText(first.size(), teamSeats));
    social::SetText(team2CountLbl, CountText(second.size(), teamSeats));
    social::SetText(spectatorCountLbl, CountText(spectators.size(), spectatorLimit));

    // A join button shows while the group has room and the player is not already in it. With
    // teamSeats 2, a team of one stranger can be joined and a team of two cannot. The cast keeps
    // the comparison signed.
    social::Show(team1JoinBtn, static_cast<std::int64_t>(first.size()) < teamSeats && !Contains(first, me));
    social::Show(team2JoinBtn, static_cast<std::int64_t>(second.size()) < teamSeats && !Contains(second, me));
    social::Show(spectatorJoinBtn, static_cast<std::int64_t>(spectators.size()) < spectatorLimit && !Contains(spectators, me));

    const auto fillTeam = [&](const std::vector<engine::Ref<CustomRoomPlayerSeat>>& seats, const std::vector<base::Json>& players) {
        for (std::size_t i = 0; i < seats.size(); ++i) {
            if (!seats[i]) continue;
            // Seats past the team size are locked, and a null player marks an open seat. With four
            // seats, teamSeats 2 and one player, seat 0 holds the player, seat 1 is open and seats
            // 2 and 3 are locked.
            const bool locked = static_cast<std::int64_t>(i) >= teamSeats;
            seats[i]->SetupData(locked, !locked && i < players.size() ? &players[i] : nullptr, isCreator);
        }
    };
    fillTeam(team1Seats, first);
    fillTeam(team2Seats, second);
    for (std::size_t i = 0; i < spectatorSeats.size(); ++i) {
        if (!spectatorSeats[i]) continue;
        const auto at = static_cast<std::int64_t>(i);
        // Unlike a team seat, a spectator seat past the limit stays unlocked while someone sits in
        // it. With limit 2 and three spectators, seat 2 still shows the third and seat 3 is
        // locked.
        const bool locked = at >= static_cast<std::int64_t>(spectators.size()) && at >= spectatorLimit;
        spectatorSeats[i]->SetupData(locked, !locked && i < spectators.size() ? &spectators[i] : nullptr, isCreator);
    }

    social::Show(btnSendRequriment, isCreator);
    // The button is enabled again right below, so a pending invite timer has nothing left to do.
    CancelScheduled(kInvite);
    if (btnSendRequriment) btnSendRequriment->SetInteractable(true);
}

void CustomRoomLobbyPopup::OnSwitchTeam(int teamId) {
    if (CustomRoomManager::instance) CustomRoomManager::instance->EmitCustomRoomSwitchTeam(teamId);
}

void CustomRoomLobbyPopup::OnCopyBtn() {
    engine::Clipboard::SetText(CustomRoomManager::currentRoomCode);
    social::Toast("Room Code Copied!");
}

void CustomRoomLobbyPopup::OnStartBtn() {
    if (CustomRoomManager::instance) CustomRoomManager::instance->EmitCustomRoomStartGame();
}

void CustomRoomLobbyPopup::OnBackBtn() {
    // Closes at once without waiting for the leave reply. It also lets the manager's public list
    // poll resume, since that skips its turn while the lobby is open.
    ClosePopup();
    if (const auto manager = CustomRoomManager::instance) {
        manager->EmitCustomRoomLeave();
        manager->UpdateMyRoomList(true);
    }
}

void CustomRoomLobbyPopup::OpenGlobalChatPopupWithBroadcast() {
    if (ChatPopup::intance) {
        ChatPopup::intance->OpenPopup(!ChatPopup::hasUnreadMessage.Value());
        // The map name is taken from the label that UpdateData filled, so it is empty when the map
        // is unknown.
        ChatPopup::intance->SendRoomCodeGlobalChatMessage(base::json::GetValueText(data, "RoomCode"),
                                                          EnumOf(data, "GameMode", GameMode::DeathMatch),
                                                          roomMapNameLbl ? roomMapNameLbl->Text() : std::string());
    }
    GameManager::ReportEvent("Open_Global_ChatPopupWithBroadcast", "");
    if (btnSendRequriment) btnSendRequriment->SetInteractable(false);
    CancelScheduled(kInvite);
    // The timer can outlive the popup, so the callback holds a Ref, which tests false once the
    // component is destroyed.
    const engine::Ref<CustomRoomLobbyPopup> self(this);
    Schedule(std::string(kInvite), 10, [self] {
        if (self) self->RoomCodeInviteButton();
    });
}

void CustomRoomLobbyPopup::RoomCodeInviteButton() {
    CancelScheduled(kInvite);
    if (btnSendRequriment) btnSendRequriment->SetInteractable(true);
}

void CustomRoomLobbyPopup::StopWatchingBundle() {
    // An empty id means that no listener is registered; watch_ has a meaning only while the id is
    // set.
    if (assetBundleDetail.empty()) return;
    if (const auto setting = AssetBundleManager::currentSetting()) {
        // The bundle is looked up again by id instead of through a kept pointer. If the setting or
        // the bundle is gone, forgetting the id is enough.
        if (AssetBundleDetail* detail = setting->Find(assetBundleDetail)) detail->onStatusChange->RemoveListener(watch_);
    }
    assetBundleDetail.clear();
}

void CustomRoomLobbyPopup::ShowMapDownload() {
    // The old watch must end first: watch_ and the id hold a single listener, and overwriting them
    // would leave the earlier one impossible to remove.
    StopWatchingBundle();
    AssetBundleDetail* detail = BundleOf(data);
    if (!detail) return;
    assetBundleDetail = detail->bundleId;
    const engine::Ref<CustomRoomLobbyPopup> self(this);
    watch_ = detail->onStatusChange->AddListener([self](AssetBundleSaveStatus status, float progress) {
        if (self) self->OnAssetBundleStatusChange(status, progress);
    });
    if (!GeneralFunction::intance) return;
    // The callback takes a copy of the id, so it does not depend on the detail pointer still being
    // valid when the player answers.
    const std::string bundleId = detail->bundleId;
    GeneralFunction::intance->ShowConfirmDialoag(
        "Confirm Map Download",
        "Before you begin the game, it's necessary to download the map data.\n\nDo you want to download the map data now?",
        [bundleId] {
            if (const auto manager = AssetBundleManager::intance()) manager->DownloadAssetBundle(bundleId);
        },
        nullptr, "Download", "Cancel");
}

void CustomRoomLobbyPopup::OnAssetBundleStatusChange(AssetBundleSaveStatus status, float progress) {
    if (!GeneralFunction::intance) return;
    if (status == AssetBundleSaveStatus::Downloading || status == AssetBundleSaveStatus::Loading) {
        char percent[32];
        // Progress is a fraction, shown as a percentage with one decimal and padded to four
        // characters: 0.057 becomes "05.7", 0.4256 becomes "42.6" and 1.0 becomes "100.0".
        std::snprintf(percent, sizeof percent, "%04.1f", static_cast<double>(progress) * 100.0);
        GeneralFunction::intance->SetSmallLoadingView(
            true, std::string(status == AssetBundleSaveStatus::Downloading ? "Downloading Map\n" : "Loading Map\n") + percent + "%");
    } else {
        // Any other status turns the loading view off, whether the work ended well or not.
        GeneralFunction::intance->SetSmallLoadingView(false, "Please wait...");
    }
}

}  // namespace game
