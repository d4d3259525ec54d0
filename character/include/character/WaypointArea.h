#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec3.hpp>

#include <cstddef>
#include <vector>

namespace kit {

/// A patrol area: the points an AI walks in turn while it has nothing else to do.
class WaypointArea : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    /// The waypoints in patrol order; when empty, this object's children in sibling order.
    std::vector<engine::Ref<engine::SceneObject>> waypoints;
    /// Seconds an AI stays at each waypoint before it walks on.
    float stayTime = 1.0f;

    /// The positions of the live waypoints, in patrol order.
    [[nodiscard]] std::vector<glm::vec3> Points() const;

protected:
    void OnDestroyed() override { waypoints.clear(); }
};

}  // namespace kit
