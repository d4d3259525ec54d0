#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Random.h>
#include <engine/physics/Collider.h>

#include <glm/vec3.hpp>

#include <vector>

namespace engine {

/// One live particle, in world space (or in the system's space when `worldSpace` is off).
struct Particle {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    float age = 0.0f;
    float lifetime = 1.0f;
};

/// Where a particle met a collider during a step, in world space.
struct ParticleCollisionEvent {
    Ref<Collider> collider;
    glm::vec3 intersection{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};  ///< the surface's, toward the particle
    glm::vec3 velocity{0.0f};            ///< the particle's as it hit
};

/// Particles as state: what plays, how many live and where they are. Nothing is drawn. The
/// system steps in the frame's animation phase on the scaled clock while active and enabled:
/// it emits `rateOverTime` per second while playing, ages and moves every particle, and
/// drops those past their lifetime. The same seed and steps give the same particles.
/// With `collision`, each particle's move is a line cast through the physics world (layers
/// `collisionLayers`, triggers ignored, colliders as of the last fixed step): a hit puts it on
/// the surface, bounces its velocity by `bounce` and takes `lifetimeLoss` of its lifetime.
class ParticleSystem final : public Component {
public:
    float duration = 5.0f;   ///< seconds of one cycle of emission
    bool looping = true;     ///< without it, emission stops after `duration`
    bool playOnAwake = true; ///< plays when the object becomes active
    float startLifetime = 5.0f;
    float startSpeed = 5.0f;
    float gravityModifier = 0.0f;  ///< times the world's gravity (0, -9.81, 0)
    float rateOverTime = 10.0f;    ///< particles per second while playing
    float coneAngle = 25.0f;       ///< degrees around the object's forward axis
    int maxParticles = 1000;
    bool worldSpace = true;  ///< particles stay where they were emitted when the object moves
    int seed = 0;            ///< starts the emission sequence of every `Play` from a stopped state
    bool collision = false;
    int collisionLayers = -1;   ///< layer bits; -1: every layer
    float bounce = 0.0f;        ///< share of the speed kept, reflected, at a hit
    float lifetimeLoss = 1.0f;  ///< share of the lifetime a hit takes (1: the particle ends)
    /// Game seconds simulated per game second of the frame (0 holds it; below 0 counts as 0).
    float simulationSpeed = 1.0f;

    /// Raised after each step for every collision of that step, in particle order.
    Event<const ParticleCollisionEvent&> particleCollision;
    /// The collisions of the last step.
    [[nodiscard]] const std::vector<ParticleCollisionEvent>& CollisionEvents() const noexcept { return collisions_; }

    /// Starts emitting (from the start of a cycle when stopped); nothing when already playing.
    void Play();
    /// Stops emitting; live particles play out, or vanish with `clear`.
    void Stop(bool clear = false);
    void Pause();
    /// Emits `count` particles now, playing or not, within `maxParticles`.
    void Emit(int count);
    void Clear() { particles_.clear(); }
    /// Unparents the object, keeping its world pose, so its particles outlive the old parent.
    void Detach();

    [[nodiscard]] bool IsPlaying() const noexcept { return playing_; }
    [[nodiscard]] bool IsPaused() const noexcept { return paused_; }
    [[nodiscard]] bool IsEmitting() const noexcept { return playing_ && !paused_; }
    /// Playing, or particles still live.
    [[nodiscard]] bool IsAlive() const noexcept { return playing_ || !particles_.empty(); }
    /// Seconds into the current cycle.
    [[nodiscard]] float Time() const noexcept { return time_; }
    [[nodiscard]] int ParticleCount() const noexcept { return static_cast<int>(particles_.size()); }
    [[nodiscard]] const std::vector<Particle>& Particles() const noexcept { return particles_; }

    /// One step of `delta` scaled seconds (the frame calls it).
    void Simulate(float delta);

    void Serialize(Archive& a);
    void OnFieldsRead();

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    void BoundStop() { Stop(false); }
    void BoundEmit(int count) { Emit(count); }
    void Spawn();

    void Collide(Particle& p, glm::vec3 from);

    std::vector<Particle> particles_;
    std::vector<ParticleCollisionEvent> collisions_;
    Random random_{0};
    float time_ = 0.0f;
    float pending_ = 0.0f;  // fractional particles owed by the rate
    bool playing_ = false;
    bool paused_ = false;
};

}  // namespace engine
