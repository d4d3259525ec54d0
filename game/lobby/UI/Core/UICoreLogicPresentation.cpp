// The presentation side of the lobby controller: music fades, interface sounds, the loading
// page and the small screen operations.
#include <game/lobby/UI/Core/UICoreLogic.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/multiplayer/Core/ChatBox.h>
#include <game/multiplayer/Core/NetworkManager.h>

#include <engine/content/AssetViews.h>
#include <engine/core/Clock.h>
#include <engine/platform/App.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/Pointer.h>

namespace game {

namespace {

// Asks the network manager for its chat box first and searches the scene only when the manager or
// its box is missing. The result can still be empty, so callers test it.
engine::Ref<ChatBox> SceneChatBox() {
    if (NetworkManager::networkManager && NetworkManager::networkManager->GetChabox()) {
        return NetworkManager::networkManager->GetChabox();
    }
    return engine::FindObjectOfType<ChatBox>();
}

// Compares the object's own switch, not its state in the hierarchy, so an object already set as
// wanted is left alone even under an inactive parent. An empty reference is skipped.
void Show(const engine::Ref<engine::SceneObject>& object, bool on) {
    if (object && object->IsActiveSelf() != on) object->SetActive(on);
}

template <class T>
void ShowOwner(const engine::Ref<T>& component, bool on) {
    if (component) Show(component->Owner(), on);
}

}  // namespace

void UICoreLogic::RestartMusic() {
    if (!musicSource) return;
    musicSource->Stop();
    musicSource->Play();
}

void UICoreLogic::StopMusic() {
    if (musicSource) musicSource->Stop();
}

void UICoreLogic::PlayMusic() {
    if (musicSource) musicSource->Play();
}

void UICoreLogic::EnableMusic(bool on) {
    if (musicSource) musicSource->SetEnabled(on);
}

// Only chooses the direction; OnFrame moves the volume. Setting one flag clears the other,
// otherwise both steps would run in the same frame and cancel out. A source already at or above
// startVolume needs no fade in, and a silent one no fade out.
void UICoreLogic::FadeMusic(bool fadeOut) {
    if (!musicSource) return;
    const float volume = musicSource->Volume();
    if (!fadeOut && volume < startVolume) {
        fadeInAudio = true;
        _fadeOutAudio = false;
    } else if (fadeOut && volume > 0.0f) {
        _fadeOutAudio = true;
        fadeInAudio = false;
    }
}

void UICoreLogic::LoopMusic(bool loop) {
    if (musicSource) musicSource->SetLoop(loop);
}

void UICoreLogic::SetMusicVolume(float volume) {
    if (musicSource) musicSource->SetVolume(volume);
}

void UICoreLogic::SetMusicAudio(engine::Ref<engine::AudioClipAsset> clip) {
    if (musicSource) musicSource->SetClip(engine::ClipOf(clip));
}

void UICoreLogic::PlayMouseEnter() { lobby::PlayClip(soundSource, mouseEnter, mouseEnterVolume); }
void UICoreLogic::PlayMouseExit() { lobby::PlayClip(soundSource, mouseExit, mouseExitVolume); }
void UICoreLogic::PlayMouseClick() { lobby::PlayClip(soundSource, mouseClick, mouseClickVolume); }
void UICoreLogic::PlayFinalClick() { lobby::PlayClip(soundSource, finalClick, finalClickVolume); }

// Picture and description share one alpha and fade together, each keeping its own colour. The
// title is not touched.
void UICoreLogic::SetLoadingAlpha(float alpha) {
    if (mainLoadingImage) {
        engine::Color c = mainLoadingImage->GetColor();
        c.a = alpha;
        mainLoadingImage->SetColor(c);
    }
    if (loadingDescText) {
        engine::Color c = loadingDescText->GetColor();
        c.a = alpha;
        loadingDescText->SetColor(c);
    }
}

// Opening resets the bar, both indices and the alpha before the objects are shown, so nothing of
// the previous page is seen. Closing also clears the tracking and cycling flags, which stops the
// page work in OnFrame.
void UICoreLogic::EnableLoadingPage(bool enabled) {
    if (!enabled) {
        Show(loadingParent, false);
        ShowOwner(mainLoadingImage, false);
        ShowOwner(loadingTitleText, false);
        ShowOwner(loadingDescText, false);
        _trackLoadingBar = false;
        _cycleLoadingPage = false;
        return;
    }
    Show(loadingParent, true);
    ResetLoadingBar();
    // A single picture with a single description has nothing to change to, so such a page stays
    // still.
    _cycleLoadingPage = loadingImages.size() > 1 || loadingDesc.size() > 1;
    _selectedLoadImageIndex = 0;
    _selectedDescTextIndex = 0;
    _loadFading = false;
    SetLoadingAlpha(1.0f);
    if (mainLoadingImage && !loadingImages.empty()) mainLoadingImage->SetSprite(engine::SpriteOf(loadingImages.front()));
    if (loadingTitleText) loadingTitleText->SetText(loadingTitle);
    if (loadingDescText && !loadingDesc.empty()) loadingDescText->SetText(loadingDesc.front());
    ShowOwner(mainLoadingImage, true);
    ShowOwner(loadingTitleText, true);
    ShowOwner(loadingDescText, true);
    // Tracking is not switched on here: the routine does it once a load is really under way.
    StartRoutine(WaitForSceneToStartLoading());
    OnStartLoading.Raise();
}

// Progress may still read 1 from an earlier load. Tracking the bar at once would then make OnFrame
// take the page for finished and close it, so the routine waits until progress drops below 1.
engine::Routine UICoreLogic::WaitForSceneToStartLoading() {
    // Named before the wait: gcc 12 loses a lambda built inside co_await.
    engine::Until wait9([] { return lobby::LevelLoadingProgress() < 1.0f; });
    co_await std::move(wait9);
    _trackLoadingBar = true;
}

void UICoreLogic::ResetLoadingBar() {
    if (loadingBar) loadingBar->SetFillAmount(0.0f);
}

void UICoreLogic::OnFrame() {
    const double dt = engine::Clock::Current().Delta();
    if (fadeInAudio && musicSource) {
        // The speed is in volume units per second: at 0.5, a frame of 0.02 s adds 0.01. The fade
        // out below uses the same speed.
        const float v = musicSource->Volume() + static_cast<float>(dt) * fadeInSpeed;
        // Clamping to the target keeps a long frame from overshooting startVolume, and clearing
        // the flag ends the fade.
        if (v >= startVolume) {
            musicSource->SetVolume(startVolume);
            fadeInAudio = false;
        } else {
            musicSource->SetVolume(v);
        }
    }
    if (_fadeOutAudio && musicSource) {
        const float v = musicSource->Volume() - static_cast<float>(dt) * fadeInSpeed;
        if (v <= 0.0f) {
            musicSource->SetVolume(0.0f);
            _fadeOutAudio = false;
        } else {
            musicSource->SetVolume(v);
        }
    }
    if (_trackLoadingBar) {
        const float progress = lobby::LevelLoadingProgress();
        if (loadingBar) loadingBar->SetFillAmount(progress);
        // Listeners hear of the completed load while the page is still up. Closing it then clears
        // _trackLoadingBar, so the event is not raised again on the next frame.
        if (progress >= 1.0f) {
            OnCompleteLevelLoading.Raise();
            EnableLoadingPage(false);
        }
    }
    if (_cycleLoadingPage) {
        if (!_loadFading) {
            // The timer runs only between fades, so the display time counts the span in which the
            // picture is fully shown.
            _loadingFadeTimer += dt;
            // Each picture is held for the display time before it fades.
            if (_loadingFadeTimer >= loadingImageDisplayTime) {
                _loadingFadeTimer = 0;
                _loadFading = true;
                // A visible picture fades out first; one that is already transparent goes straight
                // to fading in.
                _loadIsFadingOut = !mainLoadingImage || mainLoadingImage->GetColor().a != 0.0f;
            }
        }
        if (_loadFading) {
            // The image's current alpha is the only record of how far the fade has come. With a
            // fade speed of 2, a frame of 0.1 s moves it by 0.2, so a full fade out takes about
            // half a second.
            const float alpha = mainLoadingImage ? mainLoadingImage->GetColor().a : 1.0f;
            const float step = static_cast<float>(dt) * loadingPageFadeSpeed;
            const float next = _loadIsFadingOut ? alpha - step : alpha + step;
            // Pictures and texts are exchanged at zero alpha, where the change can't be seen.
            if (next <= 0.0f) {
                SetLoadingAlpha(0.0f);
                _loadFading = false;
                if (!loadingImages.empty()) {
                    // The index wraps round: with three pictures, 2 is followed by 0. Descriptions
                    // advance by their own count, so lists of different lengths drift apart and
                    // pair up differently each round.
                    _selectedLoadImageIndex = (_selectedLoadImageIndex + 1) % static_cast<int>(loadingImages.size());
                    if (mainLoadingImage) {
                        mainLoadingImage->SetSprite(engine::SpriteOf(loadingImages[static_cast<std::size_t>(_selectedLoadImageIndex)]));
                    }
                }
                if (!loadingDesc.empty()) {
                    _selectedDescTextIndex = (_selectedDescTextIndex + 1) % static_cast<int>(loadingDesc.size());
                    if (loadingDescText) loadingDescText->SetText(loadingDesc[static_cast<std::size_t>(_selectedDescTextIndex)]);
                }
                // The next picture fades in at once.
                _loadFading = true;
                _loadIsFadingOut = false;
            } else if (next >= 1.0f) {
                SetLoadingAlpha(1.0f);
                // The cycle is complete; with the fade flag down, the display timer starts
                // counting again from the zero set when the fade began.
                _loadFading = false;
            } else {
                SetLoadingAlpha(next);
            }
        }
    }
}

void UICoreLogic::QuitGame() { engine::App::Quit(); }

void UICoreLogic::EnableChatboxSlideOut(bool enabled) {
    if (const engine::Ref<ChatBox> box = SceneChatBox()) box->EnableChat(enabled);
}

void UICoreLogic::EnableChatBoxVisibility(bool visible) {
    if (const engine::Ref<ChatBox> box = SceneChatBox()) box->EnableVisualBox(visible);
}

void UICoreLogic::SavePlayerUIs() {
    for (const engine::Ref<engine::SceneObject>& object : engine::FindAllWithTag("PlayerUI")) _playerUIs.push_back(object);
}

// Saving appends to the list, so it must be cleared first or the objects found before would be
// listed twice.
void UICoreLogic::RefreshPlayerUIs() {
    ClearPlayerUIs();
    SavePlayerUIs();
}

void UICoreLogic::EnableSavedPlayerUI(bool enabled) {
    for (const engine::Ref<engine::SceneObject>& object : _playerUIs) Show(object, enabled);
}

// The selection is put off to the end of the frame by a routine, which is not started on an
// inactive or disabled controller. MouseSelectTarget selects at once, without that check.
void UICoreLogic::MouseSelect(engine::Ref<engine::SceneObject> target) {
    if (!IsActiveAndEnabled()) return;
    StartRoutine(MouseSelectHandle(std::move(target)));
}

engine::Routine UICoreLogic::MouseSelectHandle(engine::Ref<engine::SceneObject> target) {
    co_await engine::EndOfFrame{};
    MouseSelectTarget(target);
}

void UICoreLogic::MouseSelectTarget(engine::Ref<engine::SceneObject> target) { ui::Pointer::Select(target); }

// An empty scene reference raises the event with an empty name instead of being dropped.
void UICoreLogic::SceneLoaded(engine::Ref<engine::Scene> scene) { OnSceneLoaded.Raise(scene ? scene->Name() : std::string()); }

}  // namespace game
