#pragma once

#include <engine/anim/Tweens.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

namespace engine {
class Archive;
}

namespace game {

/// A highlight ring on its target; while enabled its ring may turn endlessly.
class HighlightCircle final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> target;
    engine::Ref<engine::SceneObject> rotationObject;
    float animationTime = 1;
    bool isRotationOn = false;

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnActivate() override;
    void OnDeactivate() override;

private:
    void Turn();
    bool turning_ = false;
};

}  // namespace game
