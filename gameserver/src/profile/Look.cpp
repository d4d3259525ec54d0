/*
 * Builds the look of a new account, repairs looks that users send, and converts between a level
 * with its XP and one running total. The default look doubles as the list of keys a repaired look
 * may hold, so a new key has to be added there to survive an upload. Repair settles the agent
 * before the clothes and asks the caller's callback whether an item may be used. The two XP
 * functions walk the same catalogue rows in opposite directions and must stay in step.
 */
#include "profile/Look.h"

#include "Wire.h"

#include <algorithm>
#include <set>

namespace gameserver::profile {
namespace {

struct ClothSlot {
    const char* key;
    AssetType type;
};

// The order matters: DefaultLook pairs entry i with entry i of the agent's defaultClothes.
constexpr ClothSlot ClothSlots[] = {
    {"currentHeadGearId", AssetType::Cloth_HeadGear}, {"currentSuitId", AssetType::Cloth_Suit},
    {"currentShirtId", AssetType::Cloth_Shirt},       {"currentPantId", AssetType::Cloth_Pant},
    {"currentGloveId", AssetType::Cloth_Gloves},
};

Json DefaultLoadout() {
    Json loadout = Json::object();
    loadout["primaryWeaponId"] = 1;
    loadout["secondaryWeaponId"] = 0;
    return loadout;
}

// Without a kind, the weapons of both loadout slots and any other kind are collected.
std::set<int> WeaponIds(const Catalogue& catalogue, std::optional<WeaponKind> kind = std::nullopt) {
    std::set<int> ids;
    for (const auto& item : catalogue.Items()) {
        if (item.type == AssetType::Weapon && (!kind || item.weaponKind == *kind)) ids.insert(item.weaponId);
    }
    return ids;
}

// Keys are weapon ids written as text. RepairLook also uses this object as the list of weapons it
// accepts.
Json DefaultSkins(const Catalogue& catalogue) {
    Json skins = Json::object();
    for (int id : WeaponIds(catalogue)) skins[std::to_string(id)] = "";
    return skins;
}

// The two weapons stand or fall together: one id that is missing or of the wrong kind replaces the
// whole pair with the default loadout.
Json RepairLoadout(const Json& value, const Catalogue& catalogue) {
    const auto primary = wire::Integer(value, "primaryWeaponId");
    const auto secondary = wire::Integer(value, "secondaryWeaponId");
    const auto primaries = WeaponIds(catalogue, WeaponKind::Primary);
    const auto secondaries = WeaponIds(catalogue, WeaponKind::Secondary);
    if (!value.is_object() || !primary || !secondary || !primaries.contains(static_cast<int>(*primary)) ||
        !secondaries.contains(static_cast<int>(*secondary))) {
        return DefaultLoadout();
    }
    Json loadout = Json::object();
    loadout["primaryWeaponId"] = *primary;
    loadout["secondaryWeaponId"] = *secondary;
    return loadout;
}

}  // namespace

Json DefaultLook(const Catalogue& catalogue) {
    Json look = Json::object();
    const std::string& agentId = catalogue.DefaultAgentId();
    look["currentPlayerId"] = agentId;
    const CatalogueItem* agent = catalogue.Find(agentId);
    for (std::size_t i = 0; i < std::size(ClothSlots); ++i) {
        std::string cloth;
        // A missing agent or a short clothes list leaves the remaining slots empty, but their keys
        // are still written.
        if (agent != nullptr && i < agent->defaultClothes.size()) cloth = agent->defaultClothes[i];
        look[ClothSlots[i].key] = cloth;
    }
    look["currentXP"] = 0;
    look["currentXPLevelNo"] = 1;
    look["storyModeWeapon"] = DefaultLoadout();
    look["deathMatchWeapon"] = DefaultLoadout();
    look["WeaponSkinData"] = DefaultSkins(catalogue);
    return look;
}

// Keys the upload leaves out are not added, so a partial look stays partial. Bad values are
// replaced rather than refused, except XP numbers out of bounds.
std::optional<Json> RepairLook(const Json& look, const Catalogue& catalogue, const UsableFn& usable) {
    if (!look.is_object()) return std::nullopt;
    // Only the known keys are kept: anything else would only grow what is stored and served.
    const Json known = DefaultLook(catalogue);
    Json out = Json::object();
    for (const auto& [key, value] : look.items()) {
        if (known.contains(key)) out[key] = value;
    }
    // The agent first: the clothes that fit depend on it.
    const CatalogueItem* agent = nullptr;
    if (out.contains("currentPlayerId")) {
        const std::string wanted = wire::TextOf(out["currentPlayerId"]);
        const CatalogueItem* item = catalogue.Find(wanted);
        if (item != nullptr && item->type == AssetType::Character3D && usable(wanted)) {
            agent = item;
        } else {
            // Fallback order: the default agent, then the first usable character in catalogue
            // order. If neither is usable, the default agent's id is written all the same.
            agent = catalogue.Find(catalogue.DefaultAgentId());
            if (agent == nullptr || !usable(agent->assetId)) {
                for (const auto& candidate : catalogue.Items()) {
                    if (candidate.type == AssetType::Character3D && usable(candidate.assetId)) {
                        agent = &candidate;
                        break;
                    }
                }
            }
        }
        out["currentPlayerId"] = agent != nullptr ? agent->assetId : catalogue.DefaultAgentId();
    }
    // A look that names no agent has its clothes judged against the default one.
    if (agent == nullptr) agent = catalogue.Find(catalogue.DefaultAgentId());
    for (const ClothSlot& slot : ClothSlots) {
        if (!out.contains(slot.key)) continue;
        const std::string wanted = wire::TextOf(out[slot.key]);
        const CatalogueItem* item = catalogue.Find(wanted);
        // Gender counts only when both the item and the agent have a specific one; Both on either
        // side fits.
        const bool fits = item != nullptr && item->type == slot.type && usable(wanted) &&
                          (item->gender == Gender::Both || agent == nullptr || agent->gender == Gender::Both ||
                           item->gender == agent->gender);
        // A cloth that does not fit leaves the slot empty; the agent's default cloth is not put
        // in.
        out[slot.key] = fits ? wanted : std::string();
    }
    for (const char* key : {"currentXP", "currentXPLevelNo"}) {
        if (!out.contains(key)) continue;
        const auto value = wire::Integer(out, key);
        const bool isXp = std::string_view(key) == "currentXP";
        // Levels count from 1 and XP from 0. A level of -5 is raised to 1, while 100001 refuses
        // the whole look.
        const std::int64_t floor = isXp ? 0 : 1;
        const std::int64_t ceiling = isXp ? MaxXpInLevel : MaxXpLevel;
        // A number past what play can reach is refused before any arithmetic is done with it.
        if ((!value && out[key].is_number()) || (value && *value > ceiling)) return std::nullopt;
        out[key] = std::max(floor, value.value_or(floor));
    }
    for (const char* key : {"storyModeWeapon", "deathMatchWeapon"}) {
        if (out.contains(key)) out[key] = RepairLoadout(out[key], catalogue);
    }
    if (out.contains("WeaponSkinData")) {
        const Json weapons = DefaultSkins(catalogue);
        Json skins = Json::object();
        // A value that is no object is replaced by the full default set; an object keeps just the
        // weapons it names.
        if (!out["WeaponSkinData"].is_object()) {
            skins = weapons;
        } else {
            for (const auto& [weapon, skin] : out["WeaponSkinData"].items()) {
                if (weapons.contains(weapon)) skins[weapon] = skin;  // the catalogue's weapons only
            }
        }
        for (auto& [weapon, skin] : skins.items()) {
            const std::string wanted = wire::TextOf(skin);
            const CatalogueItem* item = catalogue.Find(wanted);
            // The skin must belong to the weapon it is filed under: a skin for weapon 3 under key
            // "7" is cleared.
            const bool ok = item != nullptr && item->type == AssetType::WeaponSkin &&
                            std::to_string(item->weaponId) == weapon && usable(wanted);
            skin = ok ? wanted : std::string();
        }
        out["WeaponSkinData"] = std::move(skins);
    }
    return out;
}

// Adds the need of every level below the given one to the XP inside it. With rows of 100 and 200,
// level 4 with 50 XP gives 100 + 200 + 200 + 50 = 550. The table must have at least one row.
std::int64_t TotalXp(const Catalogue& catalogue, std::int64_t level, std::int64_t xp) {
    const auto& rows = catalogue.XpLevels();
    std::int64_t total = std::clamp<std::int64_t>(xp, 0, MaxXpInLevel);
    for (std::int64_t l = 1; l < level && l < MaxXpLevel; ++l) {
        const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(l - 1), rows.size() - 1);
        total += rows[index].totalRequiredXP;
    }
    return total;
}

// Takes off one level's need at a time: with rows of 100 and 200, 550 leaves 450, 250, then 50,
// which is level 4 with 50 XP. Exactly 100 is already level 2 with 0 XP. The level cap ends the
// loop even if the rows need nothing, and XP left at the cap stays in the rest.
std::pair<std::int64_t, std::int64_t> LevelOf(const Catalogue& catalogue, std::int64_t total) {
    const auto& rows = catalogue.XpLevels();
    std::int64_t level = 1;
    std::int64_t rest = std::max<std::int64_t>(0, total);
    for (;;) {
        const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(level - 1), rows.size() - 1);
        const std::int64_t need = rows[index].totalRequiredXP;
        if (rest < need || level >= MaxXpLevel) return {level, rest};
        rest -= need;
        ++level;
    }
}

}  // namespace gameserver::profile
