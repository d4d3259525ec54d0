/*
 * Carries one character's state between three forms: the live controller with its item manager,
 * the PlayerData struct, and JSON. The constructor and ApplyTo are the two directions between
 * controller and struct and share one table of settings; to_json and from_json link the struct to
 * a document. The inventory travels as JSON text inside that document, so its content is parsed
 * only when ApplyTo restores items. There SetItems must run before EquipPlacements, because
 * placements name items by their position in the saved list.
 */
#include <game/multiplayer/Player/PlayerData.h>

#include <character/CharacterController.h>
#include <character/Inventory.h>
#include <character/Item.h>
#include <character/ItemManager.h>

#include <base/Log.h>
#include <base/Text.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace game {
namespace {

constexpr const char* kContext = "PlayerData";
constexpr const char* kTypeName = "PlayerData";

// Each search starts again at the front, so a match formed by an erase is removed too:
// "InstInstanceance" becomes "Instance" and then empty. The text to remove must not be empty, or
// the loop would find it forever.
void RemoveAll(std::string& s, std::string_view what) {
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what)) s.erase(at, what.size());
}

}  // namespace

std::string StripCloneName(std::string_view name) {
    std::string out = engine::WithoutCloneSuffix(name);
    RemoveAll(out, "Instance");
    return out;
}

namespace {

/// Every tuning value of the snapshot beside the controller setting it mirrors, so taking a
/// snapshot and applying one never drift apart. `visit(snapshotValue, controllerValue)`.
template <class Data, class Controller, class Visit>
void ForEachSetting(Data& d, Controller& c, Visit&& visit) {
    // A new tuning value needs one line here to be both taken and applied, but to_json and
    // from_json name their fields separately and need it as well. Health is left out because
    // ApplyTo puts conditions on it.
    visit(d.stamina.max, c.maxStamina);
    visit(d.stamina.recovery, c.staminaRecovery);
    visit(d.stamina.sprint, c.sprintStamina);
    visit(d.stamina.jump, c.jumpStamina);
    visit(d.stamina.roll, c.rollStamina);
    visit(d.roll.speed, c.rollSpeed);
    visit(d.roll.rotationSpeed, c.rollRotationSpeed);
    visit(d.roll.useGravity, c.rollUseGravity);
    visit(d.roll.useGravityTime, c.rollUseGravityTime);
    visit(d.roll.timeToRollAgain, c.timeToRollAgain);
    visit(d.jump.timer, c.jumpTimer);
    visit(d.jump.height, c.jumpHeight);
    visit(d.jump.airSpeed, c.airSpeed);
    visit(d.jump.airSmooth, c.airSmooth);
    visit(d.jump.extraGravity, c.extraGravity);
    visit(d.jump.limitFallVelocity, c.limitFallVelocity);
    visit(d.jump.ragdollVelocity, c.ragdollVelocity);
    visit(d.jump.fallDamageMinHeight, c.fallDamageMinHeight);
    visit(d.jump.fallDamageMinVerticalVelocity, c.fallDamageMinVerticalVelocity);
    visit(d.jump.fallDamage, c.fallDamage);
    visit(d.ground.minDistance, c.groundMinDistance);
    visit(d.ground.maxDistance, c.groundMaxDistance);
    visit(d.ground.slideDownVelocity, c.slideDownVelocity);
    visit(d.ground.slideSidewaysVelocity, c.slideSidewaysVelocity);
    visit(d.ground.slideEnterTime, c.slideEnterTime);
    visit(d.ground.stepOffsetMaxHeight, c.stepOffsetMaxHeight);
    visit(d.ground.stepOffsetMinHeight, c.stepOffsetMinHeight);
    visit(d.ground.stepOffsetDistance, c.stepOffsetDistance);
}

}  // namespace

PlayerData::PlayerData(const kit::CharacterController& controller) {
    // This is the nickname of the client's local player, whichever controller is passed in.
    // Without a room service the name stays empty.
    if (net::room::RoomClient* room = netplay::Network::Room()) characterName = room->LocalPlayer().nickname;
    const engine::Ref<engine::SceneObject> object = controller.Owner();
    if (object) character = base::Trim(StripCloneName(object->Name()));
    health.current = controller.currentHealth;
    health.max = controller.maxHealth;
    health.recovery = controller.healthRecovery;
    health.recoveryDelay = controller.healthRecoveryDelay;
    // The controller is const here and the snapshot is const in ApplyTo, so a visitor that copied
    // the wrong way would not compile.
    ForEachSetting(*this, controller, [](auto& mine, const auto& theirs) { mine = theirs; });
    // Without an item manager the text stays empty, which ApplyTo takes as nothing to restore.
    if (const engine::Ref<kit::ItemManager> items = controller.Get<kit::ItemManager>()) {
        inventory.items = ConvertToStringArray(*items);
    }
}

