/*
 * StartCounting sets the start value and label and turns counting on; OnFrame then moves the
 * number by the frame time until it reaches its end and turns counting off. Calling StartCounting
 * again restarts the count.
 */
#include <game/lobby/UI/Legacy/Counter.h>

#include <base/Format.h>
#include <engine/core/Clock.h>
#include <engine/ui/Graphic.h>

namespace game {

void Counter::Serialize(engine::Archive& a) {
    a.Field("counter", counter);
    a.Field("counterType", counterType);
    a.Field("counting", counting);
    a.Field("currentNumber", currentNumber);
    a.Field("targetNumber", targetNumber);
    a.Method("StartCounting", &Counter::StartCounting);
}

void Counter::StartCounting(float amount) {
    targetNumber = amount;
    if (counterType == CounterType::CountUp) {
        if (counter) counter->SetText("0");
        currentNumber = 0;
    } else {
        if (counter) counter->SetText(base::ToText(amount, base::Culture::Invariant()));
        currentNumber = amount;
    }
    counting = true;
}

void Counter::OnFrame() {
    if (!counting) return;
    const auto dt = static_cast<float>(engine::Clock::Current().Delta());
    const auto& invariant = base::Culture::Invariant();
    if (counterType == CounterType::CountUp) {
        currentNumber += dt;
        const bool below = currentNumber < targetNumber;
        // The last step writes the target itself, not the overshoot: with target 3, 2.95 plus 0.1
        // gives 3.05 and the label shows 3.
        if (counter) counter->SetText(below ? base::FormatNumber(currentNumber, "f0", invariant) : base::ToText(targetNumber, invariant));
        if (!below) counting = false;
    } else {
        currentNumber -= dt;
        const bool above = currentNumber > 0;
        // Likewise 0.05 minus 0.1 shows "0", although currentNumber stays at -0.05.
        if (counter) counter->SetText(above ? base::FormatNumber(currentNumber, "f0", invariant) : std::string("0"));
        if (!above) counting = false;
    }
}

}  // namespace game
