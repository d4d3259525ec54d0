/*
 * Starts engine tweens that move or turn the object, and returns without waiting for them to
 * finish. Serialize exposes the public moves by name, and with isLooping set OnStart schedules
 * OpenDoor after AnimStartDelay. Repeating moves take their delay from LoopDelay, which lines them
 * up with the room clock, while single moves use Delay as it stands. In the two moves by an
 * offset, is3dObject chooses between the object's own transform and the UI rectangle in rt.
 */
#include <game/match/GameScene/AnimMoveObject.h>

#include <game/core/GameManager.h>
#include <game/match/GameScene/PropNetwork.h>

#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>
#include <engine/core/SceneObject.h>

#include <cmath>

namespace game {

void AnimMoveObject::Serialize(engine::Archive& a) {
    a.Field("ToPos", ToPos);
    a.Field("ToRotate", ToRotate);
    a.Field("animTime", animTime);
    a.Field("Delay", Delay);
    a.Field("animationCurve", animationCurve);
    a.Field("AnimStartDelay", AnimStartDelay);
    a.Field("is3dObject", is3dObject);
    a.Field("isRotate", isRotate);
    a.Field("RotateToZ", RotateToZ);
    a.Field("isLooping", isLooping);
    a.Field("isPingpong", isPingpong);
    a.Field("OnRotate", OnRotate);
    a.Field("OnMovedOnce", OnMovedOnce);
    a.Field("DoorOpenSfx", DoorOpenSfx);
    a.Method("Moveobject", &AnimMoveObject::Moveobject);
    a.Method("MoveObjectOnce", &AnimMoveObject::MoveObjectOnce);
    a.Method("OpenDoor", &AnimMoveObject::OpenDoor);
    a.Method("RotateObject", &AnimMoveObject::RotateObject);
}

void AnimMoveObject::OnStart() {
    if (const engine::Ref<ui::Rect> rect = Get<ui::Rect>()) rt = rect;
    if (isLooping) Schedule("OpenDoor", AnimStartDelay);
}

// RotateToZ is the final angle, not an offset; x and y keep the values they have now.
void AnimMoveObject::TurnZ() {
    const glm::vec3 e = GetTransform().LocalEulerAngles();
    engine::Tweens::Start(engine::Tweens::Rotate(Owner(), {e.x, e.y, RotateToZ}, animTime));
}

float AnimMoveObject::LoopDelay(bool pingpong) const {
    const double roomTime = PropNetwork::RoomTime();
    const double cycle = (pingpong ? 2.0 : 1.0) * animTime;
    // A zero animTime would make the cycle 0, and fmod by 0 gives NaN.
    if (roomTime <= 0.0 || cycle <= 0.0) return Delay;
    // In a room every client (a late joiner too) begins its loop on the same beat of the
    // room's clock, so the prop stands at the same place on each of them.
    const double intoCycle = std::fmod(roomTime + Delay, cycle);
    // With animTime 1 and ping-pong the cycle is 2 s. At room time 7.5 with Delay 0.25, intoCycle
    // is 1.75, so the result is 0.25 + 0.25 = 0.5 and the loop starts at 8.0, a multiple of the
    // cycle.
    return Delay + static_cast<float>(intoCycle > 0.0 ? cycle - intoCycle : 0.0);
}

void AnimMoveObject::Moveobject() {
    if (!is3dObject) {
        if (!rt) return;
        const glm::vec2 at = rt->AnchoredPosition();
        // The UI loop goes back and forth whatever isPingpong says, so it asks for the two-way
        // cycle.
        engine::Tweens::Start(engine::Tweens::MoveAnchored(rt, {at.x + ToPos.x, at.y + ToPos.y, 0.0f}, animTime)
                                  .WithEase(animationCurve)
                                  .Delay(LoopDelay(true))
                                  .Loops(engine::TweenLoop::PingPong));
        return;
    }
    const glm::vec3 at = GetTransform().LocalPosition();
    // The depth goes to 0: only x and y are offsets.
    engine::Tweens::Start(engine::Tweens::Move(Owner(), {at.x + ToPos.x, at.y + ToPos.y, 0.0f}, animTime)
                              .WithEase(animationCurve)
                              .Delay(LoopDelay(isPingpong))
                              .Loops(isPingpong ? engine::TweenLoop::PingPong : engine::TweenLoop::Restart));
    if (isRotate) TurnZ();
}

void AnimMoveObject::MoveObjectOnce() {
    if (!is3dObject) {
        if (!rt) return;
        const glm::vec3 at = rt->AnchoredPosition3D();
        engine::Tweens::Start(engine::Tweens::MoveAnchored(rt, {at.x + ToPos.x, at.y + ToPos.y, at.z}, animTime)
                                  .WithEase(animationCurve)
                                  .Delay(Delay));
        return;
    }
    // The offset is added to the position at the time of the call, so a later call moves on from
    // there. Sound and event follow at once, without waiting for Delay or arrival.
    engine::Tweens::Start(engine::Tweens::Move(Owner(), GetTransform().LocalPosition() + ToPos, animTime)
                              .WithEase(animationCurve)
                              .Delay(Delay));
    GameManager::PlaySFXSound(engine::ClipOf(DoorOpenSfx), 1.0f);
    OnMovedOnce.Raise();
    if (isRotate) TurnZ();
}

void AnimMoveObject::OpenDoor() {
    // Here ToPos is the destination itself, so calling again heads for the same place.
    engine::Tweens::Start(engine::Tweens::Move(Owner(), ToPos, animTime).WithEase(animationCurve).Delay(Delay));
    GameManager::PlaySFXSound(engine::ClipOf(DoorOpenSfx), 1.0f);
    OnMovedOnce.Raise();
}

void AnimMoveObject::RotateObject() {
    if (!is3dObject) return;
    // ToRotate is added to the present angles, so repeated calls add up.
    engine::Tweens::Start(engine::Tweens::Rotate(Owner(), GetTransform().LocalEulerAngles() + ToRotate, animTime));
    OnRotate.Raise();
}

}  // namespace game
