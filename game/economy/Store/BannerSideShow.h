#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>

#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// The slide show of the store's featured packs: the holder's children side by side, moved
/// one slide on by the buttons or every `continuePlayTime` seconds.
class BannerSideShow final : public engine::Component {
public:
    std::vector<engine::Ref<ui::Rect>> slideList;
    bool isContinuePlay = false;
    float continuePlayTime = 5.0F;
    float slideAnimTime = 0.3F;
    /// How many slides are laid out left of the current one.
    int centerSlideIndex = 0;
    /// The distance between slides.
    float slideSize = 25.0F;
    float currentPosX = 0.0F;
    int currentSlideIndex = 1;
    bool infinateScroll = false;
    engine::Ref<ui::Button> nextBtn;
    engine::Ref<ui::Button> preBtn;
    bool isSlideShowRunning = false;

    [[nodiscard]] engine::Ref<ui::Rect> currnentSlide() const;

    void ResetSlideShowManager();
    void SetAutoPlay(bool on);
    void NextSlide();
    void PreSlide();
    void UpdateUI();
    void UpdateSlidePositions();

    void Serialize(engine::Archive& archive);

protected:
    /// A move cut short by the holder going inactive must not block the buttons for ever.
    void OnDeactivate() override { isSlideShowRunning = false; }

private:
    engine::Routine Move(int step);
};

}  // namespace game
