#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/ChangebleValue.h>
#include <game/hud/GameStartPopup.h>
#include <game/hud/OnScreenControlManager.h>

#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <string>
#include <vector>

namespace engine {
class Archive;
class AudioClipAsset;
class SceneObject;
class SpriteAsset;
}  // namespace engine
namespace ui {
class Button;
class Canvas;
class Image;
class Label;
}  // namespace ui

namespace game {

class AnimPopup;
class PlayerControllerParent;
class GameStartPopup;
class LevelUIDeathMatch;
class LevelUIMineralHunt;
class LevelUISurvivalMode;
class OnScreenControlManager;

/// The level's heads-up display: the kill counter and clock, the own and the common kill feed,
/// rising XP texts, the kill-shot banner, the end popups and the exit dialog. The scene's one
/// HUD is `instance`; the mode HUDs derive from it.
class LevelUI : public engine::Component {
public:
    static inline thread_local engine::Ref<LevelUI> instance;
    /// The HUD seen as a mode's HUD. A HUD of another mode is a caller's mistake: logged, none.
    [[nodiscard]] static engine::Ref<LevelUIDeathMatch> instanceDeathMatch();
    [[nodiscard]] static engine::Ref<LevelUIMineralHunt> instanceMineralHunt();
    [[nodiscard]] static engine::Ref<LevelUISurvivalMode> instanceSurvivalMode();

    engine::Ref<OnScreenControlManager> onScreenControlManager;
    /// Indexed by the player's special action (capture, collect mineral, collectable item).
    std::vector<engine::Ref<engine::SpriteAsset>> specialActionIcons;
    engine::Ref<AnimPopup> MissonFailedPopup;
    engine::Ref<AnimPopup> MissonCompletedPopup;
    /// Shows the end popup's title sprite.
    engine::Ref<ui::Image> GameOverText;
    engine::Ref<engine::AudioClipAsset> levelCompletedClip;
    engine::Ref<engine::AudioClipAsset> levelFailedClip;
    engine::Ref<engine::SceneObject> btnSpector;
    engine::Ref<ui::Button> backBtn;
    engine::Ref<ui::Button> settingBtn;
    engine::Ref<ui::Label> killedLbl;
    engine::Ref<ui::Label> gameTimeLbl;
    engine::Ref<GameStartPopup> gameStartPopup;
    engine::Ref<ui::Canvas> canvas;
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

    /// Run on the HUD's first frame: the back button opens the exit dialog.
    virtual void SetupUI();
    /// The match clock, "mm:ss".
    virtual void updateGameTime(double t);
    /// "Killed : " and the local player's kills.
    virtual void UpdateUI();
    /// Leaves the running match for the hub.
    virtual void ExitGame();
    /// Asks whether to leave; leaving runs `ExitGame` of the live HUD.
    void ShowExitDialog();
    void ShowMyKillMsg(const std::string& msg, const std::string& totalKill);
    void ShowCommonKillMsg(const std::string& msg);
    void ShowGainXPMessage(long long value);
    void ShowKillShot();
    void PlayHeadShot();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;
    /// Binds `backBtn` to the exit dialog, dropping its other listeners.
    void BindBackButton();
    /// `updateGameTime` follows the level's match clock (at once with its value) until the HUD
    /// goes.
    void FollowMatchClock();
    /// The local player's registered object, or none.
    [[nodiscard]] static engine::Ref<PlayerControllerParent> LocalPlayer();

private:
    void ShowBanner(const std::string& text);

    ChangebleValue<double>::Handler clockHandler_;
    int killPhareseIndex = 0;
    /// No phrase yet: the first kill always starts at the first phrase.
    double lastKillPhareseAt = -1e18;
};

}  // namespace game
