/*
 * Places the ring on its target once at start, and spins rotationObject in repeated tweens for as
 * long as the component is active. Each finished tween calls Turn again, and turning_ decides
 * whether that call goes on.
 */
#include <game/home/Tutorial/HighlightCircle.h>

#include <engine/content/Archive.h>

namespace game {

void HighlightCircle::Serialize(engine::Archive& a) {
    a.Field("target", target);
    a.Field("rotationObject", rotationObject);
    a.Field("animationTime", animationTime);
    a.Field("isRotationOn", isRotationOn);
}

void HighlightCircle::OnStart() {
    if (!target) return;
    Owner()->GetTransform().SetParent(target, false);
    Owner()->GetTransform().SetLocalScale(glm::vec3(1));
    Owner()->GetTransform().SetLocalPosition(glm::vec3(0));
}

void HighlightCircle::OnActivate() {
    if (!isRotationOn || !rotationObject) return;
    turning_ = true;
    Turn();
}

void HighlightCircle::Turn() {
    if (!turning_ || !rotationObject) return;
    rotationObject->GetTransform().SetEulerAngles(glm::vec3(0));
    const engine::Ref<HighlightCircle> self(this);
    // The -720 degrees are two whole turns, so resetting to zero for the next round shows no jump.
    engine::Tweens::Start(engine::Tweens::Rotate(rotationObject, {0, 0, -720}, animationTime).OnComplete([self] {
        if (self) self->Turn();
    }));
}

void HighlightCircle::OnDeactivate() {
    // Cleared before the cancel, so a late completion cannot start another round.
    turning_ = false;
    if (rotationObject) engine::Tweens::Cancel(rotationObject);
}

}  // namespace game
