#pragma once

#include <engine/core/Component.h>
#include <engine/ui/Controls.h>

namespace engine {
class Archive;
}

namespace game {

/// Plays the shared click sound on every pointer click on its object.
class PointerClickSound final : public engine::Component, public ui::PointerHandler {
public:
    [[nodiscard]] bool HandlesPointer(ui::PointerEvent event) const override;
    void OnPointer(ui::PointerEvent event, const ui::PointerData& data) override;

    void Serialize(engine::Archive& archive);
};

}  // namespace game
