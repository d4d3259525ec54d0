/*
 * Drives the layout editor, in which the player changes copies of the HUD's controls. LoadData
 * puts the stored layout on the copies at start. Pressing a copy makes it call SetButtonData,
 * which selects it and moves the sliders to its values; from then on OnFrame writes the sliders
 * back to the selected copy every frame. SaveData reads the layout off the copies themselves, so
 * they, not allButtonsData, hold the edits until it runs.
 */
#include <game/hud/UICoustmize.h>

#include <game/hud/UIDrag.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <string>

namespace game {

namespace {

constexpr std::string_view kLog = "game.hud";

void Toast(std::string_view text) {
    if (GeneralFunction::intance) GeneralFunction::intance->ShowToast(text, 2.5f, true);
}

std::string Percent(const engine::Ref<ui::Slider>& slider) {
    // The cast cuts off the fraction, so 0.756 shows as 75%. The slider must be set; OnFrame
    // checks that first.
    return std::to_string(static_cast<int>(slider->Value() * 100)) + "%";
}

}  // namespace

void UICoustmize::Serialize(engine::Archive& archive) {
    archive.Field("Size", Size);
    archive.Field("Transparency", Transparency);
    archive.Field("SizeText", SizeText);
    archive.Field("TransText", TransText);
    archive.Field("UserButtons", UserButtons);
    archive.Field("selectedColor", selectedColor);
    archive.Field("unSelectColor", unSelectColor);
    archive.Method("SaveData", &UICoustmize::SaveData);
    archive.Method("ResetData", &UICoustmize::ResetData);
    archive.Method("storeDate", &UICoustmize::storeDate);
    archive.Method("LoadData", &UICoustmize::LoadData);
}

void UICoustmize::OnStart() { LoadData(); }

// The copies hold the editor too: let go of them, or neither is ever freed.
void UICoustmize::OnDestroyed() {
    SelectButton = nullptr;
    UserButtons.clear();
}

void UICoustmize::OnFrame() {
    if (Size && SizeText) SizeText->SetText(Percent(Size));
    if (Transparency && TransText) TransText->SetText(Percent(Transparency));
    if (!SelectButton) return;
    // The sliders rule the selected copy: a change made to its scale or alpha elsewhere lasts only
    // until the next frame. A missing slider counts as 1.
    SelectButton->SetBtnSizeAndTrans(Size ? Size->Value() : 1.0f, Transparency ? Transparency->Value() : 1.0f);
    SelectButton->CurrentPosition();
}

void UICoustmize::LoadData() {
    std::optional<CoustomizeButtons> saved = CoustomizeButtons::Load();
    if (!saved) {
        // Nothing usable stored: the copies' present layout becomes the saved one.
        SaveData();
        // Read back from storage; if that fails too, the copies keep the layout they have.
        saved = CoustomizeButtons::Load();
        if (!saved) return;
    }
    allButtonsData = std::move(*saved);
    for (const engine::Ref<UIDrag>& copy : UserButtons) {
        if (!copy) continue;
        // LoadButtonData works through the references fetched here, and a copy whose OnCreate has
        // not run has none yet.
        copy->UpdateRef();
        const CoustomButton* entry = allButtonsData.Find(copy->Name());
        if (!entry) continue;
        copy->LoadButtonData(entry->mySize, entry->myTransparancy, entry->CurPositions, entry->CurAnchorMax,
                             entry->CurAnchorMin, entry->CurPivot, entry->btnScale);
    }
}

void UICoustmize::SaveData() {
    base::Log::Info(kLog, base::json::Dump(allButtonsData.ToJson()) + " Saved Data!");
    // Rebuilt from nothing, so a copy no longer in the list leaves no entry behind.
    allButtonsData.CoustomButtonData.clear();
    for (const engine::Ref<UIDrag>& copy : UserButtons) {
        if (!copy) continue;
        copy->UpdateRef();
        CoustomButton entry;
        entry.ButtonName = std::string(copy->Name());
        entry.mySize = copy->GetSize();
        // Always the factory anchors and pivot: a moved control changes only its position.
        entry.CurAnchorMax = copy->anchorMax;
        entry.CurAnchorMin = copy->anchorMin;
        entry.CurPivot = copy->pivot;
        entry.myTransparancy = copy->myCanvasGroup ? copy->myCanvasGroup->Alpha() : 1.0f;
        entry.CurPositions = copy->GetPosition();
        entry.btnScale = copy->GetTransform().LocalScale().x;
        allButtonsData.CoustomButtonData.push_back(std::move(entry));
    }
    allButtonsData.Store();
    Toast("Setting successfully saved!");
}

void UICoustmize::storeDate() {
    for (const engine::Ref<UIDrag>& copy : UserButtons) {
        if (!copy) continue;
        const float width = copy->GetSize();
        // Only the default size and position change; DefaultScale and the factory anchors and
        // pivot stay as they are.
        copy->DefaultSize = {width, width};
        copy->DefaulutPos = copy->GetPosition();
    }
    SaveData();
}

void UICoustmize::ResetData() {
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    const engine::Ref<UICoustmize> self(this);
    // May run after this method has returned, so it holds its own reference to the editor and
    // checks it first.
    auto reset = [self] {
        if (!self) return;
        // Deselected first, or the next OnFrame would write the sliders' size and fading over the
        // reset copy.
        self->SelectButton = nullptr;
        for (const engine::Ref<UIDrag>& copy : self->UserButtons) {
            if (copy) copy->ResetUI();
        }
        Toast("Setting successfully reset!");
    };
    if (!session) {
        reset();
        return;
    }
    session->ShowConfirmDialoag("Notice", "Reset the current layout?", reset, nullptr, "Reset", "Cancle");
}

void UICoustmize::SetButtonData(float size, float trans, const engine::Ref<UIDrag>& btn) {
    SelectButton = btn;
    for (const engine::Ref<UIDrag>& copy : UserButtons) {
        if (!copy) continue;
        if (const engine::Ref<ui::Image> image = copy->Get<ui::Image>()) image->SetColor(unSelectColor);
    }
    if (btn) {
        if (const engine::Ref<ui::Image> image = btn->Get<ui::Image>()) image->SetColor(selectedColor);
    }
    // The sliders must follow the selection at once, or OnFrame would give btn the previous copy's
    // values.
    if (Size) Size->SetValue(size);
    if (Transparency) Transparency->SetValue(trans);
}

}  // namespace game
