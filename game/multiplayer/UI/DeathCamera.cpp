/*
 * Moves the third-person camera between the scene's characters. Button releases and the followed
 * character's death both lead to Step, which looks for a character that SwitchCameraTarget
 * accepts; that call moves the death listener, records the target, raises OnTargetChange and aims
 * the camera. _canSwitch gates the buttons and the late camera update, but not the move after a
 * death.
 */
#include <game/multiplayer/UI/DeathCamera.h>

#include <engine/platform/InputSystem.h>

#include <vector>

namespace game {

void DeathCamera::Serialize(engine::Archive& a) {
    a.Field("keyToSwitchPrevious", keyToSwitchPrevious);
    a.Field("keyToSwitchNext", keyToSwitchNext);
    a.Field("deathVisual", deathVisual);
    a.Field("OnEnableSwitching", OnEnableSwitching);
    a.Field("OnDisableSwitching", OnDisableSwitching);
    a.Field("OnExit", OnExit);
    a.Field("OnTargetChange", OnTargetChange);
    a.Method("SelectNextTarget", &DeathCamera::SelectNextTarget);
    a.Method("SelectPreviousTarget", &DeathCamera::SelectPreviousTarget);
    a.Method("EnableSwitching", &DeathCamera::EnableSwitching);
    a.Method("Exit", &DeathCamera::Exit);
}

void DeathCamera::OnCreate() {
    instance = engine::Ref<DeathCamera>(this);
    if (deathVisual) deathVisual->SetActive(false);
}

void DeathCamera::OnDestroyed() {
    StopListening();
    currentTarget = {};
    _tpCamera = {};
    // A camera created later has already replaced the shared reference, and destroying this one
    // must not clear it.
    if (instance.Get() == this) instance = {};
}

engine::Ref<kit::ThirdPersonCamera> DeathCamera::tpCamera() {
    if (!_tpCamera) _tpCamera = kit::ThirdPersonCamera::Find();
    return _tpCamera;
}

void DeathCamera::StopListening() {
    // A character destroyed meanwhile still holds the listener, and with it this component.
    if (listened_.Get() != nullptr) listened_->died.RemoveListener(deathListener_);
    listened_ = {};
}

bool DeathCamera::SwitchCameraTarget(const engine::Ref<engine::SceneObject>& target) {
    if (!target || target->IsPendingDestroy()) return false;
    const engine::Ref<kit::CharacterController> controller = target->Get<kit::CharacterController>();
    if (!controller) return false;
    // Comes after the checks, so a refused target leaves the current listener in place. It must
    // also precede AddListener, because deathListener_ holds a single id and the old one would be
    // lost.
    StopListening();
    currentTarget = controller;
    OnTargetChange.Raise(target);
    // Held apart from the public currentTarget, so the listener is removed from the character it
    // was added to even if currentTarget is set elsewhere.
    listened_ = controller;
    const engine::Ref<DeathCamera> self(this);
    deathListener_ = controller->died.AddListener([self](engine::Ref<engine::SceneObject> dead) {
        if (self) self->OnPlayerDeath(std::move(dead));
    });
    if (const engine::Ref<kit::ThirdPersonCamera> camera = tpCamera()) {
        camera->target = target;
        camera->lockCamera = true;
    }
    return true;
}

void DeathCamera::Step(int direction) {
    const std::vector<engine::Ref<kit::CharacterController>> characters =
        engine::FindObjectsOfType<kit::CharacterController>();
    const int count = static_cast<int>(characters.size());
    // One pass at most: a scene with nothing to follow must not keep the step going.
    for (int tried = 0; tried < count; ++tried) {
        // The index moves before it is tried. With three characters, +1 from 2 gives 3 and wraps
        // to 0, and -1 from 0 gives -1 and wraps to 2. The list is fetched anew on each call, and
        // the same wrap catches an index left over from a longer list.
        _targetIndex += direction;
        if (_targetIndex >= count) _targetIndex = 0;
        if (_targetIndex < 0) _targetIndex = count - 1;
        const engine::Ref<kit::CharacterController>& next = characters[static_cast<std::size_t>(_targetIndex)];
        if (next && SwitchCameraTarget(next->Owner())) return;
    }
}

void DeathCamera::SelectNextTarget() { Step(+1); }

void DeathCamera::SelectPreviousTarget() { Step(-1); }

void DeathCamera::OnPlayerDeath(engine::Ref<engine::SceneObject> /*dead*/) { SelectNextTarget(); }

void DeathCamera::EnableSwitching(bool value) {
    _canSwitch = value;
    if (deathVisual) deathVisual->SetActive(value);
    if (value) {
        OnEnableSwitching.Raise();
    } else {
        OnDisableSwitching.Raise();
    }
}

void DeathCamera::Exit() {
    // Goes first so that OnDisableSwitching is raised before OnExit, even when switching was
    // already off.
    EnableSwitching(false);
    OnExit.Raise();
}

void DeathCamera::OnFrame() {
    if (!_canSwitch) return;
    const engine::InputState& input = engine::Input::Current();
    // An empty button name turns that direction off. If both buttons are released in the same
    // frame, only the step back is taken.
    if (!keyToSwitchPrevious.empty() && input.GetButtonUp(keyToSwitchPrevious)) {
        SelectPreviousTarget();
    } else if (!keyToSwitchNext.empty() && input.GetButtonUp(keyToSwitchNext)) {
        SelectNextTarget();
    }
}

void DeathCamera::OnLateFrame() {
    if (!_canSwitch || !currentTarget) return;
    // Zero input: the camera keeps its framing on the followed character.
    if (const engine::Ref<kit::ThirdPersonCamera> camera = tpCamera()) camera->RotateCamera(0.0f, 0.0f);
}

}  // namespace game
