/*
 * Gives health components an identity, keeps a per-thread registry of them and records who is to
 * blame for each hit. setupControllerInfo comes first: it sets the identity, binds the history to
 * the damage event and enters the registry. Until then a component counts as an unknown sender,
 * and hits it deals are left out of the victim's history. Hits are appended as they arrive, so the
 * newest entry is at the back.
 */
#include <game/player/HealthController.h>

#include <base/Log.h>

#include <algorithm>
#include <utility>

namespace game {

namespace {

thread_local std::vector<engine::Ref<HealthController>> registry;

// Hands out the live list, not a copy. A later call may erase entries, so do not keep iterators or
// positions across calls.
std::vector<engine::Ref<HealthController>>& Purged() {
    std::erase_if(registry, [](const engine::Ref<HealthController>& h) { return !h; });
    return registry;
}

}  // namespace

void HealthController::setupControllerInfo(std::string id, ControllerType type) {
    // The identity is an immutable shared object, so history entries that credit it stay valid
    // after this component is destroyed.
    controllerInfo = std::make_shared<const ControllerInfo>(ControllerInfo{std::move(id), type});
    damageInfoList.clear();
    // The component's own event: it cannot outlive the component, and a counted hold of itself
    // would keep it alive. Registered twice, a hit is recorded twice.
    damageReceived.AddListener([self = this](const kit::Damage& d) { self->ReceiveControllerDamage(d); });
    Purged().push_back(engine::Ref<HealthController>(this));
}

engine::Ref<HealthController> HealthController::IdentifiedOn(const engine::Ref<engine::SceneObject>& object) {
    if (!object) return {};
    engine::Ref<HealthController> health = object->Get<HealthController>();
    if (!health || !health->controllerInfo) return {};
    return health;
}

void HealthController::ReceiveControllerDamage(const kit::Damage& damage) {
    const engine::Ref<HealthController> sender = IdentifiedOn(damage.sender);
    // A hit from no sender, or from one without an identity, is only logged and adds no entry.
    if (!sender) {
        base::Log::Info("health", "Sender " + (damage.sender ? std::string(damage.sender->Name()) : std::string()));
        return;
    }
    ControllerDamageInfo entry;
    // An object passes the blame on to whoever damaged it last.
    if (sender->controllerInfo->controllerType == ControllerType::Object && !sender->damageInfoList.empty()) {
        // If a player hits a barrel and the barrel then hurts someone, the entry names the player.
        // One step back is enough, because the barrel's own entries were resolved in the same way
        // when they were recorded.
        entry.sender = sender->damageInfoList.back().sender;
    } else {
        // An object that nobody has damaged yet is credited itself.
        entry.sender = sender->controllerInfo;
    }
    entry.damage = static_cast<float>(damage.damageValue);
    entry.damageType = damage.damageType;
    damageInfoList.push_back(std::move(entry));
}

void HealthController::OnDestroyed() {
    // Removes every entry for this component, so one registered twice leaves no second entry
    // behind.
    std::erase_if(registry, [this](const engine::Ref<HealthController>& h) { return h.Get() == this; });
    kit::CharacterController::OnDestroyed();
}

const std::vector<engine::Ref<HealthController>>& HealthController::healthControllers() { return Purged(); }

engine::Ref<HealthController> HealthController::FindHealthControllersById(std::string_view id) {
    for (const engine::Ref<HealthController>& h : Purged()) {
        if (h->controllerInfo && h->controllerInfo->id == id) return h;
    }
    return {};
}

engine::Ref<engine::SceneObject> HealthController::FindHealthControllersTransformById(std::string_view id) {
    const engine::Ref<HealthController> h = FindHealthControllersById(id);
    return h ? h->Owner() : engine::Ref<engine::SceneObject>();
}

std::optional<ControllerDamageInfo> HealthController::GetLastControllerDamageInfo() const {
    if (damageInfoList.empty()) return std::nullopt;
    return damageInfoList.back();
}

std::optional<ControllerDamageInfo> HealthController::GetLastControllerDamageByPriorityControllerType(
    ControllerType type) const {
    // Searches from the back to meet the newest match first. In a history of a HumanPlayer hit and
    // then an Object hit, asking for HumanPlayer gives the first entry, while asking for
    // EnemyPlayer matches nothing and falls back to the Object entry.
    const auto match = std::find_if(damageInfoList.rbegin(), damageInfoList.rend(), [type](const ControllerDamageInfo& e) {
        return e.sender && e.sender->controllerType == type;
    });
    if (match != damageInfoList.rend()) return *match;
    return GetLastControllerDamageInfo();
}

}  // namespace game
