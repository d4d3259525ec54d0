#pragma once

#include <character/Damage.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/sound/SoundComponents.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kit {

class Projectile;

/// How a gun's rounds reach their target.
enum class ShotMode {
    /// A ray through the physics world, resolved in the frame of the shot.
    HitScan = 0,
    /// A `Projectile` copied from `projectile` that flies and hits later.
    Projectile = 1,
};

/// The camera kick of one shot, as the recoil component of the game reads it.
struct RecoilValues {
    float recoilX = 0.0f;
    float recoilY = 0.0f;
    float recoilZ = 0.0f;
    float scopeRecoilX = 0.0f;
    float scopeRecoilY = 0.0f;
    float scopeRecoilZ = 0.0f;
    float snappiness = 6.0f;
    float returnSpeed = 2.0f;
    /// The game's recoil routine is used instead of the kit's camera kick.
    bool useNewRecoil = false;

    void Serialize(engine::Archive& a);
};

/// Feel values a tuning panel reads and writes; the kit uses the recoil amounts, the rest is
/// carried for the camera and the HUD.
struct HandlingValues {
    /// Degrees of camera kick to the right, to the left and up per shot, hip and scoped.
    float recoilRight = 0.5f;
    float recoilLeft = 0.5f;
    float recoilUp = 1.0f;
    float scopedRecoilRight = 0.25f;
    float scopedRecoilLeft = 0.25f;
    float scopedRecoilUp = 0.5f;
    bool cameraShake = false;
    float shakeRoughness = 1.0f;
    float shakeMagnitude = 1.0f;
    float shakeFadeIn = 0.1f;
    float shakeFadeOut = 0.2f;
    int scopeId = 0;

    void Serialize(engine::Archive& a);
};

