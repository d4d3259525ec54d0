#include <game/home/HomeScene/Leaderboard/LeaderboardItem.h>

namespace game {

void LeaderboardItem::SetData(const base::Json& row, const SpriteList& backgrounds, const SpriteList& icons) {
    const std::int64_t rank = base::json::GetInt64(row, "Rank", 0);
    ShowBackground(rank, &backgrounds);
    ShowBoardText(rankLbl, std::to_string(rank));
    ShowBoardText(nameLbl, base::json::GetText(row, "Name"));
    ShowBoardText(scoreLbl, Decimal(row, "TotalGamesWon"));
    lastUserId = base::json::GetText(row, "UserId");
    ShowPicture(row);
    ShowTopThree(rank, icons);
}

}  // namespace game
