#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/ui/PointerRouter.h>
#include <engine/ui/WidgetModels.h>

#include <glm/vec2.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

/// A component that takes pointer events. The pointer delivers an event to every enabled
/// handler on the element that handles it (the hit object or its nearest ancestor that does).
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    [[nodiscard]] virtual bool HandlesPointer(PointerEvent event) const = 0;
    virtual void OnPointer(PointerEvent event, const PointerData& data) = 0;
};

/// Base of the controls a person can use: interactable unless switched off here or by a group.
class Selectable : public engine::Component, public PointerHandler {
public:
    [[nodiscard]] bool Interactable() const noexcept { return interactable_; }
    void SetInteractable(bool on) noexcept { interactable_ = on; }
    /// Interactable here and under every group above; and active and enabled.
    [[nodiscard]] bool IsInteractable() const;

protected:
    Selectable() = default;
    Selectable(const Selectable& other) : engine::Component(other), PointerHandler(), interactable_(other.interactable_) {}
    /// Declares the fields and methods every control has; called first by each control's `Serialize`.
    void SerializeSelectable(engine::Archive& a);

private:
    bool interactable_ = true;
};

/// A button: raises `onClick` when clicked while interactable. Listeners bound in content run
/// before listeners added by code (`engine::Event`).
class Button final : public Selectable {
public:
    engine::ContentEvent<> onClick;

    /// Clicks it from code, as a person would (nothing when it is not interactable).
    void Press();
    [[nodiscard]] bool HandlesPointer(PointerEvent event) const override;
    void OnPointer(PointerEvent event, const PointerData& data) override;

    void Serialize(engine::Archive& a);
};

class ToggleGroup;

/// An on/off switch; in a group, turning one on turns the others off. `onValueChanged` is
/// raised only when the value really changes.
class Toggle final : public Selectable {
public:
    engine::ContentEvent<bool> onValueChanged;

    [[nodiscard]] bool IsOn() const noexcept { return isOn_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    [[nodiscard]] const engine::Ref<ToggleGroup>& Group() const noexcept { return group_; }
    /// Joins a group (leaving the old one); empty leaves.
    void SetGroup(const engine::Ref<ToggleGroup>& group);

    [[nodiscard]] bool HandlesPointer(PointerEvent event) const override;
    void OnPointer(PointerEvent event, const PointerData& data) override;

    void Serialize(engine::Archive& a);

protected:
    /// A toggle whose group was set in content joins it here, once it is in a scene.
    void OnCreate() override;
    void OnDestroyed() override;

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void Apply(bool on, bool notify);

    engine::Ref<ToggleGroup> group_;
    bool isOn_ = false;
};

/// Keeps at most one of its toggles on (exactly one unless switching off is allowed).
class ToggleGroup final : public engine::Component {
public:
    [[nodiscard]] bool AllowSwitchOff() const noexcept { return model_.allowSwitchOff; }
    void SetAllowSwitchOff(bool on) noexcept { model_.allowSwitchOff = on; }
    [[nodiscard]] bool AnyTogglesOn() const { return model_.AnyOn(); }
    [[nodiscard]] engine::Ref<Toggle> ActiveToggle() const;
    /// Turns every toggle off (when switching off is allowed).
    void SetAllTogglesOff(bool notify = true);
    [[nodiscard]] std::vector<engine::Ref<Toggle>> Toggles() const;

    void Serialize(engine::Archive& a);

protected:
    void OnDestroyed() override;

private:
    friend class Toggle;
    void Join(const engine::Ref<Toggle>& toggle);
    void Leave(const Toggle& toggle);
    void ApplyChanges(const std::vector<ToggleGroupModel::Change>& changes, bool notify);

    ToggleGroupModel model_;
    std::vector<engine::Ref<Toggle>> toggles_;
};

/// A slider; `onValueChanged` only on a real change.
class Slider final : public Selectable {
public:
    engine::ContentEvent<float> onValueChanged;
    SliderModel model;

    [[nodiscard]] float Value() const noexcept { return model.Value(); }
    void SetValue(float value);
    void SetValueWithoutNotify(float value) { model.SetValue(value); }

    [[nodiscard]] bool HandlesPointer(PointerEvent event) const override;
    void OnPointer(PointerEvent event, const PointerData& data) override;

