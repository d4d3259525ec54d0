#pragma once

#include <engine/anim/AnimatorComponent.h>

#include <string_view>

namespace kit::detail {

/// Whether any layer of the animator's controller has a state of that name: cross-fades to
/// states a character's controller lacks are skipped instead of warned about every time.
[[nodiscard]] inline bool HasAnimatorState(const engine::Animator& animator, std::string_view state) {
    const engine::AnimatorController* controller = animator.Runtime().Controller();
    if (controller == nullptr || state.empty()) return false;
    for (const engine::AnimatorLayer& layer : controller->layers) {
        for (const engine::AnimatorState& s : layer.states) {
            if (s.name == state) return true;
        }
    }
    return false;
}

}  // namespace kit::detail
