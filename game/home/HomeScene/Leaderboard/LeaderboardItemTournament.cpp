/*
 * Fills one tournament row, keeping a copy of its JSON in data; rank 0 or a missing rank shows
 * "-", and without icons the icon, number and sparks are left as they were.
 */
#include <game/home/HomeScene/Leaderboard/LeaderboardItemTournament.h>

namespace game {

void LeaderboardItemTournament::SetData(const base::Json& row, const SpriteList* backgrounds, const SpriteList* icons) {
    data = row;
    const std::int64_t rank = base::json::GetInt64(row, "Rank", 0);
    ShowBoardText(rankLbl, rank == 0 ? "-" : std::to_string(rank));
    ShowBoardText(nameLbl, base::json::GetText(row, "Name"));
    ShowBoardText(scoreLbl, Decimal(row, "Points"));
    lastUserId = base::json::GetText(row, "UserId");
    ShowPicture(row);
    ShowBackground(rank, backgrounds);
    if (icons) ShowTopThree(rank, *icons);
}

}  // namespace game
