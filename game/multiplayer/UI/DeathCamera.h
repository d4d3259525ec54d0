#pragma once

#include <character/CharacterController.h>
#include <character/ThirdPersonCamera.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <string>

namespace game {

/// Spectating for a player whose character died: the scene's third-person camera follows
/// another character, moves on when that one dies, and steps forwards and backwards through the
/// scene's characters on two named buttons while switching is enabled. What enables switching
/// and ends it is bound in scene content. Main loop only.
class DeathCamera : public engine::Component {
public:
    /// The last one created on this client.
    static inline thread_local engine::Ref<DeathCamera> instance;

    std::string keyToSwitchPrevious;
    std::string keyToSwitchNext;
    /// Shown while switching is enabled.
    engine::Ref<engine::SceneObject> deathVisual;
    engine::ContentEvent<> OnEnableSwitching;
    engine::ContentEvent<> OnDisableSwitching;
    engine::ContentEvent<> OnExit;
    /// With the new target's object.
    engine::ContentEvent<engine::Ref<engine::SceneObject>> OnTargetChange;

    /// The followed character; empty until the first switch.
    engine::Ref<kit::CharacterController> currentTarget;

    /// The scene's third-person camera, found when first needed (empty when there is none).
    [[nodiscard]] engine::Ref<kit::ThirdPersonCamera> tpCamera();

    /// Follows the character on `target`: false (nothing changed) when it is missing or is no
    /// character. The new target's death moves the camera on to the next character.
    virtual bool SwitchCameraTarget(const engine::Ref<engine::SceneObject>& target);
    /// The next (previous) character in the scene's search order, wrapping around; characters
    /// that cannot be followed are skipped, at most one pass over the list.
    virtual void SelectNextTarget();
    virtual void SelectPreviousTarget();
    virtual void EnableSwitching(bool value);
    /// Ends switching, then raises `OnExit`.
    void Exit();
    /// The followed character died.
    void OnPlayerDeath(engine::Ref<engine::SceneObject> dead);

    [[nodiscard]] int TargetIndex() const noexcept { return _targetIndex; }
    [[nodiscard]] bool CanSwitch() const noexcept { return _canSwitch; }

    void Serialize(engine::Archive& a);

protected:
    void OnCreate() override;
    void OnFrame() override;
    void OnLateFrame() override;
    void OnDestroyed() override;

private:
    void Step(int direction);
    void StopListening();

    int _targetIndex = 0;
    bool _canSwitch = false;
    engine::Ref<kit::ThirdPersonCamera> _tpCamera;
    engine::Ref<kit::CharacterController> listened_;
    engine::ListenerId deathListener_{};
};

}  // namespace game
