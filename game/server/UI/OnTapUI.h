#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/ui/Controls.h>

#include <glm/vec2.hpp>

namespace game {

/// A tap on its element: a press and a release with one finger that moved at most
/// `thresholdPixel` pixels; `onTapUI` gets the point in the element's own rectangle.
class OnTapUI final : public engine::Component, public ui::PointerHandler {
public:
    engine::ContentEvent<glm::vec2> onTapUI;
    float thresholdPixel = 5;
    glm::vec2 downPos{0.0f};

    [[nodiscard]] bool HandlesPointer(ui::PointerEvent event) const override;
    void OnPointer(ui::PointerEvent event, const ui::PointerData& data) override;

    void Serialize(engine::Archive& archive);
};

}  // namespace game
