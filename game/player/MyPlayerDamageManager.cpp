/*
 * Stands between the health component and the server. Hits enter through the damage-starting
 * event, where OnStartReceiveDamage either lets them pass or, with sync on, reports them and
 * cancels them locally. The server's answer comes back through ReceiveDamageOverNetwork, marked as
 * coming from the network so that the same event handler lets it through. Health works in a
 * similar way: OnChangeHealth reports rises measured from lastHealthCatch, and
 * ReceiveHealthChangeNetwork applies the server's value and moves that mark.
 */
#include <game/player/MyPlayerDamageManager.h>

#include <game/core/GameManager.h>
#include <game/core/JsonVector.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/player/HealthController.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <base/Log.h>
#include <character/HitMarker.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace game {

namespace {

constexpr std::string_view kLog = "damage";

/// The registered health component that owns `object` (the object or a parent), or none.
engine::Ref<HealthController> HealthOf(const engine::Ref<engine::SceneObject>& object) {
    if (!object) return {};
    return object->FindInParents<HealthController>(true);
}

// An object without a network view counts as not controlled here.
bool ControlledHere(const engine::Ref<engine::SceneObject>& object) {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(object);
    return view && view->OwnedHere();
}

/// The "TeamId" player property of the member who owns the view `object` is on.
std::optional<std::int64_t> OwnerTeam(const engine::Ref<engine::SceneObject>& object) {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(object);
    net::room::RoomClient* room = netplay::Network::Room();
    if (!view || room == nullptr) return std::nullopt;
    const auto player = room->FindPlayer(view->OwnerActor());
    if (!player) return std::nullopt;
    const auto it = player->properties.find("TeamId");
    if (it == player->properties.end()) return std::nullopt;
    // The number may be stored in 64 or 32 bits, and both are read so that the width does not turn
    // a team into no team.
    if (const auto* v = it->second.As<std::int64_t>()) return *v;
    if (const auto* v = it->second.As<std::int32_t>()) return *v;
    return std::nullopt;
}

// These damage types are reported even within a team, and they show no hit marker.
bool HitsEveryone(const kit::Damage& d) { return d.damageType == "Explosion" || d.damageType == "SpawnHouseValidation"; }

// An object without a health component or controller info gets the id "-1", so a report still
// carries both id fields.
std::string IdOf(const engine::Ref<engine::SceneObject>& object) {
    const engine::Ref<HealthController> h = HealthOf(object);
    return h && h->controllerInfo ? h->controllerInfo->id : std::string("-1");
}

/// A finite number of the health range a server may send; anything else is refused.
std::optional<float> HealthValue(float health) {
    // NaN fails every comparison, so the range test alone would let it through. The bounds also
    // keep the later conversion to int within range.
    if (!std::isfinite(health) || health < -1e6f || health > 1e6f) return std::nullopt;
    return health;
}

}  // namespace

void MyPlayerDamageManager::Serialize(engine::Archive& a) {
    a.Field("updateHealthOffset", updateHealthOffset);
    a.Field("enableHealthSyncOverNetwrok", enableHealthSyncOverNetwrok);
}

void MyPlayerDamageManager::OnCreate() {
    healthController = Owner()->Get<HealthController>();
    playerController = Owner()->Get<PlayerControllerParent>();
    if (!healthController) {
        base::Log::Warning(kLog, std::string(Owner()->Name()) + ": no health component for the damage manager");
        return;
    }
    // The listeners hold a counted reference to this component, which is why OnDestroyed has to
    // remove them.
    const engine::Ref<MyPlayerDamageManager> self(this);
    startingListener_ = healthController->damageStarting.AddListener([self](kit::Damage& d) {
        if (self) self->OnStartReceiveDamage(d);
    });
    changedListener_ = healthController->healthChanged.AddListener([self](float h) {
        if (self) self->OnChangeHealth(h);
    });
    // Handles the health set before the listener existed. With the default mark of 120 and offset
    // of 5, only a starting health of 125 or more is reported here.
    OnChangeHealth(healthController->currentHealth);
}