std::string PlayerData::ConvertToStringArray(const kit::ItemManager& itemManager) {
    InventoryWrapper wrapper;
    const auto& held = itemManager.Items();
    for (const auto& item : held) {
        if (item) wrapper.wrapper.items.push_back({item->id, item->amount});
    }
    // Gives an item's position in the saved list, not in the held one. Both loops skip empty
    // entries, so the positions agree: with a potion, an empty entry and a sword held, the sword
    // is 1, not 2. An item that is not held gives -1.
    auto indexOf = [&](const engine::Ref<kit::Item>& item) {
        int index = 0;
        for (const auto& h : held) {
            if (!h) continue;
            if (h == item) return index;
            ++index;
        }
        return -1;
    };
    engine::Ref<kit::Inventory> inventory = itemManager.inventory;
    if (!inventory) inventory = itemManager.Get<kit::Inventory>();
    if (inventory) {
        for (std::size_t a = 0; a < inventory->areas.size(); ++a) {
            const engine::Ref<kit::EquipArea>& area = inventory->areas[a];
            // A missing area writes no placements, but the areas after it keep their own index.
            if (!area) continue;
            for (std::size_t s = 0; s < area->slots.size(); ++s) {
                const engine::Ref<kit::Item>& item = area->slots[s].item;
                // Empty slots are written too, with -1 as the item index.
                wrapper.wrapper.placement.push_back(
                    {static_cast<int>(a), static_cast<int>(s), item ? indexOf(item) : -1});
            }
        }
    }
    return base::json::Dump(base::Json(wrapper));
}

InventoryWrapper PlayerData::ConvertBackToWrapper(std::string_view text) {
    InventoryWrapper wrapper;
    // Empty text means no inventory was saved, so it gives an empty wrapper without an error in
    // the log.
    if (text.empty()) return wrapper;
    const std::optional<base::Json> json = base::json::TryParse(text);
    try {
        // The conversion throws on a missing key, a wrong type or a broken rule in from_json. It
        // fills a fresh wrapper, so a failure halfway leaves nothing of the items already read.
        if (json) return json->get<InventoryWrapper>();
    } catch (const std::exception& e) {
        base::Log::Error(kContext, std::string("Inventory text is not an inventory: ") + e.what());
        return {};
    }
    base::Log::Error(kContext, "Inventory text is not JSON.");
    return wrapper;
}

int PlayerData::StartHealth(bool overrideStartMaxHealth) const {
    // Halves round to even, as the saved value is read back everywhere else.
    return overrideStartMaxHealth ? health.max : static_cast<int>(std::nearbyint(health.current));
}

void PlayerData::ApplyTo(kit::CharacterController& controller, bool overrideStartMaxHealth, bool withItems) const {
    // A saved maximum of 0 or less becomes 100, so the controller is never given an empty health
    // range.
    controller.maxHealth = health.max > 0 ? health.max : 100;
    controller.healthRecovery = health.recovery;
    controller.healthRecoveryDelay = health.recoveryDelay;
    // A snapshot of a dead character never brings the new one in dead.
    const int current = StartHealth(overrideStartMaxHealth);
    if (current > 0) controller.ChangeHealth(current);
    ForEachSetting(*this, controller, [](const auto& mine, auto& theirs) { theirs = mine; });
    // This has to follow the settings, which have just replaced maxStamina: a current stamina of
    // 200 under a restored maximum of 150 drops to 150. A lower value is not raised.
    controller.currentStamina = std::min(controller.currentStamina, controller.maxStamina);
    // Leaving here keeps whatever items the character already holds.
    if (!withItems || inventory.items.empty()) return;
    const engine::Ref<kit::ItemManager> items = controller.Get<kit::ItemManager>();
    if (!items) return;
    // Text that does not parse gives an empty wrapper, and SetItems then still clears the held
    // items.
    const InventoryWrapper wrapper = ConvertBackToWrapper(inventory.items);
    // SetItems runs in full before EquipPlacements is entered, as its result is an argument, and
    // that list lives until the call returns.
    EquipPlacements(*items, wrapper, SetItems(*items, wrapper));
}

