#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/render/Material.h>

#include <glm/vec3.hpp>

namespace engine {
class Collider;
}

namespace game {

/// A box volume of the scene, such as a team's spawn room: its bounds are fixed where the
/// object stands when it starts.
class RoomArea : public engine::Component {
public:
    void Serialize(engine::Archive& a) { a.Field("size", size); }

    /// Full size of the box.
    glm::vec3 size{5.0f, 5.0f, 5.0f};
    engine::Bounds roomBounds;

    [[nodiscard]] bool IsPointInside(glm::vec3 point) const;
    /// Both corners of the collider's world bounds lie in the box.
    [[nodiscard]] bool IsColliderInside(const engine::Collider& collider) const;

protected:
    void OnStart() override;
};

}  // namespace game
