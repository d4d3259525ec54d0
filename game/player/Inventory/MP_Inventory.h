#pragma once

#include <character/Inventory.h>
#include <character/ItemManager.h>

#include <engine/content/Archive.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>

namespace game {

/// A player's inventory with its three quick slots: quick slot i is slot i of the area of
/// control i, shown by that control's display. Pressing a slot draws its weapon, or holsters it
/// when it is the one in hand. Main loop only.
class MP_Inventory : public kit::Inventory {
public:
    void Serialize(engine::Archive& a);

    /// The ammunition manager the quick-slot counters read.
    engine::Ref<kit::AmmoManager> ammoManager;

    /// The item of quick slot i; none when it is empty or does not exist.
    [[nodiscard]] engine::Ref<kit::Item> getSloatItem(int i) const;
    /// Control `index`'s display drops the item (`removeItem`) or takes it, and shows the area's
    /// equipped index + 1.
    void ChangeEquipmentDisplay(int index, const engine::Ref<kit::Item>& item, bool removeItem);
    /// Acts as pressing quick slot i.
    void PressQuickSlot(int i);

    void NotifyEquip(const engine::Ref<kit::EquipArea>& area, const engine::Ref<kit::Item>& item) override;
    void NotifyUnequip(const engine::Ref<kit::EquipArea>& area, const engine::Ref<kit::Item>& item) override;

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    void QuickSlotInput() override;

private:
    /// Display i shows quick slot i, with the area's equipped index + 1.
    void ShowQuickSlots();
    void ChangeDisplayFor(const engine::Ref<kit::EquipArea>& area, const engine::Ref<kit::Item>& item, bool removeItem);
    engine::ListenerId updatedListener_{};
};

}  // namespace game
