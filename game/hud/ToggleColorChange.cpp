/*
 * Recolours a list of graphics whenever a toggle changes. OnStart subscribes OnToggleChanged to
 * the toggle and OnDestroyed takes the subscription back, so the two must name the same component
 * and method.
 */
#include <game/hud/ToggleColorChange.h>

#include <engine/content/Archive.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

namespace game {

void ToggleColorChange::Serialize(engine::Archive& archive) {
    archive.Field("toggle", toggle);
    archive.Field("graphics", graphics);
    archive.Field("onColor", onColor);
    archive.Field("offColor", offColor);
}

void ToggleColorChange::OnStart() {
    // An unset toggle field falls back to the toggle on this component's own object.
    if (!toggle) toggle = Get<ui::Toggle>();
    if (toggle) toggle->onValueChanged.AddListener(engine::Ref<ToggleColorChange>(this), &ToggleColorChange::OnToggleChanged);
}

// The toggle's listener holds this component: let go of it, or neither is ever freed.
void ToggleColorChange::OnDestroyed() {
    if (toggle.Get()) (void)toggle->onValueChanged.RemoveListener(engine::Ref<ToggleColorChange>(this), &ToggleColorChange::OnToggleChanged);
    toggle = nullptr;
}

void ToggleColorChange::OnToggleChanged(bool on) {
    for (const engine::Ref<ui::Graphic>& graphic : graphics) {
        if (graphic) graphic->SetColor(on ? onColor : offColor);
    }
}

}  // namespace game
