#pragma once

#include <game/hud/SetupGameControls.h>

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/ChangebleValue.h>
#include <game/economy/Loadout/InGameLoadoutPopup.h>
#include <game/hud/GameStartPopup.h>
#include <game/hud/OnScreenControlManager.h>
#include <game/match/LevelScript/MissionDisplayItem.h>
#include <game/match/LevelScript/MissionUiItem.h>
#include <game/match/Indicator/EnemyTargetIndicator.h>

#include <engine/content/Asset.h>
#include <engine/core/Routine.h>
#include <engine/render/Color.h>
#include <engine/render/ParticleSystem.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <functional>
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
    engine::Ref<InGameLoadoutPopup> inGameLoadoutPopup;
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
    /// Puts the saved touch-control layout on the controls (at start and when the settings close).
    engine::Ref<SetupGameControls> gameControls;
    engine::Ref<ui::Button> missionInfoBtn;
    /// The team list: rows made from `playerListItem` under `playerListContent`, one colour of
    /// `playerIconColors` per team slot, slot 0 first.
    engine::Ref<engine::SceneObject> playerListContent;
    engine::Ref<engine::SceneObject> playerListItem;
    std::vector<engine::Color> playerIconColors;
    /// The story mission list popup: one `MissionUiItem` row from `MP_prefab` per mission.
    engine::Ref<AnimPopup> missionInfoPopup;
    engine::Ref<engine::SceneObject> MP_content;
    engine::Ref<engine::SceneObject> MP_prefab;
    engine::Ref<ui::Label> MP_levelNoLbl;
    engine::Ref<ui::Label> MP_characterTypeLbl;
    engine::Ref<ui::Label> MP_overrollProgressLbl;
    engine::Ref<ui::Label> MP_timerLbl;
    engine::Ref<ui::Label> MP_footerLbl;
    engine::Ref<ui::Button> MP_closeBtn;
    /// The story mission lines: one `MissionDisplayItem` from `MInfo_prefab` per mission, under
    /// `MInfo_content` and its vertical layout.
    engine::Ref<AnimCanvasGroupPopup> missionInfoTextPopup;
    engine::Ref<engine::SceneObject> MInfo_content;
    engine::Ref<engine::SceneObject> MInfo_prefab;
    engine::Ref<ui::Label> killedLbl;
    engine::Ref<ui::Label> gameTimeLbl;
    engine::Ref<GameStartPopup> gameStartPopup;
    engine::Ref<ui::Canvas> canvas;
    /// The small-message banner and the reach-point text, each with a text label child.
    engine::Ref<engine::SceneObject> smallMessageObj;
    engine::Ref<engine::SceneObject> lastMessageObj;
    engine::Ref<engine::SceneObject> ReachPointMsgObj;
    engine::Ref<engine::ParticleSystem> ReachParticle;
    engine::Ref<engine::SpriteAsset> img_MissonLost;
    engine::Ref<engine::SpriteAsset> img_Kill;
    /// The task progress panel.
    engine::Ref<ui::Group> taskTimerPopup;
    engine::Ref<ui::Image> taskTimerFill;
    engine::Ref<ui::Image> taskTimerIcon;
    engine::Ref<ui::Label> taskTimerTimeLbl;
    engine::Ref<ui::Label> taskTimerMessageLbl;
    engine::Ref<ui::Button> taskCancelBtn;
    /// The spawn-room warning.
    engine::Ref<ui::Group> spawnHouseValidationCanvasGroup;
    engine::Ref<engine::SceneObject> spawnHouseValidationWarningObject;
    engine::Ref<engine::SceneObject> spawnHouseValidationDamageObject;
    std::vector<engine::Ref<engine::AudioClipAsset>> killAudioClips;
    std::vector<engine::Ref<engine::AudioClipAsset>> HeadShotAudioClips;
    /// Feed entry templates (resource paths) and the areas they are created under.
    std::string MyKillPrefabPath;
    std::string TeammateKillPrefabPath;
    engine::Ref<engine::SceneObject> killMsgAreaContent;
    std::string CommonKillMsgPrefab;
    engine::Ref<engine::SceneObject> CommonKillmsgContent;
    std::string xpMsgPrefab;
    engine::Ref<engine::SceneObject> XpMsgAreaContent;
    std::string killShotPrefab;
    engine::Ref<engine::SceneObject> KillShotContent;
    /// At least one phrase; kills within 10 s of the last phrase step through them.
    std::vector<std::string> killPhrases{"Kill!"};
    /// One marker per living enemy and creature, made from `TargetIndicatorPrefab` under the
    /// canvas and placed every frame.
    std::vector<engine::Ref<EnemyTargetIndicator>> targetIndicators;
    engine::Ref<EnemyTargetIndicator> TargetIndicatorPrefab;

    /// Run on the HUD's first frame: the back, settings and mission buttons, the mission popup.
    virtual void SetupUI();
    /// Rebuilds the rows of the own team's players, numbering and colouring them and their map
    /// flags; a teammate beyond the last colour gets no row.
    virtual void setupPlayerList();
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
    void ShowOtherKillMsg(const std::string& msg);
    /// A rising "+value msg", also in the tutorial.
    void ShowItemCollected(long long value, const std::string& msg);
    /// Queues a banner message; queued messages show one after the other, 3.1 s each.
    void ShowSmallMessage(const std::string& message);
    void AddTargetIndicator(const engine::Ref<engine::SceneObject>& target);
    /// The target's marker goes; a target without one changes nothing.
    void RemoveTargetIndicator(const engine::Ref<engine::SceneObject>& target);
    /// The pulsing reach-point text, and its end.
    void ShowReachMessage(const std::string& message);
    void DisableReachMessage();
    /// The banner announcing the next reach point.
    void DisplayNextReachPointMsg();
    /// The task bar counting `totalTime` seconds of real time down; a running one ends first,
    /// without its completion. No cancel action hides the cancel button.
    void StartTaskTimer(const std::string& msg, float totalTime, std::function<void()> onComplate,
                        const engine::Ref<engine::SpriteAsset>& icon, std::function<void()> onCancelAction);
    /// Ends the task bar; the completion runs only when it timed out.
    void StopTaskTimer(bool isTimeOut);
    [[nodiscard]] double taskTimerPassedTime() const;
    /// Pulses the spawn-room warning (or the damage notice), or fades both away.
    void ShowSpawnHouseValidationMessage(bool isShow, bool isWarningMessage);
    engine::Routine MissionComplete(bool isLevelCompleted);
    /// Lost (half speed for 5 s) or, when not the game's end, killed (spectating offered).
    engine::Routine MissionFailed(bool isGameOver);
    /// The spectate button: the failed popup goes.
    void OnSpectorMode();
    /// The spectator camera's new target: the maps follow the watched player.
    void OnDeathCameraTargetChange(const engine::Ref<engine::SceneObject>& target);

    /// The story mission popups; each does nothing outside a story match.
    void setupMissionInfoPopup();
    void UpdateMissionInfoPopup();
    /// The mission button: the list with its close button.
    void openMissionInfoNormal();
    /// Before the start: the list without a close button, "Game Starting soon...".
    void openMissionInfoStarting();
    void closeMissionInfo();
    /// Adds the mission lines one by one: the first 4.5 s after the start, then every 2.5 s.
    engine::Routine setupMissionInfoStarting(bool isShow);
    /// The mission lines packed closer, with their names and progress.
    void UpdateMissionDisplay();

    std::vector<engine::Ref<MissionUiItem>> missionUiList;
    std::vector<engine::Ref<MissionDisplayItem>> missionDisplayList;

    bool isSmallMessagePlaying = false;
    std::vector<std::string> smallMessages;
    bool isTaskTimerRunning = false;
    double taskTimerStartAt = 0;
    float taskTimerTotalTime = 0;
    bool taskIconEnable = false;
    std::string taskMessage;
    std::function<void()> taskTimerComplateAction;

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;
    void OnFrame() override;
    /// Binds `backBtn` to the exit dialog, dropping its other listeners.
    void BindBackButton();
    /// Binds `settingBtn` to the settings popup, dropping its other listeners.
    void BindSettingButton();
    /// `updateGameTime` follows the level's match clock (at once with its value) until the HUD
    /// goes.
    void FollowMatchClock();
    /// The local player's registered object, or none.
    [[nodiscard]] static engine::Ref<PlayerControllerParent> LocalPlayer();

private:
    void ShowBanner(const std::string& text);
    engine::Routine PlaySmallMessages();
    engine::Routine PlayReachPointBanner();
    engine::Routine HideFailedPopup();
    void UpdateTaskTimerUI();
    /// The main camera's sound fades out over a second.
    static void FadeOutLevelSound();

    ChangebleValue<double>::Handler clockHandler_;
    int killPhareseIndex = 0;
    /// No phrase yet: the first kill always starts at the first phrase.
    double lastKillPhareseAt = -1e18;
};

}  // namespace game
