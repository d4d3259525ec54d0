#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>

#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// One background that follows the label's size, plus a margin.
struct ResponsiveBGItem {
    engine::Ref<ui::Rect> bg;
    bool ResponsiveX = false;
    bool ResponsiveY = false;
    float XSpace = 0;
    float YSpace = 0;

    void Serialize(engine::Archive& archive);
};

/// Backgrounds sized to the label on this object, on request only (never by itself).
class ResponsiveBG final : public engine::Component {
public:
    std::vector<ResponsiveBGItem> bgList;

    /// Resizes every background now from the label's preferred size.
    void UpdateSize();
    /// The same after `delay` game seconds (a delayed call by name).
    void UpdateSizeDelay(float delay);

    void Serialize(engine::Archive& archive);
};

}  // namespace game
