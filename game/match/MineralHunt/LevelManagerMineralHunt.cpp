/*
 * Turns the team match into one over carried mineral points. It becomes the level's instance only
 * in its own mode, ends the match by the clock alone, and in a bot match takes a dead carrier's
 * points off its team before dropping them on the ground. The scoring hook has to run before the
 * after-death hook, because it reads the count that the other one resets.
 */
#include <game/match/MineralHunt/LevelManagerMineralHunt.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/social/ChatUI/ChatPopup.h>

#include <base/Log.h>
#include <services/Services.h>

namespace game {

namespace {
constexpr std::string_view kLog = "mineralhunt";
}

void LevelManagerMineralHunt::Serialize(engine::Archive& a) {
    LevelManagerDeathMatch::Serialize(a);
    a.Field("mineralPointManager", mineralPointManager);
}

void LevelManagerMineralHunt::OnCreate() {
    if (GameManager::currentGameMode() != GameMode::MineralHuntMode) {
        // A team map carries the managers of both team modes; the other mode's removes itself.
        engine::Destroy(Owner());
        // Leaving before BecomeInstance keeps this object from displacing the manager that belongs
        // to the current mode.
        return;
    }
    BecomeInstance();
    services::SessionRecorder& recorder = services::Services::Recorder();
    if (!GameManager::isSessionRecordingActiveInGamePlay && !GameManager::isTutorialOn && recorder.IsRecording()) {
        recorder.StopRecording();
    }
    if (ChatPopup::intance && ChatPopup::intance->popup) ChatPopup::intance->popup->Close();
}

void LevelManagerMineralHunt::OnDestroyed() {
    LevelManagerDeathMatch::OnDestroyed();
    mineralPointManager = {};
}

double LevelManagerMineralHunt::MatchLength() const { return static_cast<double>(GameManager::MineralHuntMatchTimeInSeconds); }

void LevelManagerMineralHunt::UpdateMineralObjects() {
    if (mineralPointManager) mineralPointManager->UpdateMineralObjects();
}

void LevelManagerMineralHunt::CheckGameOver() {
    base::Log::Info(kLog, "Checking Game Over");
    if (LevelUI::instance) LevelUI::instance->UpdateUI();
    // The start is tested first, so a clock that still reads 0 before the match does not end it.
    if (isGameStarted && currentGameTime->Value() <= 0) {
        base::Log::Info(kLog, "time " + base::json::NumberText(currentGameTime->Value()) + " scores " + std::to_string(team0Score) +
                                  ":" + std::to_string(team1Score) + " other team " + std::to_string(otherTeamPlayerControllers().size()));
        GameOver();
    }
}

bool LevelManagerMineralHunt::SkipDeath(const PlayerControllerParent& /*deathPlayer*/) const {
    if (!GameManager::isGameOver) return false;
    base::Log::Info(kLog, "GameOver skip FindKillerAndEmitReportDeath");
    return true;
}

// A player of team 1 who carried 3 points takes that team from 10 to 7; any id but 1 counts as
// team 0.
void LevelManagerMineralHunt::ScoreBotMatchDeath(PlayerControllerParent& deathPlayer) {
    (deathPlayer.playerTeamId == 1 ? team1Score : team0Score) -= deathPlayer.mineralPointCount();
}

void LevelManagerMineralHunt::AfterBotMatchDeath(PlayerControllerParent& deathPlayer) {
    // Snapped to the navmesh so that points lost in mid-air or off the walkable area can still be
    // reached.
    const glm::vec3 at = ExtentionMethods::GetNearestPointOnNavMesh(deathPlayer.Owner()->GetTransform().Position(), 5.0f);
    deathPlayer.ResetMineralPointOnPlayerDeath(at);
    // Must follow the reset, since the update spawns only what the table lists as not yet placed.
    UpdateMineralObjects();
}

}  // namespace game
