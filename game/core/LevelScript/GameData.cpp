/*
 * Answers look-ups in the item catalogue and keeps the local player's look, XP and loadouts in
 * step with it. The state is split: agent id, clothes, XP and level are statics of GameManager,
 * while the loadouts and each weapon's skin id live in the catalogue object. A look arrives as
 * JSON in SetMyPlayerData, is completed by ValidatePlayerData, copied into that state, corrected
 * against what the player can use, and uploaded if anything differed. GetMyPlayerData turns the
 * same state back into JSON. The checks read catalogue records, so the lists must be filled before
 * a look is applied.
 */
#include <game/core/LevelScript/GameData.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <engine/core/Random.h>

#include <algorithm>

namespace game {
namespace {

constexpr std::string_view kContext = "game.catalogue";

thread_local std::shared_ptr<GameData> registered;

// Scans in list order, skips null entries and stops at the first match, so a later record with the
// same id is not found.
template <typename List>
std::shared_ptr<AssetItemInfo> FindIn(const List& list, std::string_view id) {
    for (const auto& record : list) {
        if (record && record->AssetId == id) return record;
    }
    return nullptr;
}

// The GameManager field of each clothing key, in the look's order.
struct ClothSlot {
    std::string_view key;
    // Points at a static of GameManager, so a write through it changes the local player at once.
    std::string* field;
    // Names the agent's member that holds the default id; it needs a non-null agent to be read.
    const std::string DBPlayerInfo::*fallback;
};

std::array<ClothSlot, 5> ClothSlots() {
    return {{{"currentHeadGearId", &GameManager::currentHeadGearId, &DBPlayerInfo::defaultHeadGear},
             {"currentSuitId", &GameManager::currentSuitId, &DBPlayerInfo::defaultSuit},
             {"currentShirtId", &GameManager::currentShirtId, &DBPlayerInfo::defaultShirt},
             {"currentPantId", &GameManager::currentPantId, &DBPlayerInfo::defaultPant},
             {"currentGloveId", &GameManager::currentGloveId, &DBPlayerInfo::defaultGlove}}};
}

bool IsLookKey(std::string_view key) {
    return std::find(GameData::kPlayerLookKeys.begin(), GameData::kPlayerLookKeys.end(), key) !=
           GameData::kPlayerLookKeys.end();
}

// An id without a record is not wearable. The skin check in ValidatePlayerData differs here: it
// leaves unknown ids alone.
bool WearableById(const GameData& data, const std::string& id) {
    const std::shared_ptr<AssetItemInfo> record = data.GetAssetItemInfo(id);
    return record && record->canView() && (record->IsFree || record->IsUnlock);
}

template <typename T>
std::string PickFitting(const std::vector<std::shared_ptr<T>>& list, const DBPlayerInfo& agent) {
    const std::shared_ptr<T> pick = ExtentionMethods::GetRandomWithFilter(
        list, [&](const std::shared_ptr<T>& cloth) { return cloth && cloth->canView() && cloth->canFitWithPlayer(agent); });
    // A null pick becomes an empty id, which GenerateBotPlayerData takes as no such piece.
    return pick ? pick->AssetId : std::string();
}

}  // namespace

// Do not keep the returned reference across Register, which drops this thread's hold on the
// catalogue registered before.
GameData& GameData::intance() {
    if (registered) return *registered;
    return *ResourceCatalogue();  // shared by every reader of the run; not registered
}

void GameData::Register(std::shared_ptr<GameData> catalogue) { registered = std::move(catalogue); }

bool GameData::IsRegistered() { return registered != nullptr; }

// Each list is searched only after the earlier ones missed, so a suit and a shirt sharing an id
// give the suit.
std::shared_ptr<AssetItemInfo> GameData::GetAssetItemInfo(std::string_view id) const {
    if (auto r = FindIn(profileImages, id)) return r;
    if (auto r = FindIn(profileFrames, id)) return r;
    if (auto r = FindIn(weaponSkinInfos, id)) return r;
    if (auto r = FindIn(players, id)) return r;
    if (auto r = FindIn(headGears, id)) return r;
    if (auto r = FindIn(suits, id)) return r;
    if (auto r = FindIn(shirts, id)) return r;
    if (auto r = FindIn(pants, id)) return r;
    if (auto r = FindIn(gloves, id)) return r;
    return FindIn(weaponList, id);
}

std::shared_ptr<DBPlayerInfo> GameData::GetPlayerInfoById(std::string_view id) const {
    for (const auto& player : players) {
        if (player && player->AssetId == id) return player;
    }
    // The first entry can itself be null, so callers must check the result even when the list is
    // not empty.
    return players.empty() ? nullptr : players.front();
}

std::shared_ptr<DBPlayerInfo> GameData::currentPlayerInfo() const {
    return GetPlayerInfoById(GameManager::currentPlayerId);
}

std::shared_ptr<WeaponInfo> GameData::GetWeaponInfo(WeaponIdName id) const {
    for (const auto& weapon : weaponList) {
        if (weapon && weapon->weaponId == id) return weapon;
    }
    return nullptr;
}

engine::Ref<Level> GameData::currentStoryLevel() const {
    return ExtentionMethods::GetClamp(humanLevels, GameManager::StoryModeHumanLevelIndex);
}

namespace {

// The index is cut to its low 32 bits, read as signed, and only then clamped. With three maps, 7
// gives the last map and -1 the first, while 4294967297 wraps to 1 and gives the second. The
// pointer refers into the vector itself.
const DeathMatchMap* ClampedMap(const std::vector<DeathMatchMap>& maps, std::int64_t index) {
    if (maps.empty()) return nullptr;
    const int narrowed = static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(index)));
    const int last = static_cast<int>(maps.size()) - 1;
    return &maps[static_cast<std::size_t>(std::clamp(narrowed, 0, last))];
}

}  // namespace

