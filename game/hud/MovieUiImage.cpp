/*
 * Swings an image away from its resting place and back, using a chain of tweens. OnStart launches
 * the first glide towards toPosition; when a glide ends, OnGlideDone launches the next one towards
 * fromPosition. An image resting at (0, 0) with toPosition (100, 0) and fromPosition (-100, 0)
 * swings right once, then left on each repeat.
 */
#include <game/hud/MovieUiImage.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>

namespace game {

void MovieUiImage::Serialize(engine::Archive& archive) {
    archive.Field("imageTransform", imageTransform);
    archive.Field("fromPosition", fromPosition);
    archive.Field("toPosition", toPosition);
    archive.Field("duration", duration);
    archive.Field("delay", delay);
    archive.Field("startDelay", startDelay);
    archive.Field("isLooping", isLooping);
    archive.Field("animationCurve", animationCurve);
}

void MovieUiImage::OnStart() {
    if (!imageTransform) {
        base::Log::Error("game.hud", "MovieUiImage on " + std::string(Name()) + " has no image");
        return;
    }
    Glide(toPosition, delay);
}

// One glide is there and back (a ping-pong of two cycles); its end starts the next one.
void MovieUiImage::Glide(glm::vec2 target, float wait) {
    if (!imageTransform) return;
    const engine::Ref<MovieUiImage> self(this);
    (void)engine::Tweens::Start(engine::Tweens::MoveAnchored(imageTransform, glm::vec3(target, 0.0f), duration)
                                    .WithEase(animationCurve)
                                    .Delay(wait)
                                    .Loops(engine::TweenLoop::PingPong, 2)
                                    .OnComplete([self] {
                                        if (self) self->OnGlideDone();
                                    }));
}

void MovieUiImage::OnGlideDone() {
    // Read at the end of each glide, so clearing isLooping lets the current swing finish and only
    // prevents the next one.
    if (!isLooping) return;
    Glide(fromPosition, startDelay);
}

}  // namespace game
