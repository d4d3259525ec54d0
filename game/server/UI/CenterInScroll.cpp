/*
 * Settles a scroll view on the nearest of a list of normalized positions once it has slowed down
 * and is not being dragged. OnFrame decides when to move, SnapStep moves and reports the change of
 * page, and lastPage remembers the page last reported, with -1 standing for none.
 */
#include <game/server/UI/CenterInScroll.h>

#include <engine/core/Clock.h>

#include <cmath>

namespace game {

void CenterInScroll::Serialize(engine::Archive& a) {
    a.Field("scrollRect", scrollRect);
    a.Field("velocityDiff", velocityDiff);
    a.Field("movingSpeed", movingSpeed);
    a.Field("itemPoints", itemPoints);
    a.Field("OnGetFocus", OnGetFocus);
    a.Field("OnLostFocus", OnLostFocus);
    a.Method("OnBeginDrag", &CenterInScroll::OnBeginDrag);
    a.Method("OnEndDrag", &CenterInScroll::OnEndDrag);
}

float CenterInScroll::scrollNoramalPos() const {
    if (!scrollRect) return 0;
    const glm::vec2 position = scrollRect->NormalizedPosition();
    return scrollRect->model.horizontal ? position.x : position.y;
}

void CenterInScroll::scrollNoramalPos(float value) {
    if (!scrollRect) return;
    if (scrollRect->model.horizontal) {
        scrollRect->SetHorizontalNormalizedPosition(value);
    } else {
        scrollRect->SetVerticalNormalizedPosition(value);
    }
}

int CenterInScroll::currentIndex() const {
    const float position = scrollNoramalPos();
    int nearest = 0;
    float best = 1.0f;
    for (std::size_t i = 0; i < itemPoints.size(); ++i) {
        const float distance = std::abs(itemPoints[i] - position);
        if (distance < best) {
            best = distance;
            nearest = static_cast<int>(i);
        }
    }
    return nearest;
}

// Jumps without easing; an index out of range goes to the first point. The page reported is read
// back from the scroll position.
void CenterInScroll::currentIndex(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= itemPoints.size()) index = 0;
    OnLostFocus.Raise(lastPage);
    if (!itemPoints.empty()) scrollNoramalPos(itemPoints[static_cast<std::size_t>(index)]);
    const int now = currentIndex();
    OnGetFocus.Raise(now);
    lastPage = now;
}

void CenterInScroll::SnapStep() {
    if (itemPoints.empty()) return;
    const float step = static_cast<float>(engine::Clock::Current().Delta()) * movingSpeed;
    const int index = currentIndex();
    const float target = itemPoints[static_cast<std::size_t>(index)];
    const float position = scrollNoramalPos();
    // At speed 2 and a 0.016 second frame the step is 0.032, so 0.4 moves to 0.432 on the way to
    // 0.5. Less than a step away, or with no positive step, it lands on the target exactly instead
    // of overshooting.
    if (std::abs(target - position) >= step && step > 0) {
        scrollNoramalPos(position + (target > position ? step : -step));
        return;
    }
    scrollNoramalPos(target);
    // Focus changes on landing, not while still moving, and just once for a page.
    if (lastPage != index) {
        if (lastPage != -1) OnLostFocus.Raise(lastPage);
        OnGetFocus.Raise(index);
    }
    lastPage = index;
}

void CenterInScroll::OnStart() { SnapStep(); }

void CenterInScroll::OnFrame() {
    if (isDrag || !scrollRect || itemPoints.empty()) return;
    const glm::vec2 velocity = scrollRect->Velocity();
    const float target = itemPoints[static_cast<std::size_t>(currentIndex())];
    if (scrollNoramalPos() == target) return;
    // Fast scrolling is left to run on until it slows to velocityDiff. The return keeps a view
    // that scrolls both ways from stepping twice in a frame.
    if (scrollRect->model.horizontal && std::abs(velocity.x) <= velocityDiff) {
        SnapStep();
        return;
    }
    if (scrollRect->model.vertical && std::abs(velocity.y) <= velocityDiff) SnapStep();
}

void CenterInScroll::OnBeginDrag() { isDrag = true; }
void CenterInScroll::OnEndDrag() { isDrag = false; }

}  // namespace game
