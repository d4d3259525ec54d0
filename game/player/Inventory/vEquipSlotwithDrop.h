#pragma once

#include <character/Inventory.h>
#include <engine/content/Archive.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/ui/Controls.h>

namespace game {

/// An inventory slot with a drop button: the button shows while the slot holds an item and
/// drops the whole stack. Main loop only.
class vEquipSlotwithDrop : public kit::EquipmentDisplay {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<ui::Button> dropBtn;

    void OnDropBtnClick();
    /// Redraws the slot, then shows the drop button only while it holds an item.
    void UpdateDisplays();

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Ref<kit::Inventory> inventory_;
    engine::ListenerId updateListener_{};
};

}  // namespace game
