/*
 * Refreshes the kill counter through the base first, then shows both team scores, zero while there
 * is no death match level, and updates the rows.
 */
#include <game/hud/LevelUIDeathMatch.h>

#include <game/match/GameScene/LevelManagerDeathMatch.h>

#include <engine/content/Archive.h>
#include <engine/ui/Graphic.h>

namespace game {

void LevelUIDeathMatch::Serialize(engine::Archive& archive) { TeamLevelUI::Serialize(archive); }

void LevelUIDeathMatch::UpdateUI() {
    LevelUI::UpdateUI();
    const auto level = LevelManager::instanceDeathMatch();
    ShowTeamScores(level ? level->team0Score : 0, level ? level->team1Score : 0);
    RefreshRows(false);
}

}  // namespace game
