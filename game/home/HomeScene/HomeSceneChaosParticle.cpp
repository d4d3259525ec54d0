/*
 * Keeps a fire flaring at random intervals and answers its sparks. OnStart subscribes to the
 * fire's collision event and schedules the first flare; from then on StartParticle plays the fire
 * and schedules itself again, so the chain renews with a fresh random wait. Collisions come back
 * through OnParticleCollision, which turns a hit on dirt into a sound and a camera shake.
 */
#include <game/home/HomeScene/HomeSceneChaosParticle.h>

#include <engine/content/Archive.h>
#include <engine/core/Random.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/render/CameraShake.h>

namespace game {

namespace {

constexpr const char* kFlare = "StartParticle";

double NextFlare() { return engine::Random::Shared().Range(4.0F, 15.0F); }

}  // namespace

HomeSceneChaosParticle::HomeSceneChaosParticle() = default;
HomeSceneChaosParticle::~HomeSceneChaosParticle() = default;

void HomeSceneChaosParticle::Serialize(engine::Archive& archive) {
    archive.Field("fireEffect", fireEffect);
    archive.Field("source", source);
    archive.Field("m_magnitude", m_magnitude);
    archive.Field("m_roughness", m_roughness);
    archive.Field("m_fadeIn", m_fadeIn);
    archive.Field("m_fadeOut", m_fadeOut);
    archive.Method("StartParticle", &HomeSceneChaosParticle::StartParticle);
}

void HomeSceneChaosParticle::OnStart() {
    if (fireEffect) {
        collisionListener_ = fireEffect->particleCollision.AddListener(
            engine::Ref<HomeSceneChaosParticle>(this), &HomeSceneChaosParticle::OnParticleCollision);
    }
    // The first flare waits its random delay too; nothing is played here.
    Schedule(kFlare, NextFlare(), [this] { StartParticle(); });
}

void HomeSceneChaosParticle::OnDestroyed() {
    if (fireEffect) fireEffect->particleCollision.RemoveListener(collisionListener_);
}

void HomeSceneChaosParticle::StartParticle() {
    if (fireEffect) fireEffect->Play();
    Schedule(kFlare, NextFlare(), [this] { StartParticle(); });
}

void HomeSceneChaosParticle::OnParticleCollision(const engine::ParticleCollisionEvent& hit) {
    // The collider must be tested before its owner is read. A hit on something not tagged "Dirt"
    // ends here, with neither sound nor shake.
    if (!hit.collider || hit.collider->Owner()->Tag() != "Dirt") return;
    if (source) source->Play();
    if (const engine::Ref<engine::CameraShaker> shaker = engine::CameraShaker::Instance()) {
        shaker->ShakeOnce(m_magnitude, m_roughness, m_fadeIn, m_fadeOut);
    }
}

}  // namespace game
