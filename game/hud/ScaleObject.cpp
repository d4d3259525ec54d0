/*
 * Replays a scale tween on the owning object: PlayTween, also registered by name for content,
 * cancels what runs on the object and starts over.
 */
#include <game/hud/ScaleObject.h>

#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

namespace game {

void ScaleObject::Serialize(engine::Archive& archive) {
    archive.Field("startScale", startScale);
    archive.Field("endScale", endScale);
    archive.Field("animTime", animTime);
    archive.Method("PlayTween", &ScaleObject::PlayTween);
}

void ScaleObject::PlayTween() {
    const engine::Ref<engine::SceneObject> object = Owner();
    if (!object) return;
    (void)engine::Tweens::Cancel(object);
    // A replay must begin here, not at the scale a cancelled tween had reached.
    object->GetTransform().SetLocalScale(startScale);
    (void)engine::Tweens::Start(engine::Tweens::Scale(object, endScale, animTime));
}

}  // namespace game