const DeathMatchMap* GameData::currentDeathMatchMap() const {
    return ClampedMap(deathMatchMaps, GameManager::DeathMatchMapIndex);
}

const DeathMatchMap* GameData::currentSurvivalModeMap() const {
    return ClampedMap(survivalModeMaps, GameManager::SurvivalModeMapIndex);
}

std::optional<ItemListEntry> GameData::GetItem(int id) const {
    for (const ItemListEntry& entry : itemListData) {
        if (entry.id == id) return entry;
    }
    return std::nullopt;
}

// ---- XP -------------------------------------------------------------------------------------

PlayerLevelXPInfo GameData::GetPlayerLevelXPInfo(int levelNo) const {
    if (playerLevelXPInfos.empty()) {
        // The catalogue must hold a row; without one, a row that can be passed keeps the XP
        // loop finite.
        base::Log::Error(kContext, "the XP level table is empty");
        return PlayerLevelXPInfo{"Level " + std::to_string(levelNo), 1, {}, 0, 0};
    }
    const int count = static_cast<int>(playerLevelXPInfos.size());
    if (levelNo < 1) return playerLevelXPInfos.front();
    // With 10 rows, level 9 reads index 8 and level 10 already falls through, so the last stored
    // row then supplies just its requirement and gold, even for its own level.
    if (levelNo < count) return playerLevelXPInfos[static_cast<std::size_t>(levelNo - 1)];
    const PlayerLevelXPInfo& last = playerLevelXPInfos.back();
    return PlayerLevelXPInfo{"Level " + std::to_string(levelNo), last.totalRequiredXP, {}, last.rewardsGoldCoin, 0};
}

// Spends the amount level by level and keeps the rest as XP towards the next one. With 80 XP held,
// 300 gained and rows asking 100, 150 and 200, the amount drops to 280, then 130, which stays as
// XP, and the result is 2. A zero or negative amount skips the loop, so XP is never taken away.
int GameData::GainPlayerLevelXP(std::int64_t amount, bool updateToServer) {
    int count = 0;
    while (amount > 0) {
        // Fetched anew on each pass, because the pass before raised the level number and the next
        // row may ask for a different amount.
        const PlayerLevelXPInfo row = GameManager::currentXPLevelInfo();
        // A row must need some XP, or the loop would never end; such a row is passed at once.
        const std::int64_t required = std::max<std::int64_t>(row.totalRequiredXP, 1);
        if (GameManager::currentXP + amount < required) {
            GameManager::currentXP += amount;
            break;
        }
        // XP already held counts towards the row, so only the shortfall is taken from the amount.
        // Held XP must then be zeroed, or the next pass would count it twice.
        amount = amount + GameManager::currentXP - required;
        GameManager::currentXP = 0;
        GameManager::currentXPLevelNo += 1;
        count += 1;
    }
    if (updateToServer) GeneralFunction::UpdatePlayerData();
    return count;
}

