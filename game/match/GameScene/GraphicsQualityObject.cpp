/*
 * Shows or hides the owning object according to a quality level: it is active when the flag
 * matching that level is set, and switched off otherwise.
 */
#include <game/match/GameScene/GraphicsQualityObject.h>

#include <engine/core/SceneObject.h>

namespace game {

void GraphicsQualityObject::UpdateGameObject(GameQualitySettings quality) {
    const bool shown = (enableInLowQuality && quality == GameQualitySettings::Low) ||
                       (enableInMediumQuality && quality == GameQualitySettings::Medium) ||
                       (enableInHighQuality && quality == GameQualitySettings::High);
    if (const engine::Ref<engine::SceneObject> object = Owner()) object->SetActive(shown);
}

}  // namespace game
