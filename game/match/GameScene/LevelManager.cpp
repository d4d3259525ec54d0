#include <game/match/GameScene/LevelManager.h>

#include <game/match/GameScene/LevelManagerDeathMatch.h>

#include <engine/core/SceneObject.h>

namespace game {

engine::Ref<LevelManagerDeathMatch> LevelManager::instanceDeathMatch() {
    return engine::RefCast<LevelManagerDeathMatch>(instance);
}

void LevelManager::CheckGameOver() {}

engine::Routine LevelManager::ShowingGameOver(base::Json /*data*/) { co_return; }

void LevelManager::OnCreate() {
    if (!instance) instance = engine::Ref<LevelManager>(this);
}

void LevelManager::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

engine::Ref<PlayerControllerParent> LevelManager::GetPlayerControllerByUserId(std::string_view userId) {
    for (const auto& player : playerControllers) {
        if (player && player->userId == userId) return player;
    }
    for (const auto& player : engine::FindObjectsOfType<PlayerControllerParent>()) {
        if (player && player->userId == userId) return player;
    }
    return {};
}

}  // namespace game
