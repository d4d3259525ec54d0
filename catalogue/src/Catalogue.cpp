/*
 * Turns the asset's JSON text into a filled Catalogue, or into an error that carries the JSON path
 * of the first problem. ParseCatalogue passes one Reader and one JsonCatalogue through the stages:
 * items, XP rows, chests, list sizes, creatures, and then the cross references, which need the
 * finished item index. A stage starts only while the Reader holds no error, so later stages can
 * rely on what earlier ones established. The file loaders add reading from disk and put the file's
 * path in front of the error.
 */
#include <catalogue/Catalogue.h>

#include <base/Files.h>
#include <base/Json.h>
#include <base/Log.h>

#include <array>
#include <limits>
#include <map>
#include <optional>

namespace catalogue {
namespace {

using base::Json;

// The data members are public so that the Read functions can fill them directly. Callers get the
// object as a Catalogue, whose interface is const throughout, so filling ends when ParseCatalogue
// returns.
class JsonCatalogue final : public Catalogue {
public:
    // The map is keyed by std::string with the default comparison, so the view is copied into a
    // string for the lookup. An unknown id gives nullptr; otherwise the pointer refers into items_
    // and lasts as long as the catalogue.
    const CatalogueItem* Find(std::string_view assetId) const override {
        auto it = index_.find(std::string(assetId));
        return it == index_.end() ? nullptr : &items_[it->second];
    }
    const std::vector<CatalogueItem>& Items() const override { return items_; }
    const std::vector<XpLevelRow>& XpLevels() const override { return xp_; }
    const std::vector<ChestRow>& Chests() const override { return chests_; }
    const std::string& DefaultAgentId() const override { return defaultAgent_; }
    const std::vector<std::string>& WelcomeAssetIds() const override { return welcomeIds_; }
    std::int64_t WelcomeGold() const override { return kWelcomeGold; }
    int StoryLevelCount() const override { return storyLevels_; }
    int TeamMapCount() const override { return teamMaps_; }
    int SurvivalMapCount() const override { return survivalMaps_; }
    const std::vector<std::string>& CreatureIds() const override { return creatures_; }

    // Ordered by kItemLists first and by row within each list; the default agent and the error
    // paths of agents depend on this order.
    std::vector<CatalogueItem> items_;
    // Maps an id to its position in items_. A position stays valid while items_ grows, whereas a
    // pointer would dangle after a reallocation.
    std::map<std::string, std::size_t> index_;
    std::vector<XpLevelRow> xp_;
    std::vector<ChestRow> chests_;
    std::string defaultAgent_;
    std::vector<std::string> welcomeIds_;
    int storyLevels_ = 0;
    int teamMaps_ = 0;
    int survivalMaps_ = 0;
    std::vector<std::string> creatures_;
};

// Converts between two numberings: the client writes 0 for Female and 1 for Male, while Gender has
// Both at 0 and Female at 2. A plain cast would turn a Female agent into Both.
Gender GenderOf(int clientValue) {
    if (clientValue == 0) return Gender::Female;
    if (clientValue == 1) return Gender::Male;
    return Gender::Both;
}

/// The ten item lists in the client's search order, with the type each list holds.
struct ItemList {
    // The list's member name inside the asset's "fields" object, also used to build error paths.
    const char* key;
    AssetType type;
};
// This order becomes the order of Items(). It also decides which of two equal ids is reported as
// the duplicate: the one in the later list.
constexpr std::array<ItemList, 10> kItemLists{{{"profileImages", AssetType::DPImage2D},
                                               {"profileFrames", AssetType::DPBorder2d},
                                               {"weaponSkinInfos", AssetType::WeaponSkin},
                                               {"players", AssetType::Character3D},
                                               {"headGears", AssetType::Cloth_HeadGear},
                                               {"suits", AssetType::Cloth_Suit},
                                               {"shirts", AssetType::Cloth_Shirt},
                                               {"pants", AssetType::Cloth_Pant},
                                               {"gloves", AssetType::Cloth_Gloves},
                                               {"weaponList", AssetType::Weapon}}};

/// Strict field readers. A missing field keeps the value the client gives it when the asset
/// leaves it out; a field of the wrong kind records its JSON path and stops the load.
struct Reader {
    // Empty means that nothing has failed so far; Ok() has no other flag to look at.
    std::string error;

