/*
 * Pairs a click with the one before it by their game-clock times, keeping the last time and the
 * latest verdict between calls.
 */
#include <game/server/UI/DoubleClickButton.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/Clock.h>

namespace game {

void DoubleClickButton::Serialize(engine::Archive& a) {
    a.Field("doubleClickThreshold", doubleClickThreshold);
    a.Field("onDoubleClick", onDoubleClick);
    a.Method("OnClick", &DoubleClickButton::OnClick);
}

void DoubleClickButton::OnClick() {
    const double now = engine::Clock::Current().Time();
    // The first click has no earlier one to pair with.
    if (lastClickTime >= 0 && now - lastClickTime <= doubleClickThreshold) {
        isDoubleClick = true;
        base::Log::Info("game.ui", "Double Clicked");
        onDoubleClick.Raise();
    } else {
        base::Log::Info("game.ui", " Clicked reset");
        isDoubleClick = false;
    }
    // Stored on both paths: at a threshold of 0.5, clicks at 1.0, 1.4 and 1.8 raise the event at
    // 1.4 and 1.8.
    lastClickTime = now;
}

}  // namespace game
