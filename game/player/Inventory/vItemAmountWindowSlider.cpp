/*
 * Lets the player choose an amount of the selected item, by slider or in steps. Both ways end in
 * ChangeAmountSlider, which limits the amount and writes its label.
 */
#include <game/player/Inventory/vItemAmountWindowSlider.h>

#include <algorithm>
#include <cmath>

namespace game {

void vItemAmountWindowSlider::Serialize(engine::Archive& a) { a.Field("slider", slider); }

void vItemAmountWindowSlider::OnStart() {
    if (!slider) return;
    slider->model.SetWholeNumbers(true);
    // The inner maximum keeps the upper bound from falling below the lower one.
    slider->model.SetRange(1.0f, std::max(1.0f, slider->model.MaxValue()));
    const engine::Ref<vItemAmountWindowSlider> self(this);
    slider->onValueChanged.AddListener([self](float value) {
        if (self) self->ChangeAmountSlider(value);
    });
}

void vItemAmountWindowSlider::OnDestroyed() {
    if (slider) slider->onValueChanged.RemoveAllListeners();
    slider = {};
    kit::ItemAmountWindow::OnDestroyed();
}

void vItemAmountWindowSlider::OnShow() {
    if (!selectedItem || !slider) return;
    // The range is set before the value, so the value is placed within the new stack's limits.
    slider->model.SetRange(1.0f, static_cast<float>(std::max(1, selectedItem->amount)));
    slider->SetValue(1.0f);
}

void vItemAmountWindowSlider::ChangeAmount(int step) {
    if (!selectedItem) return;
    if (slider) {
        slider->SetValue(slider->Value() + static_cast<float>(step));
    } else {
        ChangeAmountSlider(static_cast<float>(amount + step));
    }
}

void vItemAmountWindowSlider::ChangeAmountSlider(float value) {
    const int stack = selectedItem ? std::max(1, selectedItem->amount) : 1;
    // Converting a float beyond int's range is undefined, hence the clamp before the cast; NaN and
    // infinities become 1. For a stack of 5, 3.7 gives 3, 0.4 gives 1 and 9 gives 5.
    int next = std::isfinite(value) ? static_cast<int>(std::clamp(value, -1.0e9f, 1.0e9f)) : 1;
    if (next <= 0) next = 1;
    amount = std::min(next, stack);
    amountLabel = std::to_string(amount);
}

}  // namespace game
