#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <cstdint>
#include <functional>
#include <string>


namespace game {

/// A plus/minus stepper for a whole number shown as prefix + "N0" + suffix. Plus sets
/// (value + `incrementNum`) x `multiplyNum`, minus (value - `incrementNum`) / `multiplyNum`;
/// a step out of [Min, Max] is ignored. A `multiplyNum` of 0 is refused when set.
class ValueNavigator final : public engine::Component {
public:
    engine::Ref<ui::Label> valueText;
    std::string preFixString, postFixString;
    int incrementNum = 0;
    int multiplyNum = 2;
    engine::Ref<ui::Button> plusBtn, minusBtn;
    std::function<void()> onValueChanged;

    [[nodiscard]] std::int64_t Value() const noexcept { return value_; }
    void Value(std::int64_t value);
    [[nodiscard]] std::int64_t Min() const noexcept { return min_; }
    void Min(std::int64_t value);
    [[nodiscard]] std::int64_t Max() const noexcept { return max_; }
    void Max(std::int64_t value);
    void setupValueNavigator(std::int64_t minimum, std::int64_t maximum, std::function<void()> callback);
    void UpdateUI();
    void Plus();
    void Minus();

    void Serialize(engine::Archive& a);
    void OnFieldsRead();

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    engine::ListenerId plusListener_{}, minusListener_{};
    std::int64_t value_ = 1, min_ = 1, max_ = 1;
};

}  // namespace game
