/*
 * Clones one item per story level onto the map's anchors at start, and on opening shows either the
 * map with an info bubble or the story screen. The choice lives in
 * GameManager::StoryModeHumanLevelIndex, and UpdateUI and ShowStory read it afresh, so a changed
 * choice shows only after they run. TypeMessage writes the story text as a routine over many
 * frames; it shares isShowingMessage with ShowStory, which queues behind a running message, and
 * with resetStory, which cuts one short. A start stores the game mode first and leaves the party's
 * start to the callback of the party update.
 */
#include <game/home/HomeScene/LevelMenu/LevelSelectionPopup.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/home/HomeScene/LevelMenu/LevelMapItem.h>
#include <game/match/LevelScript/Level.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/FriendsAndParty/Party/PartyUI.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Graphic.h>

namespace game {

LevelSelectionPopup::LevelSelectionPopup() = default;
LevelSelectionPopup::~LevelSelectionPopup() = default;

namespace {

constexpr std::string_view kLog = "game.home";
// Seconds per character for a message asked for while another is still typing: 200 characters take
// at least 2 seconds.
constexpr float kTypedAgainSeconds = 0.01F;

// Keeps the whole message in the label and only changes its opacity, so lines do not move while
// the text is typed. "Hello" with `at` 2 gives "<alpha=#FF>He<alpha=#44>llo": two opaque
// characters, three faint ones. `at` may equal the size but not exceed it, or substr throws.
std::string Typed(const std::string& message, std::size_t at) {
    return "<alpha=#FF>" + message.substr(0, at) + "<alpha=#44>" + message.substr(at);
}

/// How many characters a tag at `at` spans: the cursor passes it in one step.
std::size_t TagAt(const std::string& message, std::size_t at) {
    // Only these exact lower-case tags count; compare stops at the end of the message, so a tag
    // cut off there does not match and is typed as plain text.
    if (message.compare(at, 3, "<b>") == 0) return 3;
    if (message.compare(at, 4, "</b>") == 0 || message.compare(at, 4, "<br>") == 0) return 4;
    return 0;
}

}  // namespace

// Content finds the fields and button handlers by these strings, so a member can be renamed but
// its string cannot. levelItems and missionInfoObject are left out because they are filled at run
// time.
void LevelSelectionPopup::Serialize(engine::Archive& archive) {
    archive.Field("popup", popup);
    archive.Field("storyPopup", storyPopup);
    archive.Field("isShowStoryBoarding", isShowStoryBoarding);
    archive.Field("mapPointList", mapPointList);
    archive.Field("levelMapItem", levelMapItem);
    archive.Field("infoPopupImage", infoPopupImage);
    archive.Field("IP_positionOffset", IP_positionOffset);
    archive.Field("IP_titleLbl", IP_titleLbl);
    archive.Field("IP_content", IP_content);
    archive.Field("missionLine", missionLine);
    archive.Field("missionLineCompleted", missionLineCompleted);
    archive.Field("IP_normalColor", IP_normalColor);
    archive.Field("IP_completedColor", IP_completedColor);
    archive.Field("storySteps", storySteps);
    archive.Field("titleLbl", titleLbl);
    archive.Field("messageLbl", messageLbl);
    archive.Field("IPStory_content", IPStory_content);
    archive.Field("storyAudioSource", storyAudioSource);
    archive.Method("OpenPopup", &LevelSelectionPopup::OpenPopup);
    archive.Method("OnStart", &LevelSelectionPopup::OnStartButton);
    archive.Method("ClosePopup", &LevelSelectionPopup::ClosePopup);
    archive.Method("CloseStoryPopup", &LevelSelectionPopup::CloseStoryPopup);
}

void LevelSelectionPopup::OnCreate() {
    if (!instance) instance = engine::Ref<LevelSelectionPopup>(this);
}

void LevelSelectionPopup::OnDestroyed() {
    // A second popup that goes must not clear the reference to the first, hence the comparison.
    if (instance.Get() == this) instance = {};
}

void LevelSelectionPopup::OnStart() { BuildMap(); }

// Walks levels and anchors with separate counters, because a hidden level takes no anchor of its
// own, and ends when either list runs out. With levels A, B (hidden) and C, A gets anchor 0, B
// sits inactive on anchor 1 and C is shown on anchor 1.
void LevelSelectionPopup::BuildMap() {
    if (!levelMapItem) {
        base::Log::Error(kLog, "the story map has no item to place");
        return;
    }
    const auto& levels = GameData::intance().humanLevels;
    std::size_t anchor = 0;
    for (std::size_t i = 0; i < levels.size() && anchor < mapPointList.size(); ++i) {
        const engine::Ref<Level>& level = levels[i];
        if (!mapPointList[anchor]) {
            ++anchor;
            continue;
        }
        const engine::Ref<engine::SceneObject> object = engine::Clone(levelMapItem, mapPointList[anchor]);
        object->GetTransform().SetLocalPosition({0, 0, 0});
        // Made active once, so that the item lets go of its bundle when it goes, shown or not.
        object->SetActive(true);
        const engine::Ref<LevelMapItem> item = object->FindInChildren<LevelMapItem>(true);
        if (item) {
            // The item gets the level's index, not its anchor's number. The two differ after a
            // hidden level, and UpdateUI looks items up by the level's index.
            item->Setup(static_cast<int>(i), level);
            levelItems.push_back(item);
        }
        // A level under development shows for developers only; hideInLevelSelection hides a level
        // from them too, and an empty entry in the level list is hidden as well.
        const bool visible = level && (!level->underDevelopment || GameManager::isDeveloper()) && !level->hideInLevelSelection;
        object->SetActive(visible);
        // A hidden level leaves its anchor to the next one.
        if (visible) ++anchor;
    }
}

void LevelSelectionPopup::OpenPopup() {
    UpdateUI();
    if (isShowStoryBoarding) {
        // ShowStory takes step index - 1, so level 0 has no story; level 1 is the first with one.
        if (GameManager::StoryModeHumanLevelIndex == 0) GameManager::StoryModeHumanLevelIndex = 1;
        if (messageLbl) messageLbl->SetText("");
        if (HomeScene::instance) HomeScene::instance->OpenPopupWainMain(storyPopup);
        ShowStory();
    } else if (HomeScene::instance) {
        HomeScene::instance->OpenPopupWainMain(popup);
    }
    GameManager::ReportEvent("DashBoard_MissonButton_Clicked", "");
}

// Rebuilds everything that depends on the choice: the items, the title, the mission lines and the
// bubble's place. It can be called at any time, since it removes its own earlier lines first.
void LevelSelectionPopup::UpdateUI() {
    for (const auto& item : levelItems) {
        if (item) item->UpdateUI();
    }
    for (const auto& line : missionInfoObject) {
        // Destroyed at once, so the old lines are not in the container beside the new ones cloned
        // below.
        if (line) engine::DestroyNow(line);
    }
    missionInfoObject.clear();
    const int chosen = static_cast<int>(GameManager::StoryModeHumanLevelIndex);
    // Only the furthest unlocked level counts as current; with any other choice the bubble takes
    // the completed colour and the completed line prototype.
    const bool current = chosen == GameManager::StoryModeHumanUnlockLevelIndex;
    if (infoPopupImage) infoPopupImage->SetColor(current ? IP_normalColor : IP_completedColor);
    const engine::Ref<Level> level = GameData::intance().currentStoryLevel();
    const std::string title = level ? level->levelDetails : std::string();
    if (IP_titleLbl) IP_titleLbl->SetText(title);
    if (titleLbl) titleLbl->SetText(title);
    const engine::Ref<engine::SceneObject> prototype = current ? missionLine : missionLineCompleted;
    if (level && prototype && IP_content) {
        for (const auto& mission : level->missions) {
            const engine::Ref<engine::SceneObject> line = engine::Clone(prototype, IP_content);
            line->SetActive(true);
            if (const auto label = line->FindInChildren<ui::Label>(true)) label->SetText(mission ? mission->missionName : std::string());
            missionInfoObject.push_back(line);
        }
    }
    // The bubble moves and pops up only for a new choice, so refreshing the same level does not
    // replay the animation. The initial -1 matches no level, which lets the first refresh place
    // it.
    if (chosen == currentInfoPopupLevel || !infoPopupImage) return;
    const engine::Ref<engine::SceneObject> bubble = infoPopupImage->Owner();
    for (const auto& item : levelItems) {
        if (!item || item->levelNo != chosen) continue;
        // Shrunk to nothing before the move, so it is not seen jumping; it then waits 0.1 seconds
        // and grows for 0.3, full size after 0.4.
        bubble->GetTransform().SetLocalScale({0, 0, 0});
        bubble->GetTransform().SetPosition(item->Owner()->GetTransform().Position() + IP_positionOffset);
        // Set only once an item was found; a chosen level without an item is looked for again at
        // the next refresh.
        currentInfoPopupLevel = chosen;
        engine::Tweens::Start(engine::Tweens::Scale(bubble, {1, 1, 1}, 0.3F).WithEase(engine::Ease::InOutQuad).Delay(0.1F));
        break;
    }
}

void LevelSelectionPopup::OnStartButton() {
    if (storyAudioSource) storyAudioSource->Stop();
    GameManager::currentGameMode(GameMode::StoryMode);
    GameManager::ReportEvent("Misson_Start_Button_Clicked", std::to_string(GameManager::StoryModeHumanLevelIndex));
    if (!PartyManager::instance) {
        base::Log::Error(kLog, "no party manager: the mission is not sent");
        return;
    }
    // The callback captures nothing and looks PartyUI up when it runs, so it does not depend on
    // this popup still being there.
    PartyManager::instance->EmitUpdatePartyData([] {
        if (PartyUI::instance) PartyUI::instance->OnStartGame();
    });
}

void LevelSelectionPopup::ClosePopup() {
    if (HomeScene::instance) HomeScene::instance->ClosePopupWithMain(popup);
}

void LevelSelectionPopup::CloseStoryPopup() {
    if (HomeScene::instance) HomeScene::instance->ClosePopupWithMain(storyPopup);
    resetStory();
}

// Clearing the flag is what ends a running TypeMessage: from its next step on it passes the
// remaining characters without waiting.
void LevelSelectionPopup::resetStory() {
    if (storyAudioSource) storyAudioSource->Stop();
    isShowingMessage = false;
    if (messageLbl) messageLbl->SetText("");
}

// Fills the mission list and starts the text. The missions come first, so a level without a story
// step still shows them.
void LevelSelectionPopup::ShowStory() {
    // These lines are not recorded in missionInfoObject, so the container itself is emptied.
    if (IPStory_content) ExtentionMethods::DestroyImidateAllChild(&IPStory_content->GetTransform());
    const engine::Ref<Level> level = GameData::intance().currentStoryLevel();
    if (level && missionLine && IPStory_content) {
        for (const auto& mission : level->missions) {
            const engine::Ref<engine::SceneObject> line = engine::Clone(missionLine, IPStory_content);
            line->SetActive(true);
            if (const auto label = line->FindInChildren<ui::Label>(true)) label->SetText(mission ? mission->missionName : std::string());
        }
    }
    const std::int64_t step = GameManager::StoryModeHumanLevelIndex - 1;
    // A level without its story shows no text.
    if (step < 0 || step >= static_cast<std::int64_t>(storySteps.size())) {
        base::Log::Warning(kLog, "no story step for level " + std::to_string(GameManager::StoryModeHumanLevelIndex));
        return;
    }
    const StoryStep& story = storySteps[static_cast<std::size_t>(step)];
    if (isShowingMessage) {
        // The new routine waits for the running one, then types at the quick pace; the voice is
        // not started again on this path.
        StartRoutine(TypeMessage(story.message, kTypedAgainSeconds));
        return;
    }
    StartRoutine(TypeMessage(story.message, story.textWaitTime));
    if (GameManager::isSfxEffects() && story.stepAudio && storyAudioSource) {
        storyAudioSource->SetClip(engine::ClipOf(story.stepAudio));
        storyAudioSource->Play();
    }
}

// Types one character per wait. The message is taken by value because the routine outlives the
// call that started it.
engine::Routine LevelSelectionPopup::TypeMessage(std::string message, float secondsPerCharacter) {
    if (message.empty()) co_return;
    // Waits while an earlier message is typing; otherwise both would write to the same label in
    // turn.
    auto earlierDone = engine::While([this] { return isShowingMessage; });
    co_await std::move(earlierDone);
    isShowingMessage = true;
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (!isShowingMessage) continue;
        // For "<b>Hi</b>" the cursor goes 0 to 3 past the tag, then 4 for "H", then 5 to 9 past
        // the closing tag, so no half tag is shown.
        i += TagAt(message, i);
        if (i > message.size()) i = message.size();
        if (messageLbl) messageLbl->SetText(Typed(message, i));
        co_await engine::Seconds(secondsPerCharacter);
    }
    // The loop's last step can leave the final character faint, so the full text is written once
    // more as opaque.
    if (messageLbl) messageLbl->SetText("<alpha=#FF>" + message + "<alpha=#44>");
    isShowingMessage = false;
}

}  // namespace game
