/*
 * Declares a counter whose state is public and registered with the archive, plus the name table
 * for its direction enum.
 */
#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <span>


namespace game {

/// A plain on-screen counter running up or down towards a number in game time.
class Counter final : public engine::Component {
public:
    enum class CounterType : std::int32_t { CountDown = 0, CountUp = 1 };

    engine::Ref<ui::Label> counter;
    CounterType counterType = CounterType::CountDown;
    bool counting = false;
    float currentNumber = 0;
    // Counting down ends at zero and does not read this; only counting up does.
    float targetNumber = 0;

    void StartCounting(float amount);
    void Serialize(engine::Archive& a);

protected:
    void OnFrame() override;
};

}  // namespace game

// The numbers must match the CounterType enumerators, so a new direction needs an entry here too.
template <>
struct engine::EnumNames<game::Counter::CounterType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry entries[] = {{0, "CountDown"}, {1, "CountUp"}};
        return entries;
    }
};
