#include <game/match/GameScene/LevelManager.h>

#include <engine/core/SceneObject.h>

namespace game {

void LevelManager::OnCreate() {
    if (!instance) instance = engine::Ref<LevelManager>(this);
}

void LevelManager::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

engine::Ref<PlayerControllerParent> LevelManager::GetPlayerControllerByUserId(std::string_view userId) {
    for (const auto& player : engine::FindObjectsOfType<PlayerControllerParent>()) {
        if (player && player->userId == userId) return player;
    }
    return {};
}

}  // namespace game
