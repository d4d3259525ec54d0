/*
 * Fills one winner tile from a JSON row, using the same text helpers as the board rows.
 */
#include <game/home/HomeScene/Leaderboard/LeaderboardWinnerItem.h>

#include <game/home/HomeScene/Leaderboard/LeaderboardRow.h>

#include <engine/content/Archive.h>

namespace game {

void LeaderboardWinnerItem::Serialize(engine::Archive& a) {
    a.Field("nameLbl", nameLbl);
    a.Field("scoreLbl", scoreLbl);
    a.Field("titleLbl", titleLbl);
    a.Field("profileImagePanel", profileImagePanel);
    a.Field("sparksParticles", sparksParticles);
}

void LeaderboardWinnerItem::SetData(const base::Json& row) {
    ShowBoardText(nameLbl, base::json::GetText(row, "Name"));
    ShowBoardText(scoreLbl, Decimal(row, "Points"));
    // Remembers whose row the tile shows now; each SetData replaces it.
    lastUserId = base::json::GetText(row, "UserId");
    if (profileImagePanel) profileImagePanel->Setup(row);
    // The title comes from the row's own period name, and a tile without a title label skips it.
    ShowBoardText(titleLbl, base::json::GetText(row, "LeaderboardChildName"));
}

}  // namespace game
