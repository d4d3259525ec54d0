#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>

#include <glm/vec3.hpp>

namespace game {

/// A force field's answer to being struck: it keeps the last hit and raises `impacted` with
/// the point and the surface normal, for its look to react to. Main loop only.
class ForcefieldImpact : public engine::Component {
public:
    engine::Event<glm::vec3, glm::vec3> impacted;

    virtual void OnImpact(glm::vec3 point, glm::vec3 normal);

    [[nodiscard]] int ImpactCount() const noexcept { return impactCount_; }
    [[nodiscard]] glm::vec3 LastPoint() const noexcept { return lastPoint_; }
    [[nodiscard]] glm::vec3 LastNormal() const noexcept { return lastNormal_; }

    void Serialize(engine::Archive&) {}

private:
    int impactCount_ = 0;
    glm::vec3 lastPoint_{0.0f};
    glm::vec3 lastNormal_{0.0f, 1.0f, 0.0f};
};

}  // namespace game