    void Serialize(engine::Archive& a);
    void OnFieldsRead();
};

/// A single-line text field.
class TextField final : public Selectable {
public:
    engine::ContentEvent<std::string> onValueChanged;
    engine::ContentEvent<std::string> onEndEdit;
    engine::ContentEvent<std::string> onSelect;
    TextFieldModel model;

    [[nodiscard]] const std::string& Text() const noexcept { return model.Text(); }
    /// Sets the text (limit and content type apply); `onValueChanged` when it changed.
    void SetText(std::string_view text);
    void SetTextWithoutNotify(std::string_view text) { model.SetText(text); }
    /// Focuses the field (caret to the end, all selected) and raises `onSelect`.
    void Activate();
    /// Types as a keyboard would, into the focused field.
    void TypeText(std::string_view text);
    /// Leaves editing and raises `onEndEdit` with the text.
    void Deactivate();
    void MoveTextEnd() noexcept { model.MoveCaretToEnd(); }

    [[nodiscard]] bool HandlesPointer(PointerEvent event) const override;
    void OnPointer(PointerEvent event, const PointerData& data) override;

    void Serialize(engine::Archive& a);
    void OnFieldsRead();

private:
    void BoundSetText(std::string text) { SetText(text); }
};

class Rect;

/// A scroll view over a content rectangle larger than its own. Two fingers dragging on it
/// pinch the content's zoom between `minZoom` and `maxZoom` (1 and 1: no zoom).
class ScrollView final : public engine::Component, public PointerHandler {
public:
    engine::ContentEvent<glm::vec2> onValueChanged;
    engine::Ref<Rect> content;
    ScrollModel model;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float minZoom = 1.0f;
    float maxZoom = 1.0f;

    /// The content's scale.
    [[nodiscard]] float Zoom() const noexcept { return zoom_; }
    /// Clamped to the limits; scrolling keeps the same position of the content's range.
    void SetZoom(float zoom);
    /// Scrolls so that `target` (an object with a UI rectangle in the content) comes to the
    /// middle of the view as far as the content reaches, over `seconds` of real time, then
    /// calls `done`; at once for 0 seconds. A new scroll-to or a drag ends one under way,
    /// without its `done`.
    void ScrollTo(const engine::Ref<engine::SceneObject>& target, float seconds, std::function<void()> done = {});
    [[nodiscard]] bool IsScrollingTo() const noexcept { return scrollTo_.has_value(); }

    [[nodiscard]] glm::vec2 NormalizedPosition() const noexcept { return model.NormalizedPosition(); }
    void SetNormalizedPosition(glm::vec2 position);
    void SetVerticalNormalizedPosition(float y) { SetNormalizedPosition({model.NormalizedPosition().x, y}); }
    void SetHorizontalNormalizedPosition(float x) { SetNormalizedPosition({x, model.NormalizedPosition().y}); }
    [[nodiscard]] glm::vec2 Velocity() const noexcept { return model.velocity; }
    void SetVelocity(glm::vec2 v) noexcept { model.velocity = v; }
    /// Lays the content out now and re-reads the viewport and content sizes (after children
    /// changed), so that a following "scroll to the bottom" lands on the real bottom.
    void ForceLayout();
    [[nodiscard]] bool IsDragging() const noexcept { return dragging_; }

    [[nodiscard]] bool HandlesPointer(PointerEvent event) const override;
    void OnPointer(PointerEvent event, const PointerData& data) override;

    void Serialize(engine::Archive& a);
    void OnFieldsRead();
    void OnClonedFrom(const ScrollView& original);

protected:
    void OnLateFrame() override;

private:
    struct ScrollTarget {
        glm::vec2 from{0.0f};
        glm::vec2 to{0.0f};
        float seconds = 0.0f;
        float elapsed = 0.0f;
        std::function<void()> done;
    };
    void PlaceContent();
    void Pinch(int pointerId, glm::vec2 position);
    bool dragging_ = false;
    float zoom_ = 1.0f;
    std::map<int, glm::vec2> fingers_;  // pointers dragging on the view, by id
    std::optional<ScrollTarget> scrollTo_;
};

}  // namespace ui
