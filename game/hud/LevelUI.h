#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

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

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    void ShowBanner(const std::string& text);

    int killPhareseIndex = 0;
    /// No phrase yet: the first kill always starts at the first phrase.
    double lastKillPhareseAt = -1e18;
};

}  // namespace game
