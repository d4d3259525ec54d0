#pragma once

#include <character/Inventory.h>
#include <character/ItemManager.h>
#include <character/ShooterManager.h>
#include <character/ShooterWeapon.h>
#include <engine/anim/Curve.h>
#include <engine/content/Archive.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

#include <optional>
#include <string>

namespace game {

/// An inventory slot showing a gun's rounds: the clip (or clip and spare for guns that never
/// reload) in the main label, the spare rounds in the secondary one, the main label tinted by
/// how empty the clip is and pulsing when its number changes. Main loop only.
class vEquipmentDisplayWithAmmo : public kit::EquipmentDisplay {
public:
    void Serialize(engine::Archive& a);

    /// Main label colour by clip emptiness (0 full, 1 empty).
    engine::Gradient colorOverAmmo;
    float valueChangeAnimScale = 1.5f;
    float valueChangeAnimTime = 0.2f;
    engine::Ref<ui::Label> mainAmmoLbl;
    engine::Ref<ui::Label> secondaryAmmoLbl;
    /// The gun of the shown item and its spare-round record.
    engine::Ref<kit::ShooterWeapon> weapon;
    std::optional<kit::AmmoRecord> ammo;

    void AddItem(const engine::Ref<kit::Item>& shown) override;
    void RemoveItem() override;
    void ChangeDisplayAmmo(const engine::Ref<kit::Item>& shown) override;
    void UpdateDisplayAmmo(const std::string& mainText, const std::string& secondaryText, float fill);
    /// None without a gun or without an ammunition manager above the slot; the manager's record
    /// of the gun's ammo when it keeps records, else an empty record.
    [[nodiscard]] virtual std::optional<kit::AmmoRecord> WeaponAmmo(const engine::Ref<kit::ShooterWeapon>& gun) const;

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Ref<kit::ShooterManager> shooterManager_;
    engine::ListenerId ammoListener_{};
};

}  // namespace game
