/*
 * Fills and folds one entry of the past tournaments list. SetData writes the title, dates and
 * overall winner, clones one tile for each child winner and ends folded. Open and Close are
 * registered by name and both go through Expand, which keeps buttons, background and content in
 * step.
 */
#include <game/home/HomeScene/Leaderboard/LeaderboardWinnerPopupItem.h>

#include <game/home/HomeScene/Leaderboard/LeaderboardRow.h>

#include <base/DateTime.h>
#include <base/TimeZone.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/ui/Canvas.h>

namespace game {

namespace {

/// A server date-time text as a short date of this device; "" when unreadable.
std::string ShortDate(const base::Json& row, std::string_view key) {
    // The date is given in the device's time zone, so a time near midnight may show as a
    // neighbouring day of the server's.
    const auto instant = base::ParseInstant(base::json::GetText(row, key));
    return instant ? base::FormatDateTime(*instant, base::TimeZone::Current(), "d") : std::string();
}

}  // namespace

void LeaderboardWinnerPopupItem::Serialize(engine::Archive& a) {
    a.Field("mainTitleLbl", mainTitleLbl);
    a.Field("timeLbl", timeLbl);
    a.Field("closeBtn", closeBtn);
    a.Field("expandBtn", expandBtn);
    a.Field("mainBGImage", mainBGImage);
    a.Field("openBg", openBg);
    a.Field("closeBg", closeBg);
    a.Field("winnerContent", winnerContent);
    a.Field("seasonWinnerPlayerNameLbl", seasonWinnerPlayerNameLbl);
    a.Field("seasonWinnerPlayerProfile", seasonWinnerPlayerProfile);
    a.Field("weekTitleLbl", weekTitleLbl);
    a.Field("weekWinnerContent", weekWinnerContent);
    a.Field("weekWinnerPrefab", weekWinnerPrefab);
    a.Method("Open", &LeaderboardWinnerPopupItem::Open);
    a.Method("Close", &LeaderboardWinnerPopupItem::Close);
}

// Adds week tiles without removing earlier ones, so it is meant to be called once on a fresh
// clone, as FetchWinners does.
void LeaderboardWinnerPopupItem::SetData(const base::Json& tournament) {
    const std::string name = base::json::GetText(tournament, "Name");
    ShowBoardText(mainTitleLbl, name);
    ShowBoardText(timeLbl, ShortDate(tournament, "StartTime") + " To " + ShortDate(tournament, "EndTime"));
    const base::Json& winner = base::json::GetObject(tournament, "Winner");
    ShowBoardText(seasonWinnerPlayerNameLbl, base::json::GetText(winner, "Name"));
    if (seasonWinnerPlayerProfile) seasonWinnerPlayerProfile->Setup(winner);
    ShowBoardText(weekTitleLbl, "Top Guns of " + name);
    for (const auto& row : base::json::GetArray(tournament, "ChildrenWinners")) {
        // Without a prefab no row can be shown, so the loop ends; a single failed clone only skips
        // its own row.
        if (!weekWinnerPrefab) break;
        const auto tile = engine::Clone(weekWinnerPrefab, weekWinnerContent);
        if (!tile) continue;
        tile->SetActive(true);
        if (const auto picture = tile->FindInChildren<ProfileImagePanel>(true)) picture->Setup(row);
        const auto texts = tile->FindAllInChildren<ui::Label>(true);
        const std::string values[] = {base::json::GetText(row, "LeaderboardChildName"), base::json::GetText(row, "Name"),
                                      "<sprite name=LBPointIcon> " + Decimal(row, "Points")};
        // Labels are filled by the order in which they are found, so the prefab must hold them as
        // period, name, points. A tile with two labels shows the first two values, and a fourth
        // label is left alone.
        for (std::size_t i = 0; i < texts.size() && i < 3; ++i) texts[i]->SetText(values[i]);
    }
    // Every entry starts folded, whatever state the prefab was saved in.
    Close();
}

// Exactly one of the two buttons is active afterwards: close when unfolded, expand when folded.
void LeaderboardWinnerPopupItem::Expand(bool open) {
    if (closeBtn) closeBtn->SetActive(open);
    if (expandBtn) expandBtn->SetActive(!open);
    if (mainBGImage) mainBGImage->SetSprite(engine::SpriteOf(open ? openBg : closeBg));
    // Folding squashes the content to zero height and leaves it active.
    if (winnerContent) winnerContent->GetTransform().SetLocalScale({1, open ? 1.0F : 0.0F, 1});
}

void LeaderboardWinnerPopupItem::Open() { Expand(true); }
void LeaderboardWinnerPopupItem::Close() { Expand(false); }

}  // namespace game
