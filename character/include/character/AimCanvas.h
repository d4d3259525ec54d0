#pragma once

#include <character/CharacterController.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/render/RenderComponents.h>

namespace kit {

/// A character's aim overlay (one per character, under it): the reticle, shown while aiming,
/// which widens with the character's movement, and the scope camera with its overlay. Only the
/// owner initialises it; copies have none. Main loop only.
class AimCanvas : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    /// The reticle object; its local scale shows the spread.
    engine::Ref<engine::SceneObject> aimReticle;
    /// The scope view: its camera and the overlay drawn over it when the gun asks for one.
    engine::Ref<engine::Camera> scopeCamera;
    engine::Ref<engine::SceneObject> scopeUI;
    float minReticleScale = 1.0f;
    float maxReticleScale = 2.0f;
    /// Blend rate per second of the reticle scale.
    float reticleSmooth = 10.0f;

    /// With whether the scope camera turned on.
    engine::Event<bool> scopeCameraEnabled;

    /// Binds the overlay to the character whose movement it shows.
    void Init(const engine::Ref<CharacterController>& owner);
    [[nodiscard]] const engine::Ref<CharacterController>& Controller() const noexcept { return controller_; }
    void ShowAim(bool show);
    [[nodiscard]] bool IsAimShown() const noexcept { return aimShown_; }
    /// Switches the scope camera (and with `useUI` its overlay) on or off.
    void ShowScopeCamera(bool show, bool useUI);
    [[nodiscard]] bool IsScopeCameraOn() const noexcept { return scopeOn_; }
    /// The camera the player looks through: the scope camera while on, else the main camera.
    [[nodiscard]] engine::Ref<engine::Camera> CurrentCamera() const;
    [[nodiscard]] float ReticleScale() const noexcept { return reticleScale_; }

protected:
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;
    /// The reticle's scale for the character's movement now (0 still, 1 at full speed).
    [[nodiscard]] virtual float TargetReticleScale() const;

private:
    engine::Ref<CharacterController> controller_;
    float reticleScale_ = 1.0f;
    bool aimShown_ = false;
    bool scopeOn_ = false;
};

}  // namespace kit
