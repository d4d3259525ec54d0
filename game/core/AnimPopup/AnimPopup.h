#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/anim/Ease.h>
#include <engine/anim/Tween.h>

#include <memory>

namespace engine {
struct SoundClip;
}

namespace game {

/// A panel that is open or closed and moves between the two by an animation of `animTime`.
/// Screens call `Open` and `Close` and listen to `onOpen` and `onClose`. `isOpen` changes when
/// an animation ends; the open-popup stack of `AnimPopupManager` changes when it begins. This
/// base animates nothing visible (a timer on its own object); the variants fade, scale or move.
class AnimPopup : public engine::Component {
public:
    bool isOpen = false;
    bool closeOnEsc = false;
    bool ignoreTimeScale = true;
    float animTime = 0.3F;
    engine::Ease curveType = engine::Ease::Linear;
    engine::ContentEvent<> onClose;
    engine::ContentEvent<> onOpen;
    /// Played as sound effects (silent while the player has them switched off).
    std::shared_ptr<const engine::SoundClip> OpenPopupClip;
    std::shared_ptr<const engine::SoundClip> ClosePopupClip;

    void Open();
    void Close();

    /// True while it animates: here, while a tween runs on its own object.
    [[nodiscard]] virtual bool isPlaying() const;
    virtual void OpenTween();
    virtual void CloseTween();
    /// Puts it open or closed at once: no animation, event, sound or stack change.
    virtual void SetToOpenPos();
    virtual void SetToClosePos();

    void Serialize(engine::Archive& archive);
    /// Turns the clips content names ("OpenPopupClip", "ClosePopupClip") into the played ones.
    void OnFieldsRead();

protected:
    void OnActivate() override;
    void OnStart() override;

    /// The tween toward the open or closed value of what the variant animates, on its own
    /// object; the common steps (cancel, stack, ease, clock, end) are added around it.
    [[nodiscard]] virtual engine::TweenSpec MakeTween(bool toOpen);
    /// Whether it joins the open-popup stack (the move variant does not).
    [[nodiscard]] virtual bool UsesOpenStack() const { return true; }
    /// Run as the animation is asked for, before anything else, and at its end before the
    /// state changes and the event is raised.
    virtual void BeforeAnimate(bool /*toOpen*/) {}
    virtual void AfterAnimate(bool /*toOpen*/) {}

    void Animate(bool toOpen);
    static void PlayPopupClip(const std::shared_ptr<const engine::SoundClip>& clip);

private:
    engine::Ref<engine::AudioClipAsset> openClipAsset_;
    engine::Ref<engine::AudioClipAsset> closeClipAsset_;
};

}  // namespace game
