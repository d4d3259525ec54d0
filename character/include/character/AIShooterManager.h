#pragma once

#include <character/ShooterWeapon.h>
#include <character/detail/FreshOnCopy.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec3.hpp>

#include <string>

namespace kit {

/// The guns of an AI character: the weapon in each hand, reloads, and shots scattered by the
/// aim error. Main loop only.
class AIShooterManager : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    /// Radius (world units) of the aim error: every shot goes to a random point of a disc of
    /// this radius around the aim point, in the world X-Y plane. 0 shoots exactly.
    float AimAccuracyRadius = 20.0f;
    /// Animator "ReloadID" a reload plays.
    int reloadId = 0;
    /// The weapon objects in each hand (set through `SetLeftWeapon` / `SetRightWeapon`); the
    /// ones content gives are taken into the hands when the object is created.
    engine::Ref<engine::SceneObject> leftWeapon;
    engine::Ref<engine::SceneObject> rightWeapon;

    /// Brings content values into range, with a logged error for each one fixed.
    void OnFieldsRead();
    /// Puts the gun on `weapon` (the object or its children) in the hand; none empties it. The
    /// object is not moved: it stays where its owner put it.
    virtual void SetLeftWeapon(const engine::Ref<engine::SceneObject>& weapon);
    virtual void SetRightWeapon(const engine::Ref<engine::SceneObject>& weapon);
    [[nodiscard]] engine::Ref<ShooterWeapon> LeftWeapon() const { return leftWeapon_.value; }
    [[nodiscard]] engine::Ref<ShooterWeapon> RightWeapon() const { return rightWeapon_.value; }
    /// The right gun when there is one, else the left one.
    [[nodiscard]] engine::Ref<ShooterWeapon> CurrentWeapon() const;
    [[nodiscard]] bool IsReloading() const noexcept { return reloading_.value; }
    [[nodiscard]] const std::string& IKAdjustCategory() const noexcept { return ikAdjustCategory_.value; }

    /// Chooses the arm and hand offsets for a weapon category (kept for the IK step).
    virtual void LoadIKAdjust(const std::string& category);
    /// Starts a reload of the current gun when it uses reloads and its clip is not full: sets
    /// "ReloadID" and "Reload" on the animator, raises the gun's `reloadStarted`, and after
    /// its reload time fills the clip and raises `reloadFinished`.
    virtual void ReloadWeapon();
    /// Fires the current gun (when active) at `aimPosition` plus the aim error. A gun that never
    /// reloads is refilled before and after; an empty one that reloads starts a reload.
    virtual void Shoot(glm::vec3 aimPosition);

    AIShooterManager() = default;
    AIShooterManager(const AIShooterManager&) = default;

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    /// The kick of a shot that fired; the headless kit keeps none.
    virtual void Recoil(const engine::Ref<ShooterWeapon>& weapon);

private:
    void FinishReload();

    detail::FreshOnCopy<engine::Ref<ShooterWeapon>> leftWeapon_;
    detail::FreshOnCopy<engine::Ref<ShooterWeapon>> rightWeapon_;
    detail::FreshOnCopy<engine::Ref<ShooterWeapon>> reloadingWeapon_;
    detail::FreshOnCopy<bool> reloading_;
    detail::FreshOnCopy<std::string> ikAdjustCategory_;
};

}  // namespace kit
