/*
 * Forwards the entry and exit of an animator state to the PlayerEmoteManager on the animator's own
 * object, looked up afresh for each event; the layer number is not used.
 */
#include <game/player/EmoteAnimationEventTrigger.h>

#include <game/player/PlayerEmoteManager.h>

#include <engine/core/SceneObject.h>

namespace game {

namespace {

// Returns none if the animator has no object or the object has no manager; both callers then drop
// the event.
engine::Ref<PlayerEmoteManager> ManagerOf(engine::Animator& animator) {
    const engine::Ref<engine::SceneObject> object = animator.Owner();
    return object ? object->Get<PlayerEmoteManager>() : engine::Ref<PlayerEmoteManager>();
}

}  // namespace

void EmoteAnimationEventTrigger::OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& state, int) {
    if (const engine::Ref<PlayerEmoteManager> manager = ManagerOf(animator)) manager->OnStateEnter(state);
}

void EmoteAnimationEventTrigger::OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& state, int) {
    if (const engine::Ref<PlayerEmoteManager> manager = ManagerOf(animator)) manager->OnStateExit(state);
}

}  // namespace game
