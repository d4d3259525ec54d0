/*
 * Fills the score board from a room record in two stages. SetupData writes the fixed labels and
 * builds a row for each player of team 0 or 1, then passes the same record to UpdateData, which
 * refreshes the status, win marks, best player, counts and team scores. UpdateData finds rows by
 * user id and creates none, so SetupData has to run first for a room, and again when its players
 * change. Going back closes the popup, leaves the room and requests the own rooms again.
 */
#include <game/social/CustomRoom/CustomRoomScoreboardPopup.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/WorldRecords.h>
#include <game/hud/ScoreBoardItem.h>
#include <game/social/CustomRoom/CustomRoomManager.h>
#include <game/social/CustomRoom/CustomRoomTexts.h>
#include <game/social/SocialTypes.h>
#include <game/social/SocialUi.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <algorithm>

namespace game {

// The rows, the held record and the best player's id are not archived; SetupData and UpdateData
// fill them at run time.
void CustomRoomScoreboardPopup::Serialize(engine::Archive& archive) {
    archive.Field("popup", popup);
    archive.Field("roomStatusLbl", roomStatusLbl);
    archive.Field("roomNameLbl", roomNameLbl);
    archive.Field("roomCodeLbl", roomCodeLbl);
    archive.Field("creatorNameLbl", creatorNameLbl);
    archive.Field("mapNameLbl", mapNameLbl);
    archive.Field("gameModeLbl", gameModeLbl);
    archive.Field("team1ScoreLbl", team1ScoreLbl);
    archive.Field("team2ScoreLbl", team2ScoreLbl);
    archive.Field("team1Content", team1Content);
    archive.Field("team2Content", team2Content);
    archive.Field("team1ItemPrefab", team1ItemPrefab);
    archive.Field("team2ItemPrefab", team2ItemPrefab);
    archive.Field("team1WinObject", team1WinObject);
    archive.Field("team2WinObject", team2WinObject);
    archive.Field("mineralHuntOnlyObjects", mineralHuntOnlyObjects);
    archive.Method("OnBackBtn", &CustomRoomScoreboardPopup::OnBackBtn);
}

void CustomRoomScoreboardPopup::OpenPopup() {
    if (popup) popup->Open();
}

void CustomRoomScoreboardPopup::ClosePopup() {
    if (popup) popup->Close();
}

bool CustomRoomScoreboardPopup::IsOpen() const { return popup && popup->isOpen; }

// Linear search in which the first match wins. An empty reference means that the player has no
// row, and UpdateData then skips that player.
engine::Ref<ScoreBoardItem> CustomRoomScoreboardPopup::RowOf(const std::string& userId) const {
    for (const auto& row : teamScoreItems) {
        if (row && row->userId == userId) return row;
    }
    return {};
}

void CustomRoomScoreboardPopup::SetupData(const base::Json& record) {
    data = record;
    const GameMode mode = EnumOf(record, "GameMode", GameMode::StoryMode);
    for (const auto& label : {roomNameLbl, creatorNameLbl}) {
        if (label) label->SetRichText(false);
    }
    social::SetText(roomNameLbl, base::json::GetValueText(record, "RoomName"));
    social::SetText(roomCodeLbl, base::json::GetValueText(record, "RoomCode"));
    const DeathMatchMap* map = customroom::MapOf(record);
    social::SetText(mapNameLbl, map ? map->mapName : "");
    social::SetText(creatorNameLbl, base::json::GetValueText(record, "CreatorUserName"));
    social::SetText(gameModeLbl, customroom::ModeLabel(mode, "Teams"));
    for (const auto& object : mineralHuntOnlyObjects) social::Show(object, mode == GameMode::MineralHuntMode);
    // Destroying the owners removes the old rows themselves; clearing the list alone would drop
    // only the references held here.
    for (const auto& row : teamScoreItems) {
        if (row && row->Owner()) engine::Destroy(row->Owner());
    }
    teamScoreItems.clear();
    for (const base::Json& player : base::json::GetArray(record, "Players")) {
        // A player without a TeamId reads as -1 and gets no row, like a player of any team other
        // than 0 and 1.
        const std::int64_t team = base::json::GetInt64(player, "TeamId", -1);
        if (team != 0 && team != 1) continue;
        const auto row = social::MakeRow<ScoreBoardItem>(team == 0 ? team1ItemPrefab : team2ItemPrefab,
                                                         team == 0 ? team1Content : team2Content);
        row->SetupUI(player, mode);
        teamScoreItems.push_back(row);
    }
    UpdateData(record);
}

void CustomRoomScoreboardPopup::UpdateData(const base::Json& record) {
    // Replacing the copy also drops the IsMvp flags that an earlier update wrote into it.
    data = record;
    const GameMode mode = EnumOf(record, "GameMode", GameMode::StoryMode);
    std::vector<base::Json> first = customroom::PlayersOf(record, 0);
    std::vector<base::Json> second = customroom::PlayersOf(record, 1);
    // Cleared before the status is looked at, so a running match or a room without players reports
    // no best player.
    mvpUserId_.clear();
    if (EnumOf(record, "Status", CustomRoomStatus::None) == CustomRoomStatus::Completed) {
        // The comparison functions return a negative number when a ranks ahead of b. Testing for <
        // 0 gives the strict ordering that the sort requires, and the stable sort keeps equally
        // ranked players in record order.
        const auto order = [mode](const base::Json& a, const base::Json& b) {
            return (mode == GameMode::MineralHuntMode ? ExtentionMethods::ComparisonMineralHuntData(a, b)
                                                      : ExtentionMethods::ComparisonDeathMatchData(a, b)) < 0;
        };
        std::stable_sort(first.begin(), first.end(), order);
        std::stable_sort(second.begin(), second.end(), order);
        // A completed record without these fields counts as a HighestKillWin for team 0, which is
        // the team1 side of the board.
        const WinType winType = EnumOf(record, "WinType", WinType::HighestKillWin);
        const std::int64_t winTeam = base::json::GetInt64(record, "WinTeamId", 0);
        const base::Json* mvp = nullptr;
        // A team without players gives no best player; the other team's best is taken.
        if (winType == WinType::Draw) {
            social::SetText(roomStatusLbl, "Completed");
            social::Show(team1WinObject, false);
            social::Show(team2WinObject, false);
            // Both lists are sorted, so comparing their front players is enough to find the best
            // of the room. The test is strict: when the two rank equally, the second team's player
            // is taken.
            if (!first.empty() && (second.empty() || order(first.front(), second.front()))) {
                mvp = &first.front();
            } else if (!second.empty()) {
                mvp = &second.front();
            }
        } else {
            social::SetText(roomStatusLbl, winType == WinType::TechnicalWin ? "Technical Win" : "Completed");
            social::Show(team1WinObject, winTeam == 0);
            social::Show(team2WinObject, winTeam == 1);
            const std::vector<base::Json>& winners = winTeam != 0 ? second : first;
            const std::vector<base::Json>& others = winTeam != 0 ? first : second;
            if (!winners.empty()) {
                mvp = &winners.front();
            } else if (!others.empty()) {
                mvp = &others.front();
            }
        }
        if (mvp) {
            mvpUserId_ = base::json::GetValueText(*mvp, "UserId");
            // The flag goes into the held copy, and the caller's record stays unchanged. Players
            // is known to exist here because mvp was found through it, and mvp points into the
            // separate team lists, so this write does not touch it.
            for (base::Json& player : data["Players"]) {
                if (base::json::GetValueText(player, "UserId") == mvpUserId_) player["IsMvp"] = true;
            }
            if (const auto row = RowOf(mvpUserId_)) row->SetAsMVP(true);
        }
    } else {
        // Any status other than Completed ends up here, including a missing one, which reads as
        // None.
        social::SetText(roomStatusLbl, "Match in Progress");
        social::Show(team1WinObject, false);
        social::Show(team2WinObject, false);
    }
    // Sums the kills of players that have a row, as a fallback for a record without team scores.
    std::int64_t kills[2] = {0, 0};
    for (int team = 0; team < 2; ++team) {
        for (const base::Json& player : team == 0 ? first : second) {
            const auto row = RowOf(base::json::GetValueText(player, "UserId"));
            if (!row) continue;
            const std::int64_t kill = base::json::GetInt64(player, "EnemyKill", 0);
            row->UpdateCount(kill, base::json::GetInt64(player, "DeathCount", 0),
                             base::json::GetInt64(base::json::GetObject(player, "Extra"), "MineralPointCount", 0));
            kills[team] += kill;
        }
    }
    const base::Json& scores = base::json::GetObject(base::json::GetObject(record, "Extra"), "TeamScores");
    // Both keys must be present, so the two labels never mix sources. With only "0": 5 in the
    // record and team 0 kills of 3 and 4, the first label shows 07 from the sum, not 05.
    const bool fromServer = scores.is_object() && base::json::Has(scores, "0") && base::json::Has(scores, "1");
    social::SetText(team1ScoreLbl, customroom::TwoDigits(fromServer ? base::json::GetInt64(scores, "0", 0) : kills[0]));
    social::SetText(team2ScoreLbl, customroom::TwoDigits(fromServer ? base::json::GetInt64(scores, "1", 0) : kills[1]));
}

void CustomRoomScoreboardPopup::OnBackBtn() {
    ClosePopup();
    if (const auto manager = CustomRoomManager::instance) {
        manager->EmitCustomRoomLeave();
        // Passing true sends the request even when the own list is already filled, which would
        // otherwise suppress it.
        manager->UpdateMyRoomList(true);
    }
}

}  // namespace game
