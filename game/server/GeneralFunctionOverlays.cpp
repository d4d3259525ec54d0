// The shared overlays: toast, loading views, confirmation, no-network and the click sound.
#include <game/server/GeneralFunction.h>

#include <game/home/SettingScreen.h>

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/economy/Store/StoreManager.h>
#include <game/social/ChatUI/ChatPopup.h>
#include <game/social/GameRequestPopup.h>

#include <base/Log.h>
#include <engine/content/AssetViews.h>
#include <engine/anim/Tweens.h>
#include <engine/core/Clock.h>
#include <engine/core/Transform.h>
#include <engine/sound/Sound.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <algorithm>

namespace game {

namespace {

constexpr std::string_view kLog = "game.server";

// Turns a null component into an empty reference, so callers test one object instead of the
// component and its owner.
engine::Ref<engine::SceneObject> ObjectOf(const engine::Component* component) {
    return component ? engine::Ref<engine::SceneObject>(component->Owner()) : engine::Ref<engine::SceneObject>();
}

}  // namespace

void GeneralFunction::ShowToast(std::string_view msg, float time, bool playSound) {
    const std::string text = ExtentionMethods::WrapText(msg, 60);
    if (toastView) {
        const engine::Ref<engine::SceneObject> object = ObjectOf(toastView.Get());
        // Scale tweens left from an earlier toast would otherwise shrink this one before its time.
        engine::Tweens::Cancel(object);
        if (const auto label = object->FindInChildren<ui::Label>(true)) label->SetText(text);
        object->SetActive(true);
        object->GetTransform().SetLocalScale(glm::vec3(0.0f));
        // The four tweens start together and are staggered by delays. With a time of 2, alpha
        // rises until 0.25 and scale until 0.5; shrinking starts at 2 and fading at 2.25, so both
        // end at 2.5. Unscaled keeps the toast moving while game time is stopped.
        engine::Tweens::Start(engine::Tweens::Alpha(toastView, 1, 0.25f).WithEase(engine::Ease::InOutBack).Unscaled());
        engine::Tweens::Start(engine::Tweens::Scale(object, glm::vec3(1.0f), 0.5f).WithEase(engine::Ease::OutBack).Unscaled());
        engine::Tweens::Start(
            engine::Tweens::Alpha(toastView, 0, 0.25f).WithEase(engine::Ease::InOutBack).Delay(time + 0.25f).Unscaled());
        engine::Tweens::Start(
            engine::Tweens::Scale(object, glm::vec3(0.0f), 0.5f).WithEase(engine::Ease::InBack).Delay(time).Unscaled());
    }
    // Sound and log do not depend on the view, so a toast without an assigned toastView is still
    // heard and logged.
    if (playSound) GameManager::PlaySFXSound(engine::ClipOf(toastSound), 1);
    base::Log::Info(kLog, "Toast : " + text);
}

void GeneralFunction::SetLoadingView(bool value, std::string_view loadInfo, std::string_view detailsText) {
    base::Log::Info(kLog, std::string("setLoadingView ") + (value ? "True" : "False") + " " + std::string(loadInfo) + " " +
                              std::string(detailsText));
    // The details are replaced on closing too, whereas the main text changes only on opening and
    // so stays readable while the view closes.
    if (loadingDetailsText) loadingDetailsText->SetText(std::string(detailsText));
    if (value) {
        if (loadingText) loadingText->SetText(std::string(loadInfo));
        if (loadingViewFull) loadingViewFull->Open();
    } else if (loadingViewFull) {
        loadingViewFull->Close();
    }
}

void GeneralFunction::SetSmallLoadingView(bool value, std::string_view msg) {
    if (!loadingViewSmall) return;
    loadingViewSmall->SetActive(value);
    if (value) {
        if (const auto label = loadingViewSmall->FindInChildren<ui::Label>(true)) label->SetText(std::string(msg));
        // Showing the view again while it is already open only changes the text; the running spin
        // is kept instead of a second one being stacked on it.
        if (loadingViewSmallIcon && !engine::Tweens::IsTweening(loadingViewSmallIcon)) {
            // 720 degrees in 2 seconds is one turn per second, and -1 repeats it without end, so
            // it lasts until it is cancelled below.
            engine::Tweens::Start(engine::Tweens::Rotate(loadingViewSmallIcon, glm::vec3(0, 0, 720), 2)
                                      .Loops(engine::TweenLoop::Restart, -1));
        }
    } else if (loadingViewSmallIcon) {
        // The endless spin has to be cancelled first, or it would compete with the short tween
        // that turns the icon upright.
        engine::Tweens::Cancel(loadingViewSmallIcon);
        engine::Tweens::Start(engine::Tweens::Rotate(loadingViewSmallIcon, glm::vec3(0), 0.01f));
    }
}

void GeneralFunction::UpdateLoadingSlider(bool b, float sliderValue, std::string_view loadInfo, std::string_view detailsText) {
    if (slider) {
        // The flag b affects only the slider's visibility; its value and both texts are written
        // even when it is being hidden.
        slider->Owner()->SetActive(b);
        slider->SetValue(sliderValue);
    }
    if (loadingText) loadingText->SetText(std::string(loadInfo));
    if (loadingDetailsText) loadingDetailsText->SetText(std::string(detailsText));
}

void GeneralFunction::ShowConfirmDialoag(std::string_view title, std::string_view msg, std::function<void()> onYes,
                                         std::function<void()> onNo, std::string_view yesBtn, std::string_view noBtn) {
    if (CDTitleLbl) CDTitleLbl->SetText(std::string(title));
    if (CDMessageLbl) CDMessageLbl->SetText(std::string(msg));
    if (CDYesLbl) CDYesLbl->SetText(std::string(yesBtn));
    if (CDNoLbl) CDNoLbl->SetText(std::string(noBtn));
    auto bind = [this](const engine::Ref<ui::Button>& button, std::function<void()> action) {
        if (!button) return;
        // The buttons are shared by all confirmations, so the previous caller's action must be
        // removed or it would run along with the new one.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([this, action = std::move(action)] {
            playBtnClick();
            if (confirmDialog) confirmDialog->Close();
            // An empty action is allowed: the button then only plays the click and closes the
            // dialog.
            if (action) action();
        });
    };
    bind(CDYesBtn, std::move(onYes));
    bind(CDNoBtn, std::move(onNo));
    if (confirmDialog) confirmDialog->Open();
}

