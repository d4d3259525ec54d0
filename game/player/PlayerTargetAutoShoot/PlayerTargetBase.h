#pragma once

#include <character/HealthController.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>

namespace game {

/// Something the player's aim may rest on: whether the character behind it can be aimed at and
/// whether automatic fire may shoot it now. Main loop only.
class PlayerTargetBase : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    /// Raised when this becomes the current aim, and when it stops being aimed at.
    engine::ContentEvent<> onTargetGetAim;
    engine::ContentEvent<> onTargetLostAim;
    bool isOnAim = false;

    /// The health component of the character this target stands for.
    [[nodiscard]] virtual engine::Ref<kit::HealthController> healthController() const { return healthController_; }
    virtual void healthController(const engine::Ref<kit::HealthController>& value) { healthController_ = value; }

    /// The component is enabled.
    [[nodiscard]] virtual bool CanAim() const;
    [[nodiscard]] virtual bool CanAutoShoot() const;
    /// When it can be aimed at: on aim, raises `onTargetGetAim`, true; else false.
    virtual bool SetTargetGetAim();
    virtual void SetTargetLostAim();

    PlayerTargetBase() = default;
    PlayerTargetBase(const PlayerTargetBase& other)
        : Component(other), onTargetGetAim(other.onTargetGetAim), onTargetLostAim(other.onTargetLostAim) {}

protected:
    void OnCreate() override;
    /// A target that is switched off is no longer aimed at.
    void OnDeactivate() override;
    void OnDestroyed() override;

    engine::Ref<kit::HealthController> healthController_;
};

}  // namespace game
