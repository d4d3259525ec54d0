#pragma once

#include <string>

namespace game {

/// The device's unique identifier, from which the game's device id is built.
class KeyChainDeviceId final {
public:
    KeyChainDeviceId() = delete;
    /// The identifier the engine reports for this device (stable across runs).
    [[nodiscard]] static std::string GetDeviceId();
};

}  // namespace game
