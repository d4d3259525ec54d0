/*
 * Declares the tournament board, which is both a scene component and the data source of its own
 * scroller. Widgets and prefabs are public references registered by Serialize, while the two cache
 * flags and currentPlayerList hold what the last fetches brought. Public methods open, close and
 * refresh; the private routines talk to the server and hand their replies to the Show methods.
 */
#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/home/HomeScene/Leaderboard/LeaderboardItem.h>

#include <base/Json.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/ui/ListView.h>

namespace engine {
class Archive;
}

namespace game {

/// The tournament board: the running period ranked by points with its time left, rules, points
/// per action and mode, the player's own row, the previous winners, and the past tournaments.
class LeaderboardPopupTournament final : public engine::Component, public ui::ListDataSource {
public:
    // One reference per thread, as it is thread_local: code on another thread sees its own empty
    // one. Set in OnStart and cleared in OnDestroyed.
    static inline thread_local engine::Ref<LeaderboardPopupTournament> instance;

    engine::Ref<AnimPopup> popup;
    // True after a reply with current users was shown; ShowPopup clears it when the player's
    // profile has changed.
    bool isLeaderboardCatched = false;
    // Independent of the board's flag, since the winners come from a separate request.
    bool isWinnersCatched = false;
    engine::Ref<ui::ListView> scroller;
    engine::Ref<engine::SceneObject> LeaderboardItemPrefab;
    // Also consulted by ShowPopup, which compares its data with the current profile.
    engine::Ref<LeaderboardItemTournament> YourRankObject;
    engine::Ref<LeaderboardWinnerItem> MonthWinnerItemPrefab;
    engine::Ref<LeaderboardWinnerItem> WeekWinnrtItemPrefab;
    engine::Ref<ui::Label> RemainingTime;
    engine::Ref<ui::Label> CurrentLeaderboardTitle;
    engine::Ref<ui::Label> LastMonthTitle;
    engine::Ref<ui::Label> LastWeeksTitle;
    engine::Ref<engine::SceneObject> LastMonthWinnerContent;
    engine::Ref<engine::SceneObject> LastWeeksWinnerContent;
    engine::Ref<ui::Image> MonthRewardsImage;
    engine::Ref<ui::Image> WeekRewardsImage;
    SpriteList itemBgs;
    SpriteList RankIcons;
    engine::Ref<AnimPopup> ruleInfoPopup;
    engine::Ref<ui::Label> infoText;
    engine::Ref<ui::Label> missionModeEnemyKillLbl, missionModeDeathLbl, missionModeCreatureKillLbl, missionModeWinLbl,
        missionModeLossLbl;
    engine::Ref<ui::Label> deathMatchEnemyKillLbl, deathMatchDeathLbl, deathMatchWinLbl, deathMatchLossLbl;
    engine::Ref<ui::Label> mineralModeEnemyKillLbl, mineralModeDeathLbl, mineralModeMineralCollectLbl, mineralModeWinLbl,
        mineralModeLossLbl;
    engine::Ref<AnimPopup> winnerPopup;
    engine::Ref<engine::SceneObject> WP_content;
    engine::Ref<LeaderboardWinnerPopupItem> WP_item;
    // Starts as an empty array, so the list has zero rows before the first fetch.
    base::Json currentPlayerList = base::Json::array();
    // Set when both reward pictures have arrived; from then on they are not loaded again.
    bool isImageDownloaded = false;

    void ShowPopup();
    void ClosePopup();
    void OpenRulesInfo();
    void OpenWinnerPopup();
    void ForceUpdateData();
    void ForceUpdateWinnerData();

    /// Shows a "leaderboards" reply's tournament; false when it has no current users.
    bool ShowTournament(const base::Json& leaderboards);

    int GetNumberOfCells(ui::ListView& list) override;
    float GetCellSize(ui::ListView& list, int dataIndex) override;
    engine::Ref<engine::SceneObject> GetCellView(ui::ListView& list, int dataIndex, int cellIndex) override;

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Routine FetchTournament();
    engine::Routine FetchWinners();
    void ShowPoints(const base::Json& points);
    void ShowRewardPictures(const base::Json& child);
    // Counts finished picture loads and restarts at 0 with each new pair.
    int picturesArrived_ = 0;
};

}  // namespace game
