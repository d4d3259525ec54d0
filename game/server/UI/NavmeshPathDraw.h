#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/render/LineRenderer.h>

#include <glm/vec3.hpp>

namespace game {

/// The ground path line: while its object is active, its line renderer follows the navigation
/// mesh's path from the object to `destination` (nothing drawn when there is no path).
class NavmeshPathDraw final : public engine::Component {
public:
    void Serialize(engine::Archive& a) { a.Field("destination", destination); }

    glm::vec3 destination{0.0f};

protected:
    void OnFrame() override;
    void OnDestroyed() override { line_ = {}; }

private:
    engine::Ref<engine::LineRenderer> line_;
    glm::vec3 drawnFrom_{0.0f};
    glm::vec3 drawnTo_{0.0f};
    bool drawn_ = false;
};

}  // namespace game
