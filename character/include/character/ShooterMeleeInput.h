#pragma once

#include <character/InputBinding.h>
#include <character/MeleeCombatInput.h>
#include <character/ShooterManager.h>
#include <engine/content/Archive.h>
#include <engine/core/Event.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/physics/Collider.h>

#include <glm/vec3.hpp>

#include <string>
#include <string_view>

namespace kit {

/// What the camera-state choice looks at.
struct CameraStateQuery {
    /// Camera input ignored: no state is chosen.
    bool ignored = false;
    /// A state the character asked for by name; wins over all below.
    std::string_view customState;
    bool dead = false;
    bool crouching = false;
    bool strafing = false;
    bool aiming = false;
    bool hasGun = false;
    bool scopeInUse = false;
    /// The current gun's own aim and scope states; empty for the kit's.
    std::string_view gunAimState;
    std::string_view gunScopeState;
};

/// The camera state for the character's situation, by precedence: nothing while ignored; a
/// custom state; "OnDead"; "Crouch" (crouching, not aiming); "Strafing" or "Default" (not
/// aiming); "Default" (aiming without a gun); the gun's scope state while the scope is in use,
/// else its aim state, else "CrouchingAiming" or "Aiming". Empty means leave the camera as it is.
[[nodiscard]] std::string ChooseCameraState(const CameraStateQuery& query);

/// Third-person input for a character with guns and hand weapons: aiming, firing (automatic guns
/// while the trigger is held, others once per press; hip fire adds the manager's scatter),
/// reloading, the scope view, the camera state, and the aim and IK values the animation reads.
/// Without a gun in hand the melee attacks of `MeleeCombatInput` take the inputs.
///
/// Each frame: the base input (locomotion, melee), then aim, shot, reload and scope inputs
/// unless locked, then the aim point, the IK values, the camera state and the camera kick of
/// the shots fired. Every step is virtual so a networked subclass can run or skip it; a copy
/// writes the state values from its stream. Main loop only.
class ShooterMeleeInput : public MeleeCombatInput {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    /// Brings content values into range, with a logged error for each one fixed.
    void OnFieldsRead();

    /// Found on the same object when empty.
    engine::Ref<ShooterManager> shooterManager;
    InputBinding shotInput{"Mouse0", "RT", "Shot"};
    InputBinding reloadInput{"R", "LB", "Reload"};
    InputBinding aimInput{"Mouse1", "LT", "Aim"};
    InputBinding scopeViewInput{"Z", "RightStickClick", "ScopeView"};
    /// Aim whenever a gun is in hand.
    bool alwaysAim = false;
    /// Shots, aiming, reloading and the scope are ignored.
    bool lockShooterInput = false;
    /// Off: the input leaves the camera alone (another camera steers it).
    bool steersCamera = true;
    /// What the aim ray hits, and how far it reaches.
    engine::LayerMask aimLayer{~(1u << 2)};
    float maxAimDistance = 300.0f;
    /// Height above the feet the aim ray starts from (the camera's pivot).
    float aimOriginHeight = 1.5f;
    /// Seconds the arms stay raised after a hip-fire shot.
    float hipAimTime = 1.0f;

    // ---- state (the owner's decisions, or a stream on copies) -------------------------------
    bool isAiming = false;
    bool isReloading = false;
    bool isEquipping = false;
    /// Where shots go: what the aim ray hit, or its far end.
    glm::vec3 aimPosition{0.0f};
    float aimTimer = 0.0f;
    /// A gun is in hand and the character may aim now (alive, not rolling, not in an action).
    bool aimConditions = false;
    bool scopeViewInUse = false;
    bool cameraOnRightSide = true;
    float onlyArmsLayerWeight = 0.0f;
    float supportIKWeight = 0.0f;
    float weaponIKWeight = 0.0f;
    float aimWeight = 0.0f;
    float lastAimDistance = 0.0f;
    glm::vec3 armAlignmentPosition{0.0f};
    glm::vec3 armAlignmentDirection{0.0f, 0.0f, 1.0f};
    /// A camera state asked for by name, with the point it looks at; empty for none.
    std::string customCameraState;
    glm::vec3 customLookAtPoint{0.0f};
    /// The state chosen last.
    std::string currentCameraState;
    /// Auto-shoot: the game's aim-assist says the current aim target may be shot at.
    bool isAutoShootEnabled = false;
    bool canAutoShootCurrentAimPlayerTarget = false;
    engine::LayerMask enemyLayer{0};
    /// The aim reticle shows.
    bool aimHudVisible = false;
    /// What the aim ray hit last; empty when nothing.
    engine::Ref<engine::Collider> currentAimCollider;

