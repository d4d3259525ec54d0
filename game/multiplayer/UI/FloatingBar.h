#pragma once


#include <character/CharacterController.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/ui/Graphic.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace game {

enum class FloatingBarType : std::uint8_t { Health = 0, Stamina = 1 };
enum class NumberDisplayType : std::uint8_t { Whole = 0, Percent = 1, Raw = 2 };

/// A world-space bar with a number over a character, showing its health or stamina: it follows
/// the value every frame, lets a trailing bar catch up `fillDelay` seconds after the last
/// refresh, stays fully visible `displayTime` seconds after each change and then fades out.
/// Hidden on the character's own client unless `onlyEnableForNoneOwner` is off. Main loop only.
class FloatingBar : public engine::Component {
public:
    FloatingBarType type = FloatingBarType::Health;
    NumberDisplayType displayType = NumberDisplayType::Percent;
    bool realTimeTracking = true;
    /// Fade together.
    std::vector<engine::Ref<ui::Label>> allTexts;
    std::vector<engine::Ref<ui::Image>> allImages;
    /// Shows the current value through its fill amount.
    engine::Ref<ui::Image> coloredBar;
    /// Added to the coloured bar's fill, matching its artwork.
    float colorBarFillOffset = 0.076f;
    /// The trailing bar that shows recent loss.
    engine::Ref<ui::Image> fillBar;
    float fillDelay = 1.5f;
    /// Fill per second.
    float fillSpeed = 0.4f;
    engine::Ref<ui::Label> displayBarNumber;
    /// The character shown; found among the parents, on this object or among the children when unset.
    engine::Ref<kit::CharacterController> controller;
    bool startHidden = true;
    float displayTime = 6.0f;
    bool fadeOut = true;
    /// Alpha per second.
    float fadeSpeed = 0.4f;
    bool onlyEnableForNoneOwner = true;

    virtual void UpdateTrackedValue(float value) { _trackedNumber = value; }
    virtual void UpdateMaxValue(float value) { _maxNumber = value; }
    /// Tracked over maximum; 0 while the maximum is 0 or less.
    [[nodiscard]] virtual float GetRemaining() const;
    /// The tracked value rounded to the nearest integer, halves to the even neighbour.
    [[nodiscard]] virtual int GetWholeNumber() const;
    /// Sets the coloured fill and the number from the tracked value, then restarts the
    /// trailing bar's wait.
    virtual void SetBarValue();
    /// Sets the alpha of every listed text and image, keeping their colours.
    virtual void SetElementsAlpha(float alpha);

    [[nodiscard]] float Alpha() const noexcept { return _alpha; }
    [[nodiscard]] float TrackedNumber() const noexcept { return _trackedNumber; }
    [[nodiscard]] float MaxNumber() const noexcept { return _maxNumber; }
    [[nodiscard]] bool IsFading() const noexcept { return _fade; }
    [[nodiscard]] bool IsAdjustingFillBar() const noexcept { return _adjustFillBar; }

    void Serialize(engine::Archive& a);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;

    /// Clears `_adjustFillBar`, waits `fillDelay` scaled seconds, sets it.
    virtual engine::Routine DelayAdjustFillBar();
    /// Clears `_fade`, waits until the display time ran out, then fades (or hides at once).
    virtual engine::Routine DelayFadeElements();

private:
    [[nodiscard]] float ReadValue() const;
    [[nodiscard]] float ReadMax() const;
    [[nodiscard]] float ColoredFill() const;

    float _trackedNumber = 0.0f;
    float _maxNumber = 0.0f;
    bool _useRealTimeTracking = false;
    bool _adjustFillBar = false;
    bool _fade = false;
    bool _updateNow = false;
    float _alpha = 0.0f;
    float _prevFillAmount = 1.0f;
    float _preNumberValue = 0.0f;
    float _currentDisplayTime = 0.0f;
    engine::RoutineHandle adjustRoutine_;
    engine::RoutineHandle fadeRoutine_;
};

}  // namespace game

template <>
struct engine::EnumNames<game::FloatingBarType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry e[] = {{0, "Health"}, {1, "Stamina"}};
        return e;
    }
};

template <>
struct engine::EnumNames<game::NumberDisplayType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry e[] = {{0, "Whole"}, {1, "Percent"}, {2, "Raw"}};
        return e;
    }
};
