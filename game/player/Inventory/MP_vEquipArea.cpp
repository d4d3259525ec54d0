#include <game/player/Inventory/MP_vEquipArea.h>

namespace game {

void MP_vEquipArea::Unequip(const engine::Ref<kit::Item>& item) {
    // Only an item a valid slot holds; the slot keeps it.
    const int slot = IndexOf(item);
    if (slot < 0 || !slots[static_cast<std::size_t>(slot)].isValid) return;
    kit::EquipArea::Unequip(item);
}

}  // namespace game
