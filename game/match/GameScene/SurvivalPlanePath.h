#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace game {

/// One candidate flight line of the survival plane, with its jump window as fractions of its
/// length.
class SurvivalPlanePath final : public engine::Component {
public:
    void Serialize(engine::Archive& a) {
        a.Field("startPoint", startPoint);
        a.Field("endPoint", endPoint);
        a.Field("jumpRange", jumpRange);
        a.Field("gizmosSize", gizmosSize);
    }

    engine::Ref<engine::SceneObject> startPoint;
    engine::Ref<engine::SceneObject> endPoint;
    glm::vec2 jumpRange{0.1f, 0.9f};
    float gizmosSize = 5.0f;

    [[nodiscard]] float totalDistance() const;
    /// Unit direction from start to end; zero for a line of no length.
    [[nodiscard]] glm::vec3 direction() const;
    [[nodiscard]] float jumpEnableDistance() const { return totalDistance() * jumpRange.x; }
    [[nodiscard]] float jumpDisableDistance() const { return totalDistance() * jumpRange.y; }
    [[nodiscard]] glm::vec3 jumpEnablePoint() const;
    [[nodiscard]] glm::vec3 jumpDisablePoint() const;
};

}  // namespace game
