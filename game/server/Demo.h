#pragma once

#include <engine/core/Component.h>

#include <string>

namespace engine {
class Archive;
}

namespace game {

/// An on-screen debug view of the device's identifier, for a test scene.
class Demo final : public engine::Component {
public:
    std::string currentUUID;
    std::string lastUUID;

    /// Font size of its labels; rows are laid out top down from the top left.
    static constexpr float kFontSize = 40;
    static constexpr float kSpace = 20;

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDebugOverlay(engine::DebugOverlay& overlay) override;
};

}  // namespace game