/// A gun: its clip, rate of fire, spread and damage, and how it fires. One per gun object
/// (held in a hand by a `ShooterManager`, or by an AI manager). Main loop only; every event
/// calls its listeners in subscription order, synchronously, during the call that caused it.
///
/// A shot consumes one round (none with `infiniteAmmo`) and fires `projectilesPerShot` rounds
/// from the muzzle towards the aim point, each turned by up to `dispersion` degrees. A hit on a
/// body part (a `DamageReceiver`) or on anything with a health gives it a `Damage` naming the
/// sender and the part hit; a hit on a character's head bone (or below it) is typed
/// `headshotDamageType`, any other `damageType`.
class ShooterWeapon : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    // ---- ammunition ------------------------------------------------------------------------
    /// The ammo item id spare rounds are carried as.
    int ammoId = -1;
    int clipSize = 30;
    /// Rounds in the clip now (the item's "AmmoCount").
    int loadedRounds = 30;
    /// Shots take no rounds, and reloads take no spare rounds.
    bool infiniteAmmo = false;
    /// Off: the gun never reloads; a manager refills it straight from the spare rounds.
    bool usesReload = true;
    /// Reload one round per `reloadTime` instead of the whole clip at once.
    bool reloadOneAtATime = false;
    /// Seconds of a whole reload, or of one round of a one-at-a-time reload.
    float reloadTime = 1.5f;
    /// A trigger press on an empty clip clicks (`emptyClip`, the audio source's clip).
    bool emptyClickAllowed = true;
    /// Plays its clip as the empty-clip sound; optional.
    engine::Ref<engine::SoundSource> audioSource;

    // ---- firing ----------------------------------------------------------------------------
    /// Fires while the trigger is held; otherwise one shot per press.
    bool isAutomatic = false;
    /// Seconds between two shots: a shot before the next shot time is refused.
    float shotFrequency = 0.2f;
    int projectilesPerShot = 1;
    /// Degrees each round may turn away from the aim line.
    float dispersion = 0.0f;
    ShotMode shotMode = ShotMode::HitScan;
    /// Where rounds start; this object when empty.
    engine::Ref<engine::SceneObject> muzzle;
    /// Farthest a hit-scan round reaches, metres.
    float range = 200.0f;
    /// What rounds hit.
    engine::LayerMask hitLayer{~(1u << 2)};
    /// Objects with these tags (or under one) are passed through.
    std::vector<std::string> ignoreTags;
    /// The template projectile rounds copy (`ShotMode::Projectile`).
    engine::Ref<engine::SceneObject> projectile;
    float projectileSpeed = 60.0f;

    // ---- damage ----------------------------------------------------------------------------
    int minDamage = 10;
    int maxDamage = 10;
    /// On: `maxDamage` up to `minDamageDistance`, falling to `minDamage` at
    /// `maxDamageDistance`. Off: a whole number between the two, both included.
    bool damageByDistance = false;
    float minDamageDistance = 10.0f;
    float maxDamageDistance = 50.0f;
    std::string damageType = "projectile";
    std::string headshotDamageType = "projectileHeadshot";

    // ---- presentation ----------------------------------------------------------------------
    /// The weapon's category name in kill reports.
    std::string categoryText;
    std::string customAimCameraState;
    std::string customScopeCameraState;
    engine::Ref<engine::SceneObject> scopeTarget;
    /// The scope view uses the screen overlay instead of a scope camera.
    bool useScopeUI = false;
    /// Aiming always goes through the scope.
    bool onlyScope = false;
    bool alignUpperArmToAim = true;
    bool alignHandToAim = true;
    std::string ikAdjustCategory;
    RecoilValues recoil;
    HandlingValues handling;

    // ---- events ----------------------------------------------------------------------------
    /// After each shot that fired, with the aim point.
    engine::Event<glm::vec3> shotFired;
    /// A trigger press found the clip empty.
    engine::Event<> emptyClip;
    engine::Event<> reloadStarted;
    engine::Event<> reloadFinished;
    /// The shot that fired the clip's last round.
    engine::Event<> ammoFinished;
    /// The character holding it started and stopped aiming with it.
    engine::Event<> aimEnabled;
    engine::Event<> aimDisabled;
    engine::Event<> fullPower;
    engine::Event<float> powerChargeChanged;
    /// Each round that hit something with health, with the record as delivered.
    engine::Event<const Damage&> damageDealt;
    /// Each projectile round a shot made, set up and about to be launched.
    engine::Event<const engine::Ref<engine::SceneObject>&> projectileCreated;

    // ---- operations ------------------------------------------------------------------------
    /// Fires at `aimPoint` for `sender` (the character; its own colliders are passed through).
    /// Refused (false, nothing happens) before the next shot time. On an empty clip: false,
    /// `emptyClip` when clicking is allowed, and the next shot time moves on as for a shot.
    bool Shoot(glm::vec3 aimPoint, const engine::Ref<engine::SceneObject>& sender);
    /// The same, passing through what carries `extraIgnoreTags` too (a manager's own list).
    bool Shoot(glm::vec3 aimPoint, const engine::Ref<engine::SceneObject>& sender,
               std::span<const std::string> extraIgnoreTags);
    /// Whether a shot now would fire (time reached and a round loaded, or infinite ammo).
    [[nodiscard]] bool CanShoot() const;
    /// Seconds of game time from which the next shot may fire.
    [[nodiscard]] double NextShotTime() const noexcept { return nextShotTime_; }
    /// Takes `rounds` from the clip (not below 0); nothing with infinite ammo.
    void UseAmmo(int rounds = 1);
    /// Puts `rounds` in the clip, at most up to `clipSize`; answers how many went in.
    int AddAmmo(int rounds);
    [[nodiscard]] bool ClipFull() const noexcept { return loadedRounds >= clipSize; }
    [[nodiscard]] int ClipRoom() const noexcept { return loadedRounds >= clipSize ? 0 : clipSize - loadedRounds; }
    /// The damage of a round that hit at `distance` metres.
    [[nodiscard]] int DamageAt(float distance) const;
    /// The camera kick of one shot: x horizontal (right positive), y up, in degrees.
    [[nodiscard]] glm::vec2 RecoilKick(bool scoped) const;
    /// Where rounds start now.
    [[nodiscard]] glm::vec3 MuzzlePosition() const;

    /// Brings content values into range, with a logged error for each one fixed.
    void OnFieldsRead();

    ShooterWeapon() = default;
    ShooterWeapon(const ShooterWeapon&) = default;

protected:
    void OnDestroyed() override;
    /// Sends one round along the unit `direction` from `origin`: a hit-scan ray or a projectile.
    virtual void FireRound(glm::vec3 origin, glm::vec3 direction, const engine::Ref<engine::SceneObject>& sender);
    /// Plays the empty-clip click.
    virtual void PlayEmptyClick();

    /// The tags rounds of the shot being fired pass through: `ignoreTags` and the shot's extra ones.
    [[nodiscard]] const std::vector<std::string>& ShotIgnoreTags() const noexcept {
        return shotIgnoreTags_.empty() ? ignoreTags : shotIgnoreTags_;
    }

private:
    double nextShotTime_ = -1e9;
    std::vector<std::string> shotIgnoreTags_;
};

}  // namespace kit