// ---- Player look ----------------------------------------------------------------------------

base::Json GameData::GetWeaponSkinData() const {
    base::Json skins = base::Json::object();
    for (const auto& weapon : weaponList) {
        if (weapon) skins[weapon->weaponIdKey()] = weapon->currentSkinId;
    }
    return skins;
}

// A weapon whose key is absent from the JSON keeps its current skin, and a key that matches no
// weapon is ignored.
void GameData::SetWeaponSkinData(const base::Json& skins) {
    for (const auto& weapon : weaponList) {
        if (!weapon) continue;
        if (const base::Json* value = base::json::Find(skins, weapon->weaponIdKey())) {
            weapon->currentSkinId = base::json::ValueText(*value);
        }
    }
}

// The keys have to match kPlayerLookKeys: SetMyPlayerData drops a key that is not listed there and
// fills in a listed one that is absent.
base::Json GameData::GetMyPlayerData() const {
    return {{"currentPlayerId", GameManager::currentPlayerId},
            {"currentHeadGearId", GameManager::currentHeadGearId},
            {"currentSuitId", GameManager::currentSuitId},
            {"currentShirtId", GameManager::currentShirtId},
            {"currentPantId", GameManager::currentPantId},
            {"currentGloveId", GameManager::currentGloveId},
            {"currentXP", GameManager::currentXP},
            {"currentXPLevelNo", GameManager::currentXPLevelNo},
            {"storyModeWeapon", storyModeWeapon.ToJson()},
            {"deathMatchWeapon", deathMatchWeapon.ToJson()},
            {"WeaponSkinData", GetWeaponSkinData()}};
}

// The const covers only this object: with `ownLook`, defaults for the agent, clothes, XP and level
// are written to GameManager's statics. Missing loadouts and skins are defaulted in the returned
// JSON alone, and SetMyPlayerData copies them from there. Pass false for a look that is not the
// local player's.
base::Json GameData::ValidatePlayerData(base::Json look, bool ownLook) const {
    if (!look.is_object()) look = base::Json::object();
    // 1. The agent: the second agent of the catalogue by default.
    if (!base::json::Has(look, "currentPlayerId")) {
        const std::string agentId =
            players.size() > 1 && players[1] ? players[1]->AssetId : (players.empty() || !players[0] ? "" : players[0]->AssetId);
        if (players.size() < 2) base::Log::Error(kContext, "the catalogue has fewer than two agents");
        if (ownLook) GameManager::currentPlayerId = agentId;
        look["currentPlayerId"] = agentId;
    }
    // 2. Missing clothes: the defaults of the look's own agent.
    const std::shared_ptr<DBPlayerInfo> agent = GetPlayerInfoById(base::json::ValueText(look["currentPlayerId"]));
    // The agent id must be settled before this loop, since the defaults come from that agent. An
    // unknown id resolves to the first agent, whose clothes then fill the gaps.
    for (const ClothSlot& slot : ClothSlots()) {
        if (base::json::Has(look, slot.key)) continue;
        const std::string fallback = agent ? (*agent).*slot.fallback : std::string();
        if (ownLook) *slot.field = fallback;
        look[std::string(slot.key)] = fallback;
    }
    // 3.-4. Progress.
    if (!base::json::Has(look, "currentXP")) {
        if (ownLook) GameManager::currentXP = 0;
        look["currentXP"] = 0;
    }
    if (!base::json::Has(look, "currentXPLevelNo")) {
        if (ownLook) GameManager::currentXPLevelNo = 1;
        look["currentXPLevelNo"] = 1;
    }
    // 5.-6. Loadouts and skins.
    if (!base::json::Has(look, "storyModeWeapon")) look["storyModeWeapon"] = WeaponSelectionInfo{}.ToJson();
    if (!base::json::Has(look, "deathMatchWeapon")) look["deathMatchWeapon"] = WeaponSelectionInfo{}.ToJson();
    if (!base::json::Has(look, "WeaponSkinData")) {
        base::Json skins = base::Json::object();
        for (const auto& weapon : weaponList) {
            if (weapon) skins[weapon->weaponIdKey()] = "";
        }
        look["WeaponSkinData"] = std::move(skins);
    }
    // 7. A skin the player cannot use goes back to the default; unknown ids are kept.
    base::Json& skins = look["WeaponSkinData"];
    if (skins.is_object()) {
        for (auto& [key, value] : skins.items()) {
            const std::string id = base::json::ValueText(value);
            if (id.empty()) continue;
            // Only the skin list is searched, so an id that belongs to another kind of item counts
            // as unknown and is kept.
            const std::shared_ptr<AssetItemInfo> skin = FindIn(weaponSkinInfos, id);
            // `value` is a reference into the look, so the reset lands directly in the JSON that
            // is returned.
            if (skin && !(skin->canView() && (skin->IsFree || skin->IsUnlock))) value = "";
        }
    }
    return look;
}

