/*
 * Fires projectiles from a creature's muzzle. A shot passes the time check, then ShootBullet
 * clones and sets up the projectiles while a short routine launches each one a moment later, and
 * ShotEffect plays sound, light and particles. _nextShootTime carries the fire rate from one shot
 * to the next, and OnStart must have run for projectiles to carry a sender.
 */
#include <game/match/GameScene/AI/Creature/MP_AiShooterWeapon.h>

#include <game/core/GameManager.h>
#include <game/match/GameScene/AI/Creature/MP_AiCombat.h>

#include <base/Log.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Clock.h>
#include <engine/core/Random.h>
#include <engine/render/Light.h>
#include <engine/render/ParticleSystem.h>
#include <engine/sound/SoundComponents.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace game {

namespace {

constexpr const char* kContext = "match.ai";

glm::quat LookAlong(glm::vec3 direction) {
    // A direction shorter than about 1e-6 cannot be normalised, so it gives the identity rotation.
    // The up vector changes to X when the direction is within about 8 degrees of vertical, because
    // a look rotation needs an up vector that is not parallel to it.
    if (glm::dot(direction, direction) < 1e-12f) return glm::quat(1, 0, 0, 0);
    const glm::vec3 d = glm::normalize(direction);
    return glm::quatLookAtLH(d, std::abs(d.y) < 0.99f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0));
}

double Now() { return engine::Clock::Current().Time(); }

}  // namespace

void MP_AiShooterWeapon::Serialize(engine::Archive& a) {
    a.Field("shootFrequency", shootFrequency);
    a.Field("ignoreTags", ignoreTags);
    a.Field("hitLayer", hitLayer.bits);
    a.Field("projectile", projectile);
    a.Field("muzzle", muzzle);
    a.Field("projectilesPerShot", projectilesPerShot);
    a.Field("dispersion", dispersion);
    a.Field("velocity", velocity);
    a.Field("damageByDistance", damageByDistance);
    a.Field("minDamageDistance", minDamageDistance);
    a.Field("maxDamageDistance", maxDamageDistance);
    a.Field("minDamage", minDamage);
    a.Field("maxDamage", maxDamage);
    a.Field("source", source);
    a.Field("fireClip", fireClip);
    a.Field("lightOnShot", lightOnShot);
    a.Field("emittShurykenParticle", emittShurykenParticle);
    a.Field("onShot", onShot);
    // Shoot is overloaded; the cast picks the version without arguments for content to call by
    // name.
    a.Method("Shoot", static_cast<void (MP_AiShooterWeapon::*)()>(&MP_AiShooterWeapon::Shoot));
}

void MP_AiShooterWeapon::OnStart() {
    owner = Get<MP_AiCombat>();
    // Without an MP_AiCombat on the same object the gun names its own object as the sender of its
    // projectiles.
    sender = owner ? owner->Owner() : Owner();
}

void MP_AiShooterWeapon::OnDestroyed() {
    owner = {};
    sender = {};
}

void MP_AiShooterWeapon::Shoot() {
    const engine::Transform& from = muzzle ? muzzle->GetTransform() : GetTransform();
    Shoot(from.Position() + from.Forward() * 100.0f, false);
}

void MP_AiShooterWeapon::Shoot(glm::vec3 aimPosition, bool isNetworkShot) {
    // A network shot skips only this test; it still moves _nextShootTime below, so it delays the
    // next local shot too.
    if (!isNetworkShot && !CanDoShot()) return;
    HandleShot(aimPosition);
    // With the default 0.125, a shot at 10.0 sets 10.125. CanDoShot compares strictly, so a call
    // at exactly 10.125 is still refused.
    _nextShootTime = Now() + shootFrequency;
    _nextEmptyClipTime = _nextShootTime;
}

bool MP_AiShooterWeapon::CanDoShot() const { return _nextShootTime < Now(); }

void MP_AiShooterWeapon::HandleShot(glm::vec3 aimPosition) {
    ShootBullet(aimPosition);
    ShotEffect();
}

// The cross product is perpendicular to the aim and at most 1 long, so the sideways shift never
// exceeds `variance`. With distance 50 and variance 2 the result lies at most 2 units off the
// line, about 2.3 degrees. The result is not a unit vector, and a zero aim gives a zero result.
glm::vec3 MP_AiShooterWeapon::Dispersion(glm::vec3 aimDirection, float distance, float variance) {
    const glm::vec3 a = glm::dot(aimDirection, aimDirection) > 0.0f ? glm::normalize(aimDirection) : glm::vec3(0.0f);
    engine::Random& random = engine::Random::Shared();
    glm::vec3 v = random.InsideUnitSphere();
    // A point on the aim line would give no sideways part: draw again.
    const auto onAim = [&](glm::vec3 p) {
        const glm::vec3 d1 = p - a;
        const glm::vec3 d2 = p + a;
        return glm::dot(d1, d1) < 1e-10f || glm::dot(d2, d2) < 1e-10f;
    };
    // The cap of 64 draws keeps the loop finite whatever the generator returns.
    for (int tries = 0; onAim(v) && tries < 64; ++tries) v = random.InsideUnitSphere();
    const float r = random.Range(0.0f, std::max(variance, 0.0f));
    return a * distance + glm::cross(a, v) * r;
}

