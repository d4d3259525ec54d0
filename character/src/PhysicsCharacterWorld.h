#pragma once

#include <character/CharacterWorld.h>

#include <engine/core/SceneObject.h>

namespace kit::detail {

/// The level as the engine's physics world sees it, for one character: casts ignore triggers,
/// overlaps ignore the character's own colliders.
class PhysicsCharacterWorld final : public CharacterWorld {
public:
    explicit PhysicsCharacterWorld(engine::Ref<engine::SceneObject> character) : character_(std::move(character)) {}

    [[nodiscard]] std::optional<WorldHit> SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, float maxDistance,
                                                     engine::LayerMask mask) const override;
    [[nodiscard]] std::optional<WorldHit> Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                                  engine::LayerMask mask) const override;
    [[nodiscard]] bool CheckCapsule(glm::vec3 bottom, glm::vec3 top, float radius, engine::LayerMask mask) const override;
    /// Forgets the character (it is being destroyed).
    void Release() noexcept { character_ = {}; }

private:
    engine::Ref<engine::SceneObject> character_;
};

}  // namespace kit::detail