void MyPlayerDamageManager::OnStart() {
    // A template may carry this component before the player component.
    if (!playerController) playerController = Owner()->Get<PlayerControllerParent>();
}

void MyPlayerDamageManager::OnDestroyed() {
    // The health component's events hold this component: let go of each other.
    if (healthController) {
        (void)healthController->damageStarting.RemoveListener(startingListener_);
        (void)healthController->healthChanged.RemoveListener(changedListener_);
    }
    healthController = {};
    playerController = {};
}

// Runs before the damage is taken, so reducing it here decides what the health component applies.
// With sync on, a local hit is reported by at most one of the two branches and then cancelled. A
// human's hit seen on another device matches neither branch, because the shooter's own device
// reports it.
void MyPlayerDamageManager::OnStartReceiveDamage(kit::Damage& damage) {
    const engine::Ref<HealthController> sender = HealthOf(damage.sender);
    if (enableHealthSyncOverNetwrok && !damage.fromNetwork) {
        if (damage.sender && ControlledHere(damage.sender) && sender && sender->controllerInfo &&
            sender->controllerInfo->controllerType == ControllerType::HumanPlayer) {
            const engine::Ref<engine::SceneObject> root = Owner();
            // A hit on a body part is moved up to the player before the teams are compared and the
            // report is built.
            if (damage.receiver && damage.receiver != root && damage.receiver->GetTransform().IsChildOf(root)) {
                damage.receiver = root;
            }
            // Two missing teams compare as equal, so a hit between players without a "TeamId" is
            // sent only if its type hits everyone. If just one of them has a team, they differ and
            // the hit is sent.
            if (OwnerTeam(damage.sender) != OwnerTeam(damage.receiver) || HitsEveryone(damage)) {
                SendDamageOverNetwork(damage);
            }
        } else if (sender && sender->controllerInfo && sender->controllerInfo->controllerType != ControllerType::HumanPlayer &&
                   damage.receiver && ControlledHere(damage.receiver)) {
            // AI and object damage: the victim's device reports it. A body part counts as the
            // player it belongs to (its view is the player's), so an AI's bullet in an arm is not lost.
            SendDamageOverNetwork(damage);
        }
        // Cancels the whole hit on this device, reported or not; the damage comes with the
        // server's answer.
        damage.Reduce(100.0f);
        return;
    }
    // From here on the hit is either one the server returned or a local one with sync off.
    if (!sender) return;
    if (!enableHealthSyncOverNetwrok) {
        if (!sender->controllerInfo || sender->controllerInfo->controllerType != ControllerType::HumanPlayer) return;
        // With sync off, a hit that lands after its human sender has died is cancelled, so a dead
        // player cannot still kill.
        if (sender->IsDead()) {
            damage.Reduce(100.0f);
            base::Log::Info(kLog, "Stop Same Same Kill Player " + std::string(damage.sender->Name()) + " to " +
                                      (damage.receiver ? std::string(damage.receiver->Name()) : std::string()));
            return;
        }
    }
    ShowHitMarker(damage);
}

void MyPlayerDamageManager::ShowHitMarker(const kit::Damage& damage) const {
    if (damage.damageValue < 1 || HitsEveryone(damage) || IdOf(damage.sender) != GameManager::UserId()) return;
    // The damage has not been taken off yet, so the comparison uses the health before the hit: 30
    // health and 30 damage is a last hit, 31 health is not.
    const bool lastHit = healthController && healthController->currentHealth <= static_cast<float>(damage.damageValue);
    for (const engine::Ref<kit::HitMarker>& marker : engine::FindObjectsOfType<kit::HitMarker>()) {
        marker->Play(lastHit);
        // Only the first marker found plays.
        return;
    }
}

base::Json MyPlayerDamageManager::DamageData(const kit::Damage& damage) {
    return base::Json{{"DamageValue", damage.damageValue},
                      {"DamageType", damage.damageType},
                      {"HitPosition", ToJsonVector(damage.hitPosition)},
                      {"SenderId", IdOf(damage.sender)},
                      {"ReceiverId", IdOf(damage.receiver)}};
}

