#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/TagsAndLayers.h>

#include <glm/vec3.hpp>

#include <string>

namespace kit {

/// Something that blows up (a grenade): after `timeToExplode` seconds from its start, or when
/// `Explode` is called, every health component with a collider on `damageLayers` inside
/// `explosionRadius` takes one hit, scaled from `maxDamage` at the centre down to `minDamage`
/// at the edge by the distance to its nearest collider. A target with something on
/// `obstacleLayers` between the centre and it is shielded. Each target is hit once, whatever
/// the number of its colliders. Main loop only.
class Explosive : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    int maxDamage = 100;
    int minDamage = 10;
    float explosionRadius = 5.0f;
    /// Seconds from the start; 0 or less: only `Explode` sets it off.
    float timeToExplode = 3.0f;
    engine::LayerMask damageLayers = engine::LayerMask::Everything();
    /// What shields a target: the level, not characters.
    engine::LayerMask obstacleLayers{1u};
    /// Walls and characters compare damage types without regard to case; this is the spelling
    /// every explosive sends.
    std::string damageType = "Explosion";
    /// Destroy the object once it went off.
    bool destroyAfterExplode = true;
    /// A small fast body can pass through a thin level surface between two physics steps;
    /// when on, a body that did is put back on the surface and bounced off it.
    bool keepOutOfLevel = true;

    /// Raised once, after the hits were dealt, with the number of targets hit.
    engine::Event<int> exploded;

    /// The object named as the sender of the hits (the thrower); this object when none.
    void OverrideDamageSender(const engine::Ref<engine::SceneObject>& sender);
    [[nodiscard]] const engine::Ref<engine::SceneObject>& DamageSender() const noexcept { return sender_; }
    /// Sets it off now; a second call does nothing.
    virtual void Explode();
    [[nodiscard]] bool HasExploded() const noexcept { return exploded_; }

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFixedStep() override;
    /// The hit dealt to one target at `distance` from the centre.
    [[nodiscard]] virtual int DamageAt(float distance) const;

private:
    engine::Ref<engine::SceneObject> sender_;
    glm::vec3 lastPosition_{0.0f};
    bool tracked_ = false;
    bool exploded_ = false;
};

}  // namespace kit
