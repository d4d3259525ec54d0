/*
 * Steps a whole number up and down between two limits and shows it in a label. Button clicks,
 * limit changes and direct calls all pass through the Value setter, which checks the range,
 * redraws and then calls onValueChanged.
 */
#include <game/lobby/UI/ValueNavigator.h>

#include <base/Format.h>
#include <base/Log.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <algorithm>

namespace game {

void ValueNavigator::Serialize(engine::Archive& a) {
    a.Field("valueText", valueText);
    a.Field("preFixString", preFixString);
    a.Field("postFixString", postFixString);
    a.Field("incrementNum", incrementNum);
    a.Field("multiplyNum", multiplyNum);
    a.Field("plusBtn", plusBtn);
    a.Field("minusBtn", minusBtn);
}

void ValueNavigator::OnFieldsRead() {
    // Minus divides by multiplyNum, so zero must not remain. OnCreate runs this check as well.
    if (multiplyNum == 0) {
        base::Log::Error("game.lobby", "ValueNavigator: a multiplyNum of 0 is not valid; 1 is used");
        multiplyNum = 1;
    }
}

void ValueNavigator::OnCreate() {
    OnFieldsRead();
    const engine::Ref<ValueNavigator> self(this);
    if (plusBtn) {
        // Clears whatever else was listening, leaving this stepper as the button's one listener.
        plusBtn->onClick.RemoveAllListeners();
        plusListener_ = plusBtn->onClick.AddListener([self] {
            if (self) self->Plus();
        });
    }
    if (minusBtn) {
        minusBtn->onClick.RemoveAllListeners();
        minusListener_ = minusBtn->onClick.AddListener([self] {
            if (self) self->Minus();
        });
    }
    UpdateUI();
}

void ValueNavigator::OnDestroyed() {
    // The buttons' listeners hold this stepper; they go with it.
    if (plusBtn) plusBtn->onClick.RemoveListener(plusListener_);
    if (minusBtn) minusBtn->onClick.RemoveListener(minusListener_);
}

// With incrementNum 1 and multiplyNum 2, 3 becomes (3 + 1) x 2 = 8, and Minus takes 8 to 7 / 2 =
// 3.
void ValueNavigator::Plus() { Value((value_ + incrementNum) * multiplyNum); }

void ValueNavigator::Minus() {
    if (multiplyNum == 0) return;
    Value((value_ - incrementNum) / multiplyNum);  // whole numbers, towards zero
}

void ValueNavigator::Value(std::int64_t value) {
    // Both limits are allowed values. A refused value causes no redraw and no callback.
    if (value < min_ || value > max_) return;
    // Clamped in whole numbers, so large values keep every digit.
    value_ = std::clamp(value, min_, max_);
    UpdateUI();
    // Also called when the accepted value equals the old one.
    if (onValueChanged) onValueChanged();
}

void ValueNavigator::Min(std::int64_t value) {
    min_ = value;
    Value(value_);
    UpdateUI();
}

void ValueNavigator::Max(std::int64_t value) {
    max_ = value;
    Value(value_);
    UpdateUI();
}

void ValueNavigator::setupValueNavigator(std::int64_t minimum, std::int64_t maximum, std::function<void()> callback) {
    // Silences the callback while the limits move, so it runs once, from the last line. For a new
    // stepper and limits 2 to 8, the value 1 is refused by both limit calls and Value(2) then
    // brings it into range.
    onValueChanged = nullptr;
    Min(minimum);
    Max(maximum);
    onValueChanged = std::move(callback);
    Value(minimum);
}

void ValueNavigator::UpdateUI() {
    if (valueText) valueText->SetText(preFixString + base::FormatNumber(value_, "N0", base::Culture::Invariant()) + postFixString);
}

}  // namespace game