bool GameData::NeedToUpdatePlayerData(const base::Json& look) const {
    if (look.is_object() && !look.empty()) return false;
    // Nothing usable came: the local state takes the default look, for the caller to upload.
    (void)ValidatePlayerData(base::Json::object(), true);
    return true;
}

// The order of the steps matters. Repair comes before the copy so that each key has a value, the
// ownership checks work on the copied state, and the upload comes last so that it follows all
// corrections. `changed` gathers each reason for that upload along the way.
void GameData::SetMyPlayerData(const base::Json& given) {
    // Repair first: unknown keys go, missing keys get their defaults; present values stay.
    base::Json look = given.is_object() ? given : base::Json::object();
    bool changed = !given.is_object();
    for (auto it = look.begin(); it != look.end();) {
        if (IsLookKey(it.key())) {
            ++it;
        } else {
            base::Log::Warning(kContext, "player look: unknown key \"" + it.key() + "\" dropped");
            // erase returns the following element, so the iterator is advanced only in the branch
            // that keeps the key.
            it = look.erase(it);
            changed = true;
        }
    }
    for (const std::string_view key : kPlayerLookKeys) changed = changed || !base::json::Has(look, key);
    // Taken after the unknown keys are gone, so the comparison below shows just what
    // ValidatePlayerData altered, such as a skin that was reset.
    const base::Json before = look;
    look = ValidatePlayerData(std::move(look), true);
    changed = changed || look != before;

    // 2. Copy the look into the local state.
    GameManager::currentPlayerId = base::json::ValueText(look["currentPlayerId"]);
    for (const ClothSlot& slot : ClothSlots()) *slot.field = base::json::ValueText(look[std::string(slot.key)]);
    GameManager::currentXP = base::json::GetInt64(look, "currentXP", GameManager::currentXP);
    GameManager::currentXPLevelNo = base::json::GetInt(look, "currentXPLevelNo", GameManager::currentXPLevelNo);
    // 3.-4. Loadouts and skins.
    storyModeWeapon = WeaponSelectionInfo::FromJson(look["storyModeWeapon"]);
    deathMatchWeapon = WeaponSelectionInfo::FromJson(look["deathMatchWeapon"]);
    SetWeaponSkinData(look["WeaponSkinData"]);

    // 5. An agent the player cannot use is replaced by the first usable one.
    const std::shared_ptr<AssetItemInfo> agentRecord = GetAssetItemInfo(GameManager::currentPlayerId);
    if (!agentRecord || !agentRecord->canUse()) {
        const auto usable = std::find_if(players.begin(), players.end(), [](const auto& p) { return p && p->canUse(); });
        if (usable != players.end()) {
            GameManager::currentPlayerId = (*usable)->AssetId;
        } else {
            base::Log::Error(kContext, "the catalogue has no usable agent");
        }
        // Also reached when no agent is usable: the id then stays as it was and the look is still
        // uploaded.
        changed = true;
    }
    // 6. Default clothes the player does not own are asked for.
    const std::shared_ptr<DBPlayerInfo> agent = GetPlayerInfoById(GameManager::currentPlayerId);
    // The agent was looked up again after step 5, so the default clothes checked here are those of
    // a replacement, if there was one.
    if (agent) {
        std::vector<std::string> locked;
        for (const auto& cloth : agent->GetDefaultClothList()) {
            if (!cloth->canUse()) locked.push_back(cloth->AssetId);
        }
        // Asking does not by itself keep a piece on: whatever is still locked when step 7 runs is
        // taken off there.
        if (!locked.empty()) GeneralFunction::GiveRewardsThroughSession("Fix_Unlock_Default_Cloath", nullptr, std::move(locked), 0, 0);
    }
    // 7. Clothes the player cannot wear come off.
    for (const ClothSlot& slot : ClothSlots()) {
        // An empty slot means nothing is worn there, so it is passed over and does not trigger an
        // upload.
        if (!slot.field->empty() && !WearableById(*this, *slot.field)) {
            slot.field->clear();
            changed = true;
        }
    }
    // 8. Never without clothes.
    bool forced = false;
    // Must follow step 7, which can strip the last piece. Head gear and gloves do not count as
    // being dressed.
    if (GameManager::currentSuitId.empty() && GameManager::currentShirtId.empty() && GameManager::currentPantId.empty()) {
        base::Log::Error(kContext, "Error : Player look without cloath Force Update to default cloth");
        forced = true;
        if (agent) {
            // A suit stands in for shirt and pant, so an agent with a default suit gets that
            // alone. The pieces are put on without asking WearableById, which may have just
            // removed the same ones.
            if (agent->defaultSuit.empty()) {
                GameManager::currentShirtId = agent->defaultShirt;
                GameManager::currentPantId = agent->defaultPant;
            } else {
                GameManager::currentSuitId = agent->defaultSuit;
            }
        }
    }
    // 9. A repaired look goes back to the server.
    if (forced || changed) GeneralFunction::UpdatePlayerData();
}

