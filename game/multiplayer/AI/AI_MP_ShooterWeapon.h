#pragma once

#include <game/match/GameScene/AI/MP_vAIShooterManager.h>
#include <game/multiplayer/Objects/Shooter/MP_BaseShooterWeapon.h>

#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec3.hpp>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The network companion of an AI character's gun. Where the character's view is controlled
/// it sends the AI's shots (with the point the AI aims at) and the gun's reload and aim events
/// under the AI shooter manager's call names; on every other client the manager hands them to
/// this companion, which replays them on the copy's gun, shots included.
///
/// Main loop only. `ai_shooterManager` is taken when the component starts.
class AI_MP_ShooterWeapon : public MP_BaseShooterWeapon {
public:
    AI_MP_ShooterWeapon() = default;
    /// A copy keeps the content path only; its manager and subscriptions are its own.
    AI_MP_ShooterWeapon(const AI_MP_ShooterWeapon& other) : MP_BaseShooterWeapon(other) {}

    void Serialize(engine::Archive& a);

    /// The AI shooter manager among the gun's parents (its `lastAimPos` is where shots go).
    engine::Ref<MP_vAIShooterManager> ai_shooterManager;

    void SendNetworkReload() override;
    void SendNetworkOnFinishReload() override;
    /// Only when the gun's finish-ammo event has a listener besides this companion.
    void SendNetworkOnFinishAmmo() override;
    void SendOnEnableAim() override;
    void SendOnDisableAim() override;
    /// On a copy: one round more in the clip, then the copy's gun fires at `aimPosition` for
    /// `sender`, so the copy's clip stays as it was. The copy's gun does not apply its rate of
    /// fire to replays (the owner's did); a shot it still refuses takes the round back.
    /// Nothing where the view is controlled here.
    void RecieveNetworkShot(glm::vec3 aimPosition, const engine::Ref<engine::SceneObject>& sender) override;
    using MP_BaseShooterWeapon::RecieveNetworkShot;

    /// Bound to the gun's shot event, which only a shot with a round loaded raises (an empty
    /// clip sends nothing): where the view is controlled here, tells the others where the AI
    /// fired ("vAIShooterManager_Shoot", `childTree`, the manager's `lastAimPos`).
    virtual void SendNetworkShot();

protected:
    /// Finds `ai_shooterManager`, then `WeaponCheck` and `ChildTreeCheck`.
    void OnStart() override;
    void OnDestroyed() override;

private:
    void Subscribe();

    engine::Ref<kit::ShooterWeapon> shotSource_;
    engine::ListenerId shotListener_{};
};

}  // namespace game
