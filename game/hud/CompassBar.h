#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <string>

namespace engine {
class Archive;
}

namespace game {

/// The compass strip and heading label of the HUD, following one target (the local player).
/// The scene's compass is `intance`.
class CompassBar final : public engine::Component {
public:
    static inline thread_local engine::Ref<CompassBar> intance;

    engine::Ref<engine::SceneObject> compassUI;
    /// The repeating strip, scrolled one turn per 360 degrees.
    engine::Ref<ui::RawImage> compassRawImage;
    engine::Ref<ui::Label> compassDirectionText;
    engine::Ref<engine::SceneObject> targetPlayer;
    /// Kept for the scene; the compass updates every frame.
    float updateTime = 0.05f;
    int displayAngle = 0;
    bool isWorking = false;

    /// Follows `target`; none hides the compass and keeps the last target.
    void SetCompassTarget(const engine::Ref<engine::SceneObject>& target);
    /// A heading in degrees snapped to 5 (ties to even), 0 to 360.
    [[nodiscard]] static int SnapHeading(double degrees);
    /// "N", "NE" ... "W" at the eight main headings (0 and 360 are "N"), else the number.
    [[nodiscard]] static std::string HeadingText(int degrees);

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnFrame() override;
    void OnDestroyed() override;
};

}  // namespace game
