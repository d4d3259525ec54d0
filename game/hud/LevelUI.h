#pragma once

#include <engine/core/Component.h>
#include <engine/content/Asset.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Archive;
class SceneObject;
}  // namespace engine
namespace ui {
class Label;
}

namespace game {

/// The level's heads-up display, as far as the match records and the kill feed reach it: the
/// kill counter, the own and the common kill feed, rising XP texts and the kill-shot banner.
/// The scene's one HUD is `instance`.
class LevelUI : public engine::Component {
public:
    static inline thread_local engine::Ref<LevelUI> instance;

    engine::Ref<ui::Label> killedLbl;
    /// Feed entry templates (resource paths) and the areas they are created under.
    std::string MyKillPrefabPath;
    engine::Ref<engine::SceneObject> killMsgAreaContent;
    std::string CommonKillMsgPrefab;
    engine::Ref<engine::SceneObject> CommonKillmsgContent;
    std::string xpMsgPrefab;
    engine::Ref<engine::SceneObject> XpMsgAreaContent;
    std::string killShotPrefab;
    engine::Ref<engine::SceneObject> KillShotContent;
    /// At least one phrase; kills within 10 s of the last phrase step through them.
    std::vector<std::string> killPhrases{"Kill!"};

    /// "Killed : " and the local player's kills.
    virtual void UpdateUI();
    void ShowMyKillMsg(const std::string& msg, const std::string& totalKill);
    void ShowCommonKillMsg(const std::string& msg);
    void ShowGainXPMessage(long long value);
    void ShowKillShot();
    void PlayHeadShot();
    /// Runs the task timer (a running one is stopped first): counts `totalTime` seconds of real
    /// time down and then calls `onComplate`; `onCancelAction` is the cancel button's.
    void StartTaskTimer(const std::string& msg, float totalTime, std::function<void()> onComplate,
                        engine::Ref<engine::SpriteAsset> icon = {}, std::function<void()> onCancelAction = {});
    /// Ends the task timer, calling its completion only when `isTimeOut`.
    void StopTaskTimer(bool isTimeOut);
    [[nodiscard]] bool isTaskTimerRunning() const noexcept { return taskTimerRunning_; }
    [[nodiscard]] const std::string& taskMessage() const noexcept { return taskMessage_; }

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    void ShowBanner(const std::string& text);

    [[nodiscard]] engine::Routine UpdateTaskTimerUI();

    bool taskTimerRunning_ = false;
    std::string taskMessage_;
    float taskTotalTime_ = 0.0f;
    double taskTimerStartAt_ = 0.0;
    std::function<void()> taskOnComplete_;
    std::function<void()> taskOnCancel_;
    engine::RoutineHandle taskTimer_;

    int killPhareseIndex = 0;
    /// No phrase yet: the first kill always starts at the first phrase.
    double lastKillPhareseAt = -1e18;
};

}  // namespace game
