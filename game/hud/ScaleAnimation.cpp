/*
 * Pulses an object's scale on the chosen axes, starting one ping-pong tween at start that either
 * repeats endlessly or goes out and back once.
 */
#include <game/hud/ScaleAnimation.h>

#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

namespace game {

void ScaleAnimation::Serialize(engine::Archive& archive) {
    archive.Field("scaleX", scaleX);
    archive.Field("ScaleY", ScaleY);
    archive.Field("animTime", animTime);
    archive.Field("isScaleX", isScaleX);
    archive.Field("isScaleY", isScaleY);
    archive.Field("isLooping", isLooping);
}

void ScaleAnimation::OnStart() {
    if (!isScaleX && !isScaleY) return;
    const glm::vec3 present = GetTransform().LocalScale();
    // The configured values are offsets: with a present scale of 1, a scaleX of 0.2 becomes the
    // target 1.2. An axis that is switched off keeps its present scale.
    scaleX += present.x;
    ScaleY += present.y;
    const glm::vec3 target{isScaleX ? scaleX : present.x, isScaleY ? ScaleY : present.y, 1.0f};
    (void)engine::Tweens::Start(engine::Tweens::Scale(Owner(), target, animTime)
                                    .WithEase(engine::Ease::InOutSine)
                                    .Loops(engine::TweenLoop::PingPong, isLooping ? -1 : 2));
}

}  // namespace game
