#pragma once

#include <engine/anim/AnimatorComponent.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Behaviour of an idle state: after `_timeuntilBored` seconds of idling, at the start of a
/// loop, it blends the animator's float "BoredAnimation" to one of the idle variations
/// (1, 3, 5...) for one loop, then back.
class BoredAnimation final : public engine::StateBehaviour {
public:
    float _timeuntilBored = 0;
    int _numberOfBoredAnimation = 0;
    bool _isBored = false;
    float _idleTime = 0;
    int _boredAnimation = 0;

    void ResetIdle();

    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& state, int layer) override;
    void OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo& state, int layer) override;

    void Serialize(engine::Archive& a);
};

}  // namespace game
