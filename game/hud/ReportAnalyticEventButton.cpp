/*
 * Connects the button on its own object to GameManager's event reporting at start; without a
 * button nothing is connected, though Report can still be called directly.
 */
#include <game/hud/ReportAnalyticEventButton.h>

#include <game/core/GameManager.h>

#include <engine/content/Archive.h>
#include <engine/ui/Controls.h>

namespace game {

void ReportAnalyticEventButton::Serialize(engine::Archive& archive) {
    archive.Field("eventName", eventName);
    archive.Field("eventValue", eventValue);
}

void ReportAnalyticEventButton::OnStart() {
    const engine::Ref<ui::Button> button = Get<ui::Button>();
    if (!button) return;
    button->onClick.AddListener(engine::Ref<ReportAnalyticEventButton>(this), &ReportAnalyticEventButton::Report);
}

// Both strings are read at click time, so later changes to them are reported.
void ReportAnalyticEventButton::Report() { GameManager::ReportEvent(eventName, eventValue); }

}  // namespace game
