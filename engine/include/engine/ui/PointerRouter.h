#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

namespace ui {

/// Pointer events a UI element may handle.
enum class PointerEvent {
    Enter, Exit, Down, Up, Click, InitializeDrag, BeginDrag, Drag, EndDrag, Drop, Select, Deselect,
};

[[nodiscard]] std::string_view PointerEventName(PointerEvent event) noexcept;

/// What a handler learns about the pointer.
struct PointerData {
    int pointerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 pressPosition{0.0f};
    glm::vec2 delta{0.0f};
    int clickCount = 0;
    std::uint64_t pressTarget = 0;  ///< the element that took the press
    std::uint64_t hitObject = 0;    ///< what is under the pointer now (0: nothing)
    bool dragging = false;
};

/// Routes pointer presses, releases and moves to element ids, with the rules of a finger on a
/// screen: the press goes to the element under the pointer that handles presses (or clicks),
/// a click needs the release over the same element, a move beyond the drag threshold starts a
/// drag and cancels the click, and a press selects what it lands on (nothing, when that is not
/// selectable). Element trees are
/// not known here: the caller says which element handles an event for a hit object (itself or
/// its nearest ancestor that handles it) and delivers the events. Ids are instance ids; 0 is
/// "none". One router per client; not thread-safe. Handlers may call `Select` while an event
/// is delivered, but not `Press`, `Move`, `Release` or `Cancel` of the same pointer.
class PointerRouter final {
public:
    /// The element handling `event` for `hitObject`: itself or an ancestor; 0 for none.
    using HandlerLookup = std::function<std::uint64_t(std::uint64_t hitObject, PointerEvent event)>;
    /// Delivers `event` to `target`.
    using Deliver = std::function<void(std::uint64_t target, PointerEvent event, const PointerData& data)>;

    PointerRouter(HandlerLookup lookup, Deliver deliver);

    float dragThreshold = 10.0f;   ///< pixels a press must move to become a drag
    float multiClickTime = 0.3f;   ///< seconds between clicks that count together

    /// A finger or button goes down at `position` over `hitObject` (0 over nothing).
    void Press(int pointerId, glm::vec2 position, std::uint64_t hitObject, float time);
    /// It moves (pressed or hovering).
    void Move(int pointerId, glm::vec2 position, std::uint64_t hitObject);
    /// It goes up.
    void Release(int pointerId, glm::vec2 position, std::uint64_t hitObject, float time);
    /// Drops the pointer without a click (touch cancelled); ends a drag.
    void Cancel(int pointerId);

    [[nodiscard]] std::uint64_t Selected() const noexcept { return selected_; }
    /// Selects an element (0 to clear): the old one gets Deselect, the new one Select.
    void Select(std::uint64_t element);
    /// True while the pointer is down.
    [[nodiscard]] bool IsPressed(int pointerId) const;
    [[nodiscard]] std::optional<PointerData> State(int pointerId) const;

private:
    struct Pointer {
        PointerData data;
        std::uint64_t press = 0;     // receives Up; may click
        std::uint64_t drag = 0;      // receives drag events
        std::uint64_t hovered = 0;   // receives Enter/Exit
        bool pressed = false;
        bool eligibleForClick = false;
        float lastClickTime = -1.0f;
        std::uint64_t lastClicked = 0;
    };

    void Hover(Pointer& p, std::uint64_t hitObject);
    void Send(std::uint64_t target, PointerEvent event, const Pointer& p);
    void SendIfHandled(std::uint64_t target, PointerEvent event, const Pointer& p);

    HandlerLookup lookup_;
    Deliver deliver_;
    std::map<int, Pointer> pointers_;
    std::uint64_t selected_ = 0;
};

}  // namespace ui
