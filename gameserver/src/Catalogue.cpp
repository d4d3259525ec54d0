/*
 * Turns a JSON catalogue text into an in-memory, read-only set of items, level rows, chest rows
 * and start settings, or into one error text. The sections are read in turn, and the first
 * failure, held in the Reader, stops those after it. References to items are checked last, once
 * the items are all indexed. The result is either a complete catalogue or null, so callers do not
 * see a half-filled one.
 */
#include <gameserver/Catalogue.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

namespace gameserver {
namespace {

using nlohmann::json;

// Holds the rows as filled by ParseCatalogue, which writes the fields directly and then hands the
// object out as the base type. index_ maps an id to a position in items_, not to an address,
// because the vector moves its elements as it grows. The pointer from Find points into items_ and
// lives only as long as the catalogue.
class JsonCatalogue final : public Catalogue {
public:
    const CatalogueItem* Find(std::string_view assetId) const override {
        auto it = index_.find(std::string(assetId));
        return it == index_.end() ? nullptr : &items_[it->second];
    }
    const std::vector<CatalogueItem>& Items() const override { return items_; }
    const std::vector<XpLevelRow>& XpLevels() const override { return xp_; }
    const std::vector<ChestRow>& Chests() const override { return chests_; }
    const std::string& DefaultAgentId() const override { return defaultAgent_; }
    const std::vector<std::string>& WelcomeAssetIds() const override { return welcomeIds_; }
    std::int64_t WelcomeGold() const override { return welcomeGold_; }
    int StoryLevelCount() const override { return storyLevels_; }
    int TeamMapCount() const override { return teamMaps_; }
    int SurvivalMapCount() const override { return survivalMaps_; }

    std::vector<CatalogueItem> items_;
    std::map<std::string, std::size_t> index_;
    std::vector<XpLevelRow> xp_;
    std::vector<ChestRow> chests_;
    std::string defaultAgent_;
    std::vector<std::string> welcomeIds_;
    std::int64_t welcomeGold_ = 0;
    int storyLevels_ = 0;
    int teamMaps_ = 0;
    int survivalMaps_ = 0;
};

/// Strict field readers: each failure records the JSON path and stops the load.
struct Reader {
    std::string error;

