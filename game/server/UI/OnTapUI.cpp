/*
 * Tells a tap from a drag by storing where the press landed and comparing that with the release.
 */
#include <game/server/UI/OnTapUI.h>

#include <engine/core/SceneObject.h>
#include <engine/platform/InputSystem.h>
#include <engine/ui/Canvas.h>

#include <glm/geometric.hpp>

namespace game {

void OnTapUI::Serialize(engine::Archive& a) {
    a.Field("onTapUI", onTapUI);
    a.Field("thresholdPixel", thresholdPixel);
}

bool OnTapUI::HandlesPointer(ui::PointerEvent event) const {
    return event == ui::PointerEvent::Down || event == ui::PointerEvent::Up;
}

void OnTapUI::OnPointer(ui::PointerEvent event, const ui::PointerData& data) {
    if (event == ui::PointerEvent::Down) {
        downPos = data.position;
        return;
    }
    if (event != ui::PointerEvent::Up) return;
    // A pinch or a two-finger gesture is not a tap.
    if (engine::Input::Current().TouchCount() > 1) return;
    // Only the two end points count, not the way between them. With a threshold of 5, a shift of
    // (3, 4) is exactly 5 and still a tap.
    if (glm::distance(data.position, downPos) > thresholdPixel) return;
    const auto owner = Owner();
    const auto rect = owner ? owner->Get<ui::Rect>() : engine::Ref<ui::Rect>();
    // Without a rectangle the event gets the raw screen position.
    onTapUI.Raise(rect ? rect->ScreenToLocal(data.position) : data.position);
}

}  // namespace game
