/*
 * Keeps a pump animator and a left-hand grip matched to the weapon model on show, and plays the
 * pump on each shot and finished reload. OnStart finds the weapon among the parents, subscribes to
 * its two events and begins with the default model. On a skin change the base class swaps the
 * models first, and only then are the grip and animator read from the model left showing.
 */
#include <game/economy/ClothSelection/WaponSkinManagerForBucky.h>

namespace game {

namespace {

engine::Ref<engine::SceneObject> ChildNamed(const engine::Ref<engine::SceneObject>& parent, std::string_view name) {
    if (!parent) return {};
    for (const auto& child : parent->GetTransform().Children()) {
        if (child && child->Name() == name) return child;
    }
    return {};
}

}  // namespace

void WaponSkinManagerForBucky::OnStart() {
    shooterWeapon = FindInParents<kit::ShooterWeapon>(true);
    if (!shooterWeapon) return;
    const engine::Ref<WaponSkinManagerForBucky> self(this);
    shotListener_ = shooterWeapon->shotFired.AddListener([self](glm::vec3) {
        if (self) self->PlayPumpAnimation();
    });
    reloadListener_ = shooterWeapon->reloadFinished.AddListener([self] {
        if (self) self->PlayPumpAnimation();
    });
    SetCurentHandIk(defultSkinObject);
}

void WaponSkinManagerForBucky::OnDestroyed() {
    if (shooterWeapon) {
        (void)shooterWeapon->shotFired.RemoveListener(shotListener_);
        (void)shooterWeapon->reloadFinished.RemoveListener(reloadListener_);
    }
    shooterWeapon = {};
}

void WaponSkinManagerForBucky::setSkin(const std::string& skinId) {
    WeaponSkinManager::setSkin(skinId);
    // The base class switches the default model back on when a skin has no model, so its active
    // flag tells which body is showing.
    if (defultSkinObject && defultSkinObject->IsActiveSelf()) {
        SetCurentHandIk(defultSkinObject);
    } else {
        SetCurentHandIk(currentSkinObject ? currentSkinObject : defultSkinObject);
    }
}

void WaponSkinManagerForBucky::SetCurentHandIk(const engine::Ref<engine::SceneObject>& model) {
    const engine::Ref<engine::Animator> animator = model ? model->Get<engine::Animator>() : engine::Ref<engine::Animator>();
    // A model without "PUMP" gives an empty parent, which the outer lookup simply passes on as
    // empty.
    const engine::Ref<engine::SceneObject> grip = ChildNamed(ChildNamed(model, "PUMP"), "leftHandIK");
    if (!shooterWeapon) return;
    // Both parts are required: a model with only one of them falls back to the default for both,
    // so grip and pump are not mixed between models.
    if (animator && grip) {
        currentPumpAnimator = animator;
        leftHandIKTarget = grip;
    } else {
        currentPumpAnimator = defultSkinObject ? defultSkinObject->Get<engine::Animator>() : engine::Ref<engine::Animator>();
        leftHandIKTarget = defultSkinObject;
    }
    leftHandIKOffset = glm::vec3(0.0f);
}

void WaponSkinManagerForBucky::PlayPumpAnimation() {
    if (currentPumpAnimator) currentPumpAnimator->Play("PumpAction");
}

}  // namespace game
