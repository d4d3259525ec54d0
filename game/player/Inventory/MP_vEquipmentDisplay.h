#pragma once

#include <character/Inventory.h>
#include <character/ItemManager.h>
#include <character/ShooterManager.h>
#include <character/ShooterWeapon.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>

#include <glm/vec4.hpp>

#include <string>

namespace game {

/// A quick-slot button of the local player: its icon, and the clip and total counters of the
/// weapon it holds, refreshed every tenth frame. Main loop only.
class MP_vEquipmentDisplay : public kit::EquipmentDisplay {
public:
    void Serialize(engine::Archive& a);

    /// Tint of the icon; its alpha is taken as 1.
    glm::vec4 color{1.0f};
    glm::vec4 iconColor{1.0f};
    /// The counters: loaded rounds, and loaded plus spare; shown while not empty.
    std::string ammoText1;
    std::string ammoText2;
    bool ammoText1Active = false;
    bool ammoText2Active = false;
    /// The icon must be redrawn.
    bool iconDirty = false;

    /// The ammunition record of the weapon's ammo from the inventory above; empty record when
    /// there is none; no record at all (-1 id) without a weapon or inventory.
    [[nodiscard]] virtual kit::AmmoRecord WeaponAmmo(const engine::Ref<kit::ShooterWeapon>& weapon) const;
    void UpdateDisplayAmmo(const std::string& text1, const std::string& text2);

    void ChangeIcon(const engine::Ref<kit::Item>& shown) override;
    void RemoveItem() override;
    void ChangeDisplayAmmo(const engine::Ref<kit::Item>& shown) override;

protected:
    void OnFrame() override;
};

}  // namespace game
