#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/render/ParticleSystem.h>

namespace game {

/// Places a copy of `collisionFXPrefab` wherever the particles of this object's own particle
/// system hit something, turned along the surface normal, for `lifeTime` seconds; a struck
/// force field is told where it was hit. Not networked. Main loop only.
class ParticleCollisionFX : public engine::Component {
public:
    engine::Ref<engine::SceneObject> collisionFXPrefab;
    float lifeTime = 1.5f;
    /// This object's particle system, taken when the component is created.
    engine::Ref<engine::ParticleSystem> primaryFX;

    /// One collision of this object's particles (the system raises one per hit and step).
    virtual void OnParticleCollision(const engine::ParticleCollisionEvent& collision);

    void Serialize(engine::Archive& a);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    engine::ListenerId listener_{};
};

}  // namespace game
