#pragma once

#include <game/match/Other/Helicopter/PathData.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <vector>

namespace game {

/// One helicopter route: legs flown in order by tweens, each with its camera, turn and shaking.
/// Leg 0 is where the helicopter appears. A leg with `HoldAnimation` pauses the route until it
/// is resumed; when the legs run out the helicopter is hidden. Main loop only.
class ChoperPath final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::ContentEvent<> OnActivated;
    std::vector<PathData> choperPaths;
    /// Holds the route's cameras; hidden when the drop ends.
    engine::Ref<engine::SceneObject> CameraContent;
    /// The leg being flown; only grows until `ResetPath`.
    int pathIndex = 0;

    void ActivatePath();
    /// Flies the current leg (or places the helicopter for leg 0); the route over, it hides the
    /// helicopter.
    void StartChoper();
    void ResetPath();
    void SetCurrentCamera();
    void RotateToTarget(int index);
    void LandingRotate(int index);
    void DisableVMCamera();

    /// Whether the route has flown all its legs.
    [[nodiscard]] bool IsOver() const noexcept { return pathIndex >= static_cast<int>(choperPaths.size()); }
    [[nodiscard]] engine::FieldProblems CheckFields() const;

private:
    /// The Euler angles (degrees, each nearest the helicopter's current ones) that face leg
    /// `index`'s end, the roll held within the leg's tilt limit.
    [[nodiscard]] glm::vec3 FacingAngles(int index) const;
    void EndRoute();

    bool flying_ = false;
};

}  // namespace game