base::Json GameData::GenerateBotPlayerData(float suitPriority) const {
    const std::shared_ptr<DBPlayerInfo> agent =
        ExtentionMethods::GetRandomWithFilter(players, [](const auto& p) { return p && p->canView(); });
    std::string headGear, suit, shirt, pant;
    if (agent) {
        // At setting 0 or below only a suit is drawn, and the other slots stay empty.
        if (static_cast<int>(GameManager::gameQualitySetting()) <= 0) {
            suit = PickFitting(suits, *agent);
        } else {
            headGear = PickFitting(headGears, *agent);
            suit = PickFitting(suits, *agent);
            const float roll = engine::Random::Shared().Value();
            // With `suitPriority` 0.3, a roll of 0.2 keeps the suit and 0.7 swaps it for shirt and
            // pant. When no suit fits, the swap happens whatever the roll.
            if (suit.empty() || roll > suitPriority) {
                shirt = PickFitting(shirts, *agent);
                pant = PickFitting(pants, *agent);
                // Cleared so that the look never carries a suit together with shirt and pant.
                suit.clear();
            }
        }
    } else {
        base::Log::Error(kContext, "the catalogue has no viewable agent for a bot");
    }
    const std::vector<WeaponIdName> primaries{WeaponIdName::AKM, WeaponIdName::M416, WeaponIdName::SPSMG9};
    WeaponSelectionInfo online;
    online.primaryWeaponId = ExtentionMethods::GetRandom(primaries);
    online.secondaryWeaponId = WeaponIdName::Pistol;
    base::Json skins = base::Json::object();
    for (const auto& weapon : weaponList) {
        if (weapon) skins[weapon->weaponIdKey()] = "";
    }
    // Only the agent, clothes, skins and death-match loadout are made up for the bot; XP, level
    // and the story loadout are the local player's own.
    return {{"currentPlayerId", agent ? agent->AssetId : std::string()},
            {"currentHeadGearId", headGear},
            {"currentSuitId", suit},
            {"currentShirtId", shirt},
            {"currentPantId", pant},
            {"currentGloveId", ""},
            {"currentXP", GameManager::currentXP},
            {"currentXPLevelNo", GameManager::currentXPLevelNo},
            {"storyModeWeapon", storyModeWeapon.ToJson()},
            {"deathMatchWeapon", online.ToJson()},
            {"WeaponSkinData", std::move(skins)}};
}

}  // namespace game
