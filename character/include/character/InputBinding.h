#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

/// One input read three ways: a keyboard key (or a named axis), a joystick button or axis,
/// and a touch control (a virtual button or axis of the same name). Reads this client's
/// `engine::Input` state; edges hold for the frame they happened in. Main loop only.
class InputBinding {
public:
    std::string keyboardName;
    std::string joystickName;
    std::string touchName;
    /// Read the joystick name as an axis: held while it is above one half.
    bool useJoystickAxis = false;
    /// Switched off: reads as idle.
    bool enabled = true;

    InputBinding() = default;
    InputBinding(std::string keyboard, std::string joystick, std::string touch)
        : keyboardName(std::move(keyboard)), joystickName(std::move(joystick)), touchName(std::move(touch)) {}

    [[nodiscard]] bool Down() const;
    [[nodiscard]] bool Up() const;
    [[nodiscard]] bool Held() const;
    /// The first non-zero of the three names read as axes; 0 when switched off.
    [[nodiscard]] float Axis() const;

private:
    struct AxisEdge {
        std::uint64_t frame = 0;
        bool held = false;
        bool wasHeld = false;
    };
    [[nodiscard]] const AxisEdge& JoystickAxisEdge() const;

    mutable AxisEdge axisEdge_;
};

}  // namespace kit
