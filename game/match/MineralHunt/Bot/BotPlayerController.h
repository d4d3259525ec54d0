#pragma once

#include <game/match/GameScene/AI/MP_vAIShooterManager.h>
#include <game/match/GameScene/AI/MP_vControlAIShooter.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>

#include <catalogue/ItemTypes.h>
#include <character/BehaviourGraphController.h>
#include <character/WeaponHolder.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <vector>

namespace game {

/// A computer-controlled member of a team in a team match with bots: a player object like a
/// human's, driven by the AI shooter and the mode's behaviour graph. It aims with an error
/// radius drawn from the settings by the local player's level, fights only the other team, and
/// respawns at its team's points like a human. Its decisions run on its owner (the master);
/// set-up, weapons and tags on every client. Main loop only.
class BotPlayerController : public PlayerControllerParent {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<engine::SceneObject> weaponHandler;
    engine::Ref<kit::WeaponHolder> highRightHolder;
    engine::Ref<kit::WeaponHolder> lowRightHolder;
    catalogue::WeaponIdName currentEquipWeapon = catalogue::WeaponIdName::None;
    engine::Ref<engine::SceneObject> currentWeapon;
    engine::Ref<MP_vControlAIShooter> vControlAIShooter;
    engine::Ref<MP_vAIShooterManager> vAIShooterManager;
    engine::Ref<kit::BehaviourGraphController> fsmBehaviour;

    void EquipWeapon(catalogue::WeaponIdName id);
    void UnEquipCurrentWeapon();
    void SetupWeaponHolderRight(catalogue::WeaponIdName id);
    void SetLayerAndTag();
    static void SetTags(const engine::Ref<engine::SceneObject>& target);
    void UpdateAimAccuracyRadius();
    void OnGameStart();
    void OnGameOver();
    void SetupPlayerWaypointPath();
    void ClearPlayerWaypointPath();
    void OnPlayerDeath(engine::Ref<engine::SceneObject> dead) override;
    engine::Routine OnPlayerDeathDeathMatch();

    /// The radius range of the settings' aim table that applies to a player of `xpLevel`: the
    /// highest row whose level the player has reached, else the lowest row. False without rows.
    static bool AimRadiusRange(const base::Json& settings, std::int64_t xpLevel, float& min, float& max);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::ListenerId startListener_{};
    engine::ListenerId overListener_{};
};

}  // namespace game
