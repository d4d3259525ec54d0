/*
 * Sets a fresh random local rotation each frame until the duration has passed, then restores the
 * one saved at the start. Let one shake end before starting another, or the second saves a shaken
 * rotation as its original.
 */
#include <game/match/GameScene/CameraShake.h>

#include <engine/core/Clock.h>
#include <engine/core/Random.h>
#include <engine/core/Transform.h>

namespace game {

engine::Routine CameraShake::Shake(float duration, float magnitude) {
    engine::Transform& transform = GetTransform();
    const glm::quat original = transform.LocalRotation();
    float elapsed = 0.0f;
    engine::Random& random = engine::Random::Shared();
    while (elapsed < duration) {
        const float x = random.Range(-1.0f, 1.0f) * magnitude;
        const float y = random.Range(-1.0f, 1.0f) * magnitude;
        const float z = random.Range(-1.0f, 1.0f) * magnitude;
        // The angles replace the local rotation and are not added to the original.
        transform.SetLocalEulerAngles({x, y, z});
        elapsed += static_cast<float>(engine::Clock::Current().Delta());
        co_await engine::NextFrame{};
    }
    transform.SetLocalRotation(original);
}

}  // namespace game
