/*
 * Poses an animator by replaying one state at a chosen time.
 */
#include <game/server/UI/PathAnimator.h>

#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Archive.h>

namespace game {

void PathAnimator::Serialize(engine::Archive& a) {
    a.Field("value", value);
    a.Field("anim", anim);
    a.Field("pathAnimationName", pathAnimationName);
}

void PathAnimator::OnStart() {
    // At speed 0 the animator does not advance by itself, so `value` alone decides the pose.
    if (anim) anim->SetSpeed(0);
}

void PathAnimator::OnFixedStep() {
    if (anim && !pathAnimationName.empty()) anim->Play(pathAnimationName, -1, 1.0f - value);
}

}  // namespace game
