/*
 * Runs the spectator view as a small state machine around isEnable_. SetDeathCamera switches the
 * overlay, the ping indicator and the dependent objects, and on entry picks a player through Step,
 * which walks the level's player list until SwitchCameraTarget accepts one. The view listens for
 * the death of the watched player and then steps on by itself, or waits and retries in OnLateFrame
 * when nobody lives. A manual step that finds nobody calls Exit instead.
 */
#include <game/player/MyDeathCamera.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <engine/core/Methods.h>

#include <algorithm>

namespace game {

namespace {

constexpr const char* kContext = "MyDeathCamera";

// Does nothing when there is no session object or it has no socket.
void SetPingShown(bool shown) {
    const engine::Ref<GeneralFunction> general = GeneralFunction::intance;
    if (general && general->socketIo) general->socketIo->enablePingUI(shown);
}

}  // namespace

std::vector<engine::Ref<DeathCameraObject>>& MyDeathCamera::deathCameraObjects() {
    static thread_local std::vector<engine::Ref<DeathCameraObject>> objects;
    return objects;
}

void MyDeathCamera::Serialize(engine::Archive& a) {
    a.Field("deathVisualCanvas", deathVisualCanvas);
    a.Field("messageLbl", messageLbl);
    a.Field("OnEnableSwitching", OnEnableSwitching);
    a.Field("OnDisableSwitching", OnDisableSwitching);
    a.Field("OnExit", OnExit);
    a.Field("cameraState", cameraState);
    a.Field("OnTargetChange", OnTargetChange);
    a.Method("SelectNextTarget", &MyDeathCamera::SelectNextTarget);
    a.Method("SelectPreviousTarget", &MyDeathCamera::SelectPreviousTarget);
    a.Method("Exit", &MyDeathCamera::Exit);
    a.Method("SetDeathCamera", &MyDeathCamera::SetDeathCamera);
}

void MyDeathCamera::OnCreate() { instance = engine::Ref<MyDeathCamera>(this); }

void MyDeathCamera::OnStart() { SetDeathCamera(false); }

void MyDeathCamera::OnDestroyed() {
    StopListening();
    // Destruction does not pass through SetDeathCamera(false), so a view that was still on has to
    // bring the ping indicator back here.
    if (isEnable_) SetPingShown(true);
    // Cleared only while it still points here, so a camera created later keeps its registration.
    if (instance.Get() == this) instance = {};
}

engine::Ref<kit::ThirdPersonCamera> MyDeathCamera::tpCamera() {
    if (!tpCamera_) tpCamera_ = kit::ThirdPersonCamera::Find();
    return tpCamera_;
}

void MyDeathCamera::SetDeathCamera(bool isEnabled) {
    isEnable_ = isEnabled;
    waitingForLiving_ = false;
    if (deathVisualCanvas) deathVisualCanvas->SetActive(isEnabled);
    if (isEnabled) {
        OnEnableSwitching.Raise();
        SetPingShown(false);
        // When nobody lives this calls Exit, which runs SetDeathCamera(false) inside this call.
        // The code below therefore passes on isEnable_ and not the parameter, which may be out of
        // date by then.
        SelectNextTarget();
    } else {
        OnDisableSwitching.Raise();
        SetPingShown(true);
    }
    auto& objects = deathCameraObjects();
    std::erase_if(objects, [](const engine::Ref<DeathCameraObject>& o) { return !o; });
    // The loop runs over a copy, so an UpdateObject that adds or removes entries cannot invalidate
    // the iteration.
    const std::vector<engine::Ref<DeathCameraObject>> current = objects;
    for (const auto& o : current) {
        if (o) o->UpdateObject(isEnable_);
    }
}

// Moves first and tests afterwards, wrapping at both ends: with 3 players, index 2 and direction 1
// go to 3 and wrap to 0, while index 0 and direction -1 go to -1 and wrap to 2. There are as many
// tries as players, so the current one is tested last and is chosen again if nobody else lives. An
// empty list or no level gives false.
bool MyDeathCamera::Step(int direction, std::string_view event) {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    const int n = level ? static_cast<int>(level->playerControllers.size()) : 0;
    for (int tries = 0; tries < n; ++tries) {
        _targetIndex += direction;
        if (_targetIndex >= n) _targetIndex = 0;
        if (_targetIndex < 0) _targetIndex = n - 1;
        if (SwitchCameraTarget(level->playerControllers[static_cast<std::size_t>(_targetIndex)])) {
            GameManager::ReportEvent(event, "");
            return true;
        }
    }
    return false;
}

void MyDeathCamera::SelectNextTarget() {
    if (Step(1, "SPECTATOR_SELECT_NEXT_PLAYER")) return;
    base::Log::Info(kContext, "No LookTarget Found");
    Exit();
}

void MyDeathCamera::SelectPreviousTarget() {
    if (Step(-1, "SPECTATOR_SELECT_PREVIOUS_PLAYER")) return;
    base::Log::Info(kContext, "No LookTarget Found");
    Exit();
}

void MyDeathCamera::StopListening() {
    if (listened_ && deathListener_ != engine::ListenerId{}) listened_->died.RemoveListener(deathListener_);
    listened_ = {};
    deathListener_ = {};
}

// A missing or dead target is refused before anything changes, so the previous target and its
// listener stay in place.
bool MyDeathCamera::SwitchCameraTarget(const engine::Ref<PlayerControllerParent>& target) {
    if (!target || target->isPlayerDeath()) return false;
    // The old listener has to go first, or the death of a player no longer watched would move the
    // view.
    StopListening();
    currentTarget = target;
    OnTargetChange.Raise(target->Owner());
    if (target->healthController) {
        listened_ = target->healthController;
        deathListener_ = listened_->died.AddListener(engine::Ref<MyDeathCamera>(this), &MyDeathCamera::OnPlayerDeath);
    }
    if (const engine::Ref<kit::ThirdPersonCamera> camera = tpCamera()) {
        camera->SetMainTarget(target->Owner());
        camera->ChangeState(cameraState, true);
        camera->lockCamera = true;
    }
    if (messageLbl) {
        // Team 1 is written in red, every other team id in cyan.
        const char* colour = target->playerTeamId == 1 ? "<color=#FF1D00>" : "<color=#00FFFF>";
        messageLbl->SetText(std::string(colour) + PlainRichText(target->playerName) + "</color>");
    }
    return true;
}

void MyDeathCamera::OnPlayerDeath(engine::Ref<engine::SceneObject>) {
    // Switching the view off leaves the death listener attached, so a later death can still arrive
    // here.
    if (!isEnable_) return;
    // In team modes everyone can be down at once for a moment, awaiting respawn: the spectator
    // keeps watching and moves on to the first player who lives again, never out of the match.
    if (!Step(1, "SPECTATOR_SELECT_NEXT_PLAYER")) {
        base::Log::Info(kContext, "No LookTarget Found; waiting for a living player");
        waitingForLiving_ = true;
    }
}

void MyDeathCamera::Exit() {
    GameManager::ReportEvent("SPECTATOR_EXIT_GAME", "");
    // The view is off and the ping indicator restored before the HUD and the OnExit listeners are
    // told to leave.
    SetDeathCamera(false);
    if (const engine::Ref<LevelUI> hud = LevelUI::instance) engine::Message(hud->Owner(), "ExitGame");
    OnExit.Raise();
}

void MyDeathCamera::OnLateFrame() {
    if (!isEnable_) return;
    // Tried again each late frame until a step succeeds. A failed round over an unchanged list
    // ends on the index it began with: from 1 of 3 players it visits 2, 0 and 1.
    if (waitingForLiving_ && Step(1, "SPECTATOR_SELECT_NEXT_PLAYER")) waitingForLiving_ = false;
    const engine::Ref<kit::ThirdPersonCamera> camera = tpCamera();
    if (camera && currentTarget) camera->RotateCamera(0.0f, 0.0f);
}

}  // namespace game
