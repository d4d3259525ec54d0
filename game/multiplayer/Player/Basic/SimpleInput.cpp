/*
 * Polls a button each frame and raises an event on the press. The test sits apart in Pressed, so a
 * derived class can keep it and replace OnFrame with another way of firing.
 */
#include <game/multiplayer/Player/Basic/SimpleInput.h>

#include <engine/core/SceneObject.h>

namespace game {

void SimpleInput::Serialize(engine::Archive& a) {
    a.Field("inputKeyboard", input.keyboardName);
    a.Field("inputJoystick", input.joystickName);
    a.Field("inputTouch", input.touchName);
    a.Field("disableThisObjectAfterInput", disableThisObjectAfterInput);
    a.Field("onPressInput", onPressInput);
}

bool SimpleInput::Pressed() const { return IsActiveAndEnabled() && input.Down(); }

void SimpleInput::OnFrame() {
    if (!Pressed()) return;
    if (disableThisObjectAfterInput) Owner()->SetActive(false);
    onPressInput.Raise();
}

}  // namespace game
