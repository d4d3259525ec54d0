/*
 * Runs the in-match HUD: kill feed and banners, mission lists, task timer, message queue, target
 * markers and the end-of-match popups. The first HUD created becomes `instance`, through which
 * other code reaches it, and the mode accessors cast that same object. `OnStart` binds the buttons
 * and builds the mission rows, after which `UpdateUI` refreshes what is already there. Timed
 * sequences are routines that wait between steps, so they test their widgets again after a wait or
 * hold their own reference. The mission methods do nothing outside story mode.
 */
#include <game/hud/LevelUI.h>

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/hud/GameStartPopup.h>
#include <game/hud/KillMsgUi.h>
#include <game/hud/KillShotUI.h>
#include <game/hud/LevelUIDeathMatch.h>
#include <game/hud/LevelUIMineralHunt.h>
#include <game/hud/LevelUISurvivalMode.h>
#include <game/hud/OnScreenControlManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/home/SettingScreen.h>
#include <game/hud/SetupGameControls.h>
#include <game/match/LevelScript/Level.h>
#include <game/match/LevelScript/MissionDisplayItem.h>
#include <game/match/LevelScript/MissionUiItem.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/core/LevelScript/WorldRecords.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/LayoutComponents.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace game {

namespace {

/// A feed entry made from `path` under `parent`; empty (logged) when the template is missing.
template <class T>
engine::Ref<T> CreateEntry(const std::string& path, const engine::Ref<engine::SceneObject>& parent) {
    // An empty path is a feed this HUD does not use, so it gives no entry and callers simply show
    // nothing.
    if (path.empty() || !parent) return {};
    const engine::Ref<engine::SceneObject> prototype = ABResources::Load<engine::SceneObject>(path);
    if (!prototype) return {};
    const engine::Ref<engine::SceneObject> entry = engine::Clone(prototype, parent);
    entry->GetTransform().SetLocalPosition(glm::vec3(0));
    // The component may sit below the root of the cloned template, hence the search through its
    // children.
    return entry->FindInChildren<T>(true);
}

/// The HUD as a mode's view; another mode's HUD is logged and gives none.
template <class T>
engine::Ref<T> ViewAs(const char* mode) {
    // No HUD at all is not treated as an error; only a HUD of another type is logged.
    if (!LevelUI::instance) return {};
    const engine::Ref<T> view = engine::RefCast<T>(LevelUI::instance);
    if (!view) base::Log::Error("hud", std::string("the HUD is not the ") + mode + " HUD");
    return view;
}

}  // namespace

// These give an empty reference when the running mode has another HUD, so callers must test the
// result.
engine::Ref<LevelUIDeathMatch> LevelUI::instanceDeathMatch() { return ViewAs<LevelUIDeathMatch>("team death match"); }
engine::Ref<LevelUIMineralHunt> LevelUI::instanceMineralHunt() { return ViewAs<LevelUIMineralHunt>("mineral hunt"); }
engine::Ref<LevelUISurvivalMode> LevelUI::instanceSurvivalMode() { return ViewAs<LevelUISurvivalMode>("survival"); }

