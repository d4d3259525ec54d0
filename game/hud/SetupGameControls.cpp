/*
 * Applies the stored touch-control layout to the HUD at start, and again whenever LoadData is
 * called. Each control is looked up by its object's name, then takes the anchors, pivot, scale,
 * fading and position of the saved entry.
 */
#include <game/hud/SetupGameControls.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>

namespace game {

void SetupGameControls::Serialize(engine::Archive& archive) {
    archive.Field("Buttons", Buttons);
    archive.Method("LoadData", &SetupGameControls::LoadData);
}

void SetupGameControls::OnStart() { LoadData(); }

void SetupGameControls::LoadData() {
    std::optional<CoustomizeButtons> saved = CoustomizeButtons::Load();
    // Leaves before allButtonsData is replaced, so its earlier contents stay too.
    if (!saved) return;
    allButtonsData = std::move(*saved);
    for (const engine::Ref<ui::Rect>& control : Buttons) {
        if (!control) continue;
        const engine::Ref<engine::SceneObject> object = control->Owner();
        if (!object) continue;
        const CoustomButton* entry = allButtonsData.Find(object->Name());
        // A control the layout does not name keeps its scene placement.
        if (!entry) continue;
        control->SetAnchorMax(entry->CurAnchorMax);
        control->SetAnchorMin(entry->CurAnchorMin);
        control->SetPivot(entry->CurPivot);
        object->GetTransform().SetLocalScale({entry->btnScale, entry->btnScale, entry->btnScale});
        // A control without a canvas group of its own gets one, so its fading shows.
        object->GetOrAdd<ui::Group>()->SetAlpha(entry->myTransparancy);
        control->SetAnchoredPosition(entry->CurPositions);
    }
}

}  // namespace game
