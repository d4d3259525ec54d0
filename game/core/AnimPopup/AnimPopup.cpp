/*
 * Drives a popup through opening and closing. Open and Close play their clip and reach Animate
 * through the virtual OpenTween and CloseTween. Animate cancels the running tween, updates the
 * open stack and starts what MakeTween returns. Its end step sets isOpen and raises the event, so
 * a cancelled run changes neither.
 */
#include <game/core/AnimPopup/AnimPopup.h>

#include <game/core/AnimPopup/AnimPopupManager.h>
#include <game/core/GameManager.h>

#include <engine/content/AssetViews.h>
#include <engine/anim/Tweens.h>

namespace game {

void AnimPopup::Open() {
    PlayPopupClip(OpenPopupClip);
    OpenTween();
}

void AnimPopup::Close() {
    PlayPopupClip(ClosePopupClip);
    CloseTween();
}

void AnimPopup::PlayPopupClip(const std::shared_ptr<const engine::SoundClip>& clip) {
    // A missing clip is skipped; the game's sound effects are silent while switched off.
    if (clip) GameManager::PlaySFXSound(clip, 1.0F);
}

bool AnimPopup::isPlaying() const { return engine::Tweens::IsTweening(Owner()); }

void AnimPopup::OpenTween() { Animate(true); }
void AnimPopup::CloseTween() { Animate(false); }

void AnimPopup::Animate(bool toOpen) {
    BeforeAnimate(toOpen);
    // MakeTween puts its tween on this same object, which lets the cancel below and isPlaying find
    // it.
    const engine::Ref<engine::SceneObject> owner = Owner();
    // A reversal stops the running animation where it is; its end step never runs.
    engine::Tweens::Cancel(owner);
    if (UsesOpenStack()) {
        const engine::Ref<AnimPopupManager> manager = AnimPopupManager::intance();
        const engine::Ref<AnimPopup> self(this);
        if (manager) {
            if (toOpen) {
                manager->AddToOpenPopup(self);
            } else {
                manager->RemoveToOpenPopup(self);
            }
        }
    }
    engine::TweenSpec spec = MakeTween(toOpen);
    // The end step keeps an order: AfterAnimate still sees the old isOpen, while listeners of the
    // event see the new one.
    spec.WithEase(curveType)
        .Unscaled(ignoreTimeScale)
        .OnComplete([self = engine::Ref<AnimPopup>(this), toOpen] {
            self->AfterAnimate(toOpen);
            self->isOpen = toOpen;
            if (toOpen) {
                self->onOpen.Raise();
            } else {
                self->onClose.Raise();
            }
        });
    engine::Tweens::Start(std::move(spec));
}

engine::TweenSpec AnimPopup::MakeTween(bool /*toOpen*/) { return engine::Tweens::Timer(Owner(), animTime); }

// With nothing visible to place, the base sets only the flag. An override has to set isOpen itself
// or call this.
void AnimPopup::SetToOpenPos() { isOpen = true; }
void AnimPopup::SetToClosePos() { isOpen = false; }

void AnimPopup::OnActivate() {
    // Runs at each activation; RegisterPopup ignores a popup that is already listed.
    const engine::Ref<AnimPopupManager> manager = AnimPopupManager::intance();
    if (manager) manager->RegisterPopup(engine::Ref<AnimPopup>(this));
}

void AnimPopup::OnStart() {
    // Brings what is shown into line with the isOpen read from content, through the virtual
    // setters so that a variant places itself.
    if (isOpen) {
        SetToOpenPos();
    } else {
        SetToClosePos();
    }
}

void AnimPopup::OnFieldsRead() {
    // Converts only a clip that content named, so one assigned in code is kept.
    if (openClipAsset_) OpenPopupClip = engine::ClipOf(openClipAsset_);
    if (closeClipAsset_) ClosePopupClip = engine::ClipOf(closeClipAsset_);
}

void AnimPopup::Serialize(engine::Archive& archive) {
    archive.Field("isOpen", isOpen);
    archive.Field("closeOnEsc", closeOnEsc);
    archive.Field("ignoreTimeScale", ignoreTimeScale);
    archive.Field("animTime", animTime);
    archive.Field("curveType", curveType);
    archive.Field("onClose", onClose);
    archive.Field("onOpen", onOpen);
    // The clip names fill the private asset references; OnFieldsRead then derives the public clips
    // from them.
    archive.Field("OpenPopupClip", openClipAsset_);
    archive.Field("ClosePopupClip", closeClipAsset_);
    archive.Method("Open", &AnimPopup::Open);
    archive.Method("Close", &AnimPopup::Close);
    archive.Method("SetToOpenPos", &AnimPopup::SetToOpenPos);
    archive.Method("SetToClosePos", &AnimPopup::SetToClosePos);
}

}  // namespace game