    // Keeps the first message and ignores later ones, so a field reader's own cause wins over a
    // caller's broader one. The constant false lets a reader return the failure in one expression.
    bool Fail(const std::string& path, const std::string& why) {
        if (error.empty()) error = path + ": " + why;
        return false;
    }
    template <typename T>
    bool Int(const json& object, const char* key, const std::string& path, T& out, bool required = true) {
        auto it = object.find(key);
        // An absent optional key succeeds and leaves out as it was, so the caller's initial value
        // is the default. A key that is present with the wrong type fails even when optional.
        if (it == object.end()) return !required || Fail(path + "." + key, "missing");
        if (!it->is_number_integer()) return Fail(path + "." + key, "must be an integer");
        out = it->get<T>();
        return true;
    }
    bool Text(const json& object, const char* key, const std::string& path, std::string& out, bool required = true) {
        auto it = object.find(key);
        if (it == object.end()) return !required || Fail(path + "." + key, "missing");
        if (!it->is_string()) return Fail(path + "." + key, "must be a string");
        out = it->get<std::string>();
        return true;
    }
    bool Texts(const json& object, const char* key, const std::string& path, std::vector<std::string>& out,
               bool required = true) {
        auto it = object.find(key);
        if (it == object.end()) return !required || Fail(path + "." + key, "missing");
        if (!it->is_array()) return Fail(path + "." + key, "must be an array of strings");
        for (const auto& item : *it) {
            if (!item.is_string()) return Fail(path + "." + key, "must be an array of strings");
            // Appends without clearing, so out is expected to start empty.
            out.push_back(item.get<std::string>());
        }
        return true;
    }
};

}  // namespace

// Returns null and sets error on failure; on success error is left as it was.
std::unique_ptr<Catalogue> ParseCatalogue(std::string_view text, std::string& error) {
    // The false argument turns off exceptions: bad syntax yields a discarded value, tested next.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = "$: not a JSON object";
        return nullptr;
    }
    auto catalogue = std::make_unique<JsonCatalogue>();
    Reader r;
    const auto items = root.find("Items");
    if (items == root.end() || !items->is_array()) {
        error = "$.Items: missing or not an array";
        return nullptr;
    }
    for (std::size_t i = 0; i < items->size() && r.error.empty(); ++i) {
        const json& row = (*items)[i];
        const std::string path = "$.Items[" + std::to_string(i) + "]";
        if (!row.is_object()) {
            r.Fail(path, "must be an object");
            break;
        }
        CatalogueItem item;
        int type = 0;
        int gender = 0;
        int kind = 0;
        if (!r.Text(row, "AssetId", path, item.assetId) || !r.Int(row, "AssetType", path, type)) break;
        // The range is tested on the plain int, before the cast makes it an enum value.
        if (type < 0 || type > 9) {
            r.Fail(path + ".AssetType", "unknown type");
            break;
        }
        item.type = static_cast<AssetType>(type);
        // A missing Gender stays 0. For a text value Int has already recorded "must be an integer"
        // and the Fail below changes nothing; for 5 Int succeeds and the range message is the one
        // kept.
        if (!r.Int(row, "Gender", path, gender, false) || gender < 0 || gender > 2) {
            r.Fail(path + ".Gender", "must be 0, 1 or 2");
            break;
        }
        item.gender = static_cast<Gender>(gender);
        if (!r.Texts(row, "DefaultClothes", path, item.defaultClothes, false)) break;
        // Weapons and weapon skins must name a WeaponId, others may omit it; item.type therefore
        // has to be set first.
        if (!r.Int(row, "WeaponId", path, item.weaponId, item.type == AssetType::Weapon ||
                                                              item.type == AssetType::WeaponSkin)) {
            break;
        }
        if (!r.Int(row, "WeaponKind", path, kind, false) || kind < 0 || kind > 1) {
            r.Fail(path + ".WeaponKind", "must be 0 or 1");
            break;
        }
        item.weaponKind = static_cast<WeaponKind>(kind);
        if (catalogue->index_.contains(item.assetId)) {
            r.Fail(path + ".AssetId", "duplicate id " + item.assetId);
            break;
        }
        // The size before the push is the new item's position: 0 for the first, 1 for the second.
        // This line must also come first because the push moves assetId away.
        catalogue->index_.emplace(item.assetId, catalogue->items_.size());
        catalogue->items_.push_back(std::move(item));
    }
    if (r.error.empty()) {
        const auto xp = root.find("XpLevels");
        if (xp == root.end() || !xp->is_array() || xp->empty()) r.Fail("$.XpLevels", "missing or empty");
        else {
            for (std::size_t i = 0; i < xp->size() && r.error.empty(); ++i) {
                const std::string path = "$.XpLevels[" + std::to_string(i) + "]";
                XpLevelRow row;
                if (!(*xp)[i].is_object()) { r.Fail(path, "must be an object"); break; }
                // Only totalRequiredXP is required; absent rewards keep the row's defaults. The &&
                // chain stops at the first bad field.
                if (r.Int((*xp)[i], "totalRequiredXP", path, row.totalRequiredXP) &&
                    r.Texts((*xp)[i], "rewardsAssetsIds", path, row.rewardsAssetsIds, false) &&
                    r.Int((*xp)[i], "rewardsGoldCoin", path, row.rewardsGoldCoin, false) &&
                    r.Int((*xp)[i], "rewardsSpaceCoin", path, row.rewardsSpaceCoin, false)) {
                    // A row with a bad value is still appended, but the recorded error ends the
                    // loop and the whole load.
                    if (row.totalRequiredXP <= 0) r.Fail(path + ".totalRequiredXP", "must be positive");
                    catalogue->xp_.push_back(std::move(row));
                }
            }
        }
    }
    if (r.error.empty()) {
        const auto chests = root.find("Chests");
        if (chests == root.end() || !chests->is_array() || chests->size() != 4) r.Fail("$.Chests", "must hold four rows");
        else {
            for (std::size_t i = 0; i < 4 && r.error.empty(); ++i) {
                const std::string path = "$.Chests[" + std::to_string(i) + "]";
                ChestRow row;
                if (!(*chests)[i].is_object()) { r.Fail(path, "must be an object"); break; }
                if (r.Int((*chests)[i], "goldCoinPriority", path, row.goldCoinPriority) &&
                    r.Int((*chests)[i], "goldCoinMin", path, row.goldCoinMin) &&
                    r.Int((*chests)[i], "goldCoinMax", path, row.goldCoinMax) &&
                    r.Int((*chests)[i], "assetItemsPriority", path, row.assetItemsPriority) &&
                    r.Texts((*chests)[i], "assetItems", path, row.assetItems)) {
                    // The maximum must exceed the minimum: 10 with 10 is refused, 10 with 11
                    // passes. Either weight may be 0, but not both, so their sum stays positive: 0
                    // and 5 pass, 0 and 0 fail.
                    if (row.goldCoinMax <= row.goldCoinMin || row.goldCoinPriority < 0 || row.assetItemsPriority < 0 ||
                        row.goldCoinPriority + row.assetItemsPriority <= 0) {
                        r.Fail(path, "odds or gold range invalid");
                    }
                    catalogue->chests_.push_back(std::move(row));
                }
            }
        }
    }
    if (r.error.empty()) {
        // The results of these reads are ignored, because a failure is already recorded in the
        // Reader and tested below.
        r.Text(root, "DefaultAgent", "$", catalogue->defaultAgent_);
        const auto welcome = root.find("WelcomeReward");
        if (welcome == root.end() || !welcome->is_object()) r.Fail("$.WelcomeReward", "missing");
        else if (r.Texts(*welcome, "AssetIds", "$.WelcomeReward", catalogue->welcomeIds_)) {
            r.Int(*welcome, "GoldCoins", "$.WelcomeReward", catalogue->welcomeGold_);
        }
        r.Int(root, "StoryLevels", "$", catalogue->storyLevels_);
        r.Int(root, "TeamMaps", "$", catalogue->teamMaps_);
        r.Int(root, "SurvivalMaps", "$", catalogue->survivalMaps_);
    }
    if (r.error.empty()) {
        const CatalogueItem* agent = catalogue->Find(catalogue->defaultAgent_);
        if (agent == nullptr || agent->type != AssetType::Character3D) r.Fail("$.DefaultAgent", "must name an agent");
        for (const auto& id : catalogue->welcomeIds_) {
            if (catalogue->Find(id) == nullptr) r.Fail("$.WelcomeReward.AssetIds", "unknown item " + id);
        }
        // This runs after all items are loaded, so an item may name clothes listed later in the
        // file. An empty entry names nothing and is skipped.
        for (const auto& item : catalogue->items_) {
            for (const auto& cloth : item.defaultClothes) {
                if (!cloth.empty() && catalogue->Find(cloth) == nullptr) {
                    r.Fail("$.Items." + item.assetId + ".DefaultClothes", "unknown item " + cloth);
                }
            }
        }
    }
    if (!r.error.empty()) {
        error = r.error;
        return nullptr;
    }
    return catalogue;
}

std::unique_ptr<Catalogue> LoadCatalogueFile(const std::string& path, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = path + ": cannot read";
        return nullptr;
    }
    std::stringstream text;
    text << file.rdbuf();
    auto catalogue = ParseCatalogue(text.str(), error);
    // The path goes in front of the parser's message, giving for example "items.json $.Chests:
    // must hold four rows".
    if (!catalogue) error = path + " " + error;
    return catalogue;
}

}  // namespace gameserver
