/*
 * Fires a gun: it limits the rate, spends ammunition, and sends out each shot either as a ray or
 * as a cloned projectile. Shoot checks the time and the clip, finds the direction from the muzzle
 * to the aim point, and calls FireRound once per projectile with its own random spread. Rays
 * deliver damage at once, while a projectile receives the gun's damage settings and reports its
 * hits back through a listener, so both end in damageDealt. Events are raised in the middle of
 * this work, and listeners may change ammunition or remove objects.
 */
#include <character/ShooterWeapon.h>

#include <character/Projectile.h>

#include "WeaponHits.h"

#include <base/Log.h>
#include <engine/core/Clock.h>
#include <engine/core/Random.h>
#include <engine/physics/Physics.h>
#include <engine/sound/SoundComponents.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace kit {
namespace {

// Game times are sums of frame deltas; a shot due "now" must not miss by a rounding error.
constexpr double kTimeSlack = 1e-6;

// `direction` turned by a uniform point of the cone of `degrees` around it.
glm::vec3 Spread(glm::vec3 direction, float degrees) {
    // Expects a unit direction. The offset is scaled by the tangent of the angle: at 45 degrees
    // the reach is 1, so a point on the circle's edge turns the shot by exactly 45 degrees.
    if (degrees <= 0.0f) return direction;
    // The helper must not be parallel to the direction, or the cross product would be zero and
    // could not be normalised. Near-vertical shots therefore use the x axis.
    const glm::vec3 helper = std::abs(direction.y) < 0.99f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 right = glm::normalize(glm::cross(helper, direction));
    const glm::vec3 up = glm::cross(direction, right);
    const glm::vec2 u = engine::Random::Shared().InsideUnitCircle();
    const float reach = std::tan(glm::radians(degrees));
    return glm::normalize(direction + (right * u.x + up * u.y) * reach);
}

}  // namespace

using detail::FixRange;

void ShooterWeapon::OnFieldsRead() {
    const std::string owner = Name().empty() ? std::string("ShooterWeapon") : std::string(Name());
    FixRange(owner, "clipSize", clipSize, 1, 100000);
    // Comes after clipSize because that value, already checked, is the upper limit here.
    FixRange(owner, "loadedRounds", loadedRounds, 0, clipSize);
    FixRange(owner, "reloadTime", reloadTime, 0.0f, 60.0f);
    FixRange(owner, "shotFrequency", shotFrequency, 0.0f, 60.0f);
    FixRange(owner, "projectilesPerShot", projectilesPerShot, 1, 64);
    FixRange(owner, "dispersion", dispersion, 0.0f, 45.0f);
    FixRange(owner, "range", range, 0.01f, 100000.0f);
    FixRange(owner, "projectileSpeed", projectileSpeed, 0.01f, 10000.0f);
    FixRange(owner, "minDamage", minDamage, 0, 1000000);
    FixRange(owner, "maxDamage", maxDamage, 0, 1000000);
    FixRange(owner, "minDamageDistance", minDamageDistance, 0.0f, 100000.0f);
    FixRange(owner, "maxDamageDistance", maxDamageDistance, 0.0f, 100000.0f);
}

void ShooterWeapon::OnDestroyed() {
    shotFired.RemoveAllListeners();
    emptyClip.RemoveAllListeners();
    reloadStarted.RemoveAllListeners();
    reloadFinished.RemoveAllListeners();
    ammoFinished.RemoveAllListeners();
    aimEnabled.RemoveAllListeners();
    aimDisabled.RemoveAllListeners();
    fullPower.RemoveAllListeners();
    powerChargeChanged.RemoveAllListeners();
    damageDealt.RemoveAllListeners();
    projectileCreated.RemoveAllListeners();
    muzzle = {};
    projectile = {};
    scopeTarget = {};
    audioSource = {};
}

bool ShooterWeapon::CanShoot() const {
    // With a shot allowed at 1.1, a clock that has summed up to 1.0999999 still passes thanks to
    // the slack.
    if (engine::Clock::Current().Time() + kTimeSlack < nextShotTime_) return false;
    return infiniteAmmo || loadedRounds > 0;
}

bool ShooterWeapon::Shoot(glm::vec3 aimPoint, const engine::Ref<engine::SceneObject>& sender,
                          std::span<const std::string> extraIgnoreTags) {
    if (extraIgnoreTags.empty()) return Shoot(aimPoint, sender);
    // Joins the gun's own tags with the extra ones for this shot alone. The list is emptied
    // afterwards so that the next shot does not inherit them.
    shotIgnoreTags_ = ignoreTags;
    shotIgnoreTags_.insert(shotIgnoreTags_.end(), extraIgnoreTags.begin(), extraIgnoreTags.end());
    const bool fired = Shoot(aimPoint, sender);
    shotIgnoreTags_.clear();
    return fired;
}

