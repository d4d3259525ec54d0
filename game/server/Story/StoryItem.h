#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>

#include <game/hud/typewriterUI.h>

namespace game {

class StoryLine;

/// One page of the intro story: fades in with its narration and typed text, fades out.
class StoryItem final : public engine::Component {
public:
    StoryItem();
    StoryItem(const StoryItem& other);
    ~StoryItem() override;

    engine::Ref<typewriterUI> storyText;
    engine::Ref<engine::AudioClipAsset> StoryVoice;
    float WaitTime = 10;
    engine::ContentEvent<> OnStartStory;
    engine::ContentEvent<> OnStoryEnd;
    engine::Ref<StoryLine> storyLine;
    engine::Ref<ui::Group> mainCanvasGroup;
    engine::Ref<ui::Group> TextCanvasGroup;

    void ShowStory(bool ingoreText);
    void HideStory();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace game