void GeneralFunction::ShowNoNetworkPopup(bool isActive) {
    const engine::Ref<engine::SceneObject> small = ObjectOf(networkPopupSmall.Get());
    if (isActive) {
        if (networkPopupContent) networkPopupContent->SetActive(true);
        // Offline play gets the small pulsing notice, which leaves the game usable; other states
        // get the full popup. Each branch acts only when its own form is not yet active, so
        // repeated calls do not restart or stack anything.
        if (GameManager::currentGamePlayingStatus == GamePlayingStatus::PlayingOffline) {
            if (small && !small->IsActiveSelf()) {
                if (networkPopupFull) networkPopupFull->SetActive(false);
                small->SetActive(true);
                networkPopupSmall->SetAlpha(1);
                // Starts from the full alpha set above and swings between 1 and 0 endlessly, one
                // second each way, until the tween is cancelled.
                engine::Tweens::Start(engine::Tweens::Alpha(networkPopupSmall, 0, 1).Loops(engine::TweenLoop::PingPong, -1));
            }
        } else if (networkPopupFull && !networkPopupFull->IsActiveSelf()) {
            networkPopupFull->SetActive(true);
            if (small) {
                engine::Tweens::Cancel(small);
                small->SetActive(false);
            }
        }
    } else {
        if (networkPopupContent) networkPopupContent->SetActive(false);
        if (networkPopupFull) networkPopupFull->SetActive(false);
        if (small) {
            // The pulse has no end of its own, so it is cancelled whenever the notice is hidden.
            engine::Tweens::Cancel(small);
            small->SetActive(false);
        }
    }
    // Must stay last, because the pause state is worked out from whether the full popup is now
    // visible.
    UpdateAudioListenerPauseStatus();
}

// A missing socket counts as no connection.
void GeneralFunction::UpdateNetworkPopup() { ShowNoNetworkPopup(!socketIo || !socketIo->IsConnected()); }

void GeneralFunction::UpdateAudioListenerPauseStatus() {
    // Asks for visibility in the hierarchy, so a full popup under a hidden networkPopupContent
    // does not count.
    const bool fullPopup = networkPopupFull && networkPopupFull->IsActiveInHierarchy();
    // Recomputed from both causes each time instead of being toggled: when a load ends while the
    // full popup is showing, the sound stays paused. The small notice has no influence.
    audioPaused_ = fullPopup || isLoadingScene;
    engine::SoundSystem::Current().SetPaused(audioPaused_);
}

void GeneralFunction::CloseAllPopup() {
    // Log-out can run in any scene: popups of screens that are not there are skipped.
    auto snap = [](const engine::Ref<AnimPopup>& popup) {
        if (popup) popup->SetToClosePos();
    };
    if (const engine::Ref<SettingScreen> settings = SettingScreen::instance) {
        snap(settings->sendFeedbackPopup);
        snap(settings->reportBugPopup);
        snap(settings->popup);
    }
    snap(rateUsPopup);
    if (ChatPopup::intance) snap(ChatPopup::intance->popup);
    if (StoreManager::intance) snap(StoreManager::intance->packagePopup);
    snap(confirmDialog);
    if (GameRequestPopup::instance) GameRequestPopup::instance->SetRequestGamePopup(false);
}

void GeneralFunction::playBtnClick() { GameManager::PlaySFXSound(engine::ClipOf(btnClickClip), 1); }

engine::Routine GeneralFunction::StartFadeSound(engine::Ref<engine::SoundSource> source, float duration, float targetVolume) {
    if (!source) co_return;
    const float start = source->Volume();
    // Handles a zero duration up front, as the loop below would never run and the target volume
    // would not be set.
    if (duration <= 0) {
        source->SetVolume(targetVolume);
        co_return;
    }
    float elapsed = 0;
    while (elapsed < duration) {
        elapsed += static_cast<float>(engine::Clock::Current().Delta());
        // Checked on each pass, since the source can be destroyed while the routine waits for the
        // next frame.
        if (!source) co_return;
        // Interpolates from the starting volume, so rounding does not build up. From 1.0 to 0.2
        // over 2 seconds, 0.5 elapsed gives 1.0 + 0.25 * -0.8 = 0.8. The last frame usually
        // overshoots the duration; the clamp to 1 makes it land on the target.
        source->SetVolume(start + std::min(1.0f, elapsed / duration) * (targetVolume - start));
        co_await engine::NextFrame{};
    }
}

}  // namespace game
