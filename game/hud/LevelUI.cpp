#include <game/hud/LevelUI.h>

#include <game/core/GameManager.h>
#include <game/hud/KillMsgUi.h>
#include <game/hud/KillShotUI.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <engine/content/Archive.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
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

}  // namespace

void LevelUI::Serialize(engine::Archive& archive) {
    archive.Field("killedLbl", killedLbl);
    archive.Field("MyKillPrefabPath", MyKillPrefabPath);
    archive.Field("killMsgAreaContent", killMsgAreaContent);
    archive.Field("CommonKillMsgPrefab", CommonKillMsgPrefab);
    archive.Field("CommonKillmsgContent", CommonKillmsgContent);
    archive.Field("xpMsgPrefab", xpMsgPrefab);
    archive.Field("XpMsgAreaContent", XpMsgAreaContent);
    archive.Field("killShotPrefab", killShotPrefab);
    archive.Field("KillShotContent", KillShotContent);
    archive.Field("killPhrases", killPhrases);
}

void LevelUI::OnCreate() {
    if (!instance) instance = engine::Ref<LevelUI>(this);
}

void LevelUI::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

void LevelUI::UpdateUI() {
    std::int64_t kills = 0;
    if (LevelManager::instance) {
        if (const auto local = LevelManager::instance->GetPlayerControllerByUserId(GameManager::UserId()); local && !local->isBot) {
            kills = local->enemyKill;
        }
    }
    if (killedLbl) killedLbl->SetText("Killed : " + std::to_string(kills));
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

void LevelUI::StartTaskTimer(const std::string& msg, float totalTime, std::function<void()> onComplate,
                             engine::Ref<engine::SpriteAsset> /*icon*/, std::function<void()> onCancelAction) {
    if (taskTimerRunning_) StopTaskTimer(false);
    taskMessage_ = msg;
    taskTotalTime_ = totalTime;
    taskOnComplete_ = std::move(onComplate);
    taskOnCancel_ = std::move(onCancelAction);
    taskTimerStartAt_ = engine::Clock::Current().RealTime();
    taskTimerRunning_ = true;
    taskTimer_ = StartRoutine(UpdateTaskTimerUI());
}

engine::Routine LevelUI::UpdateTaskTimerUI() {
    while (taskTimerRunning_) {
        if (engine::Clock::Current().RealTime() - taskTimerStartAt_ >= taskTotalTime_) {
            StopTaskTimer(true);
            co_return;
        }
        co_await engine::RealSeconds(0.1);
    }
}

void LevelUI::StopTaskTimer(bool isTimeOut) {
    if (!taskTimerRunning_) return;
    taskTimerRunning_ = false;
    if (!taskTimer_.IsEmpty()) StopRoutine(taskTimer_);
    taskTimer_ = {};
    // Taken first: the completion may start the next timer.
    std::function<void()> complete = std::move(taskOnComplete_);
    taskOnComplete_ = nullptr;
    taskOnCancel_ = nullptr;
    if (isTimeOut && complete) complete();
}

}  // namespace game
