#pragma once

#include <engine/anim/Ease.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace engine {
class Archive;
}  // namespace engine

namespace ui {
class Image;
}  // namespace ui

namespace game {

enum class AnimationLoopType { None = 0, Looping = 1, PlayOnce = 2 };

/// A highlight that grows and fades on the game clock: scale to `zoomToScale` and alpha to
/// `fadeToAlpha` over `duration`, once or restarting for ever.
class ImageHighlightZoomAnim final : public engine::Component {
public:
    float zoomToScale = 2;
    float duration = 1;
    float fadeToAlpha = 0;
    engine::Ease easeType = engine::Ease::InOutQuad;
    AnimationLoopType loopType = AnimationLoopType::Looping;
    engine::Ref<ui::Image> imageToAnimate;

    /// Cancels the image's tweens, resets its scale and alpha, then starts both tweens.
    void StartAnimation(bool loop);
    void PlayLoopAnimation() { StartAnimation(true); }
    void PlayOnceAnimation() { StartAnimation(false); }

    void Serialize(engine::Archive& archive);

protected:
    void OnActivate() override;
};

}  // namespace game

#include <engine/content/Archive.h>

template <>
struct engine::EnumNames<game::AnimationLoopType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry entries[] = {{0, "None"}, {1, "Looping"}, {2, "PlayOnce"}};
        return entries;
    }
};
