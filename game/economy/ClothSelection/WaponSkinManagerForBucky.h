#pragma once

#include <game/economy/ClothSelection/WeaponSkinManager.h>

#include <character/ShooterWeapon.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Event.h>

#include <glm/vec3.hpp>

namespace game {

/// The pump-action gun's skins carry their own pump animation and support-hand grip: after a
/// skin change the gun's grip and pump animator follow the model shown, and every shot and
/// reload pumps it.
class WaponSkinManagerForBucky final : public WeaponSkinManager {
public:
    void Serialize(engine::Archive& a) { WeaponSkinManager::Serialize(a); }

    engine::Ref<kit::ShooterWeapon> shooterWeapon;
    engine::Ref<engine::Animator> currentPumpAnimator;
    /// The gun's support-hand grip, as the hand's aim reads it, and the correction added to it
    /// (models that carry their own grip need none).
    engine::Ref<engine::SceneObject> leftHandIKTarget;
    glm::vec3 leftHandIKOffset{0.0f};

    void setSkin(const std::string& skinId) override;
    void PlayPumpAnimation();
    /// Points the gun's support-hand grip and pump animator at `model` ("PUMP/leftHandIK" and
    /// its animator), or at the default model when `model` lacks them.
    void SetCurentHandIk(const engine::Ref<engine::SceneObject>& model);
    [[nodiscard]] engine::Ref<engine::SceneObject> FindIKTranfrom(const engine::Ref<engine::SceneObject>& t) const { return t; }

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::ListenerId shotListener_{}, reloadListener_{};
};

}  // namespace game
