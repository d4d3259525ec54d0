#pragma once

#include <game/player/HealthController.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <string>

namespace kit {
class HealthController;
}

namespace game {

class LevelManagerSurvival;
class LevelUISurvivalMode;

/// The survival zone: a damage source (so a zone death names it) that checks the local player a
/// few times a second and hurts it while it is outside the circle. Its horizontal scale is the
/// zone's diameter.
class CircleObject final : public HealthController {
public:
    void Serialize(engine::Archive& a) {
        HealthController::Serialize(a);
        a.Field("id", id);
    }

    std::string id = "CircleObject";
    engine::Ref<LevelManagerSurvival> levelManager;
    engine::Ref<kit::HealthController> localPlayer;

    /// Binds the zone to the manager and starts the repeated check, the first one at once.
    void StartCircle(const engine::Ref<LevelManagerSurvival>& manager);
    void CheckLocalPlayer();
    void ApplyDamage();
    /// The survival HUD; none without one (or with another mode's).
    [[nodiscard]] static engine::Ref<LevelUISurvivalMode> SurvivalHud();

protected:
    void OnDestroyed() override;

private:
    static engine::Routine Checking(engine::Ref<CircleObject> self);
    void ShowCircleDamage(bool show);
    engine::RoutineHandle checking_;
};

}  // namespace game
