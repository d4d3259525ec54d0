/*
 * Shows and hides one story page by fading its canvas group and raising the content events for its
 * start and end. StoryLine drives it: it calls ShowStory, waits for the page's WaitTime, then
 * calls HideStory.
 */
#include <game/server/Story/StoryItem.h>

#include <game/core/GameManager.h>
#include <game/hud/typewriterUI.h>
#include <game/server/Story/StoryLine.h>

#include <engine/content/AssetViews.h>
#include <engine/anim/Tweens.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/Sound.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Canvas.h>

namespace game {

StoryItem::StoryItem() = default;
StoryItem::StoryItem(const StoryItem& other) = default;
StoryItem::~StoryItem() = default;

void StoryItem::Serialize(engine::Archive& a) {
    a.Field("storyText", storyText);
    a.Field("StoryVoice", StoryVoice);
    a.Field("WaitTime", WaitTime);
    a.Field("OnStartStory", OnStartStory);
    a.Field("OnStoryEnd", OnStoryEnd);
    a.Field("storyLine", storyLine);
    a.Field("mainCanvasGroup", mainCanvasGroup);
    a.Field("TextCanvasGroup", TextCanvasGroup);
}

void StoryItem::OnCreate() {
    // References set in the content win; the gaps are filled from the parents, this object and the
    // text's object.
    if (!storyLine) storyLine = Owner()->FindInParents<StoryLine>(true);
    if (!mainCanvasGroup) mainCanvasGroup = Owner()->Get<ui::Group>();
    if (!TextCanvasGroup && storyText) TextCanvasGroup = storyText->Owner()->Get<ui::Group>();
}

// The line lists this page in storyItems, so the back reference is dropped here.
void StoryItem::OnDestroyed() { storyLine = {}; }

// With ingoreText set, the narration is left out as well as the typed text; the fade and
// OnStartStory still happen.
void StoryItem::ShowStory(bool ingoreText) {
    if (mainCanvasGroup) engine::Tweens::Start(engine::Tweens::Alpha(mainCanvasGroup, 1, 0.25f));
    if (!ingoreText) {
        if (storyLine && storyLine->myAudioSource && StoryVoice) {
            storyLine->myAudioSource->PlayOneShot(engine::ClipOf(StoryVoice));
        }
        if (storyText) storyText->StartText(0);
    }
    OnStartStory.Raise();
}

void StoryItem::HideStory() {
    if (mainCanvasGroup) engine::Tweens::Start(engine::Tweens::Alpha(mainCanvasGroup, 0, 0.25f));
    // Raised as the fade begins, not when it ends 0.25 seconds later.
    OnStoryEnd.Raise();
}

}  // namespace game
