/*
 * Fills the leaderboard's rows, winner tiles and past-tournament entries from JSON objects. The
 * two row types read a rank and hand it to the drawing helpers of LeaderboardRow, which pick the
 * background and decide between icon and number. Winner tiles have no rank handling. A past
 * tournament builds its weekly winner tiles in SetData and ends folded; Open and Close then switch
 * it through Expand. Widgets are scene references, tested before use because a layout may leave
 * some unset.
 */
#include <game/home/HomeScene/Leaderboard/LeaderboardItem.h>

#include <base/DateTime.h>
#include <base/TimeZone.h>
#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/ui/Canvas.h>

#include <algorithm>

namespace game {

namespace {

// Maps a rank counted from 1 to a list index and holds it inside the list. With 5 sprites, rank 1
// gives index 0 and rank 9 gives index 4. The empty list is handled first, as std::clamp needs a
// lower bound no greater than the upper. The pointer refers into the list and is good only while
// the list is unchanged.
const engine::Ref<engine::SpriteAsset>* Clamped(const SpriteList& list, std::int64_t rank) {
    if (list.empty()) return nullptr;
    const auto index = std::clamp<std::int64_t>(rank - 1, 0, static_cast<std::int64_t>(list.size()) - 1);
    return &list[static_cast<std::size_t>(index)];
}

void SetText(const engine::Ref<ui::Label>& label, const std::string& text) {
    if (label) label->SetText(text);
}

/// A server date-time text as a short date of this device; "" when unreadable.
std::string ShortDate(const base::Json& row, std::string_view key) {
    // The instant is converted to the device's time zone before formatting, so a time near
    // midnight can show a different day than the server's text.
    const auto instant = base::ParseInstant(base::json::GetText(row, key));
    return instant ? base::FormatDateTime(*instant, base::TimeZone::Current(), "d") : std::string();
}

}  // namespace

// A value that cannot be read falls back to 0 and so shows as "0".
std::string Decimal(const base::Json& row, std::string_view key) { return std::to_string(base::json::GetInt64(row, key, 0)); }

void LeaderboardRow::Serialize(engine::Archive& a) {
    a.Field("bgImage", bgImage);
    a.Field("IconImage", IconImage);
    a.Field("rankLbl", rankLbl);
    a.Field("nameLbl", nameLbl);
    a.Field("scoreLbl", scoreLbl);
    a.Field("profileImagePanel", profileImagePanel);
    a.Field("sparksParticles", sparksParticles);
}

void LeaderboardRow::ShowBackground(std::int64_t rank, const SpriteList* backgrounds) const {
    if (!backgrounds || !bgImage) return;
    if (const auto* sprite = Clamped(*backgrounds, rank)) bgImage->SetSprite(engine::SpriteOf(*sprite));
}

// Sets both states on each call, since a list may reuse a row for another rank. Rank 2 shows the
// icon at index 1 and hides the number; rank 4 hides the icon and shows the number.
void LeaderboardRow::ShowTopThree(std::int64_t rank, const SpriteList& icons) const {
    const bool top = rank < 4;
    if (IconImage) {
        IconImage->Owner()->SetActive(top);
        if (const auto* sprite = top ? Clamped(icons, rank) : nullptr) IconImage->SetSprite(engine::SpriteOf(*sprite));
    }
    if (rankLbl) rankLbl->Owner()->SetActive(!top);
    // Only the first entry of sparksParticles is switched; further entries are left as they are.
    if (!sparksParticles.empty() && sparksParticles.front()) sparksParticles.front()->SetActive(top);
}

void LeaderboardRow::ShowPicture(const base::Json& row) const {
    if (profileImagePanel) profileImagePanel->Setup(row);
}

void LeaderboardItem::SetData(const base::Json& row, const SpriteList& backgrounds, const SpriteList& icons) {
    const std::int64_t rank = base::json::GetInt64(row, "Rank", 0);
    ShowBackground(rank, &backgrounds);
    SetText(rankLbl, std::to_string(rank));
    SetText(nameLbl, base::json::GetText(row, "Name"));
    SetText(scoreLbl, Decimal(row, "TotalGamesWon"));
    // Kept so that the row can still be matched to its player after the JSON is out of reach.
    lastUserId = base::json::GetText(row, "UserId");
    ShowPicture(row);
    ShowTopThree(rank, icons);
}

void LeaderboardItemTournament::SetData(const base::Json& row, const SpriteList* backgrounds, const SpriteList* icons) {
    // Keeps a copy of the whole row, not just the fields shown.
    data = row;
    const std::int64_t rank = base::json::GetInt64(row, "Rank", 0);
    // A missing Rank also reads as 0, so a player without a place gets "-" instead of a number.
    SetText(rankLbl, rank == 0 ? "-" : std::to_string(rank));
    SetText(nameLbl, base::json::GetText(row, "Name"));
    SetText(scoreLbl, Decimal(row, "Points"));
    lastUserId = base::json::GetText(row, "UserId");
    ShowPicture(row);
    ShowBackground(rank, backgrounds);
    // Without icons, the icon, number and sparks keep the visibility they already had.
    if (icons) ShowTopThree(rank, *icons);
}

void LeaderboardWinnerItem::Serialize(engine::Archive& a) {
    a.Field("nameLbl", nameLbl);
    a.Field("scoreLbl", scoreLbl);
    a.Field("titleLbl", titleLbl);
    a.Field("profileImagePanel", profileImagePanel);
    a.Field("sparksParticles", sparksParticles);
}

void LeaderboardWinnerItem::SetData(const base::Json& row) {
    SetText(nameLbl, base::json::GetText(row, "Name"));
    SetText(scoreLbl, Decimal(row, "Points"));
    lastUserId = base::json::GetText(row, "UserId");
    if (profileImagePanel) profileImagePanel->Setup(row);
    SetText(titleLbl, base::json::GetText(row, "LeaderboardChildName"));
}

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

void LeaderboardWinnerPopupItem::SetData(const base::Json& tournament) {
    const std::string name = base::json::GetText(tournament, "Name");
    SetText(mainTitleLbl, name);
    SetText(timeLbl, ShortDate(tournament, "StartTime") + " To " + ShortDate(tournament, "EndTime"));
    const base::Json& winner = base::json::GetObject(tournament, "Winner");
    SetText(seasonWinnerPlayerNameLbl, base::json::GetText(winner, "Name"));
    if (seasonWinnerPlayerProfile) seasonWinnerPlayerProfile->Setup(winner);
    SetText(weekTitleLbl, "Top Guns of " + name);
    // Adds one tile per weekly winner. Earlier tiles are not removed here, so an item expects a
    // single SetData call.
    for (const auto& row : base::json::GetArray(tournament, "ChildrenWinners")) {
        if (!weekWinnerPrefab) break;
        const auto tile = engine::Clone(weekWinnerPrefab, weekWinnerContent);
        if (!tile) continue;
        // A clone may start inactive like its prefab, so it is switched on explicitly.
        tile->SetActive(true);
        if (const auto picture = tile->FindInChildren<ProfileImagePanel>(true)) picture->Setup(row);
        const auto texts = tile->FindAllInChildren<ui::Label>(true);
        const std::string values[] = {base::json::GetText(row, "LeaderboardChildName"), base::json::GetText(row, "Name"),
                                      "<sprite name=LBPointIcon> " + Decimal(row, "Points")};
        // Labels are matched by the order in which they are found: board name, player name,
        // points. Reordering them in the prefab moves the texts. Both bounds matter, as a tile may
        // have more or fewer than three labels.
        for (std::size_t i = 0; i < texts.size() && i < 3; ++i) texts[i]->SetText(values[i]);
    }
    // Runs last so that a freshly filled item starts folded.
    Close();
}

void LeaderboardWinnerPopupItem::Expand(bool open) {
    if (closeBtn) closeBtn->SetActive(open);
    if (expandBtn) expandBtn->SetActive(!open);
    if (mainBGImage) mainBGImage->SetSprite(engine::SpriteOf(open ? openBg : closeBg));
    // Folding squeezes the content to zero height instead of deactivating it, so the tiles stay
    // active.
    if (winnerContent) winnerContent->GetTransform().SetLocalScale({1, open ? 1.0F : 0.0F, 1});
}

void LeaderboardWinnerPopupItem::Open() { Expand(true); }
void LeaderboardWinnerPopupItem::Close() { Expand(false); }

}  // namespace game
