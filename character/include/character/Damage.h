#pragma once

#include <engine/core/SceneObject.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

namespace kit {

/// One hit on its way to a health component. Listeners of `HealthController::damageStarting`
/// may change it before it is applied.
struct Damage {
    std::int32_t damageValue = 0;
    /// Who dealt it; none for the world (falls, zones).
    engine::Ref<engine::SceneObject> sender;
    /// What was hit: the character itself or one of its body parts.
    engine::Ref<engine::SceneObject> receiver;
    glm::vec3 hitPosition{0.0f};
    /// "projectile", "projectileHeadshot", "Explosion", "Bow", ...; compare with `IsType`.
    std::string damageType;
    bool ignoreDefense = false;
    bool activeRagdoll = false;
    bool hitReaction = true;
    int reactionId = 0;
    int recoilId = 0;
    float staminaBlockCost = 5.0f;
    float staminaRecoveryDelay = 1.0f;
    /// Local only: never carried to other devices.
    glm::vec3 force{0.0f};
    float senselessTime = 0.0f;
    /// Set on a record that arrived from another device, so its handler does not send it back.
    bool fromNetwork = false;

    Damage() = default;
    explicit Damage(std::int32_t value) : damageValue(value) {}

    /// Takes `percent` (0..100, clamped) off the value; 100 leaves 0.
    void Reduce(float percent);
    /// Damage types are compared without regard to case: content spells "Explosion" and
    /// "explosion" for the same thing.
    [[nodiscard]] bool IsType(std::string_view type) const noexcept;
};

}  // namespace kit
