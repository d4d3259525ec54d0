/*
 * Reads, writes and tweens an object's position in whichever space a move type selects. The three
 * functions split the cases alike, so a value from GetMovePosition fits SetMovePosition and
 * MoveTween when the same type is passed. Anchored_UI uses the object's ui::Rect and falls back to
 * the world position in all three when there is none.
 */
#include <game/core/AnimPopup/AnimMovePosType.h>

#include <engine/core/Transform.h>
#include <engine/anim/Tweens.h>
#include <engine/ui/Canvas.h>

namespace game {

glm::vec3 GetMovePosition(const engine::Ref<engine::SceneObject>& object, AnimMovePosType type) {
    // An empty reference reads as the origin and is not an error.
    if (!object) return glm::vec3{0.0F};
    switch (type) {
        case AnimMovePosType::LocalPos: return object->GetTransform().LocalPosition();
        case AnimMovePosType::WorldPos: return object->GetTransform().Position();
        case AnimMovePosType::Anchored_UI:
            if (const engine::Ref<ui::Rect> rect = object->Get<ui::Rect>()) return rect->AnchoredPosition3D();
            return object->GetTransform().Position();
    }
    // Reached only by a number cast to the enumeration that matches no enumerator.
    return glm::vec3{0.0F};
}

void SetMovePosition(const engine::Ref<engine::SceneObject>& object, AnimMovePosType type, glm::vec3 position) {
    if (!object) return;
    switch (type) {
        case AnimMovePosType::LocalPos: object->GetTransform().SetLocalPosition(position); return;
        case AnimMovePosType::WorldPos: object->GetTransform().SetPosition(position); return;
        case AnimMovePosType::Anchored_UI:
            if (const engine::Ref<ui::Rect> rect = object->Get<ui::Rect>()) {
                rect->SetAnchoredPosition3D(position);
            } else {
                object->GetTransform().SetPosition(position);
            }
            return;
    }
}

engine::TweenSpec MoveTween(const engine::Ref<engine::SceneObject>& object, AnimMovePosType type, glm::vec3 to,
                            float seconds) {
    switch (type) {
        case AnimMovePosType::LocalPos: return engine::Tweens::Move(object, to, seconds, engine::TweenSpace::Local);
        case AnimMovePosType::WorldPos: return engine::Tweens::Move(object, to, seconds, engine::TweenSpace::World);
        case AnimMovePosType::Anchored_UI:
            // There is no early return for an empty object here, so it is tested before Get and
            // otherwise goes on to the world move.
            if (object) {
                if (const engine::Ref<ui::Rect> rect = object->Get<ui::Rect>()) {
                    return engine::Tweens::MoveAnchored(rect, to, seconds);
                }
            }
            return engine::Tweens::Move(object, to, seconds, engine::TweenSpace::World);
    }
    // A value outside the enumerators still yields a tween lasting `seconds`, one that is given no
    // target position.
    return engine::Tweens::Timer(object, seconds);
}

}  // namespace game
