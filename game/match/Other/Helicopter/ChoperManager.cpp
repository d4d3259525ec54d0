/*
 * Runs the helicopter scenes that open and close a level. StartChoperPath stores the route and
 * whether it is a drop or a pick-up, then sets it going; Choper calls back on landing or leaving,
 * and the level is started or its end reported from there. OnRouteEnded steps in when a route
 * finishes without having started its sequence. Landing and both skips are routines that prepare
 * the mission data, wait, start the level and finish in EndDrop. IsPlayerLanded and IsPlayerAway
 * are set here and checked by Choper before it acts.
 */
#include <game/match/Other/Helicopter/ChoperManager.h>

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/AI/Hostages/HostageManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/GameScene/LevelSceneDetails.h>
#include <game/match/Indicator/ReachPointManager.h>
#include <game/match/Tutorial/LevelTutorialManager.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/render/RenderComponents.h>
#include <engine/sound/SoundComponents.h>

namespace game {

namespace {

constexpr std::string_view kLog = "match.helicopter";

void SetOcclusionCulling(bool on) {
    if (const engine::Ref<engine::Camera> camera = engine::Camera::Main()) camera->useOcclusionCulling = on;
}

void HideControls(bool hide) {
    const engine::Ref<LevelUI> hud = LevelUI::instance;
    if (hud && hud->onScreenControlManager) hud->onScreenControlManager->disableAllControll(hide);
}

void MissionTextPopup(bool open) {
    const engine::Ref<LevelUI> hud = LevelUI::instance;
    if (!hud || !hud->missionInfoTextPopup) return;
    if (open) {
        hud->missionInfoTextPopup->Open();
    } else {
        hud->missionInfoTextPopup->Close();
    }
}

void StartMissionSetUp() {
    // Run as the level manager's routine and not awaited: callers go on at once, and their own
    // fixed waits are what separates this set-up from StartLevel.
    if (const engine::Ref<LevelManager> level = LevelManager::instance) level->StartRoutine(level->SetupMissionData());
}

/// The level's start, the mission lines refreshed.
void StartLevel() {
    if (const engine::Ref<LevelManager> level = LevelManager::instance) level->EmitStartGameRoomEvent();
    if (const engine::Ref<LevelUI> hud = LevelUI::instance) hud->UpdateMissionDisplay();
}

void ActivateFirstReachPoint() {
    if (const engine::Ref<ReachPointManager> chain = ReachPointManager::instance) chain->ActivateFirstReachPoint();
}

// Null without scene details, so callers must check. The entry is not owned here, and changes made
// through the pointer reach the level's own data.
LevelSceneData* CurrentEntry() {
    const engine::Ref<LevelSceneDetails> details = LevelSceneDetails::instance;
    return details ? details->currentLevel() : nullptr;
}

void DissolveLocalPlayer(bool away) {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    // True makes the player vanish, as for boarding; false brings the player back, as at the end
    // of a drop.
    if (level && level->localPlayerController) level->localPlayerController->DissolvePlayer(away, ChoperManager::kDissolveSeconds);
}

}  // namespace

void ChoperManager::Serialize(engine::Archive& a) {
    a.Field("HelicopterObj", HelicopterObj);
    a.Field("TestingStartPath", TestingStartPath);
    a.Field("TestingEndPath", TestingEndPath);
    a.Field("DisableStartupCamTime", DisableStartupCamTime);
    a.Method("OnSkipChoperStartAnimation", &ChoperManager::OnSkipChoperStartAnimation);
    a.Method("MoveToNextPath", &ChoperManager::MoveToNextPath);
    a.Method("MovePlayerIntoChoper", &ChoperManager::MovePlayerIntoChoper);
    a.Method("OnChoperLandLevelStart", &ChoperManager::OnChoperLandLevelStart);
    a.Method("OnChoperAwayLevelComplete", &ChoperManager::OnChoperAwayLevelComplete);
    a.Method("DisablePlayer", &ChoperManager::DisablePlayer);
    a.Method("DisableUI", &ChoperManager::DisableUI);
    a.Method("ResetStartAnimation", &ChoperManager::ResetStartAnimation);
    a.Method("TestStartAnimation", &ChoperManager::TestStartAnimation);
    a.Method("ResetEndAnimation", &ChoperManager::ResetEndAnimation);
    a.Method("TestEndAnimation", &ChoperManager::TestEndAnimation);
}

void ChoperManager::OnCreate() {
    // The first manager created keeps the slot; a later one does not replace it.
    if (!instance) instance = engine::Ref<ChoperManager>(this);
}

void ChoperManager::OnDestroyed() {
    // A manager that never held the slot must not clear it for the one that does.
    if (instance.Get() == this) instance = {};
}

engine::Ref<Choper> ChoperManager::Helicopter() const {
    return HelicopterObj ? HelicopterObj->Get<Choper>() : engine::Ref<Choper>();
}

void ChoperManager::StartChoperPath(const engine::Ref<ChoperPath>& path, bool isStartingLevel) {
    if (!path) {
        base::Log::Error(kLog, "a helicopter route was asked for without a route");
        return;
    }
    SetOcclusionCulling(false);
    // Route and mode have to be set before ActivatePath: OnRouteEnded ignores a route that is not
    // the current one and chooses its fallback by the mode.
    CurrentChoperPath = path;
    startingLevel_ = isStartingLevel;
    if (HelicopterObj) {
        HelicopterObj->SetActive(true);
        if (const auto sound = HelicopterObj->Get<engine::SoundSource>(); sound && GameManager::isSfxEffects()) sound->Play();
    }
    path->Owner()->SetActive(true);
    DisableUI(isStartingLevel);
    path->ActivatePath();
}

void ChoperManager::DisableUI(bool isStartingLevel) {
    if (!LevelUI::instance) return;
    HideControls(true);
    // A drop leaves the mission text alone at this point, and LandingRoutine closes it after
    // touchdown. A pick-up closes it right away.
    if (!isStartingLevel) MissionTextPopup(false);
}

void ChoperManager::MoveToNextPath() {
    if (CurrentChoperPath) CurrentChoperPath->StartChoper();
}

void ChoperManager::OnRouteEnded(const ChoperPath& path) {
    // A late end from a route that has since been replaced must not land or remove the squad.
    if (CurrentChoperPath.Get() != &path) return;
    const engine::Ref<Choper> choper = Helicopter();
    if (!choper) return;
    // Without a leg bound to the sequence the level would never start or end.
    if (startingLevel_ && !IsPlayerLanded && !choper->TakeDownStarted()) {
        base::Log::Warning(kLog, "the drop route ended without its landing; the squad lands now");
        // Called directly, so the landing comes at once and not after the kTakeDownSeconds of
        // StartTakeDown. It leads back to OnChoperLandLevelStart like a normal landing.
        choper->OnPlayerLand();
    } else if (!startingLevel_ && !IsPlayerAway && !choper->TakeUpStarted()) {
        base::Log::Warning(kLog, "the pick-up route ended without its take-up; the squad leaves now");
        // StartTakeUp normally does this. The fallback bypasses it, so the player and hostages
        // have to be hidden here.
        DisablePlayer();
        choper->OnPlayerAway();
    }
}

void ChoperManager::OnChoperLandLevelStart() {
    // Landed before the route goes on: a route that ends at once must not land the squad again.
    IsPlayerLanded = true;
    if (CurrentChoperPath) CurrentChoperPath->StartChoper();
    StartRoutine(LandingRoutine());
}

engine::Routine ChoperManager::LandingRoutine() {
    IsPlayerLanded = true;
    SetOcclusionCulling(true);
    StartMissionSetUp();
    MissionTextPopup(false);
    co_await engine::Seconds(kLandWaitSeconds);
    // The curtain goes on before the level starts and the route's camera is switched off, and
    // EndDrop takes it off as its last step, so the change of view happens behind it.
    FadeCurtain(true);
    co_await engine::Seconds(kFadeSeconds);
    StartLevel();
    if (GameManager::isTutorialOn) {
        // The tutorial takes over the guidance here, so the mission text and the first reach point
        // are left to the normal branch.
        if (const engine::Ref<LevelTutorialManager> tutorial = LevelTutorialManager::intance) tutorial->StartTutorial();
    } else {
        MissionTextPopup(true);
        ActivateFirstReachPoint();
    }
    EndDrop(true);
}

void ChoperManager::EndDrop(bool showControls) {
    const LevelSceneData* entry = CurrentEntry();
    // The camera to switch off is that of the level entry's drop path, not of CurrentChoperPath.
    // An entry without such a path just skips this step.
    if (entry != nullptr && entry->helicopterDropPath) entry->helicopterDropPath->DisableVMCamera();
    DissolveLocalPlayer(false);
    if (showControls) HideControls(false);
    FadeCurtain(false);
}

void ChoperManager::OnSkipChoperStartAnimation() {
    // The tutorial flag is read once, when the skip is asked for, and decides the whole routine.
    StartRoutine(GameManager::isTutorialOn ? TutorialSkip() : LevelSkip());
}

engine::Routine ChoperManager::LevelSkip() {
    StartMissionSetUp();
    // The only wait of this skip. It gives the mission set-up time to run before the level starts,
    // in place of the landing's two waits.
    co_await engine::Seconds(kLevelSkipSeconds);
    StartLevel();
    MissionTextPopup(true);
    ActivateFirstReachPoint();
    EndDrop(true);
}

engine::Routine ChoperManager::TutorialSkip() {
    // The helicopter goes first, so it is out of sight while the tutorial's set-up and wait run.
    if (HelicopterObj) HelicopterObj->SetActive(false);
    StartMissionSetUp();
    MissionTextPopup(false);
    co_await engine::Seconds(kTutorialSkipSeconds);
    StartLevel();
    // The tutorial shows the controls itself when its steps begin.
    if (const engine::Ref<LevelTutorialManager> tutorial = LevelTutorialManager::intance) tutorial->StartTutorial();
    EndDrop(false);
}

void ChoperManager::DisablePlayer() {
    DissolveLocalPlayer(true);
    const engine::Ref<HostageManager> hostages = HostageManager::intance;
    // One released hostage is enough to pass. With one released out of three in the list, the loop
    // below hides all three objects, released or not.
    if (!hostages || hostages->TotalReleasedHostages <= 0) return;
    for (const engine::Ref<Hostage>& hostage : hostages->Hostages) {
        if (hostage) hostage->Owner()->SetActive(false);
    }
}

void ChoperManager::OnChoperAwayLevelComplete() {
    // Set before the route goes on, so that a route ending inside StartChoper finds the squad
    // already gone and OnRouteEnded does not remove it again.
    IsPlayerAway = true;
    if (CurrentChoperPath) CurrentChoperPath->StartChoper();
    if (GameManager::isTutorialOn) {
        if (const engine::Ref<LevelTutorialManager> tutorial = LevelTutorialManager::intance) tutorial->SkipTutorial();
        // A tutorial ends through SkipTutorial; the pick-up flag stays as it is and no game over
        // is reported.
        return;
    }
    // Cleared before the report goes out, so whatever reacts to the report finds the pick-up
    // already used.
    if (LevelSceneData* entry = CurrentEntry()) entry->isHelicopterPickupPointAvaialble = false;
    // The level manager held its end report back for this moment.
    if (PartyManager::instance) PartyManager::instance->EmitReportGameOver(false);
}

void ChoperManager::MovePlayerIntoChoper() { StartRoutine(BoardingFade()); }

engine::Routine ChoperManager::BoardingFade() {
    FadeCurtain(true);
    co_await engine::Seconds(1.0);
    // One second after the curtain starts and one before it is lifted, so the player does not
    // vanish in plain view.
    DisablePlayer();
    co_await engine::Seconds(1.0);
    FadeCurtain(false);
}

void ChoperManager::ResetTestPath(const engine::Ref<ChoperPath>& shown, const engine::Ref<ChoperPath>& hidden) {
    // Cancelled first: a movement still running from an earlier test would pull the helicopter
    // away from the position set below.
    if (HelicopterObj) (void)engine::Tweens::Cancel(HelicopterObj);
    if (TestingStartPath) TestingStartPath->ResetPath();
    if (TestingEndPath) TestingEndPath->ResetPath();
    if (shown && !shown->choperPaths.empty() && HelicopterObj) {
        // The helicopter is put at the end of the first leg. The check for an empty list above is
        // what makes index 0 valid.
        if (const auto& end = shown->choperPaths[0].EndTransform) HelicopterObj->GetTransform().SetPosition(end->GetTransform().Position());
        HelicopterObj->SetActive(true);
        shown->SetCurrentCamera();
    }
    if (shown) shown->Owner()->SetActive(true);
    if (hidden) hidden->Owner()->SetActive(false);
}

// Follows StartChoperPath but leaves the drop or pick-up mode, the occlusion culling and the
// mission text as they were.
void ChoperManager::TestPath(const engine::Ref<ChoperPath>& path) {
    if (!path) return;
    if (HelicopterObj) {
        HelicopterObj->SetActive(true);
        if (const auto sound = HelicopterObj->Get<engine::SoundSource>(); sound && GameManager::isSfxEffects()) sound->Play();
    }
    path->Owner()->SetActive(true);
    CurrentChoperPath = path;
    path->ActivatePath();
    HideControls(true);
}

// The first route is the one shown and the second is hidden, so swapping the two arguments is all
// that separates this reset from the end animation's.
void ChoperManager::ResetStartAnimation() { ResetTestPath(TestingStartPath, TestingEndPath); }
void ChoperManager::TestStartAnimation() { TestPath(TestingStartPath); }
void ChoperManager::ResetEndAnimation() { ResetTestPath(TestingEndPath, TestingStartPath); }
void ChoperManager::TestEndAnimation() { TestPath(TestingEndPath); }

}  // namespace game
