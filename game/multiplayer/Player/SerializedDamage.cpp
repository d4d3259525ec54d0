/*
 * Translates a hit between the kit's record, which points at live objects, and JSON text that
 * another client can read. On the way out the constructor turns sender and receiver into view ids
 * and ToJson writes the fields; on the way in FromJson rebuilds the record and TovDamage looks the
 * ids up among this client's objects. ToJson and FromJson share their keys, so a field must be
 * added to both, and to the two conversions.
 */
#include <game/multiplayer/Player/SerializedDamage.h>

#include <base/Json.h>
#include <base/Log.h>
#include <netplay/Network.h>

namespace game {

namespace {

engine::Ref<engine::SceneObject> ObjectOfView(std::int32_t id) {
    // The marker is tested first so that it is not looked up like a real view id.
    if (id == SerializedDamage::kNoView) return {};
    const engine::Ref<netplay::NetView> view = netplay::Network::Find(netplay::ViewId{id});
    return view ? view->Owner() : engine::Ref<engine::SceneObject>();
}

float Number(const base::Json& j, std::string_view key, float fallback) {
    return static_cast<float>(base::json::GetDouble(j, key, fallback));
}

}  // namespace

SerializedDamage::SerializedDamage(const kit::Damage& damage)
    : damageValue(damage.damageValue), staminaBlockCost(damage.staminaBlockCost),
      staminaRecoveryDelay(damage.staminaRecoveryDelay), ignoreDefense(damage.ignoreDefense),
      activeRagdoll(damage.activeRagdoll), senderViewId(GetViewId(damage.sender)),
      receiverViewId(GetViewId(damage.receiver)), hitPosition(damage.hitPosition), hitReaction(damage.hitReaction),
      recoil_id(damage.recoilId), reaction_id(damage.reactionId), damageType(damage.damageType) {}

// Only the object itself and the topmost parent are asked; a view on an object in between is
// passed over. A hit on a hand bone without a view thus names the character at the root.
std::int32_t SerializedDamage::GetViewId(const engine::Ref<engine::SceneObject>& object) {
    if (!object) return kNoView;
    if (const auto own = object->Get<netplay::NetView>()) return Number(own->ViewId());
    engine::Ref<engine::SceneObject> root = object;
    while (const engine::Ref<engine::SceneObject> parent = root->GetTransform().Parent()) root = parent;
    const auto view = root->Get<netplay::NetView>();
    return view ? Number(view->ViewId()) : kNoView;
}

// Fields that are not carried keep what the kit's constructor gives them. Sender or receiver can
// be empty although the hit had one, so users of the result must test both.
kit::Damage SerializedDamage::TovDamage() const {
    kit::Damage d(damageValue);
    d.staminaBlockCost = staminaBlockCost;
    d.staminaRecoveryDelay = staminaRecoveryDelay;
    d.ignoreDefense = ignoreDefense;
    d.activeRagdoll = activeRagdoll;
    d.sender = ObjectOfView(senderViewId);
    d.receiver = ObjectOfView(receiverViewId);
    d.hitPosition = hitPosition;
    d.hitReaction = hitReaction;
    d.recoilId = recoil_id;
    d.reactionId = reaction_id;
    d.damageType = damageType;
    d.fromNetwork = true;
    return d;
}

std::string SerializedDamage::ToJson() const {
    base::Json j = base::Json::object();
    j["damageValue"] = damageValue;
    j["staminaBlockCost"] = staminaBlockCost;
    j["staminaRecoveryDelay"] = staminaRecoveryDelay;
    j["ignoreDefense"] = ignoreDefense;
    j["activeRagdoll"] = activeRagdoll;
    j["senderViewId"] = senderViewId;
    j["receiverViewId"] = receiverViewId;
    j["hitPosition"] = {{"x", hitPosition.x}, {"y", hitPosition.y}, {"z", hitPosition.z}};
    j["hitReaction"] = hitReaction;
    j["recoil_id"] = recoil_id;
    j["reaction_id"] = reaction_id;
    j["damageType"] = damageType;
    return base::json::Dump(j);
}

std::optional<SerializedDamage> SerializedDamage::FromJson(std::string_view text) {
    const std::optional<base::Json> parsed = base::json::TryParse(text);
    if (!parsed || !parsed->is_object()) {
        // The quoted text is cut to 200 characters, so a huge message cannot flood the log.
        base::Log::Error("SerializedDamage", "not a damage record: " + std::string(text.substr(0, 200)));
        return std::nullopt;
    }
    const base::Json& j = *parsed;
    // The default-built record supplies the fall-back values: {"damageValue": 30} gives 30 damage,
    // a stamina cost of 5 and no sender or receiver.
    SerializedDamage d;
    d.damageValue = base::json::GetInt(j, "damageValue", d.damageValue);
    d.staminaBlockCost = Number(j, "staminaBlockCost", d.staminaBlockCost);
    d.staminaRecoveryDelay = Number(j, "staminaRecoveryDelay", d.staminaRecoveryDelay);
    d.ignoreDefense = base::json::GetBool(j, "ignoreDefense", d.ignoreDefense);
    d.activeRagdoll = base::json::GetBool(j, "activeRagdoll", d.activeRagdoll);
    d.senderViewId = base::json::GetInt(j, "senderViewId", d.senderViewId);
    d.receiverViewId = base::json::GetInt(j, "receiverViewId", d.receiverViewId);
    const base::Json& hit = base::json::GetObject(j, "hitPosition");
    // Each axis falls back to 0 on its own: a position with only x = 2 becomes (2, 0, 0).
    d.hitPosition = {Number(hit, "x", 0), Number(hit, "y", 0), Number(hit, "z", 0)};
    d.hitReaction = base::json::GetBool(j, "hitReaction", d.hitReaction);
    d.recoil_id = base::json::GetInt(j, "recoil_id", d.recoil_id);
    d.reaction_id = base::json::GetInt(j, "reaction_id", d.reaction_id);
    d.damageType = base::json::GetText(j, "damageType");
    return d;
}

}  // namespace game
