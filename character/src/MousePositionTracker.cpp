/*
 * Keeps a pointer position inside the display bounds, recomputed in OnFrame from the point given
 * to SetPosition or, until one is given, from the mouse.
 */
#include <character/MousePositionTracker.h>

#include <engine/platform/Display.h>
#include <engine/platform/InputSystem.h>

#include <algorithm>
#include <cmath>

namespace kit {

void MousePositionTracker::Serialize(engine::Archive&) {}

void MousePositionTracker::SetPosition(glm::vec2 position) {
    // A non-finite point is dropped whole, so an earlier given point stays in force.
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
    given_ = position;
    Clamp(position);
}

void MousePositionTracker::OnFrame() { Clamp(given_ ? *given_ : engine::Input::Current().MousePosition()); }

void MousePositionTracker::Clamp(glm::vec2 position) {
    // Never below 1, so the clamp range keeps its order.
    const float width = static_cast<float>(std::max(engine::Display::Width(), 1));
    const float height = static_cast<float>(std::max(engine::Display::Height(), 1));
    const float x = std::isfinite(position.x) ? position.x : 0.0f;
    const float y = std::isfinite(position.y) ? position.y : 0.0f;
    position_ = {std::clamp(x, 0.0f, width), std::clamp(y, 0.0f, height)};
}

}  // namespace kit