void LevelUI::Serialize(engine::Archive& archive) {
    archive.Field("onScreenControlManager", onScreenControlManager);
    archive.Field("inGameLoadoutPopup", inGameLoadoutPopup);
    archive.Field("specialActionIcons", specialActionIcons);
    archive.Field("MissonFailedPopup", MissonFailedPopup);
    archive.Field("MissonCompletedPopup", MissonCompletedPopup);
    archive.Field("GameOverText", GameOverText);
    archive.Field("levelCompletedClip", levelCompletedClip);
    archive.Field("levelFailedClip", levelFailedClip);
    archive.Field("btnSpector", btnSpector);
    archive.Field("backBtn", backBtn);
    archive.Field("settingBtn", settingBtn);
    archive.Field("gameControls", gameControls);
    archive.Field("missionInfoBtn", missionInfoBtn);
    archive.Field("playerListContent", playerListContent);
    archive.Field("playerListItem", playerListItem);
    archive.Field("playerIconColors", playerIconColors);
    archive.Field("missionInfoPopup", missionInfoPopup);
    archive.Field("MP_content", MP_content);
    archive.Field("MP_prefab", MP_prefab);
    archive.Field("MP_levelNoLbl", MP_levelNoLbl);
    archive.Field("MP_characterTypeLbl", MP_characterTypeLbl);
    archive.Field("MP_overrollProgressLbl", MP_overrollProgressLbl);
    archive.Field("MP_timerLbl", MP_timerLbl);
    archive.Field("MP_footerLbl", MP_footerLbl);
    archive.Field("MP_closeBtn", MP_closeBtn);
    archive.Field("missionInfoTextPopup", missionInfoTextPopup);
    archive.Field("MInfo_content", MInfo_content);
    archive.Field("MInfo_prefab", MInfo_prefab);
    archive.Field("killedLbl", killedLbl);
    archive.Field("gameTimeLbl", gameTimeLbl);
    archive.Field("gameStartPopup", gameStartPopup);
    archive.Field("canvas", canvas);
    archive.Field("smallMessageObj", smallMessageObj);
    archive.Field("lastMessageObj", lastMessageObj);
    archive.Field("ReachPointMsgObj", ReachPointMsgObj);
    archive.Field("ReachParticle", ReachParticle);
    archive.Field("img_MissonLost", img_MissonLost);
    archive.Field("img_Kill", img_Kill);
    archive.Field("taskTimerPopup", taskTimerPopup);
    archive.Field("taskTimerFill", taskTimerFill);
    archive.Field("taskTimerIcon", taskTimerIcon);
    archive.Field("taskTimerTimeLbl", taskTimerTimeLbl);
    archive.Field("taskTimerMessageLbl", taskTimerMessageLbl);
    archive.Field("taskCancelBtn", taskCancelBtn);
    archive.Field("spawnHouseValidationCanvasGroup", spawnHouseValidationCanvasGroup);
    archive.Field("spawnHouseValidationWarningObject", spawnHouseValidationWarningObject);
    archive.Field("spawnHouseValidationDamageObject", spawnHouseValidationDamageObject);
    archive.Field("killAudioClips", killAudioClips);
    archive.Field("HeadShotAudioClips", HeadShotAudioClips);
    archive.Field("MyKillPrefabPath", MyKillPrefabPath);
    archive.Field("TeammateKillPrefabPath", TeammateKillPrefabPath);
    archive.Field("killMsgAreaContent", killMsgAreaContent);
    archive.Field("CommonKillMsgPrefab", CommonKillMsgPrefab);
    archive.Field("CommonKillmsgContent", CommonKillmsgContent);
    archive.Field("xpMsgPrefab", xpMsgPrefab);
    archive.Field("XpMsgAreaContent", XpMsgAreaContent);
    archive.Field("killShotPrefab", killShotPrefab);
    archive.Field("KillShotContent", KillShotContent);
    archive.Field("killPhrases", killPhrases);
    archive.Field("TargetIndicatorPrefab", TargetIndicatorPrefab);
    // These are registered by name rather than as data, so a renamed string no longer matches
    // whatever refers to the method by its old name.
    archive.Method("ExitGame", &LevelUI::ExitGame);
    archive.Method("OnSpectorMode", &LevelUI::OnSpectorMode);
    archive.Method("OnDeathCameraTargetChange", &LevelUI::OnDeathCameraTargetChange);
    archive.Method("closeMissionInfo", &LevelUI::closeMissionInfo);
}

void LevelUI::OnCreate() {
    // The first HUD keeps the place; a second one created while it lives does not replace it.
    if (!instance) instance = engine::Ref<LevelUI>(this);
}

void LevelUI::OnStart() {
    // `MissionFailed` slows the clock and restores it only after a wait. If that HUD is gone
    // before then, the next one puts the speed back here.
    engine::Clock::Current().SetScale(1);
    SetupUI();
}

void LevelUI::OnDestroyed() {
    // Clears the shared reference only if it is this HUD, so destroying a second one leaves the
    // registered one in place.
    if (instance.Get() == this) instance = {};
    if (LevelManager::instance) LevelManager::instance->currentGameTime->RemoveOnChange(clockHandler_);
    // The handler and the task callbacks may hold this HUD: let go of them, or they keep each
    // other alive.
    clockHandler_ = {};
    taskTimerComplateAction = nullptr;
    missionUiList.clear();
    missionDisplayList.clear();
    targetIndicators.clear();
}

void LevelUI::OnFrame() {
    for (const engine::Ref<EnemyTargetIndicator>& marker : targetIndicators) {
        // A marker may have been destroyed elsewhere while its entry is still in the list, hence
        // the test.
        if (marker) marker->UpdateTargetIndicator();
    }
}

void LevelUI::AddTargetIndicator(const engine::Ref<engine::SceneObject>& target) {
    // Prefab, canvas and target are all needed; without one of them no marker is made. The same
    // target added twice gets two markers.
    if (!TargetIndicatorPrefab || !canvas || !target) return;
    const engine::Ref<EnemyTargetIndicator> marker = engine::Clone(TargetIndicatorPrefab, canvas->Owner());
    if (!marker) return;
    marker->Owner()->SetActive(true);
    marker->InitialiseTargetIndicator(target, engine::Camera::Main(), canvas);
    targetIndicators.push_back(marker);
}

