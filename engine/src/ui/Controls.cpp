/*
 * Turns pointer events and calls from code into control state, and raises callbacks when that
 * state changes. Most of the value logic sits in a model held by the control; the code here checks
 * whether input is allowed, passes it to the model and reports the outcome. Buttons, toggles,
 * sliders and text fields check IsInteractable before a pointer may press, change or focus them.
 * Toggles in a group route changes through the group's model, which answers with the toggles to
 * switch. A scroll view must refresh its layout sizes before it converts positions, and it moves
 * on in the late frame when no finger does.
 */
#include <engine/ui/Controls.h>

#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/LayoutComponents.h>

#include <base/Log.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace ui {

// The control's own flag and active state are tested first, which spares the walk up through the
// groups when either already says no.
bool Selectable::IsInteractable() const {
    if (!interactable_ || !IsActiveAndEnabled()) return false;
    engine::Ref<engine::SceneObject> owner = Owner();
    return owner && Group::EffectOn(*owner).interactable;
}

// ---- Button -----------------------------------------------------------------------------

void Button::Press() {
    if (IsInteractable()) onClick.Raise();
}

// Claims more than OnPointer acts on: of these events, a click alone presses the button.
bool Button::HandlesPointer(PointerEvent event) const {
    return event == PointerEvent::Down || event == PointerEvent::Up || event == PointerEvent::Click ||
           event == PointerEvent::Enter || event == PointerEvent::Exit;
}

void Button::OnPointer(PointerEvent event, const PointerData&) {
    if (event == PointerEvent::Click) Press();
}

// ---- Toggle -----------------------------------------------------------------------------

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::Set(bool on, bool notify) {
    // A toggle known to an active group asks the group's model, whose answer may switch other
    // toggles too. Otherwise the value is applied directly.
    if (group_ && group_->IsActiveAndEnabled() && group_->model_.Contains(static_cast<std::uint64_t>(Id()))) {
        group_->ApplyChanges(group_->model_.Request(static_cast<std::uint64_t>(Id()), on), notify);
        return;
    }
    Apply(on, notify);
}

void Toggle::Apply(bool on, bool notify) {
    if (isOn_ == on) return;
    // Stored before the callback, so a handler that reads the toggle sees the new value.
    isOn_ = on;
    if (notify) onValueChanged.Raise(on);
}

void Toggle::SetGroup(const engine::Ref<ToggleGroup>& group) {
    // Rejoining the same group would list the toggle twice.
    if (group_.Get() == group.Get()) return;
    if (group_) group_->Leave(*this);
    group_ = group;
    if (group_) group_->Join(engine::Ref<Toggle>(this));
}

bool Toggle::HandlesPointer(PointerEvent event) const { return event == PointerEvent::Click; }