    bool Ok() const { return error.empty(); }
    // Keeps the first error, because later ones may only follow from it. The result is false in
    // every case, so a reader can record the problem and return in one expression.
    bool Fail(const std::string& path, const std::string& why) {
        if (error.empty()) error = path + ": " + why;
        return false;
    }
    // Leaves out untouched on failure. Text such as "5" and a fraction such as 5.0 are both
    // refused, since only JSON integers count.
    template <typename T>
    bool Int(const Json& object, const char* key, const std::string& path, T& out, bool required = false) {
        const Json* value = base::json::Find(object, key);
        // An absent optional field succeeds here and out keeps its default; an absent required one
        // goes on to Fail, which records it and gives false.
        if (value == nullptr) return !required || Fail(path + "." + key, "missing");
        const std::optional<std::int64_t> number =
            value->is_number_integer() ? base::json::AsInt64(*value) : std::nullopt;
        if (!number) return Fail(path + "." + key, "must be a whole number");
        // Compared as 64-bit values before the cast, so 3000000000 for an int field fails here
        // instead of wrapping to a negative number.
        if (*number < std::numeric_limits<T>::min() || *number > std::numeric_limits<T>::max()) {
            return Fail(path + "." + key, "out of range");
        }
        out = static_cast<T>(*number);
        return true;
    }
    // The sign check also runs when the field is absent, on the value out already held, so the
    // default of a counted field must not be negative.
    bool Count(const Json& object, const char* key, const std::string& path, std::int64_t& out) {
        if (!Int(object, key, path, out)) return false;
        return out >= 0 || Fail(path + "." + key, "must not be negative");
    }
    // Only JSON true and false are taken; 0, 1 or "true" fail.
    bool Bool(const Json& object, const char* key, const std::string& path, bool& out) {
        const Json* value = base::json::Find(object, key);
        if (value == nullptr) return true;
        if (!value->is_boolean()) return Fail(path + "." + key, "must be true or false");
        out = value->get<bool>();
        return true;
    }
    // Empty text passes, even for a required field, so a caller that needs content must test for
    // it, as ReadItem does for AssetId.
    bool Text(const Json& object, const char* key, const std::string& path, std::string& out, bool required = false) {
        const Json* value = base::json::Find(object, key);
        if (value == nullptr) return !required || Fail(path + "." + key, "missing");
        if (!value->is_string()) return Fail(path + "." + key, "must be a string");
        out = value->get<std::string>();
        return true;
    }
    // Appends to out, so the caller should pass an empty vector. One element of the wrong kind
    // fails the whole list, with its index in the path, as in "assetItems[2]".
    bool Texts(const Json& object, const char* key, const std::string& path, std::vector<std::string>& out) {
        const Json* value = base::json::Find(object, key);
        if (value == nullptr) return true;
        if (!value->is_array()) return Fail(path + "." + key, "must be a list of strings");
        for (std::size_t i = 0; i < value->size(); ++i) {
            if (!(*value)[i].is_string()) {
                return Fail(path + "." + key + "[" + std::to_string(i) + "]", "must be a string");
            }
            out.push_back((*value)[i].get<std::string>());
        }
        return true;
    }
    /// An enumeration as the client writes it: by member name, or by number.
    template <NamedEnum E>
    bool Enum(const Json& object, const char* key, const std::string& path, E& out) {
        const Json* value = base::json::Find(object, key);
        if (value == nullptr) return true;
        std::optional<E> member;
        // The match is exact, including case: "weapon" does not name AssetType::Weapon.
        if (value->is_string()) member = FromName<E>(value->get_ref<const std::string&>());
        // A number must belong to a listed member. It is never just cast, so no unnamed enum value
        // can enter a record.
        if (value->is_number_integer()) {
            if (const auto number = base::json::AsInt64(*value)) member = FromNumber<E>(*number);
        }
        if (member) {
            out = *member;
            return true;
        }
        // Reached by values of another kind as well as by unknown names and numbers. For ChestType
        // the message ends in "Common, Uncommon, Epic, Legendary".
        std::string names;
        for (const auto& m : EnumTable<E>::members) names += std::string(names.empty() ? "" : ", ") + std::string(m.name);
        return Fail(path + "." + key, "must be one of " + names);
    }
    // Unlike the other readers, this treats a missing field as an error. A null result means the
    // error is already recorded; a returned pointer refers into the parsed document and must not
    // outlive it.
    const Json* List(const Json& object, const char* key, const std::string& path) {
        const Json* value = base::json::Find(object, key);
        if (value == nullptr || !value->is_array()) {
            Fail(path + "." + key, value == nullptr ? "missing" : "must be a list");
            return nullptr;
        }
        return value;
    }
};

// Fills item from one row and returns false at the first problem, with the reason in r. The item
// may then be half filled, and ReadItems drops it.
bool ReadItem(Reader& r, const Json& row, const std::string& path, AssetType listType, CatalogueItem& item) {
    if (!row.is_object()) return r.Fail(path, "must be an object");
    AssetType type = AssetType::DPImage2D;  // the client's default
    // The chain stops at the first reader that fails. AssetId is the only field here that a row
    // must have; the others fall back to their defaults.
    if (!r.Text(row, "AssetId", path, item.AssetId, true) || !r.Enum(row, "AssetType", path, type) ||
        !r.Count(row, "PriceInSpaceCoins", path, item.PriceInSpaceCoins) ||
        !r.Count(row, "PriceInGoldCoins", path, item.PriceInGoldCoins) ||
        !r.Count(row, "AdsToWatchForReward", path, item.AdsToWatchForReward) ||
        !r.Count(row, "GoldCoinsRewardForDuplicate", path, item.GoldCoinsRewardForDuplicate) ||
        !r.Enum(row, "BuyThrough", path, item.BuyThrough) || !r.Bool(row, "IsFree", path, item.IsFree) ||
        !r.Bool(row, "IsActive", path, item.IsActive)) {
        return false;
    }
    // Empty text elsewhere means "no item", as in an agent's default clothes, so it cannot also be
    // an id.
    if (item.AssetId.empty()) return r.Fail(path + ".AssetId", "must not be empty");
    // A row without an AssetType counts as DPImage2D, so it passes in "profileImages" and fails in
    // the other nine lists.
    if (type != listType) {
        return r.Fail(path + ".AssetType", "must be " + std::string(NameOf(listType)) + " in this list");
    }
    item.AssetType = listType;
    if (listType == AssetType::Character3D) {
        DBPlayerInfoGender gender = DBPlayerInfoGender::Female;  // the client's default
        if (!r.Enum(row, "gender", path, gender)) return false;
        item.gender = GenderOf(static_cast<int>(gender));
        // One place per clothing slot, in the order of the Cloth_ types. A slot the row leaves out
        // stays as empty text instead of being dropped, because CheckReferences derives the wanted
        // type from the position.
        item.defaultClothes.resize(5);
        const char* slots[] = {"defaultHeadGear", "defaultSuit", "defaultShirt", "defaultPant", "defaultGlove"};
        for (std::size_t i = 0; i < 5; ++i) {
            if (!r.Text(row, slots[i], path, item.defaultClothes[i])) return false;
        }
    } else if (IsClothing(listType)) {
        ClothAllowedType allowed = ClothAllowedType::Female;  // the client's default
        if (!r.Enum(row, "clothAllowedType", path, allowed)) return false;
        item.gender = GenderOf(static_cast<int>(allowed));
    } else if (listType == AssetType::Weapon || listType == AssetType::WeaponSkin) {
        // The client's defaults: None for a weapon, M416 for a skin.
        WeaponIdName weaponId = listType == AssetType::Weapon ? WeaponIdName::None : WeaponIdName::M416;
        WeaponType kind = WeaponType::PrimaryWeapon;
        if (!r.Enum(row, "weaponId", path, weaponId)) return false;
        // Only weapons have their weaponType read; a skin keeps PrimaryWeapon whatever its weapon
        // is.
        if (listType == AssetType::Weapon && !r.Enum(row, "weaponType", path, kind)) return false;
        // Catches a weapon row that leaves weaponId out, as its default is None. A skin row
        // without one passes and gets M416, number 1.
        if (weaponId == WeaponIdName::None) return r.Fail(path + ".weaponId", "must name a weapon");
        item.weaponId = static_cast<int>(weaponId);
        item.weaponKind = static_cast<WeaponKind>(kind);
    }
    return true;
}

// Reads all ten lists, each of which must be present but may be empty. Ids share one namespace
// across the lists, so a shirt and a weapon cannot have the same id.
void ReadItems(Reader& r, const Json& fields, JsonCatalogue& catalogue) {
    for (const ItemList& list : kItemLists) {
        const std::string listPath = std::string("$.fields.") + list.key;
        const Json* rows = r.List(fields, list.key, "$.fields");
        if (rows == nullptr) return;
        for (std::size_t i = 0; i < rows->size(); ++i) {
            const std::string path = listPath + "[" + std::to_string(i) + "]";
            CatalogueItem item;
            if (!ReadItem(r, (*rows)[i], path, list.type, item)) return;
            // Tested before the insertion because emplace on a map silently keeps the old entry;
            // the second item would then sit in items_ where Find could not reach it.
            if (catalogue.index_.contains(item.AssetId)) {
                r.Fail(path + ".AssetId", "duplicate id " + item.AssetId);
                return;
            }
            // Must come before push_back: size() is still the position the item is about to take,
            // and AssetId is copied before the move empties the item.
            catalogue.index_.emplace(item.AssetId, catalogue.items_.size());
            catalogue.items_.push_back(std::move(item));
        }
    }
}

// At least one row is required because levels past the table repeat the last row. A bad row
// records its error in r, which ends the loop.
void ReadXpTable(Reader& r, const Json& fields, JsonCatalogue& catalogue) {
    const Json* rows = r.List(fields, "playerLevelXPInfos", "$.fields");
    if (rows == nullptr) return;
    if (rows->empty()) {
        r.Fail("$.fields.playerLevelXPInfos", "needs at least one row");
        return;
    }
    for (std::size_t i = 0; i < rows->size() && r.Ok(); ++i) {
        const std::string path = "$.fields.playerLevelXPInfos[" + std::to_string(i) + "]";
        const Json& source = (*rows)[i];
        XpLevelRow row;
        if (!source.is_object()) {
            r.Fail(path, "must be an object");
            return;
        }
        // Only totalRequiredXP must be present; a level without rewards keeps zero coins and an
        // empty id list.
        if (r.Int(source, "totalRequiredXP", path, row.totalRequiredXP, true) &&
            r.Texts(source, "rewardsAssetsIds", path, row.rewardsAssetsIds) &&
            r.Count(source, "rewardsGoldCoin", path, row.rewardsGoldCoin) &&
            r.Count(source, "rewardsSpaceCoin", path, row.rewardsSpaceCoin)) {
            // The level loop of the client never ends on a row that needs nothing.
            if (row.totalRequiredXP <= 0) r.Fail(path + ".totalRequiredXP", "must be positive");
            // Also reached when the check above failed; ParseCatalogue then discards the whole
            // catalogue.
            catalogue.xp_.push_back(std::move(row));
        }
    }
}

void ReadChests(Reader& r, const Json& fields, JsonCatalogue& catalogue) {
    const Json* rows = r.List(fields, "chestRewards", "$.fields");
    if (rows == nullptr) return;
    // With exactly one row per table entry, each row index below is also a valid ChestType and a
    // valid index into members.
    if (rows->size() != EnumTable<ChestType>::members.size()) {
        r.Fail("$.fields.chestRewards", "must hold four rows, one per chest type in order");
        return;
    }
    for (std::size_t i = 0; i < rows->size() && r.Ok(); ++i) {
        const std::string path = "$.fields.chestRewards[" + std::to_string(i) + "]";
        const Json& source = (*rows)[i];
        ChestRow row;
        // Preset to the row's own position, so a row may omit "chest". A stated chest must agree
        // with the position: row 1 saying Epic fails with "must be Uncommon".
        ChestType chest = static_cast<ChestType>(i);
        if (!source.is_object()) {
            r.Fail(path, "must be an object");
            return;
        }
        if (!r.Enum(source, "chest", path, chest)) return;
        if (chest != static_cast<ChestType>(i)) {
            r.Fail(path + ".chest", "must be " + std::string(EnumTable<ChestType>::members[i].name) +
                                        " (rows are in chest type order)");
            return;
        }
        if (r.Int(source, "goldCoinPriority", path, row.goldCoinPriority, true) &&
            r.Int(source, "goldCoinMin", path, row.goldCoinMin, true) &&
            r.Int(source, "goldCoinMax", path, row.goldCoinMax, true) &&
            r.Int(source, "assetItemsPriority", path, row.assetItemsPriority, true) &&
            r.Texts(source, "assetItems", path, row.assetItems)) {
            // Because the upper bound is excluded, equal bounds would leave no amount to choose:
            // 10 and 10 fails, while 10 and 11 allows just 10.
            if (row.goldCoinMin < 0 || row.goldCoinMax <= row.goldCoinMin) {
                r.Fail(path + ".goldCoinMax", "must be above goldCoinMin (the range excludes it)");
            } else if (row.goldCoinPriority < 0 || row.assetItemsPriority < 0 ||
                       row.goldCoinPriority + row.assetItemsPriority <= 0) {
                // One of the two weights may be zero, so 100 and 0 passes; with 0 and 0 neither
                // kind of reward would have a share.
                r.Fail(path + ".goldCoinPriority", "the odds must not be negative and not both zero");
            } else if (row.assetItemsPriority > 0 && row.assetItems.empty()) {
                // A chest that gives only gold, with assetItemsPriority at 0, may leave its list
                // empty.
                r.Fail(path + ".assetItems", "must list items when assetItemsPriority is above zero");
            }
            catalogue.chests_.push_back(std::move(row));
        }
    }
}

/// The creature kinds; a catalogue without creatures has none.
void ReadCreatures(Reader& r, const Json& fields, JsonCatalogue& catalogue) {
    // Tested first because List reports a missing field as an error, and this one is optional. If
    // present, it must still be a list.
    if (!base::json::Has(fields, "creatureList")) return;
    const Json* list = r.List(fields, "creatureList", "$.fields");
    if (list == nullptr) return;
    for (std::size_t i = 0; i < list->size() && r.Ok(); ++i) {
        const Json& creature = (*list)[i];
        const std::string path = "$.fields.creatureList[" + std::to_string(i) + "].creatureId";
        // The empty check below depends on GetText giving empty text when there is no usable
        // creatureId.
        const std::string id = base::json::GetText(creature, "creatureId");
        if (id.empty()) {
            r.Fail(path, "missing or not a text");
        } else {
            catalogue.creatures_.push_back(id);
        }
    }
}

// Only the length is used; the entries are not looked at. A result of 0 can mean an empty list or
// a failure, which r.Ok() tells apart.
int ListSize(Reader& r, const Json& fields, const char* key) {
    const Json* list = r.List(fields, key, "$.fields");
    return list == nullptr ? 0 : static_cast<int>(list->size());
}

/// Every id the catalogue names must be one of its items, of the kind its place needs.
void CheckReferences(Reader& r, JsonCatalogue& catalogue) {
    // Tests only that the item exists; XP and chest rewards may be of any kind.
    const auto known = [&](const std::string& id, const std::string& path) {
        if (catalogue.Find(id) == nullptr) r.Fail(path, "unknown item " + id);
    };
    static constexpr const char* kSlots[] = {"defaultHeadGear", "defaultSuit", "defaultShirt", "defaultPant",
                                             "defaultGlove"};
    // Counts agents alone, so that the path matches the row in "players". With 3 images, 2 frames
    // and 4 skins in front, the first agent is items_[9] but is reported as players[0].
    std::size_t agent = 0;
    for (std::size_t i = 0; i < catalogue.items_.size() && r.Ok(); ++i) {
        const CatalogueItem& item = catalogue.items_[i];
        if (item.AssetType != AssetType::Character3D) continue;
        const std::string path = "$.fields.players[" + std::to_string(agent++) + "].";
        for (std::size_t slot = 0; slot < item.defaultClothes.size(); ++slot) {
            const std::string& id = item.defaultClothes[slot];
            // An empty id means the agent has no default item for this slot.
            if (id.empty()) continue;
            const CatalogueItem* cloth = catalogue.Find(id);
            // Slot positions run parallel to the clothing types: slot 3, the pant, gives 4 + 3 =
            // 7, which is Cloth_Pant.
            const auto wanted = static_cast<AssetType>(static_cast<int>(AssetType::Cloth_HeadGear) + slot);
            if (cloth == nullptr || cloth->AssetType != wanted) {
                r.Fail(path + kSlots[slot], id + " is not an item of type " + std::string(NameOf(wanted)));
            }
        }
    }
    for (std::size_t i = 0; i < catalogue.xp_.size() && r.Ok(); ++i) {
        // The path names the list and not the element, so the unknown id in the message is what
        // locates the entry.
        for (const auto& id : catalogue.xp_[i].rewardsAssetsIds) {
            known(id, "$.fields.playerLevelXPInfos[" + std::to_string(i) + "].rewardsAssetsIds");
        }
    }
    for (std::size_t i = 0; i < catalogue.chests_.size() && r.Ok(); ++i) {
        for (const auto& id : catalogue.chests_[i].assetItems) {
            known(id, "$.fields.chestRewards[" + std::to_string(i) + "].assetItems");
        }
    }
}

}  // namespace

// Every failure after the root check is collected in r and returned from one place below. The
// partly filled catalogue is then destroyed with its unique_ptr.
base::Result<std::unique_ptr<Catalogue>> ParseCatalogue(std::string_view text) {
    const std::optional<Json> parsed = base::json::TryParse(text);
    if (!parsed || !parsed->is_object()) return base::Status::Failed("$: not a JSON object");
    const Json& root = *parsed;
    Reader r;
    if (base::json::GetText(root, "format") != "asset/1") r.Fail("$.format", "must be \"asset/1\"");
    else if (base::json::GetText(root, "type") != "GameData") r.Fail("$.type", "must be \"GameData\"");
    const Json* fields = base::json::Find(root, "fields");
    // From here on, r.Ok() implies that fields points to an object, which is why each later stage
    // may dereference it after testing r.Ok() alone.
    if (r.Ok() && (fields == nullptr || !fields->is_object())) r.Fail("$.fields", "missing or not an object");
    auto catalogue = std::make_unique<JsonCatalogue>();
    if (r.Ok()) ReadItems(r, *fields, *catalogue);
    if (r.Ok()) ReadXpTable(r, *fields, *catalogue);
    if (r.Ok()) ReadChests(r, *fields, *catalogue);
    if (r.Ok()) catalogue->storyLevels_ = ListSize(r, *fields, "humanLevels");
    if (r.Ok()) catalogue->teamMaps_ = ListSize(r, *fields, "deathMatchMaps");
    if (r.Ok()) catalogue->survivalMaps_ = ListSize(r, *fields, "survivalModeMaps");
    if (r.Ok()) ReadCreatures(r, *fields, *catalogue);
    // Has to follow the item, XP and chest stages, since it looks up their ids in the complete
    // index.
    if (r.Ok()) CheckReferences(r, *catalogue);
    if (r.Ok()) {
        // The client's default agent is the second one of its agent list.
        std::vector<const CatalogueItem*> agents;
        // The pointers stay valid because items_ no longer grows. Agents keep the order of their
        // own list, so agents[1] is the row players[1].
        for (const auto& item : catalogue->items_) {
            if (item.AssetType == AssetType::Character3D) agents.push_back(&item);
        }
        if (agents.size() < 2) r.Fail("$.fields.players", "needs at least two agents (the second is the default)");
        else catalogue->defaultAgent_ = agents[1]->AssetId;
    }
    if (!r.Ok()) return base::Status::Failed(r.error);
    // Runs after the failure exit, so the warnings appear only for a catalogue that is returned. A
    // missing welcome item does not fail the load, unlike an unknown id inside the asset.
    for (std::string_view id : kWelcomeAssetIds) {
        if (catalogue->Find(id) != nullptr) {
            catalogue->welcomeIds_.emplace_back(id);
        } else {
            base::Log::Warning("catalogue", "the welcome reward's item " + std::string(id) +
                                                 " is not in the catalogue; new accounts do not get it");
        }
    }
    // Ownership passes to the caller as a pointer to the base; Catalogue's virtual destructor lets
    // it destroy the JsonCatalogue correctly.
    return std::unique_ptr<Catalogue>(std::move(catalogue));
}

// Puts the file in front of the parser's message, giving for example "GameData.asset.json:
// $.fields.shirts[3].AssetId: missing". A file that cannot be read fails before parsing and so has
// no JSON path.
base::Result<std::unique_ptr<Catalogue>> LoadCatalogueFile(const std::string& path) {
    const std::optional<std::string> text = base::ReadWholeFile(path);
    if (!text) return base::Status::Failed(path + ": cannot read");
    auto catalogue = ParseCatalogue(*text);
    if (!catalogue) return base::Status::Failed(path + ": " + catalogue.Error());
    return catalogue;
}

// For the folder "content" this opens "content/Resources/GameData.asset.json".
base::Result<std::unique_ptr<Catalogue>> LoadCatalogue(const std::string& contentDir) {
    return LoadCatalogueFile(contentDir + "/" + std::string(kCatalogueResource));
}

}  // namespace catalogue
