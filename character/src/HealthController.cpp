/*
 * Keeps a character's health: damage, healing, delayed recovery, death and revival, each announced
 * through events. TakeDamage lets damageStarting listeners alter the hit, then lowers health,
 * records the hit and calls Kill at zero. The dead_ flag makes death happen once, until
 * ResetHealth or ReviveSilently clears it.
 */
#include <character/HealthController.h>

#include <base/Log.h>
#include <engine/core/Clock.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace kit {

// The damage history and the time of the last hit are left out, so a copy does not take them over.
HealthController::HealthController(const HealthController& other)
    : Component(other),
      maxHealth(other.maxHealth),
      currentHealth(other.currentHealth),
      isImmortal(other.isImmortal),
      healthRecovery(other.healthRecovery),
      healthRecoveryDelay(other.healthRecoveryDelay),
      damageStarting(other.damageStarting),
      damageReceived(other.damageReceived),
      healthChanged(other.healthChanged),
      died(other.died),
      healthReset(other.healthReset),
      dead_(other.dead_) {}

void HealthController::ResetHealth() {
    dead_ = false;
    // The floor of 1 keeps a maxHealth of 0 or less from reviving the character with no health.
    currentHealth = static_cast<float>(std::max(maxHealth, 1));
    history_.value.clear();
    healthReset.Raise();
    healthChanged.Raise(currentHealth);
}

void HealthController::ReviveSilently() {
    dead_ = false;
    currentHealth = static_cast<float>(std::max(maxHealth, 1));
    history_.value.clear();
}

void HealthController::ChangeHealth(int value) {
    if (IsDead()) return;  // a dead copy is brought back only by a reset
    // With maxHealth 100, a value of 150 becomes 100 and -5 becomes 0, which leads to Kill below.
    currentHealth = static_cast<float>(std::clamp(value, 0, std::max(maxHealth, 1)));
    healthChanged.Raise(currentHealth);
    if (currentHealth <= 0.0f) Kill();
}

void HealthController::AddHealth(int value) {
    if (IsDead() || value < 1) return;
    currentHealth = std::min(currentHealth + static_cast<float>(value), static_cast<float>(maxHealth));
    healthChanged.Raise(currentHealth);
}

void HealthController::TakeDamage(Damage& damage) {
    if (damage.damageValue < 0) {
        base::Log::Warning("kit.health", std::string(Name()) + ": negative damage " +
                                             std::to_string(damage.damageValue) + " read as 0");
        damage.damageValue = 0;
    }
    // Raised before the checks, so listeners also hear of hits that immortality or death will
    // cancel. They receive the damage by reference, and the value they leave in it is the one
    // tested and subtracted.
    damageStarting.Raise(damage);
    if (damage.damageValue <= 0 || isImmortal || IsDead()) return;
    const float before = currentHealth;
    currentHealth = std::max(0.0f, currentHealth - static_cast<float>(damage.damageValue));
    // Restarts the recovery delay that OnFrame measures.
    lastDamageTime_ = engine::Clock::Current().Time();
    // Dropping the oldest entry first keeps the history within kMaxDamageHistory.
    if (history_.value.size() >= kMaxDamageHistory) history_.value.pop_front();
    history_.value.push_back(damage);
    OnDamageApplied(damage);
    if (before - currentHealth >= 1.0f || damage.damageValue >= 1) damageReceived.Raise(damage);
    healthChanged.Raise(currentHealth);
    if (currentHealth <= 0.0f) Kill();
}

void HealthController::Kill() {
    if (dead_) return;
    // Set before the callbacks, so a Kill called from inside one of them returns at once.
    dead_ = true;
    OnDeath();
    died.Raise(Owner());
}

void HealthController::OnFrame() {
    if (IsDead() || healthRecovery <= 0.0f || currentHealth >= static_cast<float>(maxHealth)) return;
    const engine::Clock& clock = engine::Clock::Current();
    if (clock.Time() - lastDamageTime_ < healthRecoveryDelay) return;
    // healthRecovery is an amount per second: 5 with a delta of 0.02 restores 0.1 this frame,
    // capped at maxHealth.
    currentHealth = std::min(static_cast<float>(maxHealth),
                             currentHealth + healthRecovery * static_cast<float>(clock.Delta()));
    healthChanged.Raise(currentHealth);
}

}  // namespace kit

namespace kit {

void HealthController::OnDestroyed() {
    // Listeners often hold the objects that listen; dropping them breaks reference cycles.
    damageStarting.RemoveAllListeners();
    damageReceived.RemoveAllListeners();
    healthChanged.RemoveAllListeners();
    died.RemoveAllListeners();
    healthReset.RemoveAllListeners();
    history_.value.clear();
}

}  // namespace kit
