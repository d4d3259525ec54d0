#pragma once

namespace engine {

enum class FullScreenMode { ExclusiveFullScreen, FullScreenWindow, MaximizedWindow, Windowed };

/// The screen as this client sees it. Headless: nothing is shown, the settings are kept so
/// that layout and the game's settings behave as on a device.
class Display final {
public:
    /// Sleep time-out values besides a number of seconds.
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;

    /// Screen size in pixels; 1920 x 1080 until set.
    [[nodiscard]] static int Width();
    [[nodiscard]] static int Height();
    [[nodiscard]] static FullScreenMode Mode();
    /// Sizes that are not positive are refused (logged).
    static void SetResolution(int width, int height, FullScreenMode mode);

    /// Dots per inch of the screen; 0 when unknown (headless, until set). A negative or
    /// non-finite value is refused (logged).
    [[nodiscard]] static float Dpi();
    static void SetDpi(float dpi);

    /// Seconds of no input before the screen dims, or `NeverSleep`, or `SystemSetting` (the default).
    [[nodiscard]] static int SleepTimeout();
    static void SetSleepTimeout(int timeout);

    /// The graphics quality level (0 until set); negative levels are refused (logged).
    [[nodiscard]] static int QualityLevel();
    static void SetQualityLevel(int level, bool applyExpensiveChanges = true);
    /// Whether the last quality change asked for the expensive changes too.
    [[nodiscard]] static bool LastQualityChangeWasExpensive();
};

}  // namespace engine
