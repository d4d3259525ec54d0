/*
 * Shows a character's health or stamina as a coloured fill, a number and a second fill that trails
 * behind. OnStart finds the character and OnFrame polls it; a new value goes through SetBarValue,
 * which sets fill and number and restarts the trail's delay. If the fill changed too, the bar
 * returns to full opacity and another routine waits for the display time to run out. The routines
 * signal through flags, and OnFrame then moves the trail and the fade.
 */
#include <game/multiplayer/UI/FloatingBar.h>

#include <base/Log.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>
#include <netplay/NetView.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace game {
namespace {

constexpr const char* kContext = "FloatingBar";

/// The shortest text that reads back as the same float ("75", "82.5").
std::string PlainFloat(float value) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the string is built from the start and end pointers.
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace

void FloatingBar::Serialize(engine::Archive& a) {
    a.Field("type", type);
    a.Field("displayType", displayType);
    a.Field("realTimeTracking", realTimeTracking);
    a.Field("allTexts", allTexts);
    a.Field("allImages", allImages);
    a.Field("coloredBar", coloredBar);
    a.Field("colorBarFillOffset", colorBarFillOffset);
    a.Field("fillBar", fillBar);
    a.Field("fillDelay", fillDelay);
    a.Field("fillSpeed", fillSpeed);
    a.Field("displayBarNumber", displayBarNumber);
    a.Field("controller", controller);
    a.Field("startHidden", startHidden);
    a.Field("displayTime", displayTime);
    a.Field("fadeOut", fadeOut);
    a.Field("fadeSpeed", fadeSpeed);
    a.Field("onlyEnableForNoneOwner", onlyEnableForNoneOwner);
}

void FloatingBar::OnCreate() {
    _alpha = startHidden ? 0.0f : 1.0f;
    SetElementsAlpha(_alpha);
    _prevFillAmount = coloredBar ? coloredBar->FillAmount() : 1.0f;
}

void FloatingBar::OnStart() {
    const engine::Ref<engine::SceneObject> self = Owner();
    if (!self) return;
    if (!controller) {
        // A controller set in content is kept. Otherwise the search goes from the parent upwards,
        // then to this object, then to its children; with none found the bar switches itself off.
        const engine::Ref<engine::SceneObject> parent = GetTransform().Parent();
        if (parent) controller = parent->FindInParents<kit::CharacterController>(true);
        if (!controller) controller = Get<kit::CharacterController>();
        if (!controller) controller = FindInChildren<kit::CharacterController>(true);
    }
    if (!controller) {
        self->SetActive(false);
        return;
    }
    if (!coloredBar) base::Log::Error(kContext, std::string("\"") + std::string(Name()) + "\" has no coloured bar; it shows no fill");
    _useRealTimeTracking = true;
    // OnFrame rereads only the value; the maximum stays as it is read here.
    _maxNumber = ReadMax();
    _trackedNumber = ReadValue();
    // Both start equal, so the comparison in OnFrame finds no change until the value really moves.
    _preNumberValue = _trackedNumber;
    if (onlyEnableForNoneOwner) {
        const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*controller);
        // A character without a network view keeps its bar, since ownership can only be told from
        // a view.
        if (view && view->OwnedHere()) self->SetActive(false);
    }
}

float FloatingBar::ReadValue() const {
    if (type == FloatingBarType::Stamina) return controller ? controller->currentStamina : 0.0f;
    return controller ? controller->currentHealth : 0.0f;
}

float FloatingBar::ReadMax() const {
    if (type == FloatingBarType::Stamina) return controller ? controller->maxStamina : 0.0f;
    return controller ? static_cast<float>(controller->maxHealth) : 0.0f;
}

// Without a coloured bar this returns the stored amount, so OnFrame never sees the fill change and
// does not start the display time.
float FloatingBar::ColoredFill() const { return coloredBar ? coloredBar->FillAmount() : _prevFillAmount; }

float FloatingBar::GetRemaining() const {
    // A zero maximum would give no number at all; an empty bar is what it means.
    if (!(_maxNumber > 0.0f)) return 0.0f;
    // 75 of 150 gives 0.5. Nothing is clamped here, so a value above the maximum gives more than
    // 1.
    return _trackedNumber / _maxNumber;
}

int FloatingBar::GetWholeNumber() const {
    const float rounded = std::nearbyint(_trackedNumber);  // the default mode rounds halves to even
    if (!std::isfinite(rounded)) return 0;
    // Beyond int the conversion is undefined; no bar shows such a number honestly anyway.
    return static_cast<int>(std::clamp(rounded, -2.0e9f, 2.0e9f));
}

