#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

namespace engine {
class Archive;
}

namespace game {

/// A highlight frame that sits on its target rectangle.
class HighlighRect final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> target;
    float animationTime = 1;

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
};

}  // namespace game