void LevelUI::RemoveTargetIndicator(const engine::Ref<engine::SceneObject>& target) {
    // Finds the first marker on this target, so each call takes away one marker at most.
    const auto found = std::find_if(targetIndicators.begin(), targetIndicators.end(),
                                    [&](const engine::Ref<EnemyTargetIndicator>& m) { return m && m->target == target; });
    if (found == targetIndicators.end()) return;
    // The reference is copied out first because `erase` invalidates `found`, and the marker's
    // object still has to be destroyed.
    const engine::Ref<EnemyTargetIndicator> marker = *found;
    targetIndicators.erase(found);
    engine::Destroy(marker->Owner());
}

// Needs an existing `LevelManager`; called earlier, it does nothing. `clockHandler_` keeps the
// handler so that `OnDestroyed` can take the same one off the clock again, which means one call
// per HUD.
void LevelUI::FollowMatchClock() {
    if (!LevelManager::instance) return;
    const engine::Ref<LevelUI> self(this);
    // The second function tells the clock value whether the HUD still exists.
    clockHandler_ = ChangebleValue<double>::Handler([self](const double& t) { self->updateGameTime(t); },
                                                    [self] { return static_cast<bool>(self); });
    LevelManager::instance->currentGameTime->AddOnChange(clockHandler_);
}

engine::Ref<PlayerControllerParent> LevelUI::LocalPlayer() {
    if (!LevelManager::instance) return {};
    const auto local = LevelManager::instance->GetPlayerControllerByUserId(GameManager::UserId());
    // A bot that carries the local user's id is not the local player, so the result is then empty.
    return local && !local->isBot ? local : engine::Ref<PlayerControllerParent>();
}

void LevelUI::SetupUI() {
    if (btnSpector) btnSpector->SetActive(false);
    BindBackButton();
    BindSettingButton();
    if (missionInfoBtn) {
        // Old listeners go first, so running the setup again does not make one press open the
        // popup twice.
        missionInfoBtn->onClick.RemoveAllListeners();
        const engine::Ref<LevelUI> self(this);
        missionInfoBtn->onClick.AddListener([self] {
            if (self) self->openMissionInfoNormal();
        });
    }
    // The rows have to exist before `UpdateUI`, which only refreshes those in `missionUiList`.
    setupMissionInfoPopup();
    UpdateUI();
}

void LevelUI::BindSettingButton() {
    if (!settingBtn) return;
    settingBtn->onClick.RemoveAllListeners();
    settingBtn->onClick.AddListener([] {
        // The settings screen is looked up at the press, so it may appear after this HUD was set
        // up.
        if (SettingScreen::instance) SettingScreen::instance->OpenSettingPopup();
    });
}

void LevelUI::setupPlayerList() {
    // Rows from an earlier call are removed first, so the list can be rebuilt whenever the team
    // changes.
    if (playerListContent) ExtentionMethods::DestroyAllChild(&playerListContent->GetTransform());
    if (LevelManager::instance) {
        std::size_t slot = 0;
        for (const engine::Ref<PlayerControllerParent>& player : LevelManager::instance->playerControllers) {
            // Skipped players do not use up a slot, so own-team members are numbered 1, 2, 3
            // without gaps wherever they stand in the list.
            if (!player || player->playerTeamId != GameManager::MyTeamId) continue;
            // The colours set the limit: with four colours a fifth team member gets neither a
            // number nor a row.
            if (slot >= playerIconColors.size()) break;
            engine::Ref<engine::SceneObject> row;
            if (playerListItem && playerListContent) {
                row = engine::Clone(playerListItem, playerListContent);
                row->SetActive(true);
            }
            // The player is given number and colour even when no row could be made; `row` is then
            // empty.
            player->UpdateMiniMapFlagAndPlayerItem(static_cast<int>(slot) + 1, playerIconColors[slot], row);
            ++slot;
        }
    }
    UpdateUI();
}

void LevelUI::OnDeathCameraTargetChange(const engine::Ref<engine::SceneObject>& target) {
    if (!target) return;
    // Targets without a `MyPlayerController` leave the minimap focus as it is.
    if (const auto player = target->Get<MyPlayerController>()) player->SetMinimapFocusOnMe();
}

namespace {

bool InStory() { return GameManager::currentGameMode() == GameMode::StoryMode; }

std::vector<engine::Ref<Mission>> StoryMissions() {
    const engine::Ref<Level> level = GameData::intance().currentStoryLevel();
    // Returns a copy of the list, empty without a current level, so a routine can go through it
    // across waits while the level's own list changes.
    return level ? level->missions : std::vector<engine::Ref<Mission>>{};
}

/// A row of type T made from `prototype` under `parent`, or none without either.
template <class T>
engine::Ref<T> Row(const engine::Ref<engine::SceneObject>& prototype, const engine::Ref<engine::SceneObject>& parent) {
    if (!prototype || !parent) return {};
    const engine::Ref<engine::SceneObject> row = engine::Clone(prototype, parent);
    row->SetActive(true);
    return row->FindInChildren<T>(true);
}

}  // namespace

