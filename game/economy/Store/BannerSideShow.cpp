/*
 * Shows the holder's children as a row of slides and moves the holder sideways to bring the next
 * one into place. ResetSlideShowManager must run first, as it collects the slides, wires the
 * buttons and lays out the row. Each move reorders the slides around the new current one, then
 * tweens the holder. A running flag blocks further moves until the tween's time is over.
 */
#include <game/economy/Store/BannerSideShow.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

namespace game {

namespace {

constexpr std::string_view kAutoPlay = "NextSlide";

// Remainder that is never negative for a positive n: Mod(-1, 3) gives 2, where plain % gives -1. n
// must not be 0.
int Mod(int value, int n) { return ((value % n) + n) % n; }

/// Switches off every listener a button had (bound in data or added in code) and gives it one.
void OnlyAction(const engine::Ref<ui::Button>& button, std::function<void()> action) {
    button->onClick.RemoveAllListeners();
    // A binding left enabled would call its action besides the new listener, for one click.
    for (std::size_t i = 0; i < button->onClick.BindingCount(); ++i) button->onClick.SetBindingEnabled(i, false);
    button->onClick.AddListener(std::move(action));
}

}  // namespace

void BannerSideShow::Serialize(engine::Archive& a) {
    a.Field("continuePlayTime", continuePlayTime);
    a.Field("slideAnimTime", slideAnimTime);
    a.Field("centerSlideIndex", centerSlideIndex);
    a.Field("slideSize", slideSize);
    a.Field("infinateScroll", infinateScroll);
    a.Field("nextBtn", nextBtn);
    a.Field("preBtn", preBtn);
    a.Method("NextSlide", &BannerSideShow::NextSlide);
    a.Method("PreSlide", &BannerSideShow::PreSlide);
}

engine::Ref<ui::Rect> BannerSideShow::currnentSlide() const {
    if (currentSlideIndex < 0 || currentSlideIndex >= static_cast<int>(slideList.size())) return {};
    return slideList[static_cast<std::size_t>(currentSlideIndex)];
}

void BannerSideShow::ResetSlideShowManager() {
    const engine::Ref<engine::SceneObject> holder = Owner();
    if (!holder) return;
    const auto children = holder->GetTransform().Children();
    if (children.size() <= 2) base::Log::Info("game.store", "SlideShow Requiered min 3 Child");
    slideList.clear();
    for (const auto& child : children) {
        // Children already marked for destruction can still be listed here and must not become
        // slides.
        if (child->IsPendingDestroy()) continue;
        slideList.push_back(child->GetOrAdd<ui::Rect>());
    }
    if (nextBtn && preBtn) {
        const engine::Ref<BannerSideShow> self(this);
        OnlyAction(nextBtn, [self] {
            if (self) self->NextSlide();
        });
        OnlyAction(preBtn, [self] {
            if (self) self->PreSlide();
        });
    }
    const bool several = slideList.size() > 1;
    if (nextBtn && nextBtn->Owner()) nextBtn->Owner()->SetActive(several);
    if (preBtn && preBtn->Owner()) preBtn->Owner()->SetActive(several);
    currentPosX = 0;
    currentSlideIndex = 0;
    UpdateSlidePositions();
    UpdateUI();
}

void BannerSideShow::UpdateSlidePositions() {
    const int n = static_cast<int>(slideList.size());
    for (int i = 0; i < n; ++i) {
        const auto& slide = slideList[static_cast<std::size_t>(Mod(i + currentSlideIndex, n))];
        if (!slide) continue;
        // With five slides, centerSlideIndex 1, slide 0 current and a size of 25, slide 4 goes to
        // -25, slide 0 to 0 and slide 3 to 75, relative to currentPosX.
        slide->SetAnchoredPosition({currentPosX + slideSize * static_cast<float>(Mod(i + centerSlideIndex, n) - centerSlideIndex), 0});
    }
}

void BannerSideShow::NextSlide() {
    // The empty check also keeps Move from dividing by zero in Mod.
    if (isSlideShowRunning || slideList.empty()) return;
    StartRoutine(Move(1));
}

void BannerSideShow::PreSlide() {
    if (isSlideShowRunning || slideList.empty()) return;
    StartRoutine(Move(-1));
}

engine::Routine BannerSideShow::Move(int step) {
    isSlideShowRunning = true;
    UpdateUI();
    const int n = static_cast<int>(slideList.size());
    currentSlideIndex = Mod(currentSlideIndex + step, n);
    // The row shifts one way and the holder the other by the same distance, so the new current
    // slide ends where the old one stood.
    currentPosX += slideSize * static_cast<float>(step);
    UpdateSlidePositions();
    if (const engine::Ref<engine::SceneObject> holder = Owner()) {
        glm::vec3 to = holder->GetTransform().LocalPosition();
        to.x -= slideSize * static_cast<float>(step);
        engine::Tweens::Start(engine::Tweens::Move(holder, to, slideAnimTime));
    }
    co_await engine::Seconds(slideAnimTime);
    isSlideShowRunning = false;
    UpdateUI();
}

void BannerSideShow::UpdateUI() {
    if (!nextBtn || !preBtn) return;
    const int n = static_cast<int>(slideList.size());
    // Without infinateScroll the buttons stop at the ends: of three slides, index 2 disables next.
    // Timed moves do not pass through here and wrap round.
    nextBtn->SetInteractable(!isSlideShowRunning && (infinateScroll || currentSlideIndex < n - 1));
    preBtn->SetInteractable(!isSlideShowRunning && (infinateScroll || currentSlideIndex > 0));
}

void BannerSideShow::SetAutoPlay(bool on) {
    // Cancelled first, so repeated calls never leave two timers running.
    CancelScheduled(kAutoPlay);
    isContinuePlay = on;
    // The slide count is read at this moment, so the slides must have been collected before.
    if (on && slideList.size() > 2) {
        const engine::Ref<BannerSideShow> self(this);
        ScheduleRepeating(std::string(kAutoPlay), continuePlayTime, continuePlayTime, [self] {
            if (self) self->NextSlide();
        });
    }
}

}  // namespace game
