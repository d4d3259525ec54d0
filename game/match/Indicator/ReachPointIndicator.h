#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

namespace game {

/// The HUD marker of a reach point: over the point with its distance while on screen, on the
/// screen border with an arrow toward it otherwise. Main loop only.
class ReachPointIndicator final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<ui::Image> TargetIndicatorImage;
    engine::Ref<ui::Image> animatedImage;
    engine::Ref<ui::Image> OffScreenTargetIndicator;
    engine::Ref<ui::Label> distanceText;
    engine::Ref<ui::Label> titleText;
    /// Canvas units between the border and a marker placed on it.
    float OutOfSightOffset = 20.0f;
    engine::Ref<engine::SceneObject> target;
    engine::Ref<ui::Rect> canvasRect;
    engine::Ref<engine::SceneObject> targetPlayer;
    engine::Ref<ui::Rect> rectTransform;

    [[nodiscard]] float outOfSightOffest() const noexcept { return OutOfSightOffset; }
    void InitialiseTargetIndicator(const engine::Ref<engine::SceneObject>& targetObject, const engine::Ref<ui::Canvas>& canvas);
    /// The last point's look: both on-screen images take their hue shift.
    void EnableGreenColor();
    void UpdateTargetIndicator();

protected:
    void OnCreate() override;
};

}  // namespace game
