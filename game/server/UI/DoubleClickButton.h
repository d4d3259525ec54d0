#pragma once

#include <engine/core/Component.h>
#include <engine/content/Archive.h>


namespace game {

/// Raises `onDoubleClick` when two clicks come within `doubleClickThreshold` game seconds; each
/// click starts a new window, so three quick clicks raise it twice.
class DoubleClickButton final : public engine::Component {
public:
    float doubleClickThreshold = 0.5f;
    engine::ContentEvent<> onDoubleClick;
    double lastClickTime = -1;
    bool isDoubleClick = false;

    /// Bound to the button's click.
    void OnClick();

    void Serialize(engine::Archive& archive);
};

}  // namespace game
