/*
 * Slides the popup's own object between two stored positions, by tween or by a snap that also sets
 * isOpen. Both read the positions according to movePosType, so changing it changes what the stored
 * vectors mean.
 */
#include <game/core/AnimPopup/AnimMovePopup.h>

namespace game {

engine::TweenSpec AnimMovePopup::MakeTween(bool toOpen) {
    return MoveTween(Owner(), movePosType, toOpen ? openPos : closePos, animTime);
}

void AnimMovePopup::SetToOpenPos() {
    isOpen = true;
    SetMovePosition(Owner(), movePosType, openPos);
}

void AnimMovePopup::SetToClosePos() {
    isOpen = false;
    SetMovePosition(Owner(), movePosType, closePos);
}

void AnimMovePopup::Serialize(engine::Archive& archive) {
    AnimPopup::Serialize(archive);
    archive.Field("movePosType", movePosType);
    archive.Field("openPos", openPos);
    archive.Field("closePos", closePos);
}

}  // namespace game
