#pragma once

#include <engine/core/Component.h>

#include <glm/vec3.hpp>

#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Records where its object has been, a point every `reportTimeInterval` seconds once it has
/// moved more than `ignoreDistance`; nothing in the hub.
class WalkDistanceCalculater final : public engine::Component {
public:
    float reportTimeInterval = 1;
    float ignoreDistance = 0.1f;
    std::vector<glm::vec3> points;

    void ReportPosition();
    /// The length of the recorded path.
    [[nodiscard]] float totalWalkedDistance() const;

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
};

}  // namespace game