    /// A new camera state was chosen, with the smooth flag.
    engine::Event<const std::string&, bool> cameraStateChanged;
    /// The scope view turned on or off.
    engine::Event<bool> scopeViewChanged;

    /// Asks for a camera state by name (it wins until `ResetCameraState`).
    void ChangeCameraState(const std::string& state, bool smooth);
    void ChangeCameraState(const std::string& state, glm::vec3 lookAt, bool smooth);
    void ResetCameraState();
    /// Reloads the current gun (the reload input's action).
    virtual void Reload();
    void LockShooterInput(bool lock);
    /// Refused while reloading or equipping.
    virtual void EnableScopeView();
    virtual void DisableScopeView();
    /// Lowers the gun: not aiming, no aim timer, no scope view.
    virtual void CancelAiming();
    /// The gun in hand, if any.
    [[nodiscard]] engine::Ref<ShooterWeapon> CurrentWeapon() const;

    ShooterMeleeInput() = default;
    ShooterMeleeInput(const ShooterMeleeInput& other);

protected:
    void OnCreate() override;
    void OnFrame() override;
    void OnDestroyed() override;
    void HandleInput() override;
    void MeleeInput() override;
    void ApplyCameraInput() override;
    virtual void AimInput();
    virtual void ShotInput();
    virtual void ReloadInput();
    virtual void ScopeViewInput();
    /// The trigger may fire without a press (aim assist).
    [[nodiscard]] virtual bool CanAutoShoot() const;
    /// Casts the aim ray from the camera's pivot along the camera angles.
    virtual void UpdateAimPosition();
    /// Told at each aim-point update of what the aim ray hit (empty for nothing).
    virtual void OnAimTargetUpdated(const engine::Ref<engine::Collider>& /*collider*/) {}
    /// The aim values of this frame: reloading state, IK weights, arm alignment, head look.
    virtual void UpdateAimBehaviour(float delta);
    /// Moves the only-arms, aim, weapon and support-hand IK weights towards their targets
    /// (weight += (target - weight) * clamp(6 * delta, 0, 1)).
    virtual void UpdateIKWeights(float delta);
    /// Points the arm alignment from the muzzle to the aim point.
    virtual void UpdateArmAlignment();
    /// The place to drive a head-look component from the aim values; the kit's input leaves
    /// the head alone.
    virtual void UpdateHeadTrack() {}
    /// Whether the aim reticle shows: a gun raised and no scope view.
    virtual void UpdateAimHud();
    /// Writes the "OnlyArms" layer weight and "IsAiming" to the animator; in a custom action
    /// the shooter animations are reset and aiming cancelled.
    virtual void UpdateShooterAnimations();
    /// Lowers the arms' layer and clears "IsAiming".
    virtual void ResetShooterAnimations();
    /// Chooses and announces the camera state.
    virtual void UpdateCameraStates();
    /// Whether the camera shows the dead state (the character is dead).
    [[nodiscard]] virtual bool IsCameraOwnerDead() const;

private:
    void ApplyRecoil();
    // Hands a chosen state to the third-person camera, found in the scene when none is set.
    void ApplyCameraState(const std::string& state, bool smooth);
    double nextCameraSearch_ = 0.0;
};

}  // namespace kit