std::vector<engine::Ref<kit::Item>> PlayerData::SetItems(kit::ItemManager& itemManager, const InventoryWrapper& wrapper) {
    // Clearing first means that applying a snapshot twice does not double the items.
    itemManager.DestroyAllItems();
    std::vector<engine::Ref<kit::Item>> made;
    made.reserve(wrapper.wrapper.items.size());
    for (const SavedItem& saved : wrapper.wrapper.items) {
        kit::ItemReference reference;
        reference.id = saved.id;
        reference.amount = saved.amount;
        reference.addToEquipArea = false;  // the saved placements put each in its own slot
        // The result is kept even when it is empty, so made[i] belongs to saved item i and the
        // placements' indexes stay right.
        made.push_back(itemManager.AddItem(reference));  // an id the list does not know is logged there
    }
    engine::Ref<kit::Inventory> inventory = itemManager.inventory ? itemManager.inventory : itemManager.Get<kit::Inventory>();
    if (inventory) inventory->ReloadGameStep();
    return made;
}

void PlayerData::EquipPlacements(kit::ItemManager& itemManager, const InventoryWrapper& wrapper,
                                 const std::vector<engine::Ref<kit::Item>>& made) {
    engine::Ref<kit::Inventory> inventory = itemManager.inventory ? itemManager.inventory : itemManager.Get<kit::Inventory>();
    if (!inventory) return;
    for (const InventoryPlacement& p : wrapper.wrapper.placement) {
        const auto item = static_cast<std::size_t>(p.itemIndex);
        // An empty slot, saved as -1, ends here. A negative index turns into a huge value in the
        // cast above, but the signed test comes first and made is read only after both range
        // tests.
        if (p.itemIndex < 0 || item >= made.size() || !made[item]) continue;
        const auto areaIndex = static_cast<std::size_t>(p.areaIndex);
        // The inventory may have fewer areas than when it was saved; a placement beyond them is
        // skipped without a log entry.
        if (p.areaIndex < 0 || areaIndex >= inventory->areas.size()) continue;
        const engine::Ref<kit::EquipArea>& area = inventory->areas[areaIndex];
        // A refused item was already added by SetItems, so it is only the slot that it misses.
        if (!area || !area->AddItemToSlot(made[item], p.slotIndex)) {
            base::Log::Warning(kContext, "a saved item does not fit area " + std::to_string(p.areaIndex) + " slot " +
                                             std::to_string(p.slotIndex) + " any more; it stays unplaced");
        }
    }
    inventory->ReloadGameStep();
}

void to_json(base::Json& j, const InventoryWrapper& v) {
    // Both lists start as arrays, so an inventory with nothing in it is written with empty lists
    // and not with null.
    base::Json items = base::Json::array();
    for (const SavedItem& i : v.wrapper.items) items.push_back({{"id", i.id}, {"amount", i.amount}});
    base::Json placement = base::Json::array();
    for (const InventoryPlacement& p : v.wrapper.placement) {
        placement.push_back({{"areaIndex", p.areaIndex}, {"slotIndex", p.slotIndex}, {"itemIndex", p.itemIndex}});
    }
    j = {{"wrapper", {{"items", items}, {"placement", placement}}}};
}

void from_json(const base::Json& j, InventoryWrapper& v) {
    const base::Json& w = j.at("wrapper");
    v = {};
    // Items are read before placements because the check on itemIndex needs the final item count.
    for (const base::Json& i : w.at("items")) {
        SavedItem item{i.at("id").get<int>(), i.at("amount").get<int>()};
        // One bad amount refuses the whole inventory, not just that item.
        if (item.amount < 1) throw std::runtime_error("an item amount below 1");
        v.wrapper.items.push_back(item);
    }
    for (const base::Json& p : w.at("placement")) {
        InventoryPlacement placement{p.at("areaIndex").get<int>(), p.at("slotIndex").get<int>(), p.at("itemIndex").get<int>()};
        // The count is cast to int so that -1, an empty slot, compares as negative and passes.
        // With two saved items, -1, 0 and 1 are accepted and 2 throws.
        if (placement.itemIndex >= static_cast<int>(v.wrapper.items.size())) throw std::runtime_error("a slot names no saved item");
        v.wrapper.placement.push_back(placement);
    }
}

