/*
 * Makes one control copy in the layout editor respond to touch. A press hands its present scale
 * and fading to the editor, which selects it; a drag moves it so that its pivot lies under the
 * pointer. Dragging goes through ScreenPoint and MoveToScreenPoint, which CurrentPosition also
 * uses to pull the copy back onto the screen. UpdateRef fetches the rect, editor and canvas group
 * the other methods use, while setData and ResetUI record and restore the factory layout.
 */
#include <game/hud/UIDrag.h>

#include <game/hud/UICoustmize.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/Display.h>
#include <engine/ui/Canvas.h>

#include <algorithm>

namespace game {

UIDrag::UIDrag() = default;
// Declared here, where the editor's type is complete.
UIDrag::UIDrag(const UIDrag& other) = default;
UIDrag::~UIDrag() = default;

void UIDrag::Serialize(engine::Archive& archive) {
    archive.Field("DefaultSize", DefaultSize);
    archive.Field("DefaulutPos", DefaulutPos);
    archive.Field("DefaultScale", DefaultScale);
    archive.Field("anchorMin", anchorMin);
    archive.Field("anchorMax", anchorMax);
    archive.Field("pivot", pivot);
    archive.Field("useScale", useScale);
    archive.Method("setData", &UIDrag::setData);
    archive.Method("ResetUI", &UIDrag::ResetUI);
}

void UIDrag::OnCreate() { UpdateRef(); }

// The editor holds its copies: a copy lets go of the editor, or neither is ever freed.
void UIDrag::OnDestroyed() { UI = nullptr; }

void UIDrag::UpdateRef() {
    tr = Get<ui::Rect>();
    UI = FindInParents<UICoustmize>(true);
    myCanvasGroup = Get<ui::Group>();
}

bool UIDrag::HandlesPointer(ui::PointerEvent event) const {
    // BeginDrag is claimed with the others, though OnPointer takes no action on it.
    return event == ui::PointerEvent::Down || event == ui::PointerEvent::BeginDrag || event == ui::PointerEvent::Drag;
}

void UIDrag::OnPointer(ui::PointerEvent event, const ui::PointerData& data) {
    if (event == ui::PointerEvent::Down) {
        if (UI) UI->SetButtonData(GetTransform().LocalScale().x, myCanvasGroup ? myCanvasGroup->Alpha() : 1.0f,
                                  engine::Ref<UIDrag>(this));
        return;
    }
    if (event == ui::PointerEvent::Drag) MoveToScreenPoint(data.position);
}

glm::vec2 UIDrag::ScreenPoint() const {
    if (!tr) return glm::vec2(0.0f);
    const ui::Box box = tr->WorldBox();
    // The pivot is a fraction of the box: a minimum of 100, 200 with size 80 by 40 and pivot 0.5,
    // 0.5 gives 140, 220.
    return box.Min() + tr->Pivot() * box.Size();
}

void UIDrag::MoveToScreenPoint(glm::vec2 screen) {
    if (!tr) return;
    const glm::vec2 from = ScreenPoint();
    // Screen pixels in the parent's units: the difference of two mapped points cancels the
    // parent's own offset and leaves its scale.
    glm::vec2 delta = screen - from;
    const engine::Ref<engine::SceneObject> parent = GetTransform().Parent();
    if (const engine::Ref<ui::Rect> parentRect = parent ? parent->Get<ui::Rect>() : engine::Ref<ui::Rect>()) {
        // On a parent drawn at twice its size, a 100 pixel move becomes 50 units; without a parent
        // rect the pixels are used as they are.
        delta = parentRect->ScreenToLocal(screen) - parentRect->ScreenToLocal(from);
    }
    tr->SetAnchoredPosition(tr->AnchoredPosition() + delta);
}

void UIDrag::CurrentPosition() {
    const glm::vec2 point = ScreenPoint();
    const glm::vec2 clamped{std::clamp(point.x, 0.0f, static_cast<float>(engine::Display::Width())),
                            std::clamp(point.y, 0.0f, static_cast<float>(engine::Display::Height()))};
    // Only the pivot is kept on the screen, so the edges may hang over: on a 1080 pixel high
    // screen a pivot at y 1100 moves to 1080.
    if (clamped != point) MoveToScreenPoint(clamped);
}

float UIDrag::GetSize() const { return tr ? tr->Size().x : 0.0f; }

glm::vec2 UIDrag::GetPosition() const { return tr ? tr->AnchoredPosition() : glm::vec2(0.0f); }

void UIDrag::SetBtnSizeAndTrans(float size, float transparency) {
    GetTransform().SetLocalScale({size, size, size});
    if (myCanvasGroup) myCanvasGroup->SetAlpha(transparency);
}

// The saved width is not applied; the size a player chose returns through scale.
void UIDrag::LoadButtonData(float /*size*/, float transparency, glm::vec2 position, glm::vec2 max, glm::vec2 min,
                            glm::vec2 pivotValue, float scale) {
    if (myCanvasGroup) myCanvasGroup->SetAlpha(transparency);
    if (tr) {
        tr->SetAnchoredPosition(position);
        tr->SetAnchorMax(max);
        tr->SetAnchorMin(min);
        tr->SetPivot(pivotValue);
    }
    GetTransform().SetLocalScale({scale, scale, scale});
}

void UIDrag::ResetUI() {
    GetTransform().SetLocalScale({1, 1, 1});
    if (myCanvasGroup) myCanvasGroup->SetAlpha(1);
    if (tr) {
        tr->SetAnchorMax(anchorMax);
        tr->SetAnchorMin(anchorMin);
        tr->SetPivot(pivot);
        tr->SetAnchoredPosition(DefaulutPos);
    }
    GetTransform().SetLocalScale({DefaultScale, DefaultScale, DefaultScale});
}

void UIDrag::setData() {
    // Fetched anew because content can call this by name, perhaps before OnCreate has run.
    UpdateRef();
    if (!tr) return;
    anchorMax = tr->AnchorMax();
    anchorMin = tr->AnchorMin();
    pivot = tr->Pivot();
    DefaulutPos = tr->AnchoredPosition();
    DefaultSize = tr->Size();
    // ResetUI restores one uniform scale, so x is recorded for all axes.
    DefaultScale = GetTransform().LocalScale().x;
}

}  // namespace game
