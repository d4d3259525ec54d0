#pragma once

#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/render/ParticleSystem.h>
#include <engine/sound/SoundComponents.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The hub's ambient fire: it flares up at random moments, and where its sparks hit the dirt
/// a thud plays and the camera shakes once.
class HomeSceneChaosParticle : public engine::Component {
public:
    HomeSceneChaosParticle();
    ~HomeSceneChaosParticle() override;

    engine::Ref<engine::ParticleSystem> fireEffect;
    engine::Ref<engine::SoundSource> source;
    float m_magnitude = 3;
    float m_roughness = 10;
    float m_fadeIn = 0;
    float m_fadeOut = 2.5F;

    /// Plays the fire and schedules the next flare 4 to 15 s later.
    void StartParticle();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    void OnParticleCollision(const engine::ParticleCollisionEvent& hit);
    engine::ListenerId collisionListener_{};
};

}  // namespace game