void Toggle::OnPointer(PointerEvent event, const PointerData&) {
    if (event == PointerEvent::Click && IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::OnDestroyed() {
    if (group_) group_->Leave(*this);
    group_.Reset();
}

// ---- ToggleGroup ------------------------------------------------------------------------

void ToggleGroup::Join(const engine::Ref<Toggle>& toggle) {
    // Must precede ApplyChanges, which finds toggles through this list and would otherwise miss
    // the newcomer.
    toggles_.push_back(toggle);
    // A toggle that joins on while another is on is switched off, quietly.
    ApplyChanges(model_.Add(static_cast<std::uint64_t>(toggle->Id()), toggle->IsOn()), false);
}

void ToggleGroup::Leave(const Toggle& toggle) {
    model_.Remove(static_cast<std::uint64_t>(toggle.Id()));
    std::erase_if(toggles_, [&](const engine::Ref<Toggle>& t) { return t.Get() == &toggle; });
}

// The model speaks in ids, so each change is matched to a listed toggle. Apply is used rather than
// Set, which would send the change back to the model.
void ToggleGroup::ApplyChanges(const std::vector<ToggleGroupModel::Change>& changes, bool notify) {
    for (const auto& [id, on] : changes) {
        for (const engine::Ref<Toggle>& t : toggles_) {
            if (!t.IsNull() && static_cast<std::uint64_t>(t->Id()) == id) t->Apply(on, notify);
        }
    }
}

engine::Ref<Toggle> ToggleGroup::ActiveToggle() const {
    const auto id = model_.ActiveToggle();
    if (!id) return {};
    for (const engine::Ref<Toggle>& t : toggles_) {
        if (t && static_cast<std::uint64_t>(t->Id()) == *id) return t;
    }
    return {};
}

void ToggleGroup::OnDestroyed() {
    for (const engine::Ref<Toggle>& t : toggles_) {
        // Clears the back reference where it still points here, so a toggle that outlives the
        // group acts on its own afterwards.
        if (!t.IsNull() && t->group_.Get() == this) t->group_.Reset();
    }
    toggles_.clear();
    model_ = {};
}

void ToggleGroup::SetAllTogglesOff(bool notify) { ApplyChanges(model_.SetAllOff(), notify); }

std::vector<engine::Ref<Toggle>> ToggleGroup::Toggles() const {
    std::vector<engine::Ref<Toggle>> alive;
    for (const auto& t : toggles_) {
        if (t) alive.push_back(t);
    }
    return alive;
}

// ---- Slider -----------------------------------------------------------------------------

void Slider::SetValue(float value) {
    // Reports the value the model holds afterwards, which need not equal the one requested.
    if (model.SetValue(value)) onValueChanged.Raise(model.Value());
}

bool Slider::HandlesPointer(PointerEvent event) const {
    return event == PointerEvent::Down || event == PointerEvent::InitializeDrag || event == PointerEvent::Drag;
}

void Slider::OnPointer(PointerEvent event, const PointerData& data) {
    // InitializeDrag is claimed but changes nothing; a press and each drag step both move the
    // value to the pointer.
    if (!IsInteractable() || event == PointerEvent::InitializeDrag) return;
    engine::Ref<Rect> rect = Get<Rect>();
    if (!rect) return;
    SetValue(model.ValueAt(rect->WorldBox(), data.position));
}

// ---- TextField --------------------------------------------------------------------------

void TextField::SetText(std::string_view text) {
    if (model.SetText(text)) onValueChanged.Raise(model.Text());
}

void TextField::Activate() {
    if (!IsInteractable()) return;
    const bool wasFocused = model.IsFocused();
    model.Activate();
    // Select and click both lead here, so onSelect is raised only on the change from unfocused to
    // focused.
    if (!wasFocused) onSelect.Raise(model.Text());
}

void TextField::TypeText(std::string_view text) {
    if (!model.IsFocused() || !IsInteractable()) return;
    if (model.Insert(text)) onValueChanged.Raise(model.Text());
}

void TextField::Deactivate() {
    // EndEdit may yield no text, and then no end of editing is reported.
    if (auto text = model.EndEdit()) onEndEdit.Raise(*text);
}

bool TextField::HandlesPointer(PointerEvent event) const {
    return event == PointerEvent::Click || event == PointerEvent::Select || event == PointerEvent::Deselect;
}

void TextField::OnPointer(PointerEvent event, const PointerData&) {
    if (event == PointerEvent::Select || event == PointerEvent::Click) Activate();
    if (event == PointerEvent::Deselect) Deactivate();
}

// ---- ScrollView -------------------------------------------------------------------------

void ScrollView::ForceLayout() {
    // The content is laid out first because its size is read next, and placing it depends on both
    // sizes.
    if (content) ui::ForceLayout(content->Owner());
    if (auto own = Get<Rect>()) model.viewportSize = own->Size();
    // Content size is converted to viewport units: content 400 wide at zoom 1.5 counts as 600.
    if (content) model.contentSize = content->Size() * zoom_;
    PlaceContent();
}

void ScrollView::SetZoom(float zoom) {
    // Bad limits are repaired before clamping, since std::clamp needs lo <= hi. A minimum of 0
    // with a maximum of 0.5 gives 1 for both. A zoom that is not finite keeps the current one.
    const float lo = std::isfinite(minZoom) && minZoom > 0.0f ? minZoom : 1.0f;
    const float hi = std::isfinite(maxZoom) && maxZoom >= lo ? maxZoom : lo;
    zoom_ = std::isfinite(zoom) ? std::clamp(zoom, lo, hi) : zoom_;
    if (content) {
        const glm::vec3 scale = content->Owner() ? content->Owner()->GetTransform().LocalScale() : glm::vec3{1.0f};
        if (content->Owner()) content->Owner()->GetTransform().SetLocalScale({zoom_, zoom_, scale.z});
    }
    ForceLayout();
}

void ScrollView::Pinch(int pointerId, glm::vec2 position) {
    auto self = fingers_.find(pointerId);
    if (self == fingers_.end()) return;
    const glm::vec2 before = self->second;
    self->second = position;
    if (fingers_.size() != 2) return;
    // With exactly two entries in the map, the other finger is whichever one is not this pointer.
    const glm::vec2 other = (fingers_.begin()->first == pointerId ? std::next(fingers_.begin()) : fingers_.begin())->second;
    const float was = glm::length(before - other);
    const float now = glm::length(position - other);
    // Zoom follows the ratio of finger distances: from 100 to 150 apart, zoom 1 becomes 1.5. The
    // lower bound on the old distance avoids huge jumps when the fingers almost touch.
    if (was > 1.0f && now > 0.0f) SetZoom(zoom_ * now / was);
}

void ScrollView::ScrollTo(const engine::Ref<engine::SceneObject>& target, float seconds, std::function<void()> done) {
    // A scroll already under way is dropped here, and its done callback is not called.
    scrollTo_.reset();
    const engine::Ref<Rect> at = target ? target->Get<Rect>() : engine::Ref<Rect>();
    const engine::Ref<Rect> own = Get<Rect>();
    if (!at || !content || !own) {
        base::Log::Warning("ui.scroll", "'" + std::string(Name()) + "': ScrollTo needs a target with a UI rectangle and content");
        return;
    }
    ForceLayout();
    // Where the target lies from the content's top left, in the view's units.
    const Box view = own->WorldBox();
    // World units per unit of the view's own size; an empty view falls back to 1 to avoid dividing
    // by zero.
    const glm::vec2 perUnit = own->Size().x > 0.0f && own->Size().y > 0.0f ? view.Size() / own->Size() : glm::vec2{1.0f};
    const Box box = content->WorldBox();
    const glm::vec2 centre = at->WorldBox().Center();
    const glm::vec2 fromTopLeft{(centre.x - box.x) / perUnit.x, (box.y + box.height - centre.y) / perUnit.y};
    // Aims to centre the target: at 500 from the left in a viewport 200 wide, the wanted offset is
    // 400, and with a range of 800 the position is 0.5.
    const glm::vec2 wanted = fromTopLeft - model.viewportSize / 2.0f;
    const glm::vec2 range = model.ScrollRange();
    glm::vec2 to = model.NormalizedPosition();
    if (range.x > 0.0f) to.x = std::clamp(wanted.x / range.x, 0.0f, 1.0f);
    // Vertical position runs the other way, with 1 at the top. An axis with no range keeps its
    // current position.
    if (range.y > 0.0f) to.y = std::clamp(1.0f - wanted.y / range.y, 0.0f, 1.0f);
    // Stops coasting, which would otherwise resume once the scroll has arrived.
    model.velocity = glm::vec2{0.0f};
    if (!std::isfinite(seconds) || seconds <= 0.0f) {
        SetNormalizedPosition(to);
        if (done) done();
        return;
    }
    scrollTo_ = ScrollTarget{model.NormalizedPosition(), to, seconds, 0.0f, std::move(done)};
}

void ScrollView::SetNormalizedPosition(glm::vec2 position) {
    ForceLayout();
    const glm::vec2 before = model.NormalizedPosition();
    model.SetNormalizedPosition(position);
    PlaceContent();
    // Compared after the model has taken the position, so a request that leaves it unchanged
    // raises nothing.
    if (model.NormalizedPosition() != before) onValueChanged.Raise(model.NormalizedPosition());
}

void ScrollView::PlaceContent() {
    if (!content) return;
    const glm::vec2 offset = model.ContentOffset();
    // Content hangs from the viewport's top left: moving on shows what lies right and below.
    content->SetAnchoredPosition({-offset.x, offset.y});
}

bool ScrollView::HandlesPointer(PointerEvent event) const {
    return event == PointerEvent::InitializeDrag || event == PointerEvent::BeginDrag || event == PointerEvent::Drag ||
           event == PointerEvent::EndDrag;
}

void ScrollView::OnPointer(PointerEvent event, const PointerData& data) {
    switch (event) {
        case PointerEvent::InitializeDrag: model.velocity = glm::vec2{0.0f}; break;
        case PointerEvent::BeginDrag:
            dragging_ = true;
            scrollTo_.reset();
            // Stores where the pointer was before this first movement, so a pinch that starts with
            // it measures the full change in distance.
            fingers_[data.pointerId] = data.position - data.delta;
            ForceLayout();
            break;
        case PointerEvent::Drag: {
            if (fingers_.size() >= 2) {
                Pinch(data.pointerId, data.position);  // two fingers zoom instead of scrolling
                break;
            }
            fingers_[data.pointerId] = data.position;
            const glm::vec2 before = model.NormalizedPosition();
            model.Drag(data.delta);
            const double dt = engine::Clock::Current().UnscaledDelta();
            // Units per real second, used for coasting after release. With no time elapsed the
            // previous velocity stays.
            if (dt > 0) model.velocity = data.delta / static_cast<float>(dt);
            PlaceContent();
            if (model.NormalizedPosition() != before) onValueChanged.Raise(model.NormalizedPosition());
            break;
        }
        case PointerEvent::EndDrag:
            fingers_.erase(data.pointerId);
            // Lifting one of two fingers leaves the view dragging, which holds off coasting.
            dragging_ = !fingers_.empty();
            break;
        default: break;
    }
}

void ScrollView::OnLateFrame() {
    if (scrollTo_) {
        ScrollTarget& s = *scrollTo_;
        s.elapsed += static_cast<float>(engine::Clock::Current().UnscaledDelta());
        // Capped at 1 so that a long frame lands on the target. At 0.2 of 0.5 seconds, t is 0.4.
        const float t = std::min(s.elapsed / s.seconds, 1.0f);
        SetNormalizedPosition(s.from + (s.to - s.from) * t);
        if (t >= 1.0f) {
            // The callback is moved out and the scroll cleared before it runs, so it can start
            // another ScrollTo without having it wiped.
            std::function<void()> done = std::move(s.done);
            scrollTo_.reset();
            if (done) done();
        }
        return;
    }
    if (dragging_ || !inertia || model.velocity == glm::vec2{0.0f}) return;
    const glm::vec2 before = model.NormalizedPosition();
    model.Coast(static_cast<float>(engine::Clock::Current().UnscaledDelta()), decelerationRate);
    PlaceContent();
    if (model.NormalizedPosition() != before) onValueChanged.Raise(model.NormalizedPosition());
}

}  // namespace ui
