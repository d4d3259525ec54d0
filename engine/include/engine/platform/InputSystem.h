#pragma once

#include <engine/platform/Input.h>

namespace engine {

/// This client's input. The frame's input phase applies what was injected (`BeginFrame`), then
/// feeds finger and left-button presses to the UI pointer, so a touch injected here presses the
/// UI as a finger would.
class Input final {
public:
    /// This client's input state (a thread's own when no client runs).
    [[nodiscard]] static InputState& Current();
};

}  // namespace engine
