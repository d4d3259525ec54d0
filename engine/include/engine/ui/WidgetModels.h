#pragma once

#include <engine/ui/RectLayout.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

/// The rule of a toggle group: at most one toggle on, and (unless switching off is allowed)
/// exactly one once any is on. Toggles are known by id in the order they joined.
class ToggleGroupModel final {
public:
    using ToggleId = std::uint64_t;
    /// A toggle whose value must change, with its new value, in the order to apply them.
    using Change = std::pair<ToggleId, bool>;

    bool allowSwitchOff = false;

    /// Joins the group; a toggle that joins on while another is on is switched off at once
    /// (returned, so the caller sets it without notifying).
    std::vector<Change> Add(ToggleId id, bool isOn);
    void Remove(ToggleId id);
    [[nodiscard]] bool Contains(ToggleId id) const;
    [[nodiscard]] bool IsOn(ToggleId id) const;
    [[nodiscard]] bool AnyOn() const;
    /// The first toggle that is on; none when all are off.
    [[nodiscard]] std::optional<ToggleId> ActiveToggle() const;

    /// A request to set one toggle: what changes. Turning one on turns the others off (they
    /// come first, then the toggle itself). Turning off the only one that is on is refused
    /// (nothing changes) unless switching off is allowed. A request that changes nothing
    /// gives nothing, so change events only come from real changes.
    std::vector<Change> Request(ToggleId id, bool on);
    /// Turns every toggle off when switching off is allowed.
    std::vector<Change> SetAllOff();

private:
    std::vector<std::pair<ToggleId, bool>> toggles_;
};

/// A slider's value rules: a range, optional whole numbers, and a direction of fill.
class SliderModel final {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    [[nodiscard]] float MinValue() const noexcept { return min_; }
    [[nodiscard]] float MaxValue() const noexcept { return max_; }
    /// Sets the range (swapped when reversed) and clamps the value into it; true when the value changed.
    bool SetRange(float min, float max);
    [[nodiscard]] bool WholeNumbers() const noexcept { return whole_; }
    bool SetWholeNumbers(bool whole);
    Direction direction = Direction::LeftToRight;

    [[nodiscard]] float Value() const noexcept { return value_; }
    /// Clamps (and rounds for whole numbers); true when the stored value changed, which is
    /// when the slider raises its change event.
    bool SetValue(float value);
    [[nodiscard]] float NormalizedValue() const noexcept;
    bool SetNormalizedValue(float normalized);
    /// The value a pointer at `point` over the slider's `rect` (same space) asks for.
    [[nodiscard]] float ValueAt(const Box& rect, glm::vec2 point) const noexcept;

private:
    [[nodiscard]] float Clamp(float v) const noexcept;
    friend class Slider;  // declares the range and value as content fields

    float min_ = 0.0f;
    float max_ = 1.0f;
    float value_ = 0.0f;
    bool whole_ = false;
};

/// What a text field accepts.
enum class ContentType {
    Standard, Autocorrected, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress, Password, Pin,
};

/// A text field's editing rules: content type, character limit (counted in characters, not
/// bytes), caret and selection, focus. The widget raises its events from the results.
class TextFieldModel final {
public:
    [[nodiscard]] const std::string& Text() const noexcept { return text_; }
    /// Sets the text from code: characters the content type refuses are dropped and the
    /// limit applies. The caret moves to the end. Returns true when the text changed.
    bool SetText(std::string_view text);
    /// What the field shows: the text, or one '*' per character for passwords and pins.
    [[nodiscard]] std::string DisplayText() const;

    [[nodiscard]] ContentType GetContentType() const noexcept { return type_; }
    /// Changing the type re-checks the text.
    void SetContentType(ContentType type);
    [[nodiscard]] int CharacterLimit() const noexcept { return limit_; }
    /// 0 for no limit; the text is cut to a new, shorter limit.
    void SetCharacterLimit(int limit);

    /// Types `input` at the caret (replacing the selection), one character at a time; each
    /// is checked against the content type and the limit. Returns true when the text changed.
    bool Insert(std::string_view input);
    /// Deletes the selection, or the character before the caret. True when the text changed.
    bool Backspace();

    [[nodiscard]] bool IsFocused() const noexcept { return focused_; }
    /// Focus: the caret goes to the end and the whole text is selected.
    void Activate();
    /// Leaves editing; returns the text for the end-edit event, none when it was not focused.
    std::optional<std::string> EndEdit();
    void SelectAll() noexcept;
    void MoveCaretToEnd() noexcept;
    /// Caret and selection in characters from the start; equal when nothing is selected.
    [[nodiscard]] std::size_t CaretPosition() const noexcept { return caret_; }
    [[nodiscard]] std::size_t SelectionAnchor() const noexcept { return anchor_; }

    /// The character `c` typed at character position `pos` of `text` under `type`; 0 when refused.
    /// Name fields capitalise the first letter of each word.
    [[nodiscard]] static char32_t Validate(ContentType type, std::u32string_view text, std::size_t pos, char32_t c);

private:
    friend class TextField;  // declares the text and rules as content fields
    [[nodiscard]] std::u32string Decoded() const;
    void Store(const std::u32string& text);

    std::string text_;
    ContentType type_ = ContentType::Standard;
    int limit_ = 0;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    bool focused_ = false;
};

/// A scroll view's geometry: content larger than its viewport, a normalised position per axis
/// (0 = left/bottom, 1 = right/top), axis switches and the current velocity.
class ScrollModel final {
public:
    glm::vec2 viewportSize{100.0f};
    glm::vec2 contentSize{100.0f};
    bool horizontal = true;
    bool vertical = true;
    glm::vec2 velocity{0.0f};  ///< pixels per second

    [[nodiscard]] glm::vec2 NormalizedPosition() const noexcept { return normalized_; }
    /// Clamped to 0..1; an axis that is off or has nothing to scroll keeps its value.
    void SetNormalizedPosition(glm::vec2 position) noexcept;
    void SetHorizontalNormalizedPosition(float x) noexcept { SetNormalizedPosition({x, normalized_.y}); }
    void SetVerticalNormalizedPosition(float y) noexcept { SetNormalizedPosition({normalized_.x, y}); }
    /// How far the content can move on each axis (0 when it fits).
    [[nodiscard]] glm::vec2 ScrollRange() const noexcept;
    /// Content offset in pixels for the current position (how far it has moved).
    [[nodiscard]] glm::vec2 ContentOffset() const noexcept;
    /// Moves by a drag of `delta` pixels; returns the new position.
    glm::vec2 Drag(glm::vec2 delta) noexcept;
    /// Coasts for `dt` seconds: moves by the velocity, which decays by `decelerationRate` per
    /// second, and stops at the ends.
    void Coast(float dt, float decelerationRate = 0.135f) noexcept;

private:
    friend class ScrollView;  // declares the position as a content field
    glm::vec2 normalized_{0.0f, 1.0f};  // at the top left, where lists start
};

}  // namespace ui
