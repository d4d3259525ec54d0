#pragma once

#include <character/InputBinding.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>

namespace game {

/// A button that fires an event: each frame the button goes down while the object is active,
/// the object is switched off first when `disableThisObjectAfterInput` is set, then
/// `onPressInput` fires. Main loop only.
class SimpleInput : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    kit::InputBinding input{"E", "joystick 0", "E"};
    bool disableThisObjectAfterInput = false;
    engine::ContentEvent<> onPressInput;

protected:
    void OnFrame() override;
    void OnDestroyed() override { onPressInput.RemoveAllListeners(); }
    /// The button went down this frame and the component runs.
    [[nodiscard]] bool Pressed() const;
};

}  // namespace game
