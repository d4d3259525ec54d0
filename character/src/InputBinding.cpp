/*
 * Answers whether a named control went down, went up or is held, reading keyboard or mouse, touch
 * and joystick names from one binding. Names are parsed on each read, and the first source that
 * reports the asked state wins. A joystick axis can stand in for a button; its edges come from
 * samples cached per frame, which Down, Up and Held share.
 */
#include <character/InputBinding.h>

#include <engine/core/Clock.h>
#include <engine/platform/InputSystem.h>

#include <array>
#include <utility>

namespace kit {
namespace {

using engine::Key;

struct KeyName {
    std::string_view name;
    Key key;
};

// The last four entries are short aliases for the arrow keys. Matching is exact, including case.
constexpr std::array<KeyName, 20> kNamedKeys{{
    {"Escape", Key::Escape},       {"Return", Key::Return},         {"Space", Key::Space},
    {"Tab", Key::Tab},             {"Backspace", Key::Backspace},   {"Delete", Key::Delete},
    {"UpArrow", Key::UpArrow},     {"DownArrow", Key::DownArrow},   {"LeftArrow", Key::LeftArrow},
    {"RightArrow", Key::RightArrow}, {"LeftShift", Key::LeftShift}, {"RightShift", Key::RightShift},
    {"LeftControl", Key::LeftControl}, {"RightControl", Key::RightControl}, {"LeftAlt", Key::LeftAlt},
    {"RightAlt", Key::RightAlt},   {"Up", Key::UpArrow},            {"Down", Key::DownArrow},
    {"Left", Key::LeftArrow},      {"Right", Key::RightArrow},
}};

// "A".."Z", "Alpha0".."Alpha9", "F1".."F12" and the named keys; None for anything else.
Key ParseKey(std::string_view name) {
    // Adding an offset relies on the letters being consecutive in Key; the digit and function keys
    // below rely on the same.
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return static_cast<Key>(static_cast<int>(Key::A) + (name[0] - 'A'));
    if (name.size() == 6 && name.substr(0, 5) == "Alpha" && name[5] >= '0' && name[5] <= '9')
        return static_cast<Key>(static_cast<int>(Key::Alpha0) + (name[5] - '0'));
    // Two or three characters starting with F are settled here and never reach the table. "F5"
    // gives F1 + 4, while "F13" and "F0" give None.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return Key::None;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 12) return static_cast<Key>(static_cast<int>(Key::F1) + n - 1);
        return Key::None;
    }
    for (const KeyName& k : kNamedKeys) {
        if (k.name == name) return k.key;
    }
    return Key::None;
}

// "Mouse0".."Mouse2"; -1 for anything else.
int ParseMouseButton(std::string_view name) {
    if (name.size() == 6 && name.substr(0, 5) == "Mouse" && name[5] >= '0' && name[5] <= '2') return name[5] - '0';
    return -1;
}

enum class Edge { Down, Up, Held };

bool ReadKeyboard(std::string_view name, Edge edge) {
    if (name.empty()) return false;
    const engine::InputState& input = engine::Input::Current();
    // Key names are tried before mouse buttons; a name that is neither reads as not pressed.
    if (const Key key = ParseKey(name); key != Key::None) {
        return edge == Edge::Down ? input.GetKeyDown(key) : edge == Edge::Up ? input.GetKeyUp(key) : input.GetKey(key);
    }
    if (const int button = ParseMouseButton(name); button >= 0) {
        return edge == Edge::Down ? input.GetMouseButtonDown(button)
               : edge == Edge::Up ? input.GetMouseButtonUp(button)
                                  : input.GetMouseButton(button);
    }
    return false;
}

bool ReadButton(std::string_view name, Edge edge) {
    if (name.empty()) return false;
    const engine::InputState& input = engine::Input::Current();
    return edge == Edge::Down ? input.GetButtonDown(name) : edge == Edge::Up ? input.GetButtonUp(name) : input.GetButton(name);
}

}  // namespace

// Samples the axis on the first read of a frame and returns the cached result afterwards, so the
// order of Down, Up and Held calls within a frame does not change the edge.
const InputBinding::AxisEdge& InputBinding::JoystickAxisEdge() const {
    const std::uint64_t frame = engine::Clock::Current().Frame();
    if (axisEdge_.frame != frame) {
        // Several reads in one frame see the same edge; a frame without reads counts as released.
        const bool held = engine::Input::Current().GetAxis(joystickName) > 0.5f;
        // Must run before held and frame are overwritten. If the axis was held in frame 10, a read
        // in frame 11 sees wasHeld true, but a read that comes only in frame 12 sees it false.
        axisEdge_.wasHeld = axisEdge_.frame + 1 == frame ? axisEdge_.held : false;
        axisEdge_.held = held;
        axisEdge_.frame = frame;
    }
    return axisEdge_;
}

bool InputBinding::Down() const {
    if (!enabled) return false;
    if (ReadKeyboard(keyboardName, Edge::Down) || ReadButton(touchName, Edge::Down)) return true;
    // In this mode joystickName names an axis, which counts as held above 0.5, and no joystick
    // button is read.
    if (useJoystickAxis) {
        const AxisEdge& e = JoystickAxisEdge();
        return e.held && !e.wasHeld;
    }
    return ReadButton(joystickName, Edge::Down);
}

bool InputBinding::Up() const {
    if (!enabled) return false;
    if (ReadKeyboard(keyboardName, Edge::Up) || ReadButton(touchName, Edge::Up)) return true;
    if (useJoystickAxis) {
        const AxisEdge& e = JoystickAxisEdge();
        // A release is seen only if the axis was also sampled in the frame just before, so the
        // binding has to be polled each frame.
        return !e.held && e.wasHeld;
    }
    return ReadButton(joystickName, Edge::Up);
}

bool InputBinding::Held() const {
    if (!enabled) return false;
    if (ReadKeyboard(keyboardName, Edge::Held) || ReadButton(touchName, Edge::Held)) return true;
    if (useJoystickAxis) return JoystickAxisEdge().held;
    return ReadButton(joystickName, Edge::Held);
}

float InputBinding::Axis() const {
    if (!enabled) return 0.0f;
    const engine::InputState& input = engine::Input::Current();
    // Here all three names are axis names, keyboardName included. The first non-zero value wins
    // and nothing is summed: keyboard 0, joystick 0.4 and touch 1 return 0.4.
    for (const std::string* name : {&keyboardName, &joystickName, &touchName}) {
        if (name->empty()) continue;
        if (const float v = input.GetAxis(*name); v != 0.0f) return v;
    }
    return 0.0f;
}

}  // namespace kit
