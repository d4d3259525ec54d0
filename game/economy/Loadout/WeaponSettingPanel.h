#pragma once

#include <game/core/AnimPopup/AnimPopup.h>

#include <character/ShooterWeapon.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {
class Archive;
}
namespace kit {
class AimCanvas;
}

namespace game {

class PlayerControllerParent;

/// A developer's practice range for tuning weapons, for a team death match against bots: placed
/// in such a scene, it keeps the match going, stops the bots from hunting, shows each hit's
/// damage, offers every weapon in the match loadout, and edits the handling values of the gun in
/// the local player's hand, storing them per weapon (20 plain preferences each).
class WeaponSettingPanel final : public engine::Component {
public:
    engine::Ref<AnimPopup> popup;
    engine::Ref<engine::SceneObject> weaponBtn;
    engine::Ref<ui::Label> weaponName;
    engine::Ref<ui::TextField> shootFrequency;
    engine::Ref<ui::TextField> reloadTime;
    engine::Ref<ui::TextField> projectilePerShot;
    engine::Ref<ui::TextField> dispersion;
    engine::Ref<ui::Toggle> damageByDistance;
    engine::Ref<ui::TextField> minDistanceToDamage;
    engine::Ref<ui::TextField> maxDistanceToDamage;
    engine::Ref<ui::TextField> minDamage;
    engine::Ref<ui::TextField> maxDamage;
    engine::Ref<ui::TextField> recoilRight;
    engine::Ref<ui::TextField> recoilLeft;
    engine::Ref<ui::TextField> recoilUp;
    engine::Ref<ui::TextField> recoilRightScope;
    engine::Ref<ui::TextField> recoilLeftScope;
    engine::Ref<ui::TextField> recoilUpScope;
    engine::Ref<ui::Toggle> cameraShakeEnable;
    engine::Ref<ui::TextField> roughness;
    engine::Ref<ui::TextField> magnitude;
    engine::Ref<ui::TextField> fadeIn;
    engine::Ref<ui::TextField> fadeOut;
    engine::Ref<ui::Label> crossHairId;
    engine::Ref<ui::TextField> crossHairScale;
    engine::Ref<ui::TextField> crossHairspeed;

    void OpenPopup();
    void ClosePopup();
    /// Puts the fields on the weapon (a value that does not read as a number in its range is
    /// refused with a logged error and the weapon keeps its own), then stores them.
    void ApplySetting();
    void ApplySettingAndClose();
    void ChangeWeapon();
    void AddAmmo();
    /// Fills the fields from the stored values of the weapon in hand (nothing is applied).
    void LoadLastSetting();
    /// The practice-range set-up, 3 s after waking in a bot death match.
    void DoTempSetup();

    void LoadSetting();
    void SaveSettingToPlayerPref();
    void LoadSettingToPlayerPref();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    /// The gun in the local player's right hand, and the player's aim overlay.
    [[nodiscard]] engine::Ref<kit::ShooterWeapon> HeldWeapon() const;
    [[nodiscard]] engine::Ref<kit::AimCanvas> Reticle() const;
    /// The member name of the weapon in the local player's first equip area ("" without one).
    [[nodiscard]] std::string WeaponKey() const;
    bool practiceRange_ = false;
    std::int64_t savedTargetKill_ = 0;
    std::int64_t savedTime_ = 0;
};

}  // namespace game
