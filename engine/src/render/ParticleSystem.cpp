/*
 * Simulates particles on the CPU: active systems sit in a list per client, and one step in the
 * animation phase advances them by the clock's delta times their speed. Simulate ages and moves
 * the living particles, handles hits, drops the expired, raises collision events and then emits.
 * Emission depends on the playing flag but movement does not, so particles outlive the end of
 * emission. Positions and velocities are in the object's own space unless worldSpace is set.
 */
#include <engine/render/ParticleSystem.h>

#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/physics/Physics.h>

#include <base/Log.h>

#include <algorithm>
#include <optional>
#include <cmath>

namespace engine {
namespace {

constexpr std::string_view kContext = "engine.particles";
constexpr glm::vec3 kGravity{0.0f, -9.81f, 0.0f};

// The particle systems of one client that are active now, in the order they became active.
struct ParticleSet {
    std::vector<Ref<ParticleSystem>> active;
    bool installed = false;
};

// The first call for a client also installs the frame step. Without a client the list belongs to
// the thread and no step runs over it, so systems there move only when Simulate is called
// directly.
ParticleSet& Set() {
    Client* client = Client::Current();
    if (!client) {
        thread_local ParticleSet none;
        return none;
    }
    ParticleSet& set = client->Extension<ParticleSet>();
    if (!set.installed) {
        set.installed = true;
        client->AddSystem(FramePhase::Animation, "particles", [client] {
            const float delta = static_cast<float>(client->GetClock().Delta());
            // Simulate raises events whose listeners may activate or deactivate systems and so
            // edit the list; the loop walks a copy, and the check below skips a system switched
            // off meanwhile.
            const std::vector<Ref<ParticleSystem>> systems = client->Extension<ParticleSet>().active;
            for (const Ref<ParticleSystem>& p : systems) {
                if (!p || !p->IsActiveAndEnabled()) continue;
                const float speed = std::isfinite(p->simulationSpeed) ? std::max(p->simulationSpeed, 0.0f) : 0.0f;
                if (speed > 0.0f) p->Simulate(delta * speed);
            }
        });
    }
    return set;
}

// Clamping alone would let NaN through, because comparisons with NaN are false, so the fallback is
// applied first.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

void ParticleSystem::Serialize(Archive& a) {
    a.Field("duration", duration);
    a.Field("looping", looping);
    a.Field("playOnAwake", playOnAwake);
    a.Field("startLifetime", startLifetime);
    a.Field("startSpeed", startSpeed);
    a.Field("gravityModifier", gravityModifier);
    a.Field("rateOverTime", rateOverTime);
    a.Field("coneAngle", coneAngle);
    a.Field("maxParticles", maxParticles);
    a.Field("worldSpace", worldSpace);
    a.Field("seed", seed);
    a.Field("collision", collision);
    a.Field("collisionLayers", collisionLayers);
    a.Field("bounce", bounce);
    a.Field("lifetimeLoss", lifetimeLoss);
    a.Field("simulationSpeed", simulationSpeed);
    a.Method("Play", &ParticleSystem::Play);
    a.Method("Stop", &ParticleSystem::BoundStop);
    a.Method("Pause", &ParticleSystem::Pause);
    a.Method("Clear", &ParticleSystem::Clear);
    a.Method("Emit", &ParticleSystem::BoundEmit);
    a.Method("Detach", &ParticleSystem::Detach);
}

void ParticleSystem::OnFieldsRead() {
    // Content may say anything; keep the simulation finite and bounded.
    duration = std::max(0.0f, Finite(duration, 5.0f));
    startLifetime = std::max(0.0f, Finite(startLifetime, 5.0f));
    startSpeed = Finite(startSpeed, 5.0f);
    gravityModifier = Finite(gravityModifier, 0.0f);
    rateOverTime = std::max(0.0f, Finite(rateOverTime, 10.0f));
    // Spawn takes the tangent of this angle, which grows without bound towards 90 degrees.
    coneAngle = std::clamp(Finite(coneAngle, 25.0f), 0.0f, 89.0f);
    maxParticles = std::max(0, maxParticles);
    bounce = std::clamp(Finite(bounce, 0.0f), 0.0f, 1.0f);
    lifetimeLoss = std::clamp(Finite(lifetimeLoss, 1.0f), 0.0f, 1.0f);
}

void ParticleSystem::OnActivate() {
    Set().active.emplace_back(this);
    if (playOnAwake) Play();
}

// Particles and the playing state are kept, so a system reactivated in mid-play goes on from where
// it was.
void ParticleSystem::OnDeactivate() {
    std::erase_if(Set().active, [this](const Ref<ParticleSystem>& p) { return p.Get() == this; });
}

// Resuming from a pause keeps the time, the pending fraction and the random sequence. A start from
// stopped resets these three, so the same seed gives the same sequence again; particles still
// alive stay.
void ParticleSystem::Play() {
    if (playing_ && !paused_) return;
    if (!playing_) {
        time_ = 0.0f;
        pending_ = 0.0f;
        random_.Seed(static_cast<std::uint64_t>(static_cast<std::int64_t>(seed)));
    }
    playing_ = true;
    paused_ = false;
}

// Without `clear`, living particles move on until their lifetime ends. Lifting the pause matters
// here, since Simulate does nothing while paused.
void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    paused_ = false;
    if (clear) particles_.clear();
}

void ParticleSystem::Pause() {
    if (playing_) paused_ = true;
}

// Works whether or not the system is playing. Particles beyond maxParticles are dropped, not
// queued.
void ParticleSystem::Emit(int count) {
    if (count < 0) {
        base::Log::Warning(kContext, "Emit of a negative count (" + std::to_string(count) + ") ignored");
        return;
    }
    for (int i = 0; i < count && ParticleCount() < maxParticles; ++i) Spawn();
}

void ParticleSystem::Detach() {
    if (!Owner()) return;
    GetTransform().SetParent({}, true);
}

void ParticleSystem::Spawn() {
    // A point on a disc of radius tan(angle), one unit ahead, gives a direction within a cone
    // around local +z. At 45 degrees the radius is 1, and the rim point (1, 0, 1) normalizes to
    // about (0.71, 0, 0.71).
    const float spread = std::tan(glm::radians(std::clamp(coneAngle, 0.0f, 89.0f)));
    const glm::vec2 disc = random_.InsideUnitCircle() * spread;
    glm::vec3 direction = glm::normalize(glm::vec3(disc.x, disc.y, 1.0f));
    Particle p;
    if (worldSpace) {
        p.position = GetTransform().Position();
        direction = GetTransform().TransformDirection(direction);
    }
    p.velocity = direction * startSpeed;
    p.lifetime = startLifetime;
    particles_.push_back(p);
}

// Casts along the whole path of this step, so a fast particle does not pass through a thin
// collider between two positions. The cast is in world space, so local particles are converted
// there and back.
void ParticleSystem::Collide(Particle& p, glm::vec3 from) {
    const Transform& t = GetTransform();
    const glm::vec3 start = worldSpace ? from : t.TransformPoint(from);
    const glm::vec3 end = worldSpace ? p.position : t.TransformPoint(p.position);
    const std::optional<RaycastHit> hit =
        Physics::Linecast(start, end, LayerMask{static_cast<std::uint32_t>(collisionLayers)}, QueryTriggers::Ignore);
    if (!hit) return;
    const glm::vec3 velocity = worldSpace ? p.velocity : t.TransformDirection(p.velocity);
    // Listeners get the velocity before the bounce, in world space.
    collisions_.push_back({hit->collider, hit->point, hit->normal, velocity});
    // Just off the surface, so the next step's cast does not start inside it.
    const glm::vec3 rest = hit->point + hit->normal * 1e-3f;
    // Velocity (1, -4, 0) on a floor with normal (0, 1, 0) reflects to (1, 4, 0); a bounce of 0.5
    // leaves (0.5, 2, 0).
    const glm::vec3 bounced = glm::reflect(velocity, hit->normal) * bounce;
    p.position = worldSpace ? rest : t.InverseTransformPoint(rest);
    p.velocity = worldSpace ? bounced : t.InverseTransformDirection(bounced);
    // With lifetime 5 and loss 0.2 a hit costs one second; a loss of 1 ends the particle in this
    // same step.
    p.age += p.lifetime * lifetimeLoss;
}

void ParticleSystem::Simulate(float delta) {
    if (!std::isfinite(delta) || delta < 0.0f) return;
    if (paused_) return;
    // Age and move what lives, then emit: a new particle starts this step at its origin.
    const glm::vec3 gravity =
        worldSpace ? kGravity * gravityModifier : GetTransform().InverseTransformDirection(kGravity) * gravityModifier;
    collisions_.clear();
    for (Particle& p : particles_) {
        const glm::vec3 from = p.position;
        p.age += delta;
        // Velocity changes before position, so a particle at rest already falls in its first step.
        p.velocity += gravity * delta;
        p.position += p.velocity * delta;
        if (collision) Collide(p, from);
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    // Events wait until the particle loop is over, because a listener may call Emit or Stop and
    // change the particle list.
    if (!collisions_.empty()) {
        const Ref<ParticleSystem> self(this);  // a listener may destroy the object
        const std::vector<ParticleCollisionEvent> events = collisions_;
        for (const ParticleCollisionEvent& e : events) particleCollision.Raise(e);
        if (IsDestroyed()) return;
    }
    // Read after the listeners ran, so a Stop from one of them already prevents emission in this
    // step.
    if (!playing_) return;
    float emitting = delta;
    // The last step emits only for the part within the duration: at time 4.9 of 5, a delta of 0.3
    // counts as 0.1.
    if (!looping && time_ + delta > duration) emitting = std::max(0.0f, duration - time_);
    // The fraction carries over between steps. At rate 10 and delta 0.016 a step adds 0.16, so the
    // first particle comes in the seventh step and 0.12 remains.
    pending_ += rateOverTime * emitting;
    const int due = static_cast<int>(std::floor(pending_));
    pending_ -= static_cast<float>(due);
    for (int i = 0; i < due && ParticleCount() < maxParticles; ++i) Spawn();
    time_ += delta;
    if (time_ >= duration) {
        // A duration of 0 ends play after one step even when looping, which also keeps zero out of
        // fmod.
        if (looping && duration > 0.0f) {
            time_ = std::fmod(time_, duration);
        } else {
            time_ = duration;
            playing_ = false;
        }
    }
}

}  // namespace engine
