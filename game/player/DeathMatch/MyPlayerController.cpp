#include <game/player/DeathMatch/MyPlayerController.h>

#include <game/core/GameManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <netplay/Network.h>

namespace game {

namespace {

bool OwnedHere(const engine::Component& c) {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(c);
    return view && view->OwnedHere();
}

}  // namespace

void MyPlayerController::Serialize(engine::Archive& a) { PlayerControllerParent::Serialize(a); }

void MyPlayerController::OnStart() {
    PlayerControllerParent::OnStart();
    const GameMode mode = GameManager::currentGameMode();
    const bool teamMatchWithBots = GameManager::isCurrentGameTeamDeathMatch() && GameManager::currentGameHasBotPlayer;
    if (OwnedHere(*this) && mode != GameMode::StoryMode && !teamMatchWithBots && PartyManager::instance) {
        PartyManager::instance->EmitReportPlayerBirth(engine::Ref<PlayerControllerParent>(this));
    }
    if (GameManager::isCurrentGameTeamDeathMatch()) {
        if (playerDamageManager) playerDamageManager->enableHealthSyncOverNetwrok = !GameManager::currentGameHasBotPlayer;
        if (healthController) healthController->healthRecovery = 0;
    } else if (mode == GameMode::SurvivalMode) {
        if (playerDamageManager) playerDamageManager->enableHealthSyncOverNetwrok = true;
    }
}

void MyPlayerController::OnPlayerDeath(engine::Ref<engine::SceneObject> /*dead*/) {
    // Every copy counts the death and finds the killer 0.2 s later; only the owner reports it.
    if (!LevelManager::instance) return;
    const engine::Ref<LevelManager> level = LevelManager::instance;
    level->StartRoutine(level->FindKillerAndEmitReportDeath(engine::Ref<PlayerControllerParent>(this), 0.2f));
}

}  // namespace game
