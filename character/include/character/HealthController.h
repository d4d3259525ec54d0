#pragma once

#include <character/detail/FreshOnCopy.h>
#include <character/Damage.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>

#include <cstddef>
#include <deque>

namespace kit {

/// Health of a character or of anything that can be hit (walls, loot boxes derive from it).
/// Main loop only. Every event calls its listeners in subscription order.
class HealthController : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    /// Hits kept per life in `DamageHistory`; older ones are dropped first.
    static constexpr std::size_t kMaxDamageHistory = 64;

    int maxHealth = 100;
    float currentHealth = 100.0f;
    /// Immortal: hits change nothing (no health change, no received event).
    bool isImmortal = false;
    /// Health regained per second once `healthRecoveryDelay` seconds passed since the last hit.
    float healthRecovery = 0.0f;
    float healthRecoveryDelay = 0.0f;

    /// Before a hit is applied; listeners may reduce or zero the record.
    engine::Event<Damage&> damageStarting;
    /// After a hit took at least 1 point.
    engine::Event<const Damage&> damageReceived;
    /// With the new health, after every change.
    engine::Event<float> healthChanged;
    /// Once per death, on the alive-to-dead transition, with the object that died.
    engine::Event<engine::Ref<engine::SceneObject>> died;
    engine::Event<> healthReset;

    /// Dead after the fatal hit, or with health written to 0 or less (a copy driven by a stream).
    [[nodiscard]] bool IsDead() const noexcept { return dead_ || currentHealth <= 0.0f; }
    /// Back to full health and alive; raises `healthReset` then `healthChanged`.
    void ResetHealth();
    /// Sets the health (clamped to 0..max). A dead character stays dead: only `ResetHealth`
    /// brings it back. Reaching 0 kills.
    void ChangeHealth(int value);
    /// Adds to the health, capped at the maximum; nothing on the dead or for values below 1.
    void AddHealth(int value);
    /// The pipeline: `damageStarting` (may change the record) → apply, skipped for 0, for the
    /// immortal and for the dead → `damageReceived` (applied ≥ 1) → `healthChanged` → `died`
    /// once. A listener may call it again (a record marked `fromNetwork`); the inner call runs
    /// the whole pipeline.
    virtual void TakeDamage(Damage& damage);
    /// The hits of this life, oldest first, at most `kMaxDamageHistory`; cleared by `ResetHealth`.
    [[nodiscard]] const std::deque<Damage>& DamageHistory() const noexcept { return history_.value; }

protected:
    HealthController() = default;
    HealthController(const HealthController& other);

    void OnFrame() override;
    void OnDestroyed() override;
    /// Called on the alive-to-dead transition, before `died` is raised.
    virtual void OnDeath() {}
    /// Called when a hit took health, before `damageReceived`.
    virtual void OnDamageApplied(const Damage& /*damage*/) {}
    /// Makes a dead health alive again at full health, raising nothing (copies marked alive).
    void ReviveSilently();

private:
    void Kill();

    detail::FreshOnCopy<std::deque<Damage>> history_;
    double lastDamageTime_ = -1e9;
    bool dead_ = false;
};

/// A health controller with nothing added, for plain objects that can be hit.
class BasicHealthController final : public HealthController {
public:
    BasicHealthController() = default;
};

}  // namespace kit