void to_json(base::Json& j, const PlayerData& v) {
    // The type entry is what from_json checks before it reads anything else. The inventory goes in
    // as a string that itself holds JSON, not as a nested object.
    j = {{"type", kTypeName},
         {"characterName", v.characterName},
         {"character", v.character},
         {"health", {{"current", v.health.current}, {"max", v.health.max}, {"recovery", v.health.recovery},
                     {"recoveryDelay", v.health.recoveryDelay}}},
         {"stamina", {{"max", v.stamina.max}, {"recovery", v.stamina.recovery}, {"sprint", v.stamina.sprint},
                      {"jump", v.stamina.jump}, {"roll", v.stamina.roll}}},
         {"roll", {{"speed", v.roll.speed}, {"rotationSpeed", v.roll.rotationSpeed}, {"useGravity", v.roll.useGravity},
                   {"useGravityTime", v.roll.useGravityTime}, {"timeToRollAgain", v.roll.timeToRollAgain}}},
         {"jump", {{"timer", v.jump.timer}, {"height", v.jump.height}, {"airSpeed", v.jump.airSpeed},
                   {"airSmooth", v.jump.airSmooth}, {"extraGravity", v.jump.extraGravity},
                   {"limitFallVelocity", v.jump.limitFallVelocity}, {"ragdollVelocity", v.jump.ragdollVelocity},
                   {"fallDamageMinHeight", v.jump.fallDamageMinHeight},
                   {"fallDamageMinVerticalVelocity", v.jump.fallDamageMinVerticalVelocity},
                   {"fallDamage", v.jump.fallDamage}}},
         {"ground", {{"minDistance", v.ground.minDistance}, {"maxDistance", v.ground.maxDistance},
                     {"slideDownVelocity", v.ground.slideDownVelocity},
                     {"slideSidewaysVelocity", v.ground.slideSidewaysVelocity},
                     {"slideEnterTime", v.ground.slideEnterTime}, {"stepOffsetMaxHeight", v.ground.stepOffsetMaxHeight},
                     {"stepOffsetMinHeight", v.ground.stepOffsetMinHeight},
                     {"stepOffsetDistance", v.ground.stepOffsetDistance}}},
         {"inventory", {{"items", v.inventory.items}}}};
}

void from_json(const base::Json& j, PlayerData& v) {
    // The object test comes first because value() works only on objects.
    if (!j.is_object() || j.value("type", std::string()) != kTypeName) throw std::runtime_error("not a PlayerData");
    // The target is reset before reading, so a throw further down leaves it partly filled; a
    // caller that catches should drop it.
    v = {};
    // Every field is read with at(), which throws when the key is missing. A key added here
    // therefore makes documents saved without it unreadable, unless it is read with a default.
    j.at("characterName").get_to(v.characterName);
    j.at("character").get_to(v.character);
    const base::Json& h = j.at("health");
    h.at("current").get_to(v.health.current);
    h.at("max").get_to(v.health.max);
    h.at("recovery").get_to(v.health.recovery);
    h.at("recoveryDelay").get_to(v.health.recoveryDelay);
    const base::Json& s = j.at("stamina");
    s.at("max").get_to(v.stamina.max);
    s.at("recovery").get_to(v.stamina.recovery);
    s.at("sprint").get_to(v.stamina.sprint);
    s.at("jump").get_to(v.stamina.jump);
    s.at("roll").get_to(v.stamina.roll);
    const base::Json& r = j.at("roll");
    r.at("speed").get_to(v.roll.speed);
    r.at("rotationSpeed").get_to(v.roll.rotationSpeed);
    r.at("useGravity").get_to(v.roll.useGravity);
    r.at("useGravityTime").get_to(v.roll.useGravityTime);
    r.at("timeToRollAgain").get_to(v.roll.timeToRollAgain);
    const base::Json& jp = j.at("jump");
    jp.at("timer").get_to(v.jump.timer);
    jp.at("height").get_to(v.jump.height);
    jp.at("airSpeed").get_to(v.jump.airSpeed);
    jp.at("airSmooth").get_to(v.jump.airSmooth);
    jp.at("extraGravity").get_to(v.jump.extraGravity);
    jp.at("limitFallVelocity").get_to(v.jump.limitFallVelocity);
    jp.at("ragdollVelocity").get_to(v.jump.ragdollVelocity);
    jp.at("fallDamageMinHeight").get_to(v.jump.fallDamageMinHeight);
    jp.at("fallDamageMinVerticalVelocity").get_to(v.jump.fallDamageMinVerticalVelocity);
    jp.at("fallDamage").get_to(v.jump.fallDamage);
    const base::Json& g = j.at("ground");
    g.at("minDistance").get_to(v.ground.minDistance);
    g.at("maxDistance").get_to(v.ground.maxDistance);
    g.at("slideDownVelocity").get_to(v.ground.slideDownVelocity);
    g.at("slideSidewaysVelocity").get_to(v.ground.slideSidewaysVelocity);
    g.at("slideEnterTime").get_to(v.ground.slideEnterTime);
    g.at("stepOffsetMaxHeight").get_to(v.ground.stepOffsetMaxHeight);
    g.at("stepOffsetMinHeight").get_to(v.ground.stepOffsetMinHeight);
    g.at("stepOffsetDistance").get_to(v.ground.stepOffsetDistance);
    // Only the text is taken over here; whether it holds a valid inventory shows in
    // ConvertBackToWrapper.
    j.at("inventory").at("items").get_to(v.inventory.items);
}

}  // namespace game
