#pragma once

#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <string>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Scrubs a path animation by `value`: the animator stands still, and at every physics step the
/// state `pathAnimationName` is played at normalized time 1 - `value` (0: its end, 1: its start).
class PathAnimator final : public engine::Component {
public:
    float value = 0;
    engine::Ref<engine::Animator> anim;
    std::string pathAnimationName;

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnFixedStep() override;
};

}  // namespace game
