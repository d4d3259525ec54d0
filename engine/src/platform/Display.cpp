/*
 * Keeps screen size, mode, density, sleep time-out and quality level as values in the thread's
 * PlatformState. The setters check their numbers, and on a refused one they log a warning and
 * leave the state as it was; no window or device is touched here.
 */
#include <engine/platform/Display.h>

#include <base/Log.h>

#include "platform/PlatformState.h"

#include <cmath>
#include <string>

namespace engine {
namespace {
constexpr std::string_view kContext = "engine.display";
}  // namespace

int Display::Width() { return detail::ThreadPlatform().screenWidth; }

int Display::Height() { return detail::ThreadPlatform().screenHeight; }

FullScreenMode Display::Mode() { return detail::ThreadPlatform().screenMode; }

void Display::SetResolution(int width, int height, FullScreenMode mode) {
    // Checked before the first assignment, so size and mode change together or not at all.
    if (width <= 0 || height <= 0) {
        base::Log::Warning(kContext, "resolution " + std::to_string(width) + "x" + std::to_string(height) +
                                         " refused; keeping the current one");
        return;
    }
    detail::PlatformState& state = detail::ThreadPlatform();
    state.screenWidth = width;
    state.screenHeight = height;
    state.screenMode = mode;
}

float Display::Dpi() { return detail::ThreadPlatform().dpi; }

void Display::SetDpi(float dpi) {
    // NaN compares false with 0, so isfinite is needed to refuse it; 0 itself is accepted.
    if (!std::isfinite(dpi) || dpi < 0.0f) {
        base::Log::Warning(kContext, "a screen density of " + std::to_string(dpi) + " dpi is refused; keeping the current one");
        return;
    }
    detail::ThreadPlatform().dpi = dpi;
}

int Display::SleepTimeout() { return detail::ThreadPlatform().sleepTimeout; }

void Display::SetSleepTimeout(int timeout) {
    // The two named constants pass even when negative; other negative values do not.
    if (timeout < 0 && timeout != NeverSleep && timeout != SystemSetting) {
        base::Log::Warning(kContext, "sleep time-out " + std::to_string(timeout) + " refused");
        return;
    }
    detail::ThreadPlatform().sleepTimeout = timeout;
}

int Display::QualityLevel() { return detail::ThreadPlatform().qualityLevel; }

void Display::SetQualityLevel(int level, bool applyExpensiveChanges) {
    if (level < 0) {
        base::Log::Warning(kContext, "quality level " + std::to_string(level) + " refused");
        return;
    }
    detail::PlatformState& state = detail::ThreadPlatform();
    state.qualityLevel = level;
    // Stored for LastQualityChangeWasExpensive; it does not alter how the level is set.
    state.qualityChangeExpensive = applyExpensiveChanges;
}

bool Display::LastQualityChangeWasExpensive() { return detail::ThreadPlatform().qualityChangeExpensive; }

}  // namespace engine