void LevelUI::setupMissionInfoPopup() {
    if (!InStory()) return;
    // The list is cleared together with the row objects, so it never keeps rows that were just
    // destroyed.
    missionUiList.clear();
    if (MP_content) ExtentionMethods::DestroyAllChild(&MP_content->GetTransform());
    for (const engine::Ref<Mission>& mission : StoryMissions()) {
        const engine::Ref<MissionUiItem> row = Row<MissionUiItem>(MP_prefab, MP_content);
        if (!row) continue;
        row->setupMission(mission);
        missionUiList.push_back(row);
    }
    if (MP_closeBtn) {
        MP_closeBtn->onClick.RemoveAllListeners();
        const engine::Ref<LevelUI> self(this);
        MP_closeBtn->onClick.AddListener([self] {
            if (self) self->closeMissionInfo();
        });
    }
}

void LevelUI::UpdateMissionInfoPopup() {
    if (!InStory()) return;
    for (const engine::Ref<MissionUiItem>& row : missionUiList) {
        if (row) row->UpdateUI();
    }
    const engine::Ref<Level> level = GameData::intance().currentStoryLevel();
    // The rows above are refreshed even without a current level; only the header labels need one.
    if (!level) return;
    if (MP_levelNoLbl) MP_levelNoLbl->SetText(level->levelName);
    if (MP_characterTypeLbl) MP_characterTypeLbl->SetText("Human");
    if (MP_overrollProgressLbl) {
        // With 2 of 5 missions done this reads "Overall Progress: 2 / 5", the numbers in yellow.
        MP_overrollProgressLbl->SetText("Overall Progress: <color=yellow> " + std::to_string(level->getCompletedMissionlList().size()) +
                                        " / " + std::to_string(level->missions.size()) + "</color>");
    }
}

void LevelUI::openMissionInfoNormal() {
    if (!InStory()) return;
    // The popup is shared with `openMissionInfoStarting`, which hides the close button and sets a
    // footer, so both are put back here.
    if (MP_closeBtn) MP_closeBtn->Owner()->SetActive(true);
    if (MP_footerLbl) MP_footerLbl->SetText("");
    UpdateMissionInfoPopup();
    if (missionInfoPopup) missionInfoPopup->Open();
}

void LevelUI::openMissionInfoStarting() {
    if (!InStory()) return;
    // The player cannot dismiss the popup in this form; it stays until code calls
    // `closeMissionInfo`.
    if (MP_closeBtn) MP_closeBtn->Owner()->SetActive(false);
    UpdateMissionInfoPopup();
    if (missionInfoPopup) missionInfoPopup->Open();
    if (MP_footerLbl) MP_footerLbl->SetText("Game Starting soon...");
}

void LevelUI::closeMissionInfo() {
    if (InStory() && missionInfoPopup) missionInfoPopup->Close();
}

// Adds the mission lines one after another. `isShow` decides only whether the popup opens; the
// lines are built either way, so `UpdateMissionDisplay` has them to refresh.
engine::Routine LevelUI::setupMissionInfoStarting(bool isShow) {
    if (!InStory()) co_return;
    co_await engine::Seconds(2);
    if (isShow && missionInfoTextPopup) missionInfoTextPopup->Open();
    missionDisplayList.clear();
    if (MInfo_content) ExtentionMethods::DestroyAllChild(&MInfo_content->GetTransform());
    for (const engine::Ref<Mission>& mission : StoryMissions()) {
        // The wait comes before each line, the first included: with three missions they appear
        // about 4.5, 7 and 9.5 s after the start.
        co_await engine::Seconds(2.5);
        const engine::Ref<MissionDisplayItem> line = Row<MissionDisplayItem>(MInfo_prefab, MInfo_content);
        if (!line) continue;
        line->setupMission(mission);
        if (const auto group = line->Owner()->Get<ui::Group>()) engine::Tweens::Start(engine::Tweens::Alpha(group, 1, 0.5f));
        // Lines join the list one by one, so a refresh during the sequence reaches those already
        // shown.
        missionDisplayList.push_back(line);
    }
}

void LevelUI::UpdateMissionDisplay() {
    if (!InStory()) return;
    if (MInfo_content) {
        if (const auto layout = MInfo_content->Get<ui::LinearLayoutGroup>()) layout->settings.spacing = -50;
    }
    for (const engine::Ref<MissionDisplayItem>& line : missionDisplayList) {
        if (line) line->UpdateUI(true);
    }
}

void LevelUI::BindBackButton() {
    if (!backBtn) return;
    backBtn->onClick.RemoveAllListeners();
    const engine::Ref<LevelUI> self(this);
    backBtn->onClick.AddListener([self] {
        // The press only asks; `ExitGame` runs once the player confirms.
        if (self) self->ShowExitDialog();
    });
}

