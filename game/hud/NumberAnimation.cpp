/*
 * Counts a label towards an end value with a timed routine. Both StartAnimation overloads and Test
 * end up in the same path: Reset stops the old count and shows zero, then Count changes the
 * number, redraws the label and waits, step by step. The handle in counting_ keeps it to one count
 * at a time.
 */
#include <game/hud/NumberAnimation.h>

#include <base/Format.h>
#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/ui/Graphic.h>

#include <algorithm>

namespace game {

namespace {
constexpr std::string_view kLog = "game.hud";
}

void NumberAnimation::Serialize(engine::Archive& archive) {
    archive.Field("textlbl", textlbl);
    archive.Field("preFixString", preFixString);
    archive.Field("postFixString", postFixString);
    archive.Field("numberFormat", numberFormat);
    archive.Field("number", number);
    archive.Field("incrementNumber", incrementNumber);
    archive.Field("animSpeed", animSpeed);
    archive.Field("endValue", endValue);
    archive.Method("StartAnimation", static_cast<void (NumberAnimation::*)()>(&NumberAnimation::StartAnimation));
    archive.Method("Test", &NumberAnimation::Test);
}

void NumberAnimation::OnStart() { Reset(); }

// Stopping the old routine first keeps two counts from writing number in turn. A count stopped
// here does not reach its onComplete.
void NumberAnimation::Reset() {
    if (counting_.IsRunning()) StopRoutine(counting_);
    number = 0;
    Show();
}

void NumberAnimation::Show() {
    if (textlbl) textlbl->SetText(preFixString + base::FormatNumber(number, numberFormat) + postFixString);
}

void NumberAnimation::StartAnimation(float start, float end, std::function<void()> onComplete,
                                     std::function<void(float)> onStep) {
    Reset();
    counting_ = StartRoutine(Count(start, end, std::move(onComplete), std::move(onStep)));
}

void NumberAnimation::StartAnimation() {
    StartAnimation(
        0, endValue, [] { base::Log::Info(kLog, "NumberAnimation complete"); },
        [](float value) { base::Log::Info(kLog, "NumberAnimation " + base::FormatNumber(value, "G")); });
}

void NumberAnimation::Test() {
    StartAnimation(
        0, 100, [] { base::Log::Info(kLog, "NumberAnimation test complete"); },
        [](float value) { base::Log::Info(kLog, "NumberAnimation test " + base::FormatNumber(value, "G")); });
}

engine::Routine NumberAnimation::Count(float start, float end, std::function<void()> onComplete,
                                       std::function<void(float)> onStep) {
    // A step that cannot move (no increment, no speed) would never arrive: it ends at once.
    const float lo = std::min(start, end);
    // The clamp makes the last step land exactly on the end: from 0 to 25 with an increment of 10
    // the label shows 10, 20, 25. With a range of 50 to 100 and an increment of 1, the first step
    // jumps from 0 to 50.
    const float hi = std::max(start, end);
    bool first = true;
    while (true) {
        const float towards = end > number ? 1.0f : (end < number ? -1.0f : 0.0f);
        if ((!first && number == end) || towards == 0.0f || incrementNumber <= 0 || animSpeed <= 0) break;
        first = false;
        number = std::clamp(number + towards * incrementNumber, lo, hi);
        Show();
        if (onStep) onStep(number);
        // The wait also follows the last number, so onComplete runs one interval after the end
        // value appears.
        co_await engine::Seconds(1.0 / animSpeed);
    }
    if (onComplete) onComplete();
}

}  // namespace game
