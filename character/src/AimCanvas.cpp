/*
 * Drives the aim display: it switches the reticle and scope, and eases the reticle's size toward a
 * width set by the controller's movement. The show calls store the wanted state as well as
 * applying it, so OnStart can apply it again to the reticle and the scope camera.
 */
#include <character/AimCanvas.h>

#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>

#include <algorithm>
#include <cmath>

namespace kit {

void AimCanvas::Serialize(engine::Archive& a) {
    a.Field("aimReticle", aimReticle);
    a.Field("scopeCamera", scopeCamera);
    a.Field("scopeUI", scopeUI);
    a.Field("minReticleScale", minReticleScale);
    a.Field("maxReticleScale", maxReticleScale);
    a.Field("reticleSmooth", reticleSmooth);
    a.Method("ShowAim", &AimCanvas::ShowAim);
}

void AimCanvas::Init(const engine::Ref<CharacterController>& owner) { controller_ = owner; }

void AimCanvas::OnStart() {
    if (!std::isfinite(minReticleScale) || minReticleScale < 0.0f) minReticleScale = 1.0f;
    // Keeps the maximum at or above the minimum: 2 and 1 become 2 and 2, a reticle of constant
    // size.
    if (!std::isfinite(maxReticleScale) || maxReticleScale < minReticleScale) maxReticleScale = minReticleScale;
    reticleScale_ = minReticleScale;
    if (aimReticle) aimReticle->SetActive(aimShown_);
    if (scopeCamera) scopeCamera->SetEnabled(scopeOn_);
    if (scopeUI) scopeUI->SetActive(false);
}

void AimCanvas::OnDestroyed() { controller_ = {}; }

void AimCanvas::ShowAim(bool show) {
    aimShown_ = show;
    if (aimReticle) aimReticle->SetActive(show);
}

void AimCanvas::ShowScopeCamera(bool show, bool useUI) {
    const bool changed = show != scopeOn_;
    scopeOn_ = show;
    if (scopeCamera) scopeCamera->SetEnabled(show);
    if (scopeUI) scopeUI->SetActive(show && useUI);
    // Raised only on a real change, once the camera and UI are switched. Repeated calls still
    // apply useUI.
    if (changed) scopeCameraEnabled.Raise(show);
}

engine::Ref<engine::Camera> AimCanvas::CurrentCamera() const {
    if (scopeOn_ && scopeCamera) return scopeCamera;
    return engine::Camera::Main();
}

float AimCanvas::TargetReticleScale() const {
    float movement = 0.0f;
    if (controller_) {
        // The floor avoids a division by zero. At half the sprint speed on the ground, scales of 1
        // and 2 give 1.5.
        const float top = std::max(controller_->freeMove.sprintSpeed, 1e-3f);
        movement = std::clamp(controller_->moveSpeed / top, 0.0f, 1.0f);
        if (!controller_->grounded) movement = 1.0f;  // airborne aim is the widest
    }
    return minReticleScale + (maxReticleScale - minReticleScale) * movement;
}

void AimCanvas::OnFrame() {
    const float delta = static_cast<float>(engine::Clock::Current().Delta());
    const float wanted = TargetReticleScale();
    // The exponential makes the easing independent of frame rate: a smooth value of 10 over 0.1 s
    // covers about 63% of the gap. Zero or less jumps straight to the wanted scale.
    const float factor = reticleSmooth > 0.0f ? 1.0f - std::exp(-reticleSmooth * delta) : 1.0f;
    reticleScale_ += (wanted - reticleScale_) * factor;
    if (!std::isfinite(reticleScale_)) reticleScale_ = minReticleScale;
    if (aimReticle) aimReticle->GetTransform().SetLocalScale(glm::vec3(reticleScale_));
}

}  // namespace kit