void LevelUI::ShowExitDialog() {
    if (!GeneralFunction::intance) return;
    GeneralFunction::intance->ShowConfirmDialoag(
        "Are you sure you want to leave the game?", "Your progress may not be saved and you'll lose any unsaved changes.", [] {},
        [] {
            // Uses `instance` at the moment of confirming rather than a HUD captured when the
            // dialog opened, so nothing happens if the HUD has gone by then.
            if (instance) instance->ExitGame();
        },
        "Stay in Game", "Leave Game");
}

void LevelUI::updateGameTime(double t) {
    // Formatted once, so the HUD clock and the mission popup show the same text.
    const std::string text = ExtentionMethods::TimeOnlyString(t, true);
    if (gameTimeLbl) gameTimeLbl->SetText(text);
    if (MP_timerLbl) MP_timerLbl->SetText("Time: <color=yellow>" + text + "</color>");
}

void LevelUI::UpdateUI() {
    const auto local = LocalPlayer();
    // Without a local player, the count shows as 0.
    if (killedLbl) killedLbl->SetText("Killed : " + std::to_string(local ? local->enemyKill : 0));
    UpdateMissionInfoPopup();
    UpdateMissionDisplay();
}

// Leaves the match for the home scene. The mode decides the ad flag and the exit event; the steps
// after the switch are common to all modes.
void LevelUI::ExitGame() {
    const GameMode mode = GameManager::currentGameMode();
    const DeathMatchMap* map = GameData::intance().currentDeathMatchMap();
    // A mode without a current map reports an empty name instead of reading through a null
    // pointer.
    const std::string mapName = map != nullptr ? map->mapName : std::string();
    switch (mode) {
        case GameMode::StoryMode:
            GameManager::canShowInterstitial = GameManager::isShowAdsOnExitStoryMode;
            if (const auto level = GameData::intance().currentStoryLevel()) {
                GameManager::ReportEvent("ExitGame_StoryMode", level->levelName);
            } else {
                GameManager::ReportEvent("ExitGame_StoryMode", "");
            }
            break;
        case GameMode::DeathMatch:
            GameManager::canShowInterstitial = GameManager::isShowAdsOnExitDeathMatch;
            GameManager::ReportEvent("ExitGame_DeathMatch", mapName);
            break;
        case GameMode::MineralHuntMode:
            GameManager::canShowInterstitial = GameManager::isShowAdsOnExitMineralHunt;
            GameManager::ReportEvent("ExitGame_MineralHuntMode", mapName);
            break;
        case GameMode::SurvivalMode:
            // Survival reports no exit event here and leaves `canShowInterstitial` as it was.
            break;
    }
    // The match is marked as over before the party is told and the room is left, so code that runs
    // during those steps already sees it as ended.
    GameManager::isGameOver = true;
    PartyManager::EmitLeaveGame(true);
    GameManager::HomeSceneVisitCount(GameManager::HomeSceneVisitCount() + 1);
    MyRealtimeManager::DisconnectFromRoomService("ExitGame");
    if (GeneralFunction::intance) {
        // The loading view goes up before the scene change, so it covers the load.
        GeneralFunction::intance->SetLoadingView(true, "Loading...", "");
        GeneralFunction::intance->LoadHomeScene("LevelUI ExitGame");
    }
}

void LevelUI::ShowMyKillMsg(const std::string& msg, const std::string& totalKill) {
    // Own kills and teammates' kills share one area and differ in their template; only own kills
    // carry a total.
    if (const auto entry = CreateEntry<KillMsgUi>(MyKillPrefabPath, killMsgAreaContent)) entry->ShowMsg(msg, totalKill);
}

// The text is logged before the template is looked up, so the log has the line even when no entry
// can be made.
void LevelUI::ShowCommonKillMsg(const std::string& msg) {
    // The feed in the log too: a headless match is watched through it.
    base::Log::Info("hud", "Kill feed: " + msg);
    if (const auto entry = CreateEntry<KillMsgUi>(CommonKillMsgPrefab, CommonKillmsgContent)) entry->ShowMsg(msg, "");
}

void LevelUI::ShowGainXPMessage(long long value) {
    // XP texts are held back during the tutorial; `ShowItemCollected`, which uses the same
    // template and area, is not.
    if (GameManager::isTutorialOn) return;
    if (const auto entry = CreateEntry<KillMsgUi>(xpMsgPrefab, XpMsgAreaContent)) {
        // A value of 25 shows as "+25 XP".
        entry->ShowMsgMoveUp("+" + std::to_string(value) + " XP");
    }
}

void LevelUI::ShowOtherKillMsg(const std::string& msg) {
    if (const auto entry = CreateEntry<KillMsgUi>(TeammateKillPrefabPath, killMsgAreaContent)) entry->ShowMsg(msg, "");
}

void LevelUI::ShowItemCollected(long long value, const std::string& msg) {
    if (const auto entry = CreateEntry<KillMsgUi>(xpMsgPrefab, XpMsgAreaContent)) {
        entry->ShowMsgMoveUp("+" + std::to_string(value) + " " + msg);
    }
}

