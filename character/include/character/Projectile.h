#pragma once

#include <character/Damage.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/TagsAndLayers.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace kit {

/// How a projectile was launched: enough to launch the same one on another device.
struct ProjectileLaunch {
    glm::vec3 aimPosition{0.0f};
    /// Unit direction of flight at launch.
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
    /// Metres per second.
    float speed = 0.0f;
};

/// A round in flight. It moves in the fixed step along its velocity (with gravity when
/// `useGravity`), sweeping the segment it covers through the physics world, so it never tunnels
/// through thin walls. The first thing on `hitLayer` that is neither under its sender nor
/// tagged with one of `ignoreTags` stops it: something with health takes the damage (typed as
/// for a gun: head hits `headshotDamageType`), then `hit` is raised and the object is
/// destroyed. It is destroyed unhit after `lifeTime` seconds. Main loop only.
class Projectile : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    /// Brings content values into range, with a logged error for each one fixed.
    void OnFieldsRead();

    /// Who fired it; its own colliders are passed through. None for the world.
    engine::Ref<engine::SceneObject> sender;
    std::vector<std::string> ignoreTags;
    engine::LayerMask hitLayer{~(1u << 2)};
    int minDamage = 10;
    int maxDamage = 10;
    /// As for a gun: `maxDamage` up to `minDamageDistance` from `startPosition`, falling to
    /// `minDamage` at `maxDamageDistance`; off: a whole number between the two.
    bool damageByDistance = false;
    float minDamageDistance = 10.0f;
    float maxDamageDistance = 50.0f;
    /// "projectile"; a bow's arrows say "Bow".
    std::string damageType = "projectile";
    std::string headshotDamageType = "projectileHeadshot";
    /// Where it was launched; distance for damage counts from here.
    glm::vec3 startPosition{0.0f};
    /// Metres per second, world space.
    glm::vec3 velocity{0.0f};
    bool useGravity = false;
    float lifeTime = 5.0f;
    ProjectileLaunch launch;

    /// With the record delivered (value 0 and no receiver when it hit something without health)
    /// and the point hit; raised once, before the projectile is destroyed.
    engine::Event<const Damage&> hit;
    /// The record about to be delivered to something with health (its receiver set); listeners
    /// may change it.
    engine::Event<Damage&> damageStarting;

    /// Places it at `origin` and sends it off along the unit `direction` at `speed`.
    void Launch(glm::vec3 origin, glm::vec3 direction, float speed, glm::vec3 aimPosition);
    [[nodiscard]] bool HasHit() const noexcept { return done_; }

    Projectile() = default;
    Projectile(const Projectile&) = default;

protected:
    void OnFixedStep() override;
    void OnDestroyed() override;
    /// Called with what the sweep met; the default delivers the damage and ends the flight.
    virtual void OnHit(const engine::Ref<engine::SceneObject>& object, glm::vec3 point);

private:
    double age_ = 0.0;
    bool done_ = false;
};

}  // namespace kit