base::Json MyPlayerDamageManager::DamageReport(const kit::Damage& damage) {
    return base::Json{{"RoomId", GameManager::RoomId()}, {"DamageData", DamageData(damage)}};
}

void MyPlayerDamageManager::SendDamageOverNetwork(const kit::Damage& damage) {
    if (damage.damageValue <= 0) return;
    if (!GeneralFunction::intance) {
        base::Log::Warning(kLog, "no session to report a hit to");
        return;
    }
    GeneralFunction::intance->EmitSocketEvent(EventName::REPORT_HEALTH_DAMAGE, DamageReport(damage));
}

void MyPlayerDamageManager::ReceiveDamageOverNetwork(const base::Json& damageData) {
    if (!healthController) return;
    const base::Json* value = base::json::Find(damageData, "DamageValue");
    const std::optional<double> amount = value != nullptr ? base::json::AsDouble(*value) : std::nullopt;
    bool positionOk = true;
    const glm::vec3 position = FromJsonVector(base::json::GetObject(damageData, "HitPosition"), positionOk);
    // The hit is refused as a whole, so a bad field never leads to a partly filled hit being
    // applied.
    if (!amount || !std::isfinite(*amount) || !positionOk) {
        base::Log::Error(kLog, "a returned hit with a bad value or position is refused: " + base::json::Dump(damageData));
        return;
    }
    // Clamped before the cast, since converting an out-of-range double to an integer is undefined.
    // 12.7 becomes 12, -5 becomes 0 and 1e12 becomes 2147483647.
    const double clamped = std::clamp(std::trunc(*amount), 0.0, static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    kit::Damage d(static_cast<std::int32_t>(clamped));
    d.damageType = base::json::GetValueText(damageData, "DamageType");
    d.hitPosition = position;
    d.sender = HealthController::FindHealthControllersTransformById(base::json::GetValueText(damageData, "SenderId"));
    d.receiver = HealthController::FindHealthControllersTransformById(base::json::GetValueText(damageData, "ReceiverId"));
    // Without this mark, OnStartReceiveDamage would treat the hit as a local one while sync is on
    // and cancel it again.
    d.fromNetwork = true;
    healthController->TakeDamage(d);
}

void MyPlayerDamageManager::SetLastHelathCatch(float health) {
    // A refused value leaves the old mark in place.
    if (const auto h = HealthValue(health)) lastHealthCatch = *h;
}

void MyPlayerDamageManager::ReceiveHealthChangeNetwork(float health) {
    // The value is dropped during a respawn, and lastHealthCatch stays as it was too.
    if (playerController && playerController->isRespawning) return;
    const auto h = HealthValue(health);
    if (!h || !healthController) {
        if (!h) base::Log::Error(kLog, "a health value that is not a finite number is refused");
        return;
    }
    // Moved before the health changes, so OnChangeHealth sees no rise and does not send the
    // server's own value back to it.
    lastHealthCatch = *h;
    if (*h != healthController->currentHealth) healthController->ChangeHealth(static_cast<int>(std::trunc(*h)));
}

// Small rises add up, because the mark moves only when one is reported: with the mark at 80 and an
// offset of 5, 84 is held back, while 85 is sent and becomes the new mark. A fall never lowers the
// mark here; that is left to the values received from the server.
void MyPlayerDamageManager::OnChangeHealth(float health) {
    if (!ControlledHere(Owner())) return;
    if (health < 0.0f || health <= lastHealthCatch || health - lastHealthCatch < updateHealthOffset) return;
    base::Log::Info(kLog, "Last Health Catch : " + base::json::NumberText(lastHealthCatch));
    lastHealthCatch = health;
    if (!GeneralFunction::intance) return;
    GeneralFunction::intance->EmitSocketEvent(
        EventName::REPORT_HEALTH_CHANGE,
        base::Json{{"RoomId", GameManager::RoomId()}, {"Health", static_cast<std::int64_t>(std::trunc(health))}});
}

}  // namespace game
