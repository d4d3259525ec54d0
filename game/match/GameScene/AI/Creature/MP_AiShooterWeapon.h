#pragma once

#include <game/match/GameScene/AI/Creature/MP_AiCombat.h>

#include <character/Projectile.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/render/Light.h>
#include <engine/render/ParticleSystem.h>
#include <engine/sound/SoundComponents.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace game {

/// A combat creature's own projectile gun: fires the kit's projectiles from `muzzle` at an aim
/// point, at most once per `shootFrequency`, several per shot spread by `dispersion`, with one
/// shot's damage shared among them, and plays the muzzle effects. Local to each client: a copy
/// fires only when something here calls `Shoot` (the creature's animation or scene events).
/// Main loop only.
class MP_AiShooterWeapon : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    float shootFrequency = 0.125f;
    std::vector<std::string> ignoreTags;
    engine::LayerMask hitLayer = engine::LayerMask::Of(0);
    engine::Ref<engine::SceneObject> projectile;
    engine::Ref<engine::SceneObject> muzzle;
    int projectilesPerShot = 1;
    float dispersion = 0.0f;
    float velocity = 380.0f;
    bool damageByDistance = true;
    float minDamageDistance = 8.0f;
    float maxDamageDistance = 50.0f;
    int minDamage = 0;
    int maxDamage = 0;
    engine::Ref<engine::SoundSource> source;
    engine::Ref<engine::AudioClipAsset> fireClip;
    engine::Ref<engine::Light> lightOnShot;
    std::vector<engine::Ref<engine::ParticleSystem>> emittShurykenParticle;
    engine::Ref<engine::SceneObject> sender;
    engine::ContentEvent<> onShot;
    double _nextShootTime = 0.0;
    double _nextEmptyClipTime = 0.0;
    engine::Ref<MP_AiCombat> owner;

    [[nodiscard]] virtual float velocityMultiplierMod() const { return velocityMultiplierMod_; }
    virtual void velocityMultiplierMod(float value) { velocityMultiplierMod_ = value; }
    [[nodiscard]] virtual float damageMultiplierMod() const { return damageMultiplierMod_; }
    virtual void damageMultiplierMod(float value) { damageMultiplierMod_ = value; }

    /// At the point 100 units ahead of the muzzle.
    virtual void Shoot();
    /// Fires unless the last shot is too recent (a network shot always fires).
    virtual void Shoot(glm::vec3 aimPosition, bool isNetworkShot);
    [[nodiscard]] virtual bool CanDoShot() const;
    virtual void HandleShot(glm::vec3 aimPosition);
    /// A direction `distance` along `aimDirection`, moved sideways by up to `variance`.
    [[nodiscard]] virtual glm::vec3 Dispersion(glm::vec3 aimDirection, float distance, float variance);
    virtual void ShootBullet(glm::vec3 aimPosition);
    virtual engine::Ref<kit::Projectile> CreateProjectileData(glm::vec3 aimPosition, float speed, glm::vec3 direction,
                                                              const engine::Ref<kit::Projectile>& control);
    [[nodiscard]] virtual engine::Routine ApplyForceToBullet(engine::Ref<engine::SceneObject> bullet, glm::vec3 direction, float speed);
    [[nodiscard]] virtual float damageMultiplier() const { return 1.0f + damageMultiplierMod(); }
    [[nodiscard]] virtual float velocityMultiplier() const { return 1.0f + velocityMultiplierMod(); }
    virtual void ShotEffect();
    virtual void StopSound();
    [[nodiscard]] virtual engine::Routine LightOnShoot(float seconds);
    virtual void StartEmitters();

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    /// A projectile from the template at the muzzle facing `direction`, set up for this gun.
    [[nodiscard]] engine::Ref<kit::Projectile> MakeProjectile(glm::vec3 direction);
    float velocityMultiplierMod_ = 0.0f;
    float damageMultiplierMod_ = 0.0f;
};

}  // namespace game
