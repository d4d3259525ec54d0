#include <game/hud/LevelUI.h>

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
#include <game/match/Level.h>
#include <game/core/LevelScript/WorldRecords.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <algorithm>

namespace game {

namespace {

/// A feed entry made from `path` under `parent`; empty (logged) when the template is missing.
template <class T>
engine::Ref<T> CreateEntry(const std::string& path, const engine::Ref<engine::SceneObject>& parent) {
    if (path.empty() || !parent) return {};
    const engine::Ref<engine::SceneObject> prototype = ABResources::Load<engine::SceneObject>(path);
    if (!prototype) return {};
    const engine::Ref<engine::SceneObject> entry = engine::Clone(prototype, parent);
    entry->GetTransform().SetLocalPosition(glm::vec3(0));
    return entry->FindInChildren<T>(true);
}

/// The HUD as a mode's view; another mode's HUD is logged and gives none.
template <class T>
engine::Ref<T> ViewAs(const char* mode) {
    if (!LevelUI::instance) return {};
    const engine::Ref<T> view = engine::RefCast<T>(LevelUI::instance);
    if (!view) base::Log::Error("hud", std::string("the HUD is not the ") + mode + " HUD");
    return view;
}

}  // namespace

engine::Ref<LevelUIDeathMatch> LevelUI::instanceDeathMatch() { return ViewAs<LevelUIDeathMatch>("team death match"); }
engine::Ref<LevelUIMineralHunt> LevelUI::instanceMineralHunt() { return ViewAs<LevelUIMineralHunt>("mineral hunt"); }
engine::Ref<LevelUISurvivalMode> LevelUI::instanceSurvivalMode() { return ViewAs<LevelUISurvivalMode>("survival"); }

void LevelUI::Serialize(engine::Archive& archive) {
    archive.Field("onScreenControlManager", onScreenControlManager);
    archive.Field("specialActionIcons", specialActionIcons);
    archive.Field("MissonFailedPopup", MissonFailedPopup);
    archive.Field("MissonCompletedPopup", MissonCompletedPopup);
    archive.Field("GameOverText", GameOverText);
    archive.Field("levelCompletedClip", levelCompletedClip);
    archive.Field("levelFailedClip", levelFailedClip);
    archive.Field("btnSpector", btnSpector);
    archive.Field("backBtn", backBtn);
    archive.Field("settingBtn", settingBtn);
    archive.Field("killedLbl", killedLbl);
    archive.Field("gameTimeLbl", gameTimeLbl);
    archive.Field("gameStartPopup", gameStartPopup);
    archive.Field("canvas", canvas);
    archive.Field("MyKillPrefabPath", MyKillPrefabPath);
    archive.Field("killMsgAreaContent", killMsgAreaContent);
    archive.Field("CommonKillMsgPrefab", CommonKillMsgPrefab);
    archive.Field("CommonKillmsgContent", CommonKillmsgContent);
    archive.Field("xpMsgPrefab", xpMsgPrefab);
    archive.Field("XpMsgAreaContent", XpMsgAreaContent);
    archive.Field("killShotPrefab", killShotPrefab);
    archive.Field("KillShotContent", KillShotContent);
    archive.Field("killPhrases", killPhrases);
    archive.Method("ExitGame", &LevelUI::ExitGame);
}

void LevelUI::OnCreate() {
    if (!instance) instance = engine::Ref<LevelUI>(this);
}

void LevelUI::OnStart() {
    engine::Clock::Current().SetScale(1);
    SetupUI();
}

void LevelUI::OnDestroyed() {
    if (instance.Get() == this) instance = {};
    if (LevelManager::instance) LevelManager::instance->currentGameTime->RemoveOnChange(clockHandler_);
    // The handler holds this HUD: let go of it, or the two keep each other alive.
    clockHandler_ = {};
}

void LevelUI::FollowMatchClock() {
    if (!LevelManager::instance) return;
    const engine::Ref<LevelUI> self(this);
    clockHandler_ = ChangebleValue<double>::Handler([self](const double& t) { self->updateGameTime(t); },
                                                    [self] { return static_cast<bool>(self); });
    LevelManager::instance->currentGameTime->AddOnChange(clockHandler_);
}

engine::Ref<PlayerControllerParent> LevelUI::LocalPlayer() {
    if (!LevelManager::instance) return {};
    const auto local = LevelManager::instance->GetPlayerControllerByUserId(GameManager::UserId());
    return local && !local->isBot ? local : engine::Ref<PlayerControllerParent>();
}

void LevelUI::SetupUI() {
    BindBackButton();
    UpdateUI();
}

void LevelUI::BindBackButton() {
    if (!backBtn) return;
    backBtn->onClick.RemoveAllListeners();
    const engine::Ref<LevelUI> self(this);
    backBtn->onClick.AddListener([self] {
        if (self) self->ShowExitDialog();
    });
}

void LevelUI::ShowExitDialog() {
    if (!GeneralFunction::intance) return;
    GeneralFunction::intance->ShowConfirmDialoag(
        "Are you sure you want to leave the game?", "Your progress may not be saved and you'll lose any unsaved changes.", [] {},
        [] {
            if (instance) instance->ExitGame();
        },
        "Stay in Game", "Leave Game");
}

void LevelUI::updateGameTime(double t) {
    if (gameTimeLbl) gameTimeLbl->SetText(ExtentionMethods::TimeOnlyString(t, true));
}

void LevelUI::UpdateUI() {
    const auto local = LocalPlayer();
    if (killedLbl) killedLbl->SetText("Killed : " + std::to_string(local ? local->enemyKill : 0));
}

void LevelUI::ExitGame() {
    const GameMode mode = GameManager::currentGameMode();
    const DeathMatchMap* map = GameData::intance().currentDeathMatchMap();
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
            break;
    }
    GameManager::isGameOver = true;
    PartyManager::EmitLeaveGame(true);
    GameManager::HomeSceneVisitCount(GameManager::HomeSceneVisitCount() + 1);
    MyRealtimeManager::DisconnectFromRoomService("ExitGame");
    if (GeneralFunction::intance) {
        GeneralFunction::intance->SetLoadingView(true, "Loading...", "");
        GeneralFunction::intance->LoadHomeScene("LevelUI ExitGame");
    }
}