engine::Ref<kit::Projectile> MP_AiShooterWeapon::MakeProjectile(glm::vec3 direction) {
    const glm::vec3 origin = muzzle ? muzzle->GetTransform().Position() : GetTransform().Position();
    const engine::Ref<engine::SceneObject> bullet = engine::Clone(projectile, origin, LookAlong(direction));
    const engine::Ref<kit::Projectile> control = bullet ? bullet->Get<kit::Projectile>() : nullptr;
    if (!control) {
        base::Log::Error(kContext, std::string(Name()) + ": the projectile template has no projectile control; shot lost");
        // The clone is already in the scene, so it has to be destroyed here or it would stay there
        // without ever being launched.
        if (bullet) engine::Destroy(bullet);
        return {};
    }
    // At least 1, so the divisions below cannot divide by zero. They are integer divisions made
    // before the multiplier: maxDamage 10 over 4 projectiles gives 2 each, and a multiplier of 1.5
    // then makes it 3.
    const int share = std::max(projectilesPerShot, 1);
    control->sender = sender;
    control->ignoreTags = ignoreTags;
    control->hitLayer = hitLayer;
    control->startPosition = origin;
    control->damageByDistance = damageByDistance;
    control->maxDamage = static_cast<int>(damageMultiplier() * static_cast<float>(maxDamage / share));
    control->minDamage = static_cast<int>(damageMultiplier() * static_cast<float>(minDamage / share));
    control->minDamageDistance = minDamageDistance;
    control->maxDamageDistance = maxDamageDistance;
    return control;
}

void MP_AiShooterWeapon::ShootBullet(glm::vec3 aimPosition) {
    const glm::vec3 origin = muzzle ? muzzle->GetTransform().Position() : GetTransform().Position();
    const glm::vec3 d = aimPosition - origin;
    const float speed = velocity * velocityMultiplier();
    if (dispersion > 0.0f && projectile) {
        const glm::vec3 aim = glm::dot(d, d) > 0.0f ? glm::normalize(d) : glm::vec3(0.0f);
        for (int i = 0; i < projectilesPerShot; ++i) {
            // Spreading at maxDamageDistance makes `dispersion` the largest sideways miss, in
            // units, at that range.
            const glm::vec3 spread = Dispersion(aim, maxDamageDistance, dispersion);
            const engine::Ref<kit::Projectile> control = MakeProjectile(spread);
            if (!control) continue;
            // The routine waits before it reads the projectile's launch data, so the data stored
            // by the next call is in place by then.
            StartRoutine(ApplyForceToBullet(control->Owner(), spread, speed));
            (void)CreateProjectileData(aimPosition, speed, spread, control);
        }
    } else if (projectilesPerShot > 0 && projectile) {
        // No launch data is stored for this shot; ApplyForceToBullet normalises the direction and
        // works out an aim point itself.
        if (const engine::Ref<kit::Projectile> control = MakeProjectile(d)) StartRoutine(ApplyForceToBullet(control->Owner(), d, speed));
    }
}

engine::Ref<kit::Projectile> MP_AiShooterWeapon::CreateProjectileData(glm::vec3 aimPosition, float speed, glm::vec3 direction,
                                                                      const engine::Ref<kit::Projectile>& control) {
    if (!control) return control;
    control->launch = kit::ProjectileLaunch{aimPosition, glm::dot(direction, direction) > 0.0f ? glm::normalize(direction) : direction, speed};
    return control;
}

engine::Routine MP_AiShooterWeapon::ApplyForceToBullet(engine::Ref<engine::SceneObject> bullet, glm::vec3 direction, float speed) {
    co_await engine::Seconds(0.01);
    // Gone meanwhile (it hit, or its life ended): nothing to push.
    const engine::Ref<kit::Projectile> control = bullet ? bullet->Get<kit::Projectile>() : nullptr;
    if (!control || control->HasHit()) co_return;
    const glm::vec3 unit = glm::dot(direction, direction) > 0.0f ? glm::normalize(direction) : glm::vec3(0.0f);
    // A positive launch speed is the sign that CreateProjectileData has run. Otherwise the aim
    // point is put maxDamageDistance ahead of the projectile, 50 units by default.
    const glm::vec3 aim = control->launch.speed > 0.0f ? control->launch.aimPosition : bullet->GetTransform().Position() + unit * maxDamageDistance;
    control->Launch(bullet->GetTransform().Position(), unit, speed, aim);
}

void MP_AiShooterWeapon::ShotEffect() {
    onShot.Raise();
    if (source && GameManager::isSfxEffects()) {
        // Cuts off what the source is still playing, so quick shots do not pile up their sounds.
        StopSound();
        if (fireClip) source->PlayOneShot(engine::ClipOf(fireClip));
    }
    // The flash is shorter than the default shot interval of 0.125 s, so the light is off again
    // before the next timed shot.
    StartRoutine(LightOnShoot(0.037f));
    StartEmitters();
}

void MP_AiShooterWeapon::StopSound() {
    if (source) source->Stop();
}

engine::Routine MP_AiShooterWeapon::LightOnShoot(float seconds) {
    if (!lightOnShot) co_return;
    lightOnShot->SetEnabled(true);
    co_await engine::Seconds(seconds);
    // The light may have been destroyed during the wait, hence the second test.
    if (lightOnShot) lightOnShot->SetEnabled(false);
}

void MP_AiShooterWeapon::StartEmitters() {
    for (const engine::Ref<engine::ParticleSystem>& p : emittShurykenParticle) {
        if (p) p->Emit(1);
    }
}

}  // namespace game
