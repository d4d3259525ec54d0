#pragma once

#include <engine/core/Ref.h>
#include <engine/core/TagsAndLayers.h>

#include <glm/vec3.hpp>

#include <optional>

namespace kit {

/// Where a cast stopped.
struct WorldHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    /// How far the sphere travelled before touching.
    float distance = 0.0f;
};

/// The queries a character body asks of the level: what the physics layer answers for it.
/// Shapes that start inside something are not reported by casts (a body never sticks).
/// Main loop only; the answers must not change during one query.
class CharacterWorld : public engine::RefCounted {
public:
    /// The nearest thing on `mask` a sphere of `radius` meets moving from `origin` along the
    /// unit `direction` for at most `maxDistance`.
    [[nodiscard]] virtual std::optional<WorldHit> SphereCast(glm::vec3 origin, float radius, glm::vec3 direction,
                                                             float maxDistance, engine::LayerMask mask) const = 0;
    /// The nearest thing on `mask` a ray from `origin` along the unit `direction` meets within
    /// `maxDistance`.
    [[nodiscard]] virtual std::optional<WorldHit> Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                                          engine::LayerMask mask) const = 0;
    /// True when the room a sphere of `radius` sweeps from `bottom` to `top` holds anything on
    /// `mask` (headroom above a crouching character). What already overlaps the sphere at
    /// `bottom` is not counted: the character's own body fills that space.
    [[nodiscard]] virtual bool CheckCapsule(glm::vec3 bottom, glm::vec3 top, float radius, engine::LayerMask mask) const = 0;

protected:
    ~CharacterWorld() override = default;
};

}  // namespace kit