void LevelUI::ShowMyKillMsg(const std::string& msg, const std::string& totalKill) {
    if (const auto entry = CreateEntry<KillMsgUi>(MyKillPrefabPath, killMsgAreaContent)) entry->ShowMsg(msg, totalKill);
}

void LevelUI::ShowCommonKillMsg(const std::string& msg) {
    if (const auto entry = CreateEntry<KillMsgUi>(CommonKillMsgPrefab, CommonKillmsgContent)) entry->ShowMsg(msg, "");
}

void LevelUI::ShowGainXPMessage(long long value) {
    if (GameManager::isTutorialOn) return;
    if (const auto entry = CreateEntry<KillMsgUi>(xpMsgPrefab, XpMsgAreaContent)) {
        entry->ShowMsgMoveUp("+" + std::to_string(value) + " XP");
    }
}

void LevelUI::ShowKillShot() {
    if (GameManager::currentGameMode() == GameMode::SurvivalMode || killPhrases.empty()) return;
    const double now = engine::Clock::Current().RealTime();
    if (now - lastKillPhareseAt <= 10.0) {
        killPhareseIndex = std::min(killPhareseIndex + 1, static_cast<int>(killPhrases.size()) - 1);
    } else {
        killPhareseIndex = 0;
    }
    lastKillPhareseAt = now;
    ShowBanner(killPhrases[static_cast<std::size_t>(killPhareseIndex)]);
}

void LevelUI::PlayHeadShot() { ShowBanner("HeadShot"); }

void LevelUI::ShowBanner(const std::string& text) {
    if (!KillShotContent) return;
    for (const auto& child : KillShotContent->GetTransform().Children()) engine::Destroy(child);
    if (const auto banner = CreateEntry<KillShotUI>(killShotPrefab, KillShotContent)) banner->ShowMsg(text);
}

}  // namespace game