bool ShooterWeapon::Shoot(glm::vec3 aimPoint, const engine::Ref<engine::SceneObject>& sender) {
    const double now = engine::Clock::Current().Time();
    if (now + kTimeSlack < nextShotTime_) return false;
    // Set before the ammunition check, so clicks on an empty clip are held to the same rate as
    // shots.
    nextShotTime_ = now + shotFrequency;
    if (!infiniteAmmo && loadedRounds <= 0) {
        if (emptyClickAllowed) {
            PlayEmptyClick();
            emptyClip.Raise();
        }
        return false;
    }
    // Spent before any event, so listeners of shotFired already see the new count.
    if (!infiniteAmmo) --loadedRounds;

    const glm::vec3 origin = MuzzlePosition();
    glm::vec3 direction = aimPoint - origin;
    const float length = glm::length(direction);
    if (!std::isfinite(length) || length < 1e-4f) {
        // An aim point on the muzzle or a non-finite one gives no usable direction, so the shot
        // goes straight ahead.
        direction = muzzle ? muzzle->GetTransform().Forward() : GetTransform().Forward();
    } else {
        direction /= length;
    }
    for (int i = 0; i < projectilesPerShot; ++i) FireRound(origin, Spread(direction, dispersion), sender);
    shotFired.Raise(aimPoint);
    // Tested after shotFired, so a listener that has refilled the clip by then prevents this
    // event.
    if (!infiniteAmmo && loadedRounds == 0) ammoFinished.Raise();
    return true;
}

void ShooterWeapon::FireRound(glm::vec3 origin, glm::vec3 direction, const engine::Ref<engine::SceneObject>& sender) {
    if (shotMode == ShotMode::Projectile) {
        if (!projectile) {
            base::Log::Error("kit.weapon", std::string(Name()) + ": fires projectiles but has no projectile template; round lost");
            return;
        }
        const glm::quat facing = glm::quatLookAtLH(direction, std::abs(direction.y) < 0.99f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0));
        const engine::Ref<engine::SceneObject> round = engine::Clone(projectile, origin, facing);
        const engine::Ref<Projectile> flight = round ? round->Get<Projectile>() : engine::Ref<Projectile>();
        if (!flight) {
            base::Log::Error("kit.weapon", std::string(Name()) + ": the projectile template has no Projectile; round lost");
            if (round) engine::Destroy(round);
            return;
        }
        // The settings are written before projectileCreated and Launch, so listeners see a
        // complete projectile and it does not fly with the template's values.
        flight->sender = sender;
        flight->ignoreTags = ShotIgnoreTags();
        flight->hitLayer = hitLayer;
        flight->minDamage = minDamage;
        flight->maxDamage = maxDamage;
        flight->damageByDistance = damageByDistance;
        flight->minDamageDistance = minDamageDistance;
        flight->maxDamageDistance = maxDamageDistance;
        flight->damageType = damageType;
        flight->headshotDamageType = headshotDamageType;
        const engine::Ref<ShooterWeapon> self(this);
        // The projectile can outlive the gun, hence the test of self. Hits without a receiver,
        // such as walls, are not reported.
        flight->hit.AddListener([self](const Damage& damage) {
            if (self && damage.receiver) self->damageDealt.Raise(damage);
        });
        projectileCreated.Raise(round);
        if (!flight) return;  // a listener may have removed it
        flight->Launch(origin, direction, projectileSpeed, origin + direction * range);
        return;
    }
    for (const engine::RaycastHit& hit :
         engine::Physics::RaycastAll(origin, direction, range, hitLayer, engine::QueryTriggers::Ignore)) {
        const engine::Ref<engine::SceneObject> object = hit.Object();
        // Hits that pass through are skipped; the first other one ends the ray, whether or not it
        // has health.
        if (detail::PassesThrough(object, sender, ShotIgnoreTags())) continue;
        const detail::HitTarget target = detail::FindHitTarget(object);
        const Damage delivered = detail::DeliverHit(target, object, DamageAt(hit.distance), sender, hit.point,
                                                    damageType, headshotDamageType);
        if (target.health) damageDealt.Raise(delivered);
        return;
    }
}

void ShooterWeapon::PlayEmptyClick() {
    if (!audioSource) return;
    audioSource->Stop();
    audioSource->Play();
}

void ShooterWeapon::UseAmmo(int rounds) {
    if (infiniteAmmo || rounds <= 0) return;
    // Using 5 rounds with 3 loaded leaves 0, not a negative count.
    loadedRounds = std::max(0, loadedRounds - rounds);
}

int ShooterWeapon::AddAmmo(int rounds) {
    if (rounds <= 0) return 0;
    // Returns what really fitted, so the caller can keep the rest: offering 10 with room for 4
    // returns 4.
    const int added = std::min(rounds, ClipRoom());
    loadedRounds += added;
    return added;
}

int ShooterWeapon::DamageAt(float distance) const {
    return detail::RoundDamage(minDamage, maxDamage, damageByDistance, minDamageDistance, maxDamageDistance, distance);
}

// The sideways part is random between the two limits, while the upward part is fixed.
glm::vec2 ShooterWeapon::RecoilKick(bool scoped) const {
    const float right = scoped ? handling.scopedRecoilRight : handling.recoilRight;
    const float left = scoped ? handling.scopedRecoilLeft : handling.recoilLeft;
    const float up = scoped ? handling.scopedRecoilUp : handling.recoilUp;
    return {engine::Random::Shared().Range(-left, right), up};
}

glm::vec3 ShooterWeapon::MuzzlePosition() const {
    return muzzle ? muzzle->GetTransform().Position() : GetTransform().Position();
}

}  // namespace kit
