#pragma once

#include <character/Damage.h>
#include <character/HealthController.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/SceneObject.h>

namespace kit {

/// Shows where a character is hit: every hit that reaches its health with at least 1 point of
/// damage places a copy of `effect` at the hit's position, turned towards the hit's sender when
/// there is one, for `lifeTime` seconds. The hit counts as it arrives, so an immortal character
/// (a networked copy) shows its hits too. Only while enabled. Main loop only.
class HitDamageParticle : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    /// The template of the effect.
    engine::Ref<engine::SceneObject> effect;
    float lifeTime = 1.0f;
    /// Found on the object or above it when empty.
    engine::Ref<HealthController> health;

    /// One hit: places the effect (nothing without one).
    virtual void OnHit(const Damage& damage);

    HitDamageParticle() = default;
    HitDamageParticle(const HitDamageParticle& other);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    engine::ListenerId listener_{};
};

}  // namespace kit