void LevelUI::ShowKillShot() {
    // The empty test also protects the index below: with no phrases, size minus one would be -1.
    if (GameManager::currentGameMode() == GameMode::SurvivalMode || killPhrases.empty()) return;
    const double now = engine::Clock::Current().RealTime();
    // The gap is measured from the previous kill, not from the first of the streak, and exactly 10
    // s still counts. With three phrases and the index at 0, kills after 8, 9 and 5 s give 1, 2
    // and 2 again; one after 11 s goes back to 0.
    if (now - lastKillPhareseAt <= 10.0) {
        killPhareseIndex = std::min(killPhareseIndex + 1, static_cast<int>(killPhrases.size()) - 1);
    } else {
        killPhareseIndex = 0;
    }
    lastKillPhareseAt = now;
    GameManager::PlaySFXSound(engine::ClipOf(ExtentionMethods::GetRandom(killAudioClips)), 0.5f);
    ShowBanner(killPhrases[static_cast<std::size_t>(killPhareseIndex)]);
}

void LevelUI::PlayHeadShot() {
    // Shares the banner area with the kill phrases, so whichever comes later replaces the other.
    // Unlike those, it also shows in survival mode.
    ShowBanner("HeadShot");
    GameManager::PlaySFXSound(engine::ClipOf(ExtentionMethods::GetRandom(HeadShotAudioClips)), 1);
}

void LevelUI::ShowSmallMessage(const std::string& message) {
    smallMessages.push_back(message);
    // While the routine runs, the message only joins the queue and the running loop picks it up.
    if (!isSmallMessagePlaying) StartRoutine(PlaySmallMessages());
}

engine::Routine LevelUI::PlaySmallMessages() {
    isSmallMessagePlaying = true;
    while (!smallMessages.empty() && smallMessageObj) {
        // Held locally, so the whole pass moves the same object even if the member changes during
        // a wait.
        const engine::Ref<engine::SceneObject> banner = smallMessageObj;
        banner->SetActive(true);
        // Each message starts off to the left, slides to the centre and leaves to the right, so
        // the position must be reset for the next one.
        banner->GetTransform().SetLocalPosition(glm::vec3(-3000, 0, 0));
        if (const auto text = banner->FindInChildren<ui::Label>(true)) text->SetText(smallMessages.front());
        engine::Tweens::Start(engine::Tweens::Move(banner, glm::vec3(0), 0.3f));
        // The slide-in is part of this wait, so the text rests for about 1.8 s. With the second
        // wait a message takes 3.1 s, and three queued ones about 9.3 s.
        co_await engine::Seconds(2.1);
        engine::Tweens::Start(engine::Tweens::Move(banner, glm::vec3(3000, 0, 0), 0.3f));
        co_await engine::Seconds(1);
        // The message stays at the front while it shows. The queue is tested again because it may
        // have been emptied during the waits.
        if (!smallMessages.empty()) smallMessages.erase(smallMessages.begin());
    }
    // Without a banner the queue has nowhere to show: it is dropped rather than kept for ever.
    smallMessages.clear();
    if (smallMessageObj) smallMessageObj->SetActive(false);
    // There is no wait between the loop's last test and this line, so no message can slip in
    // unseen; the next one starts a new routine.
    isSmallMessagePlaying = false;
}

void LevelUI::ShowReachMessage(const std::string& message) {
    if (!lastMessageObj) return;
    lastMessageObj->SetActive(true);
    if (const auto text = lastMessageObj->FindInChildren<ui::Label>(true)) text->SetText(message);
    if (const auto group = lastMessageObj->Get<ui::Group>()) {
        // The loop of an earlier message is stopped first, or it would go on writing the alpha
        // that is reset here.
        engine::Tweens::Cancel(lastMessageObj);
        group->SetAlpha(0);
        engine::Tweens::Start(engine::Tweens::Alpha(group, 1, 1.3f)
                                  .Delay(2)
                                  .WithEase(engine::Ease::InOutSine)
                                  .Loops(engine::TweenLoop::PingPong));
    }
}

void LevelUI::DisableReachMessage() {
    if (lastMessageObj) lastMessageObj->SetActive(false);
}

void LevelUI::DisplayNextReachPointMsg() { StartRoutine(PlayReachPointBanner()); }