void FloatingBar::SetBarValue() {
    const float remaining = GetRemaining();
    if (coloredBar) coloredBar->SetFillAmount(remaining + colorBarFillOffset);
    std::string number;
    switch (displayType) {
        case NumberDisplayType::Whole: number = std::to_string(GetWholeNumber()); break;
        // 60 of 120 is a ratio of 0.5 and reads "50%".
        case NumberDisplayType::Percent: number = PlainFloat(remaining * 100.0f) + "%"; break;
        case NumberDisplayType::Raw: number = PlainFloat(_trackedNumber); break;
    }
    if (displayBarNumber) displayBarNumber->SetText(std::move(number));
    // Each refresh restarts the wait, so the trail moves only once the value has settled.
    if (adjustRoutine_.IsRunning()) StopRoutine(adjustRoutine_);
    adjustRoutine_ = StartRoutine(DelayAdjustFillBar());
}

void FloatingBar::SetElementsAlpha(float alpha) {
    for (const engine::Ref<ui::Label>& text : allTexts) {
        if (!text) continue;
        engine::Color color = text->GetColor();
        color.a = alpha;
        text->SetColor(color);
    }
    for (const engine::Ref<ui::Image>& image : allImages) {
        if (!image) continue;
        engine::Color color = image->GetColor();
        color.a = alpha;
        image->SetColor(color);
    }
}

engine::Routine FloatingBar::DelayAdjustFillBar() {
    // Halts a trail that is already moving, so it waits out the new delay as well.
    _adjustFillBar = false;
    co_await engine::Seconds(fillDelay);
    _adjustFillBar = true;
}

engine::Routine FloatingBar::DelayFadeElements() {
    _fade = false;
    const engine::Ref<FloatingBar> self(this);
    // OnFrame counts the display time down, and this wait ends once it reaches zero. The reference
    // is tested first, so a component that has gone also ends the wait.
    engine::Until shown([self] { return !self || self->_currentDisplayTime <= 0.0f; });
    co_await std::move(shown);
    if (fadeOut) {
        _fade = true;
    } else {
        _alpha = 0.0f;
        SetElementsAlpha(_alpha);
    }
}

void FloatingBar::OnFrame() {
    const float dt = static_cast<float>(engine::Clock::Current().Delta());
    if (realTimeTracking && _useRealTimeTracking) {
        const float value = ReadValue();
        // SetBarValue runs only on a difference, and _preNumberValue is brought level below, so
        // one change causes one refresh.
        if (value != _preNumberValue) {
            _updateNow = true;
            _trackedNumber = value;
        }
    }
    if (_updateNow) {
        _updateNow = false;
        _preNumberValue = _trackedNumber;
        SetBarValue();
        const float fill = ColoredFill();
        // Compares the fill, not the number: a new value that leaves the fill where it was updates
        // the text but does not bring a faded bar back.
        if (fill != _prevFillAmount) {
            _prevFillAmount = fill;
            _alpha = 1.0f;
            SetElementsAlpha(_alpha);
            // Set before the routine starts; with the old time already at zero, its wait could end
            // at once.
            _currentDisplayTime = displayTime;
            if (fadeRoutine_.IsRunning()) StopRoutine(fadeRoutine_);
            fadeRoutine_ = StartRoutine(DelayFadeElements());
        }
    }
    if (_adjustFillBar) {
        if (!fillBar) {
            _adjustFillBar = false;
        } else {
            // SetBarValue added the offset to the coloured fill, so it is taken off again here. A
            // ratio of 0.5 with an offset of 0.05 colours up to 0.55 while the trail aims for 0.5.
            const float target = ColoredFill() - colorBarFillOffset;
            const float trail = fillBar->FillAmount();
            // A gain makes the trail jump up at once; only a loss slides. This branch also ends a
            // slide that overshot: with a target of 0.5 and steps of 0.01, 0.505 drops to 0.495
            // and is set to 0.5 on the next frame.
            if (trail < target) {
                fillBar->SetFillAmount(target);
                _adjustFillBar = false;
            } else if (trail > target) {
                const float next = trail - dt * fillSpeed;
                if (next <= 0.0f) {
                    fillBar->SetFillAmount(0.0f);
                    _adjustFillBar = false;
                } else {
                    fillBar->SetFillAmount(next);
                }
            }
        }
    }
    if (_fade) {
        // fadeSpeed is opacity per second: at 2, a full bar is gone after half a second.
        _alpha -= dt * fadeSpeed;
        if (_alpha <= 0.0f) {
            _alpha = 0.0f;
            _fade = false;
        }
        SetElementsAlpha(_alpha);
    }
    // Runs last, so a display time set in this frame already loses this frame's delta.
    if (_currentDisplayTime > 0.0f) _currentDisplayTime -= dt;
}

}  // namespace game
