/*
 * Shows a target's heading as a scrolling strip and a text. SetCompassTarget switches the work on
 * or off together with the UI, and OnFrame then reads the target's transform. The text passes
 * through SnapHeading and HeadingText, while the strip moves unsnapped.
 */
#include <game/hud/CompassBar.h>

#include <engine/content/Archive.h>

#include <cfenv>
#include <cmath>

namespace game {

void CompassBar::Serialize(engine::Archive& archive) {
    archive.Field("compassUI", compassUI);
    archive.Field("compassRawImage", compassRawImage);
    archive.Field("compassDirectionText", compassDirectionText);
    archive.Field("targetPlayer", targetPlayer);
    archive.Field("updateTime", updateTime);
}

void CompassBar::OnCreate() {
    if (intance) return;
    intance = engine::Ref<CompassBar>(this);
    SetCompassTarget(targetPlayer);
}

void CompassBar::OnDestroyed() {
    // A second copy never became the instance, so its end must not clear the first one's entry.
    if (intance.Get() == this) intance = {};
}

void CompassBar::SetCompassTarget(const engine::Ref<engine::SceneObject>& target) {
    // An empty target hides the compass but leaves the last targetPlayer in place.
    if (target) targetPlayer = target;
    isWorking = static_cast<bool>(target);
    if (compassUI) compassUI->SetActive(isWorking);
}

// Rounds to steps of 5: 47 gives 45, and 358 gives 360, which is why HeadingText also accepts 360
// as north.
int CompassBar::SnapHeading(double degrees) {
    // nearbyint rounds a tie to the even neighbour in the default rounding mode.
    return static_cast<int>(std::nearbyint(degrees / 5.0)) * 5;
}

std::string CompassBar::HeadingText(int degrees) {
    switch (degrees) {
        case 0:
        case 360:
            return "N";
        case 45:
            return "NE";
        case 90:
            return "E";
        case 135:
            return "SE";
        case 180:
            return "S";
        case 225:
            return "SW";
        case 270:
            return "W";
        default:
            return std::to_string(degrees);
    }
}

void CompassBar::OnFrame() {
    if (!isWorking || !targetPlayer) return;
    const engine::Transform& transform = targetPlayer->GetTransform();
    if (compassRawImage) compassRawImage->SetUvRect(glm::vec4(transform.LocalEulerAngles().y / 360.0f, 0, 1, 1));
    const glm::vec3 forward = transform.Forward();
    double heading = std::atan2(static_cast<double>(forward.x), static_cast<double>(forward.z)) * 180.0 / M_PI;
    // atan2 gives -180 to 180, so west comes as -90 and becomes 270.
    if (heading < 0) heading += 360.0;
    displayAngle = SnapHeading(heading);
    if (compassDirectionText) compassDirectionText->SetText(HeadingText(displayAngle));
}

}  // namespace game
