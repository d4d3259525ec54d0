/*
 * Fetches the tournament board and the past winners from the server and turns the JSON replies
 * into labels, pictures, list rows and cloned tiles. ShowPopup opens the cached board at once or
 * starts FetchTournament, which hands the reply to ShowTournament and opens the popup only if that
 * returns true. OpenWinnerPopup and FetchWinners follow the same pattern with a flag of their own.
 * ShowTournament stores the current users in currentPlayerList, and the list view then reads its
 * rows from there through the three data source methods. The waiting view goes on before a fetch
 * starts, and the fetch routine itself takes it off.
 */
#include <game/home/HomeScene/Leaderboard/LeaderboardPopupTournament.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/economy/EconomyScreens.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/home/HomeScene/Leaderboard/LeaderboardPopup.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebRequest.h>

#include <base/Clock.h>
#include <base/DateTime.h>
#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>

#include <chrono>

namespace game {

namespace {

// Every Waiting(true) must be matched by a Waiting(false) on each path out of the routine it
// precedes, or the waiting view stays up.
void Waiting(bool on) {
    if (GeneralFunction::intance) GeneralFunction::intance->SetSmallLoadingView(on, on ? "Please wait..." : "");
}

// Labels are optional: one that is not assigned is skipped, so callers need no checks of their
// own.
void SetText(const engine::Ref<ui::Label>& label, const std::string& text) {
    if (label) label->SetText(text);
}

/// Seconds from now to the server's "EndTime"; an unreadable time is long past.
std::int64_t SecondsLeft(const base::Json& child) {
    // The cast drops fractions toward zero: an end 90.7 seconds away gives 90, and one 0.9 seconds
    // away gives 0, which ShowTournament already shows as "Ended". The -1 for unreadable text
    // takes the same path.
    const auto end = base::ParseInstant(base::json::GetText(child, "EndTime"));
    if (!end) return -1;
    return std::chrono::duration_cast<std::chrono::seconds>(*end - base::UtcNow()).count();
}

}  // namespace

// Each string is the name a member is registered under, so it keeps the member's exact spelling,
// such as "WeekWinnrtItemPrefab". The cache flags, currentPlayerList and the picture counter are
// left out because they are state built up while running.
void LeaderboardPopupTournament::Serialize(engine::Archive& a) {
    a.Field("popup", popup);
    a.Field("scroller", scroller);
    a.Field("LeaderboardItemPrefab", LeaderboardItemPrefab);
    a.Field("YourRankObject", YourRankObject);
    a.Field("MonthWinnerItemPrefab", MonthWinnerItemPrefab);
    a.Field("WeekWinnrtItemPrefab", WeekWinnrtItemPrefab);
    a.Field("RemainingTime", RemainingTime);
    a.Field("CurrentLeaderboardTitle", CurrentLeaderboardTitle);
    a.Field("LastMonthTitle", LastMonthTitle);
    a.Field("LastWeeksTitle", LastWeeksTitle);
    a.Field("LastMonthWinnerContent", LastMonthWinnerContent);
    a.Field("LastWeeksWinnerContent", LastWeeksWinnerContent);
    a.Field("MonthRewardsImage", MonthRewardsImage);
    a.Field("WeekRewardsImage", WeekRewardsImage);
    a.Field("itemBgs", itemBgs);
    a.Field("RankIcons", RankIcons);
    a.Field("ruleInfoPopup", ruleInfoPopup);
    a.Field("infoText", infoText);
    a.Field("missionModeEnemyKillLbl", missionModeEnemyKillLbl);
    a.Field("missionModeDeathLbl", missionModeDeathLbl);
    a.Field("missionModeCreatureKillLbl", missionModeCreatureKillLbl);
    a.Field("missionModeWinLbl", missionModeWinLbl);
    a.Field("missionModeLossLbl", missionModeLossLbl);
    a.Field("deathMatchEnemyKillLbl", deathMatchEnemyKillLbl);
    a.Field("deathMatchDeathLbl", deathMatchDeathLbl);
    a.Field("deathMatchWinLbl", deathMatchWinLbl);
    a.Field("deathMatchLossLbl", deathMatchLossLbl);
    a.Field("mineralModeEnemyKillLbl", mineralModeEnemyKillLbl);
    a.Field("mineralModeDeathLbl", mineralModeDeathLbl);
    a.Field("mineralModeMineralCollectLbl", mineralModeMineralCollectLbl);
    a.Field("mineralModeWinLbl", mineralModeWinLbl);
    a.Field("mineralModeLossLbl", mineralModeLossLbl);
    a.Field("winnerPopup", winnerPopup);
    a.Field("WP_content", WP_content);
    a.Field("WP_item", WP_item);
    a.Method("ShowPopup", &LeaderboardPopupTournament::ShowPopup);
    a.Method("ClosePopup", &LeaderboardPopupTournament::ClosePopup);
    a.Method("OpenRulesInfo", &LeaderboardPopupTournament::OpenRulesInfo);
    a.Method("OpenWinnerPopup", &LeaderboardPopupTournament::OpenWinnerPopup);
    a.Method("ForceUpdateData", &LeaderboardPopupTournament::ForceUpdateData);
    a.Method("ForceUpdateWinnerData", &LeaderboardPopupTournament::ForceUpdateWinnerData);
}

// The first board to start becomes the shared instance and a later one leaves it alone. Without
// the data source the scroller has no rows to ask for.
void LeaderboardPopupTournament::OnStart() {
    if (!instance) instance = engine::Ref<LeaderboardPopupTournament>(this);
    if (scroller) scroller->SetDataSource(engine::Ref<engine::Component>(this));
}

// Only the board that holds the shared reference clears it, so destroying a second one does not
// unregister the first.
void LeaderboardPopupTournament::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

// Drops the cache if the player's own row no longer matches the profile, puts both inner popups
// back to closed, then either opens the cached board from the top or fetches. After a fetch the
// opening is left to FetchTournament, so the popup does not appear before its data.
void LeaderboardPopupTournament::ShowPopup() {
    if (isLeaderboardCatched && YourRankObject) {
        // A changed picture, frame or name shows in the board only after a new fetch.
        const base::Json& own = YourRankObject->data;
        // The comparison is on text, and one difference is enough. If the row shows frame "3" and
        // the profile now has "4", the cached board is discarded and fetched again.
        if (base::json::GetValueText(own, "ProfileImageFrame") != GameManager::profileFrameId() ||
            base::json::GetValueText(own, "ProfileImage") != GameManager::profileImageId() ||
            base::json::GetValueText(own, "Name") != GameManager::PlayerName()) {
            isLeaderboardCatched = false;
        }
    }
    if (ruleInfoPopup) ruleInfoPopup->SetToClosePos();
    if (winnerPopup) winnerPopup->SetToClosePos();
    if (isLeaderboardCatched) {
        if (scroller) scroller->SetScrollPosition(0);
        if (HomeScene::instance) HomeScene::instance->OpenPopupWainMain(popup);
    } else {
        Waiting(true);
        StartRoutine(FetchTournament());
    }
    GameManager::ReportEvent("Dashboard_Leaderboard_Button_Clicked", "");
}

// Skips the cache test of ShowPopup. Clearing the flag first means that a failed fetch leaves the
// board uncached, so the next ShowPopup asks the server again.
void LeaderboardPopupTournament::ForceUpdateData() {
    Waiting(true);
    isLeaderboardCatched = false;
    StartRoutine(FetchTournament());
}

// Same order as ForceUpdateData, for the winners: the flag stays false until FetchWinners gets a
// good reply.
void LeaderboardPopupTournament::ForceUpdateWinnerData() {
    Waiting(true);
    isWinnersCatched = false;
    StartRoutine(FetchWinners());
}

// The text inside was set by the last ShowTournament; nothing is fetched here.
void LeaderboardPopupTournament::OpenRulesInfo() {
    if (ruleInfoPopup) ruleInfoPopup->Open();
    GameManager::ReportEvent("Leaderboard_Info_Clicked", "");
}

// Does nothing unless the popup is open, so it can be called again after closing.
void LeaderboardPopupTournament::ClosePopup() {
    if (HomeScene::instance && popup && popup->isOpen) HomeScene::instance->ClosePopupWithMain(popup);
}

// A failed request or a reply without current users leaves isLeaderboardCatched false and the
// popup unopened. Both outcomes still run on to the last line, which removes the waiting view.
engine::Routine LeaderboardPopupTournament::FetchTournament() {
    const engine::Ref<WebRequest> request = WebRequest::Create(APIName::LeaderboardsURL, LeaderboardRequestBody());
    co_await request->Send();
    if (LeaderboardReplyOk(*request)) {
        const ServiceResponse reply = request->responseJson();
        if (ShowTournament(base::json::GetObject(reply.Content(), "Leaderboards"))) {
            isLeaderboardCatched = true;
            if (HomeScene::instance) HomeScene::instance->OpenPopupWainMain(popup);
        }
    }
    Waiting(false);
}

// Resets all labels to "00" first, then overwrites those of the modes present in the reply. If
// "MineralHunt" is missing, its five labels stay at "00" instead of keeping numbers from an
// earlier fetch.
void LeaderboardPopupTournament::ShowPoints(const base::Json& points) {
    for (const auto& label : {missionModeEnemyKillLbl, missionModeDeathLbl, missionModeCreatureKillLbl, missionModeWinLbl,
                              missionModeLossLbl, deathMatchEnemyKillLbl, deathMatchDeathLbl, deathMatchWinLbl, deathMatchLossLbl,
                              mineralModeEnemyKillLbl, mineralModeDeathLbl, mineralModeMineralCollectLbl, mineralModeWinLbl,
                              mineralModeLossLbl}) {
        SetText(label, "00");
    }
    const auto fill = [&points](std::string_view mode, std::initializer_list<std::pair<const char*, engine::Ref<ui::Label>>> rows) {
        // Tested before reading, since an absent mode must not overwrite the "00" of its labels.
        if (!base::json::Has(points, mode)) return;
        const base::Json& values = base::json::GetObject(points, mode);
        for (const auto& [key, label] : rows) SetText(label, base::json::GetValueText(values, key));
    };
    fill("StoryMode", {{"EnemyKill", missionModeEnemyKillLbl}, {"Death", missionModeDeathLbl},
                       {"CreatureKill", missionModeCreatureKillLbl}, {"GameWin", missionModeWinLbl}, {"GameLose", missionModeLossLbl}});
    fill("DeathMatch", {{"EnemyKill", deathMatchEnemyKillLbl}, {"Death", deathMatchDeathLbl}, {"GameWin", deathMatchWinLbl},
                        {"GameLose", deathMatchLossLbl}});
    fill("MineralHunt", {{"EnemyKill", mineralModeEnemyKillLbl}, {"Death", mineralModeDeathLbl},
                         {"MineralCollect", mineralModeMineralCollectLbl}, {"GameWin", mineralModeWinLbl},
                         {"GameLose", mineralModeLossLbl}});
}

// Loads the two reward pictures and fades each in on arrival. Once both callbacks have run,
// isImageDownloaded stops later refreshes from loading them again.
void LeaderboardPopupTournament::ShowRewardPictures(const base::Json& child) {
    const auto pictures = WebSeviceData::intance;
    if (isImageDownloaded || !pictures) return;
    picturesArrived_ = 0;
    const engine::Ref<LeaderboardPopupTournament> self(this);
    const auto load = [&](const engine::Ref<ui::Image>& image, std::string_view key) {
        if (!image) return;
        // The callback can run after this method has returned, so it holds self and image by value
        // and tests both before use.
        pictures->downloadPic(image, base::json::GetText(child, key), [self, image] {
            if (image) {
                engine::Color faded = image->GetColor();
                // Alpha starts at 0 so that the half-second tween to 1 has something to fade from.
                faded.a = 0;
                image->SetColor(faded);
                engine::Tweens::Start(engine::Tweens::Alpha(image, 1, 0.5F));
            }
            // The count goes 1, then 2, whichever picture comes first, and the flag is set at 2.
            if (self && ++self->picturesArrived_ == 2) self->isImageDownloaded = true;
        });
    };
    load(MonthRewardsImage, "LeaderboardRewardsImageUrl");
    load(WeekRewardsImage, "RewardsImageUrl");
}

// Works in order: list, pictures, rules, points, titles, time left, own row, winner tiles. The
// false return comes before currentPlayerList is replaced, and FetchTournament then neither marks
// the board as cached nor opens it.
bool LeaderboardPopupTournament::ShowTournament(const base::Json& leaderboards) {
    if (scroller) scroller->ClearAll();
    const base::Json& point = base::json::GetObject(leaderboards, "Point");
    const base::Json* child = base::json::Find(point, "CurrentChild");
    if (child == nullptr || !child->is_object() || !base::json::Has(*child, "Users")) return false;
    // The rows are kept in the member because GetCellView reads them long after the reply is gone.
    // They must be in place before ReloadData, as the list takes its row count from them.
    currentPlayerList = base::json::GetArray(*child, "Users");
    if (scroller) scroller->ReloadData();
    ShowRewardPictures(*child);
    const std::string rules = base::json::GetText(*child, "Rules");
    // Rules that contain this heading are blanked as a whole; other rules are shown unchanged.
    SetText(infoText, rules.find("<b>Point Calculation</b>") != std::string::npos ? std::string() : rules);
    ShowPoints(base::json::GetObject(*child, "Points"));
    SetText(CurrentLeaderboardTitle, base::json::GetText(*child, "Name"));
    SetText(LastWeeksTitle, base::json::GetText(*child, "LeaderboardName") + " Winners");
    const std::int64_t left = SecondsLeft(*child);
    SetText(RemainingTime, left <= 0 ? std::string("Ended") : ExtentionMethods::TimeString(left, false));

    // Stays null until a row with this player's id turns up. There is no early exit, so if the id
    // appears twice the later row wins.
    base::Json own;
    for (const auto& row : currentPlayerList) {
        if (base::json::GetText(row, "UserId") == GameManager::UserId()) own = row;
    }
    if (own.is_null()) {
        // A player outside the list gets a row with rank 0 and 0 points. It includes the frame,
        // picture and name keys that ShowPopup compares.
        own = base::Json{{"Rank", 0},
                         {"Name", GameManager::PlayerName()},
                         {"Points", 0},
                         {"ProfileImageType", 0},
                         {"ProfileImageFrame", GameManager::profileFrameId()},
                         {"ProfileImage", GameManager::profileImageId()},
                         {"SocialId", GameManager::UserSocialId()}};
    }
    // No backgrounds or rank icons are passed, unlike the list rows made in GetCellView.
    if (YourRankObject) YourRankObject->SetData(own, nullptr, nullptr);

    // Both strips are emptied before cloning, otherwise each refresh would add its tiles to the
    // previous ones.
    economy::DestroyChildrenNow(LastMonthWinnerContent);
    economy::DestroyChildrenNow(LastWeeksWinnerContent);
    const auto tile = [](const engine::Ref<LeaderboardWinnerItem>& prefab, const engine::Ref<engine::SceneObject>& content,
                         const base::Json& row) {
        if (!prefab) return;
        if (const auto made = engine::Clone(prefab, content)) {
            // Switches the clone on explicitly, so the prefab itself may be kept inactive.
            made->Owner()->SetActive(true);
            made->SetData(row);
        }
    };
    // Without a previous winner the first current player fills the tile under another title. With
    // an empty player list as well, no tile is made and the title is left as it was.
    if (const base::Json* previous = base::json::Find(leaderboards, "PreviousLeaderboardWinner"); previous && previous->is_object()) {
        SetText(LastMonthTitle, base::json::GetText(*previous, "PreviousLeaderboardName"));
        tile(MonthWinnerItemPrefab, LastMonthWinnerContent, *previous);
    } else if (!currentPlayerList.empty()) {
        SetText(LastMonthTitle, "Toper");
        tile(MonthWinnerItemPrefab, LastMonthWinnerContent, currentPlayerList.front());
    }
    for (const auto& row : base::json::GetArray(point, "PreviousChildrenWinners")) tile(WeekWinnrtItemPrefab, LastWeeksWinnerContent, row);
    return true;
}

// The event is reported for cached and fetched openings alike. On the fetch path FetchWinners
// opens the popup itself.
void LeaderboardPopupTournament::OpenWinnerPopup() {
    GameManager::ReportEvent("Leaderboard_Winners_Clicked", "");
    if (isWinnersCatched) {
        if (winnerPopup) winnerPopup->Open();
        return;
    }
    Waiting(true);
    StartRoutine(FetchWinners());
}

engine::Routine LeaderboardPopupTournament::FetchWinners() {
    base::Json body = LeaderboardRequestBody();
    // Extends the body shared by both boards to ask for the first page, with at most ten
    // tournaments.
    body["Page"] = 0;
    body["Limit"] = 10;
    const engine::Ref<WebRequest> request = WebRequest::Create(APIName::LeaderboardWinnersURL, body);
    co_await request->Send();
    if (!LeaderboardReplyOk(*request)) {
        Waiting(false);
        co_return;
    }
    // From here on OpenWinnerPopup shows the items made below without a request, until
    // ForceUpdateWinnerData clears the flag.
    isWinnersCatched = true;
    economy::DestroyChildrenNow(WP_content);
    // Kept in a local because the loop walks JSON reached through it.
    const ServiceResponse reply = request->responseJson();
    for (const auto& tournament : base::json::GetArray(reply.Content(), "PointLeaderboardWinners")) {
        const base::Json& winner = base::json::GetObject(tournament, "Winner");
        // A tournament without a winner gets no item, so the popup may show fewer entries than the
        // reply holds.
        if (!winner.is_object() || winner.empty() || !WP_item) continue;
        if (const auto item = engine::Clone(WP_item, WP_content)) {
            item->Owner()->SetActive(true);
            item->SetData(tournament);
        }
    }
    // The items exist before this pause; the popup opens 1.5 seconds later, with the waiting view
    // up until then.
    co_await engine::Seconds(1.5);
    if (winnerPopup) winnerPopup->Open();
    Waiting(false);
}

int LeaderboardPopupTournament::GetNumberOfCells(ui::ListView&) { return static_cast<int>(currentPlayerList.size()); }

float LeaderboardPopupTournament::GetCellSize(ui::ListView&, int) { return 70; }

// Asks the list for a cell and fills it from the row at dataIndex. The index is not checked here:
// it must lie between 0 and GetNumberOfCells minus 1. cellIndex only goes into the object's name.
engine::Ref<engine::SceneObject> LeaderboardPopupTournament::GetCellView(ui::ListView& list, int dataIndex, int cellIndex) {
    const engine::Ref<engine::SceneObject> cell = list.GetCellView(LeaderboardItemPrefab);
    if (!cell) return cell;
    cell->SetName("Cell " + std::to_string(cellIndex));
    cell->SetActive(true);
    if (const auto row = cell->Get<LeaderboardItemTournament>()) {
        row->SetData(currentPlayerList[static_cast<std::size_t>(dataIndex)], &itemBgs, &RankIcons);
    }
    return cell;
}

}  // namespace game