engine::Routine LevelUI::PlayReachPointBanner() {
    const engine::Ref<engine::SceneObject> banner = ReachPointMsgObj;
    if (!banner) co_return;
    // Flattened to zero width before it is activated, so the banner is not seen at full size
    // before it opens sideways.
    banner->GetTransform().SetLocalScale(glm::vec3(0, 1, 1));
    banner->SetActive(true);
    co_await engine::Seconds(0.2);
    if (ReachParticle) ReachParticle->Play();
    engine::Tweens::Start(engine::Tweens::Scale(banner, glm::vec3(1), 1).WithEase(engine::Ease::OutBack));
    // Counted from the start of the 1 s opening, so the banner stays fully open for about a
    // second.
    co_await engine::Seconds(2);
    engine::Tweens::Start(engine::Tweens::Scale(banner, glm::vec3(0, 1, 1), 0.5f).WithEase(engine::Ease::InBack));
    // The closing takes 0.5 s, so the object is switched off well after it has finished.
    co_await engine::Seconds(1.1);
    banner->SetActive(false);
}

double LevelUI::taskTimerPassedTime() const { return engine::Clock::Current().RealTime() - taskTimerStartAt; }

// Starts the one task timer; a timer already running is stopped without its completion being
// called. With an icon the time left is appended to the message in tenths, without one it goes to
// its own label in whole seconds.
void LevelUI::StartTaskTimer(const std::string& msg, float totalTime, std::function<void()> onComplate,
                             const engine::Ref<engine::SpriteAsset>& icon, std::function<void()> onCancelAction) {
    if (isTaskTimerRunning) StopTaskTimer(false);
    taskIconEnable = static_cast<bool>(icon);
    taskMessage = msg;
    // `UpdateTaskTimerUI` does not write this label when there is an icon, so an old number would
    // stay visible.
    if (taskIconEnable && taskTimerTimeLbl) taskTimerTimeLbl->SetText("");
    if (taskTimerIcon) {
        if (taskIconEnable) taskTimerIcon->SetSprite(engine::SpriteOf(icon));
        taskTimerIcon->SetEnabled(taskIconEnable);
    }
    if (taskTimerMessageLbl) taskTimerMessageLbl->SetText(msg);
    // A negative length counts as zero and completes at once.
    taskTimerTotalTime = std::max(0.0f, totalTime);
    taskTimerComplateAction = std::move(onComplate);
    taskTimerStartAt = engine::Clock::Current().RealTime();
    if (taskTimerPopup) {
        // `StopTaskTimer` turns both of these off, so they are turned on again for each timer.
        taskTimerPopup->SetInteractable(true);
        taskTimerPopup->SetBlocksHits(true);
        engine::Tweens::Start(engine::Tweens::Alpha(taskTimerPopup, 1, 0.3f));
    }
    if (taskCancelBtn) {
        taskCancelBtn->Owner()->SetActive(static_cast<bool>(onCancelAction));
        taskCancelBtn->onClick.RemoveAllListeners();
        // The button runs only this action; the timer goes on counting unless the action calls
        // `StopTaskTimer(false)`.
        if (onCancelAction) taskCancelBtn->onClick.AddListener(std::move(onCancelAction));
    }
    // Set before the first refresh, because a zero-length timer clears it there; set afterwards,
    // it would mark a finished timer as running.
    isTaskTimerRunning = true;
    // The first refresh is now; a timer of no length ends in it.
    UpdateTaskTimerUI();
    if (isTaskTimerRunning) ScheduleRepeating("UpdateTaskTimerUI", 0.1, 0.1, [this] { UpdateTaskTimerUI(); });
}

void LevelUI::UpdateTaskTimerUI() {
    const double elapsed = taskTimerPassedTime();
    const double remaining = std::max(0.0, taskTimerTotalTime - elapsed);
    if (taskIconEnable) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", remaining);
        if (taskTimerMessageLbl) taskTimerMessageLbl->SetText(taskMessage + " " + text + "s");
    } else if (taskTimerTimeLbl) {
        // Rounded up: 2.3 s left shows 3, and 0 appears only when the time is up.
        taskTimerTimeLbl->SetText(std::to_string(static_cast<long long>(std::ceil(remaining))));
    }
    // A zero-length timer is complete at once, its bar empty, rather than dividing by zero.
    const double fill = taskTimerTotalTime > 0 ? (taskTimerTotalTime - elapsed) / taskTimerTotalTime : 0.0;
    // With a length of 4 s and 1 s gone the bar is at 0.75. The last tick may come slightly late
    // and make the value negative, which the clamp turns into 0.
    if (taskTimerFill) taskTimerFill->SetFillAmount(static_cast<float>(std::clamp(fill, 0.0, 1.0)));
    // Checked after the labels and the bar are written, so they show the end state before the
    // completion runs.
    if (elapsed >= taskTimerTotalTime) StopTaskTimer(true);
}

