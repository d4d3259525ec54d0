/*
 * Plays a two-part tween on a UI rectangle: Play moves it to desiredPosition, and the completion
 * callback starts the move back to (0, 0). OnStart fills in a missing uiObject from the
 * component's own object, and Play does nothing while there is none.
 */
#include <game/hud/MoveUiObject.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>

namespace game {

void MoveUiObject::Serialize(engine::Archive& archive) {
    archive.Field("uiObject", uiObject);
    archive.Field("desiredPosition", desiredPosition);
    archive.Field("animationUpTime", animationUpTime);
    archive.Field("animationDownTime", animationDownTime);
    archive.Method("Play", &MoveUiObject::Play);
}

void MoveUiObject::OnStart() {
    if (!uiObject) uiObject = Get<ui::Rect>();
    if (!uiObject) base::Log::Error("game.hud", "MoveUiObject on " + std::string(Name()) + " has no UI rectangle");
}

void MoveUiObject::Play() {
    if (!uiObject) return;
    // Tweens are cancelled per scene object, so a second Play during a hop replaces the running
    // one instead of competing with it.
    const engine::Ref<engine::SceneObject> object = uiObject->Owner();
    (void)engine::Tweens::Cancel(object);
    const engine::Ref<ui::Rect> rect = uiObject;
    // Copied so that the completion callback needs nothing from this component.
    const float down = animationDownTime;
    (void)engine::Tweens::Start(
        engine::Tweens::MoveAnchored(rect, glm::vec3(desiredPosition, 0.0f), animationUpTime)
            .WithEase(engine::Ease::InOutSine)
            .OnComplete([rect, down] {
                if (!rect) return;
                (void)engine::Tweens::Start(
                    engine::Tweens::MoveAnchored(rect, glm::vec3(0.0f), down).WithEase(engine::Ease::InOutSine));
            }));
}

}  // namespace game
