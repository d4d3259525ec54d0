/*
 * Writes the survival counters and clock, pulses a red overlay through a tween whose running state
 * decides whether to start another, and leaves the room before loading the result scene.
 */
#include <game/hud/LevelUISurvivalMode.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/hud/OnScreenControlManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/multiplayer/Network/RealtimeRoomManager.h>
#include <game/server/GeneralFunction.h>

#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

namespace game {

void LevelUISurvivalMode::Serialize(engine::Archive& archive) {
    LevelUI::Serialize(archive);
    archive.Field("circleDamageImage", circleDamageImage);
    archive.Field("aliveCountLbl", aliveCountLbl);
    archive.Field("gameoverRankLbl", gameoverRankLbl);
    archive.Method("LoadGameOverScreen", &LevelUISurvivalMode::LoadGameOverScreen);
}

// Replaces the base setup without calling it, so the mission button and popup are not set up here;
// UpdateUI fills the labels before the clock starts driving updateGameTime.
void LevelUISurvivalMode::SetupUI() {
    if (onScreenControlManager) onScreenControlManager->UpdateControlls();
    if (btnSpector) btnSpector->SetActive(false);
    BindBackButton();
    BindSettingButton();
    UpdateUI();
    FollowMatchClock();
}

void LevelUISurvivalMode::updateGameTime(double t) {
    if (!gameTimeLbl) return;
    const std::string text = ExtentionMethods::TimeOnlyString(t, true);
    // Exactly 10 is already red, 10.5 is not.
    gameTimeLbl->SetText(t > 10 ? text : "<color=red>" + text + "</color>");
}

void LevelUISurvivalMode::UpdateUI() {
    const auto local = LocalPlayer();
    if (killedLbl) killedLbl->SetText("Killed : " + std::to_string(local ? local->enemyKill : 0));
    if (aliveCountLbl) {
        // The level's count needs both a local player and a level; until then GameManager's total
        // is shown instead.
        const int alive = local && LevelManager::instance ? LevelManager::instance->totalAlivePlayer : GameManager::TotalActualPlayerCount;
        aliveCountLbl->SetText("Alive : " + std::to_string(alive));
    }
}

void LevelUISurvivalMode::ShowCircleDamage(bool b) {
    if (!circleDamageImage) return;
    circleDamageImage->SetEnabled(b);
    const engine::Ref<engine::SceneObject> object = circleDamageImage->Owner();
    if (!b) {
        engine::Tweens::Cancel(object);
        return;
    }
    // Repeated calls with true leave the pulse alone; restarting would jump the alpha back to 0.8
    // each time.
    if (engine::Tweens::IsTweening(object)) return;
    circleDamageImage->SetColor(circleDamageImage->GetColor().WithAlpha(0.8f));
    // With no loop count the swing between 0.8 and 0.2 goes on until the false branch cancels it.
    engine::Tweens::Start(engine::Tweens::Alpha(engine::Ref<ui::Graphic>(circleDamageImage), 0.2f, 0.3f).Loops(engine::TweenLoop::PingPong));
}

void LevelUISurvivalMode::LoadGameOverScreen() {
    if (RealtimeRoomManager::instance) RealtimeRoomManager::instance->Disconnect();
    if (GeneralFunction::intance) GeneralFunction::intance->LoadSceneByName("GameOverSurvival", 0);
}

}  // namespace game
