#pragma once

#include <character/Inventory.h>

#include <engine/content/Archive.h>

namespace game {

/// The weapons area of a player: unequipping puts the weapon back in its holster and keeps it
/// in its slot, with nothing in hand. Main loop only.
class MP_vEquipArea : public kit::EquipArea {
public:
    void Serialize(engine::Archive& a) { kit::EquipArea::Serialize(a); }
    void Unequip(const engine::Ref<kit::Item>& item) override;
};

}  // namespace game
