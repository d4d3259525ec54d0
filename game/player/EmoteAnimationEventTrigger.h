#pragma once

#include <engine/anim/Animator.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Archive.h>

namespace game {

/// Placed on each emote state of a character's animator: passes the state's entry and exit to
/// the character's `PlayerEmoteManager`.
class EmoteAnimationEventTrigger : public engine::StateBehaviour {
public:
    void Serialize(engine::Archive&) {}
    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& state, int layer) override;
    void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& state, int layer) override;
};

}  // namespace game