// Ends the timer and hides its popup. Only a stop by time-out calls the completion; otherwise it
// is dropped.
void LevelUI::StopTaskTimer(bool isTimeOut) {
    isTaskTimerRunning = false;
    CancelScheduled("UpdateTaskTimerUI");
    if (taskTimerPopup) {
        // Stops a fade-in that may still be running, so it does not work against the fade-out.
        engine::Tweens::Cancel(taskTimerPopup->Owner());
        engine::Tweens::Start(engine::Tweens::Alpha(taskTimerPopup, 0, 0.2f));
        taskTimerPopup->SetInteractable(false);
        taskTimerPopup->SetBlocksHits(false);
    }
    if (taskCancelBtn) taskCancelBtn->onClick.RemoveAllListeners();
    // The completion is taken out of the member before it is called. It can then start another
    // timer, whose own completion is not wiped by this stop, and it cannot be called twice.
    std::function<void()> done = std::move(taskTimerComplateAction);
    taskTimerComplateAction = nullptr;
    if (isTimeOut && done) done();
}

void LevelUI::ShowSpawnHouseValidationMessage(bool isShow, bool isWarningMessage) {
    const engine::Ref<ui::Group>& group = spawnHouseValidationCanvasGroup;
    if (!isShow) {
        if (group) {
            // The pulse loops, so it has to be cancelled before the fade to zero.
            engine::Tweens::Cancel(group->Owner());
            engine::Tweens::Start(engine::Tweens::Alpha(group, 0, 0.2f));
        }
        return;
    }
    // Switched before the tween test below, so the message can change between warning and damage
    // while the pulse runs.
    if (spawnHouseValidationWarningObject) spawnHouseValidationWarningObject->SetActive(isWarningMessage);
    if (spawnHouseValidationDamageObject) spawnHouseValidationDamageObject->SetActive(!isWarningMessage);
    // Calls repeated while the group is animating leave the tween alone instead of jumping back to
    // half opacity each time.
    if (!group || engine::Tweens::IsTweening(group->Owner())) return;
    group->SetAlpha(0.5f);
    engine::Tweens::Start(engine::Tweens::Alpha(group, 1, 0.4f).WithEase(engine::Ease::InOutQuad).Loops(engine::TweenLoop::PingPong));
}

void LevelUI::FadeOutLevelSound() {
    const engine::Ref<engine::SoundSource> source = LevelManager::MainCameraSource();
    // The fade is started on `GeneralFunction` rather than as a routine of this HUD.
    if (source && GeneralFunction::intance) GeneralFunction::intance->StartRoutine(GeneralFunction::intance->StartFadeSound(source, 1, 0));
}

engine::Routine LevelUI::MissionComplete(bool /*isLevelCompleted*/) {
    FadeOutLevelSound();
    // The popup's object is activated first and opened 0.1 s later, so it is already active when
    // the opening begins.
    if (MissonCompletedPopup) MissonCompletedPopup->Owner()->SetActive(true);
    co_await engine::Seconds(0.1);
    if (MissonCompletedPopup) MissonCompletedPopup->Open();
    GameManager::PlaySFXSound(engine::ClipOf(levelCompletedClip), 1);
}

// Handles both a lost match and a single death. A lost match gets its own image, half speed and
// the failure clip; a death only shows the kill image and then offers spectating.
engine::Routine LevelUI::MissionFailed(bool isGameOver) {
    // Hidden at first, so a button left from an earlier death does not show before the popup has
    // opened.
    if (btnSpector) btnSpector->SetActive(false);
    FadeOutLevelSound();
    if (GameOverText) GameOverText->SetSprite(engine::SpriteOf(isGameOver ? img_MissonLost : img_Kill));
    if (isGameOver) engine::Clock::Current().SetScale(0.5);
    if (MissonFailedPopup) MissonFailedPopup->Owner()->SetActive(true);
    co_await engine::Seconds(0.1);
    if (MissonFailedPopup) MissonFailedPopup->Open();
    if (isGameOver) {
        GameManager::PlaySFXSound(engine::ClipOf(levelFailedClip), 1);
        co_await engine::Seconds(5);
        // Normal speed comes back only here, after the wait.
        engine::Clock::Current().SetScale(1);
    } else {
        co_await engine::Seconds(1.5);
        // Spectating is offered 1.5 s after the popup opens, and only when the match goes on.
        if (btnSpector) btnSpector->SetActive(true);
    }
}

void LevelUI::OnSpectorMode() { StartRoutine(HideFailedPopup()); }

engine::Routine LevelUI::HideFailedPopup() {
    if (btnSpector) btnSpector->SetActive(false);
    if (MissonFailedPopup) MissonFailedPopup->Close();
    // Gives the popup time to close before its object is switched off.
    co_await engine::Seconds(1);
    if (MissonFailedPopup) MissonFailedPopup->Owner()->SetActive(false);
}

void LevelUI::ShowBanner(const std::string& text) {
    if (!KillShotContent) return;
    // Removes whatever banner is still showing, so quick kills replace each other instead of
    // overlapping.
    for (const auto& child : KillShotContent->GetTransform().Children()) engine::Destroy(child);
    if (const auto banner = CreateEntry<KillShotUI>(killShotPrefab, KillShotContent)) banner->ShowMsg(text);
}

}  // namespace game
