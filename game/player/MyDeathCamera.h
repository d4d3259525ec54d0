#pragma once

#include <game/player/DeathCameraObject.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>

#include <character/ThirdPersonCamera.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <string>
#include <vector>

namespace game {

/// The level's spectator view: the third-person camera follows another living player of the
/// match, steps to the next or previous one, and leaves the match on request. While it is on
/// the ping indicator is hidden, the overlay shown, and every `DeathCameraObject` takes the
/// spectator state. Main loop only; one per level scene.
class MyDeathCamera : public engine::Component {
public:
    static inline thread_local engine::Ref<MyDeathCamera> instance;
    /// Objects that follow the view's state (destroyed ones are pruned when it changes).
    static std::vector<engine::Ref<DeathCameraObject>>& deathCameraObjects();

    void Serialize(engine::Archive& a);

    engine::Ref<engine::SceneObject> deathVisualCanvas;
    engine::Ref<ui::Label> messageLbl;
    engine::ContentEvent<> OnEnableSwitching;
    engine::ContentEvent<> OnDisableSwitching;
    engine::ContentEvent<> OnExit;
    std::string cameraState = "DeathCamera";
    /// Raised with the watched player's object (the HUD's maps follow it).
    engine::ContentEvent<engine::Ref<engine::SceneObject>> OnTargetChange;
    engine::Ref<PlayerControllerParent> currentTarget;

    [[nodiscard]] bool isEnable() const noexcept { return isEnable_; }
    [[nodiscard]] int targetIndex() const noexcept { return _targetIndex; }
    /// The scene's third-person camera, found when first needed.
    [[nodiscard]] engine::Ref<kit::ThirdPersonCamera> tpCamera();

    virtual void SetDeathCamera(bool isEnabled);
    void SelectNextTarget();
    void SelectPreviousTarget();
    void Exit();
    bool SwitchCameraTarget(const engine::Ref<PlayerControllerParent>& target);
    void OnPlayerDeath(engine::Ref<engine::SceneObject> dead);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnLateFrame() override;
    void OnDestroyed() override;

private:
    /// Steps by `direction` to the next living player; false when none of them lives.
    bool Step(int direction, std::string_view event);
    void StopListening();

    int _targetIndex = 0;
    bool isEnable_ = false;
    bool waitingForLiving_ = false;
    engine::Ref<kit::ThirdPersonCamera> tpCamera_;
    engine::Ref<HealthController> listened_;
    engine::ListenerId deathListener_{};
};

}  // namespace game
