/*
 * Shows an inventory slot together with a button that drops its contents. OnStart finds the
 * inventory above and subscribes to its updates, and each update runs UpdateDisplays; a click goes
 * through OnDropBtnClick to the inventory's DropItem.
 */
#include <game/player/Inventory/vEquipSlotwithDrop.h>

#include <engine/core/SceneObject.h>

namespace game {

void vEquipSlotwithDrop::Serialize(engine::Archive& a) { a.Field("dropBtn", dropBtn); }

void vEquipSlotwithDrop::OnStart() {
    inventory_ = FindInParents<kit::Inventory>(true);
    const engine::Ref<vEquipSlotwithDrop> self(this);
    if (inventory_) {
        updateListener_ = inventory_->updated.AddListener([self] {
            if (self) self->UpdateDisplays();
        });
    }
    if (dropBtn) {
        // The only listener: a template's leftover binding must not drop twice.
        dropBtn->onClick.RemoveAllListeners();
        dropBtn->onClick.AddListener([self] {
            if (self) self->OnDropBtnClick();
        });
    }
    // Draws once without waiting for an update, otherwise an empty slot could show its drop button
    // until the inventory next changes.
    UpdateDisplays();
}

void vEquipSlotwithDrop::OnDestroyed() {
    // The listener has to be removed while inventory_ is still set, as the id is of use only with
    // that inventory's event.
    if (inventory_) inventory_->updated.RemoveListener(updateListener_);
    inventory_ = {};
    if (dropBtn) dropBtn->onClick.RemoveAllListeners();
    dropBtn = {};
    kit::EquipmentDisplay::OnDestroyed();
}

void vEquipSlotwithDrop::OnDropBtnClick() {
    const engine::Ref<kit::Inventory> inventory = inventory_ ? inventory_ : FindInParents<kit::Inventory>(true);
    if (!item || !inventory) return;
    inventory->DropItem(item, item->amount);
}

void vEquipSlotwithDrop::UpdateDisplays() {
    Refresh();
    if (dropBtn && dropBtn->Owner()) dropBtn->Owner()->SetActive(static_cast<bool>(item));
}

}  // namespace game
