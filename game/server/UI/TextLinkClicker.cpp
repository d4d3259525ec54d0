/*
 * Finds the link under a click in the label's text and raises the event of the matching action.
 */
#include <game/server/UI/TextLinkClicker.h>

#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

namespace game {

void LinkAction::Serialize(engine::Archive& a) {
    a.Field("linkId", linkId);
    a.Field("onLinkClick", onLinkClick);
}

void TextLinkClicker::Serialize(engine::Archive& a) { a.Field("linkActions", linkActions); }

// Canvases here are screen overlays, so the hit test needs no camera.
void TextLinkClicker::OnCreate() {
    // Looked up once, at creation; without a label, clicks are ignored.
    if (const auto owner = Owner()) label_ = owner->Get<ui::Label>();
}

bool TextLinkClicker::HandlesPointer(ui::PointerEvent event) const { return event == ui::PointerEvent::Click; }

void TextLinkClicker::OnPointer(ui::PointerEvent event, const ui::PointerData& data) {
    if (event != ui::PointerEvent::Click || !label_) return;
    const std::optional<std::string> link = label_->LinkAtScreenPoint(data.position);
    if (!link) return;
    for (LinkAction& action : linkActions) {
        if (action.linkId != *link) continue;
        action.onLinkClick.Raise();
        // Returning straight after the event means the loop does not touch `linkActions` again,
        // even if a handler changed the list.
        return;
    }
}

}  // namespace game
