#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Controls.h>

#include <string>
#include <vector>

namespace ui {
class Label;
}  // namespace ui

namespace game {

/// What one link id of a text does when clicked.
struct LinkAction {
    std::string linkId;
    engine::ContentEvent<> onLinkClick;

    void Serialize(engine::Archive& archive);
};

/// Clickable links inside its label's rich text: a click on a link raises the event of the
/// first action with that link's id; a click elsewhere does nothing.
class TextLinkClicker final : public engine::Component, public ui::PointerHandler {
public:
    std::vector<LinkAction> linkActions;

    [[nodiscard]] bool HandlesPointer(ui::PointerEvent event) const override;
    void OnPointer(ui::PointerEvent event, const ui::PointerData& data) override;

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;

private:
    engine::Ref<ui::Label> label_;
};

}  // namespace game
