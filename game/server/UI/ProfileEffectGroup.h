#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The root of an avatar or frame template: the child objects that draw its effects.
class ProfileEffectGroup final : public engine::Component {
public:
    std::vector<engine::Ref<engine::SceneObject>> effectObjects;

    /// Switches every effect object on or off.
    void SetEffectEnable(bool on);
    /// For authoring the templates: the effects become the direct children, in order, named
    /// "Effect_0", "Effect_1"...
    void ResetAndAddChiledEffect();

    void Serialize(engine::Archive& archive);
};

}  // namespace game
