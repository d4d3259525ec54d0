#include <game/match/MineralHunt/LevelManagerMineralHunt.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/social/ChatUI/ChatPopup.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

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
    if (isGameStarted && currentGameTime->Value() <= 0) {
        base::Log::Info(kLog, "time " + base::json::NumberText(currentGameTime->Value()) + " scores " + std::to_string(team0Score) +
                                  ":" + std::to_string(team1Score) + " other team " + std::to_string(otherTeamPlayerControllers().size()));
        GameOver();
    }
}

engine::Routine LevelManagerMineralHunt::FindKillerAndEmitReportDeath(engine::Ref<PlayerControllerParent> deathPlayer, float delay) {
    if (!deathPlayer) co_return;
    if (GameManager::isGameOver) {
        base::Log::Info(kLog, "GameOver skip FindKillerAndEmitReportDeath");
        co_return;
    }
    if (deathPlayer == localPlayerController && !GameManager::currentGameHasBotPlayer) deathPlayer->isAliveOnServer = false;
    co_await engine::Seconds(delay);
    if (!deathPlayer) co_return;
    --totalAlivePlayer;
    std::string weaponId;
    const engine::Ref<PlayerControllerParent> killer = CreditedKiller(*deathPlayer, weaponId);
    if (!AnswersFor(*deathPlayer)) co_return;
    if (!GameManager::currentGameHasBotPlayer) {
        // Scores, carried points and the table come back with the server's next push.
        if (PartyManager::instance) PartyManager::instance->EmitReportPlayerDeath(deathPlayer, killer, weaponId);
        co_return;
    }
    ++deathPlayer->deathCount;
    if (killer) ++killer->enemyKill;
    if (PartyManager::instance) PartyManager::instance->ShowDeathPlayerMessages(deathPlayer, killer, weaponId);
    // The dead player's team loses what it carried; nobody gains by the kill.
    (deathPlayer->playerTeamId == 1 ? team1Score : team0Score) -= deathPlayer->mineralPointCount();
    if (PartyManager::instance) PartyManager::instance->currentTeamScoreData = base::Json{{"0", team0Score}, {"1", team1Score}};
    const glm::vec3 at = ExtentionMethods::GetNearestPointOnNavMesh(deathPlayer->Owner()->GetTransform().Position(), 5.0f);
    deathPlayer->ResetMineralPointOnPlayerDeath(at);
    UpdateMineralObjects();
    if (LevelUI::instance) LevelUI::instance->UpdateUI();
    if (instance) instance->CheckGameOver();
}

}  // namespace game
