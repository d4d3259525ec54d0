#pragma once

#include <character/Inventory.h>
#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/ui/Controls.h>

namespace game {

/// The drop-amount window with a slider of whole numbers from 1 to the stack. Main loop only.
class vItemAmountWindowSlider : public kit::ItemAmountWindow {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<ui::Slider> slider;

    /// Moves the slider by `step` (nothing without a selected item).
    void ChangeAmount(int step);
    /// The amount from the slider: truncated, at least 1, at most the stack.
    void ChangeAmountSlider(float value);

protected:
    void OnStart() override;
    void OnShow() override;
    void OnDestroyed() override;
};

}  // namespace game
