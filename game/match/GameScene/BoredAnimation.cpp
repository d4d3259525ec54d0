/*
 * Counts idle time while the state plays, then picks a random variation and eases the animator
 * parameter toward it each frame. Odd values are variations and the even value just below each is
 * its resting point, so a blend crosses only one step.
 */
#include <game/match/GameScene/BoredAnimation.h>

#include <engine/content/Archive.h>
#include <engine/core/Clock.h>
#include <engine/core/Random.h>

#include <cmath>

namespace game {
namespace {
constexpr const char* kParameter = "BoredAnimation";
}  // namespace

void BoredAnimation::Serialize(engine::Archive& a) {
    a.Field("_timeuntilBored", _timeuntilBored);
    a.Field("_numberOfBoredAnimation", _numberOfBoredAnimation);
}

void BoredAnimation::ResetIdle() {
    // Steps from a variation back to its resting point, for example 3 to 2. The _isBored check
    // keeps repeated resets from counting down further.
    if (_isBored) _boredAnimation--;
    _isBored = false;
    _idleTime = 0;
}

void BoredAnimation::OnStateEnter(engine::Animator& /*animator*/, const engine::AnimatorStateInfo& /*state*/, int /*layer*/) {
    ResetIdle();
}

void BoredAnimation::OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo& state, int /*layer*/) {
    const float delta = static_cast<float>(engine::Clock::Current().Delta());
    // Drops whole loops: 3.4 becomes 0.4 of the current one.
    const float loopTime = std::fmod(state.normalizedTime, 1.0f);
    if (!_isBored) {
        _idleTime += delta;
        // Only at the start of a loop, so the variation blends in without a jump.
        if (_idleTime > _timeuntilBored && loopTime < 0.02f && _numberOfBoredAnimation >= 1) {
            _isBored = true;
            const int n = engine::Random::Shared().Range(1, _numberOfBoredAnimation + 1);
            // Maps n = 1, 2, 3 to 1, 3, 5.
            _boredAnimation = 2 * n - 1;
            // Jumps to the resting point beside the pick, so reaching 3 starts from 2 and does not
            // pass through variation 1.
            animator.SetFloat(kParameter, static_cast<float>(_boredAnimation - 1));
        }
    } else if (loopTime > 0.98f) {
        ResetIdle();
    }
    animator.SetFloat(kParameter, static_cast<float>(_boredAnimation), 0.2f, delta);
}

}  // namespace game
