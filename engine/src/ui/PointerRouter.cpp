/*
 * Turns the presses, moves and releases of pointers into events for UI elements. lookup_ maps the
 * object under a pointer to the element that handles a given event, with 0 for none, and deliver_
 * carries the event out. Gesture state lives in pointers_, one entry per pointer id, while
 * selected_ is shared by all pointers. A gesture runs from Press through Move to Release or
 * Cancel, and Press picks the press and drag elements that the later calls send to.
 */
#include <engine/ui/PointerRouter.h>

#include <glm/geometric.hpp>

namespace ui {

std::string_view PointerEventName(PointerEvent event) noexcept {
    switch (event) {
        case PointerEvent::Enter: return "Enter";
        case PointerEvent::Exit: return "Exit";
        case PointerEvent::Down: return "Down";
        case PointerEvent::Up: return "Up";
        case PointerEvent::Click: return "Click";
        case PointerEvent::InitializeDrag: return "InitializeDrag";
        case PointerEvent::BeginDrag: return "BeginDrag";
        case PointerEvent::Drag: return "Drag";
        case PointerEvent::EndDrag: return "EndDrag";
        case PointerEvent::Drop: return "Drop";
        case PointerEvent::Select: return "Select";
        case PointerEvent::Deselect: return "Deselect";
    }
    // Reached only when the value matches none of the cases, such as an integer cast to the enum.
    return "?";
}

PointerRouter::PointerRouter(HandlerLookup lookup, Deliver deliver)
    : lookup_(std::move(lookup)), deliver_(std::move(deliver)) {}

// Drops the event when the target is 0 or no callback is set, so callers can pass on a failed
// lookup unchecked.
void PointerRouter::Send(std::uint64_t target, PointerEvent event, const Pointer& p) {
    if (target != 0 && deliver_) deliver_(target, event, p.data);
}

// Looks the event up again and delivers only if the answer is the target itself, not some other
// element that would handle it.
void PointerRouter::SendIfHandled(std::uint64_t target, PointerEvent event, const Pointer& p) {
    // The press may sit on a click-only element, which has no Up handler of its own.
    if (target != 0 && lookup_ && lookup_(target, event) == target) Send(target, event, p);
}

void PointerRouter::Hover(Pointer& p, std::uint64_t hitObject) {
    const std::uint64_t now = hitObject != 0 && lookup_ ? lookup_(hitObject, PointerEvent::Enter) : 0;
    if (now == p.hovered) return;
    const std::uint64_t before = p.hovered;
    // Stored before sending, so the router already holds the new element while Exit and Enter go
    // out. Either side may be 0, and Send then skips it.
    p.hovered = now;
    Send(before, PointerEvent::Exit, p);
    Send(now, PointerEvent::Enter, p);
}

// Events go out in the order Exit, Enter, Deselect, Select, Down, InitializeDrag, each only where
// it applies.
void PointerRouter::Press(int pointerId, glm::vec2 position, std::uint64_t hitObject, float time) {
    Pointer& p = pointers_[pointerId];
    p.data.pointerId = pointerId;
    // Must come before position is overwritten, or the delta would be zero.
    p.data.delta = position - p.data.position;
    p.data.position = position;
    p.data.pressPosition = position;
    p.data.hitObject = hitObject;
    p.data.dragging = false;
    Hover(p, hitObject);

    // A press selects what it lands on when that is selectable, and drops the selection when not.
    const std::uint64_t selectable = hitObject != 0 && lookup_ ? lookup_(hitObject, PointerEvent::Select) : 0;
    if (selectable != selected_) Select(selectable);

    std::uint64_t press = hitObject != 0 && lookup_ ? lookup_(hitObject, PointerEvent::Down) : 0;
    if (press != 0) {
        p.data.pressTarget = press;
        Send(press, PointerEvent::Down, p);
    } else if (hitObject != 0 && lookup_) {
        press = lookup_(hitObject, PointerEvent::Click);  // a click-only element still takes the press
    }
    // Double clicks count when the same element is clicked again soon enough.
    if (press != 0 && press == p.lastClicked && p.lastClickTime >= 0.0f && time - p.lastClickTime < multiClickTime) {
        ++p.data.clickCount;
    } else {
        p.data.clickCount = 1;
    }
    p.press = press;
    p.data.pressTarget = press;
    p.pressed = true;
    p.eligibleForClick = true;
    // The drag element is looked up separately and may differ from the pressed one, as with a
    // button inside a scrolling list.
    p.drag = hitObject != 0 && lookup_ ? lookup_(hitObject, PointerEvent::Drag) : 0;
    Send(p.drag, PointerEvent::InitializeDrag, p);
}

void PointerRouter::Move(int pointerId, glm::vec2 position, std::uint64_t hitObject) {
    Pointer& p = pointers_[pointerId];
    p.data.pointerId = pointerId;
    p.data.delta = position - p.data.position;
    p.data.position = position;
    p.data.hitObject = hitObject;
    Hover(p, hitObject);
    if (!p.pressed || p.drag == 0) return;
    // The distance is taken from the press position, not the last move, so slow movement still
    // adds up to a drag. Once dragging is set, coming back within the threshold does not end it.
    if (!p.data.dragging && glm::length(position - p.data.pressPosition) >= dragThreshold) {
        p.data.dragging = true;
        Send(p.drag, PointerEvent::BeginDrag, p);
    }
    if (!p.data.dragging) return;
    // A drag takes the gesture from a different pressed element: it gets its Up and no click.
    if (p.press != 0 && p.press != p.drag) {
        SendIfHandled(p.press, PointerEvent::Up, p);
        p.press = 0;
        p.data.pressTarget = 0;
        p.eligibleForClick = false;
    }
    Send(p.drag, PointerEvent::Drag, p);
}

// Sends Up, Click, Drop and EndDrag in that order, each only where it applies, and clears the
// gesture afterwards so that those events still carry its dragging and pressTarget values.
void PointerRouter::Release(int pointerId, glm::vec2 position, std::uint64_t hitObject, float time) {
    auto it = pointers_.find(pointerId);
    // Without a press to end, a release only updates position and hover, and Move creates the
    // entry for an unknown id.
    if (it == pointers_.end() || !it->second.pressed) {
        Move(pointerId, position, hitObject);
        return;
    }
    Pointer& p = it->second;
    p.data.delta = position - p.data.position;
    p.data.position = position;
    p.data.hitObject = hitObject;
    const std::uint64_t press = p.press;
    SendIfHandled(press, PointerEvent::Up, p);
    const std::uint64_t clickHandler = hitObject != 0 && lookup_ ? lookup_(hitObject, PointerEvent::Click) : 0;
    // A click needs the object under the release to resolve to the element that took the press, so
    // sliding off before letting go cancels it.
    if (press != 0 && press == clickHandler && p.eligibleForClick) {
        Send(press, PointerEvent::Click, p);
        p.lastClicked = press;
        p.lastClickTime = time;
    }
    if (p.data.dragging) {
        const std::uint64_t drop = hitObject != 0 && lookup_ ? lookup_(hitObject, PointerEvent::Drop) : 0;
        Send(drop, PointerEvent::Drop, p);
        Send(p.drag, PointerEvent::EndDrag, p);
    }
    p.pressed = false;
    p.press = 0;
    p.drag = 0;
    p.eligibleForClick = false;
    p.data.dragging = false;
    p.data.pressTarget = 0;
    // Runs last, so Exit and Enter carry the state after the gesture has ended.
    Hover(p, hitObject);
}

// Ends a gesture without Click or Drop. Erasing the entry also forgets the click history, so the
// next press counts as 1, while the selection stays.
void PointerRouter::Cancel(int pointerId) {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) return;
    Pointer& p = it->second;
    if (p.pressed) {
        SendIfHandled(p.press, PointerEvent::Up, p);
        if (p.data.dragging) Send(p.drag, PointerEvent::EndDrag, p);
    }
    Send(p.hovered, PointerEvent::Exit, p);
    pointers_.erase(it);
}

void PointerRouter::Select(std::uint64_t element) {
    if (element == selected_) return;
    const std::uint64_t before = selected_;
    selected_ = element;
    // Selection belongs to no single pointer, so both events carry default pointer data.
    Pointer none;
    if (before != 0 && deliver_) deliver_(before, PointerEvent::Deselect, none.data);
    if (element != 0 && deliver_) deliver_(element, PointerEvent::Select, none.data);
}

bool PointerRouter::IsPressed(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && it->second.pressed;
}

std::optional<PointerData> PointerRouter::State(int pointerId) const {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) return std::nullopt;
    return it->second.data;
}

}  // namespace ui
