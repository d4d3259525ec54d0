/*
 * Holds the two documents clients download, the settings and the asset list, and answers the web
 * requests for them from the database. On start, SeedDocuments fills whichever table is empty from
 * JSON files, checking ids against the catalogue and the settings' shape before it commits.
 * Serving then works on copies: ServedSettings filters packs and adds the asset date, and
 * ServedAssets turns table rows back into JSON. Both write paths, StoreSettingsDocument and
 * ImportAssets, raise a shared version number in server_state, the table that also holds the
 * maintenance switch and its message.
 */
#include "documents/Documents.h"

#include "Wire.h"

#include <base/Files.h>
#include <base/Log.h>

#include <fstream>
#include <set>
#include <sstream>

namespace gameserver {
namespace documents {
namespace {

// The value column holds text, so the number is cast to an integer, raised and cast back: '9'
// becomes '10'. The first call inserts '1'. Seeding both tables of a fresh database bumps twice
// and ends at 2.
void BumpVersion(storage::Database& db) {
    storage::Statement bump(db,
                            "INSERT INTO server_state (key, value) VALUES ('documents_version', '1') "
                            "ON CONFLICT (key) DO UPDATE SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT)");
    bump.Run();
}

// Reads by position, so the indexes must follow the order of AssetColumns. The caller must have
// stepped the statement onto a row.
AssetRow ReadRow(const storage::Statement& q) {
    AssetRow row;
    row.slug = q.Text(0);
    row.assetType = static_cast<int>(q.Int(1));
    row.name = q.Text(2);
    row.priceSpace = q.Int(3);
    row.priceGold = q.Int(4);
    row.adsToWatch = q.Int(5);
    row.duplicateRefund = q.Int(6);
    row.buyThrough = static_cast<BuyThrough>(q.Int(7));
    row.isFree = q.Int(8) != 0;
    row.isActive = q.Int(9) != 0;
    row.updatedAt = q.Int(10);
    return row;
}

// FindAsset and AllAssets both build their SELECT from this list. Inserting or moving a column
// here shifts the indexes in ReadRow, and the two must change together.
constexpr const char* AssetColumns =
    "slug, asset_type, name, price_in_space_coins, price_in_gold_coins, ads_to_watch_for_reward, "
    "gold_coins_reward_for_duplicate, buy_through, is_free, is_active, updated_at";

// On failure error gets the path and the reason, ready to show. Any valid JSON is accepted, even a
// bare null or number, so callers must check the shape themselves.
std::optional<Json> ReadJsonFile(const std::string& path, std::string& error) {
    const std::optional<std::string> text = base::ReadWholeFile(path);
    if (!text) {
        error = path + ": cannot read";
        return std::nullopt;
    }
    Json json = Json::parse(*text, nullptr, false);
    if (json.is_discarded()) {
        error = path + ": not valid JSON";
        return std::nullopt;
    }
    return json;
}

/// Enum values that may arrive as numbers or member names.
std::optional<int> EnumValue(const Json& value, std::initializer_list<const char*> names) {
    // A member's number is its position in names. With {"Long", "Short"}, both 1 and "Short" give
    // 1, while 2, -1 and "short" give nothing, since names are compared exactly.
    if (value.is_number_integer()) {
        const int v = value.get<int>();
        if (v >= 0 && v < static_cast<int>(names.size())) return v;
        return std::nullopt;
    }
    if (value.is_string()) {
        int i = 0;
        for (const char* name : names) {
            if (value.get<std::string>() == name) return i;
            ++i;
        }
    }
    return std::nullopt;
}

/// A catalogue enumeration, by member name or number, as its member's number.
template <catalogue::NamedEnum E>
std::optional<int> EnumValue(const Json& value) {
    std::optional<E> member;
    if (value.is_number_integer()) {
        // Two steps can refuse a number here: the conversion to 64 bits and the lookup of the
        // member. Either one leaves member empty, so the result is nullopt and not an unchecked
        // cast.
        if (const auto number = base::json::AsInt64(value)) member = catalogue::FromNumber<E>(*number);
    } else if (value.is_string()) {
        member = catalogue::FromName<E>(value.get_ref<const std::string&>());
    }
    return member ? std::optional<int>(static_cast<int>(*member)) : std::nullopt;
}

// MAX over an empty table is NULL, which COALESCE turns into 0, so an empty asset table is dated
// at the epoch.
std::int64_t AssetsUpdatedAt(storage::Database& db) {
    storage::Statement q(db, "SELECT COALESCE(MAX(updated_at), 0) FROM assets");
    return q.Step() ? q.Int(0) : 0;
}

/// The document as served: the asset date filled in, only live and unexpired packs.
Json ServedSettings(storage::Database& db, std::int64_t now) {
    // This is a parsed copy, so the changes below reach the reply and not the stored document. The
    // asset date comes from the same query as LastUpdatedAt in ServedAssets, which lets the two
    // documents be compared.
    Json document = LoadSettingsDocument(db);
    document["AssetLastUpdatedAt"] = wire::IsoUtc(AssetsUpdatedAt(db));
    if (auto packs = document.find("AssetPacks"); packs != document.end() && packs->is_object()) {
        for (auto& [kind, list] : packs->items()) {
            if (!list.is_array()) continue;
            Json live = Json::array();
            for (const auto& pack : list) {
                const auto status = wire::Text(pack, "Status");
                const auto end = wire::Text(pack, "EndTime");
                const auto endAt = end ? wire::ParseIsoUtc(*end) : std::nullopt;
                // A pack with no status, or with a missing or unreadable end time, is dropped as
                // well. The end is exclusive: at now = 1000 a pack ending at 1000 is gone and one
                // ending at 1001 is still served.
                if (status == "Live" && endAt && *endAt > now) live.push_back(pack);
            }
            // The survivors are built in a separate array and swapped in after the loop, because
            // erasing from the list while walking it would invalidate the iteration.
            list = std::move(live);
        }
    }
    return document;
}

Json ServedAssets(storage::Database& db) {
    Json rows = Json::array();
    // Inactive assets are sent too, marked with IsActive 0; nothing is filtered here. The order is
    // that of AllAssets, by type and then slug, so the same table gives the same list.
    for (const AssetRow& row : AllAssets(db)) {
        Json item = Json::object();
        item["AssetId"] = row.slug;
        item["AssetName"] = row.name;
        item["AssetType"] = row.assetType;
        item["PriceInSpaceCoins"] = row.priceSpace;
        item["PriceInGoldCoins"] = row.priceGold;
        item["AdsToWatchForReward"] = row.adsToWatch;
        item["GoldCoinsRewardForDuplicate"] = row.duplicateRefund;
        item["BuyThrough"] = static_cast<int>(row.buyThrough);
        // Flags go out as 1 or 0, the same form ImportAssets reads, so a served row uses the keys
        // and values of a seed row.
        item["IsFree"] = row.isFree ? 1 : 0;
        item["IsActive"] = row.isActive ? 1 : 0;
        rows.push_back(std::move(item));
    }
    Json document = Json::object();
    document["LastUpdatedAt"] = wire::IsoUtc(AssetsUpdatedAt(db));
    document["Assets"] = std::move(rows);
    return document;
}


}  // namespace

std::optional<AssetRow> FindAsset(storage::Database& db, const std::string& slug) {
    // The statement text is joined once, on the first call, and reused; the slug is bound and not
    // pasted into the SQL.
    static const std::string sql = std::string("SELECT ") + AssetColumns + " FROM assets WHERE slug = ?1";
    storage::Statement q(db, sql);
    q.Bind(1, slug);
    if (!q.Step()) return std::nullopt;
    return ReadRow(q);
}

std::vector<AssetRow> AllAssets(storage::Database& db) {
    static const std::string sql = std::string("SELECT ") + AssetColumns + " FROM assets ORDER BY asset_type, slug";
    storage::Statement q(db, sql);
    std::vector<AssetRow> rows;
    while (q.Step()) rows.push_back(ReadRow(q));
    return rows;
}

// The result is an object in every case, so callers may set keys on it without a check. A missing
// row gives an empty object silently, while damaged text is logged first.
Json LoadSettingsDocument(storage::Database& db) {
    storage::Statement q(db, "SELECT json FROM settings_document WHERE id = 1");
    if (!q.Step()) return Json::object();
    Json document = Json::parse(q.Text(0), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        base::Log::Error("gameserver.documents", "stored settings document is damaged; serving an empty one");
        return Json::object();
    }
    return document;
}

// Returns the first problem found, or an empty string when the document is acceptable. The order
// of checks matters: later ones index into d without testing for keys that earlier ones have
// established.
std::string ValidateSettingsDocument(const Json& d) {
    if (!d.is_object()) return "the settings document must be a JSON object";
    static const char* required[] = {
        "DeathMatchMaximumMembers", "DeathMatchTimeInSeconds", "DeathMatchTargetKill",
        "MineralHuntMaximumMemberInTeam", "MineralHuntMatchTimeInSeconds", "SurvivalModeMaximumMemberInTeam",
        "SurvivalModeNumberOfTeamInMatch", "LatestAppVersionInfo", "RoomServiceAppId", "DeathMatchLevelOptions",
        "CustomRoom", "OtherSettings", "AssetPacks", "DailyRewards", "DeathMatchBot", "MineralHuntBot", "Lobbies",
        "StorymodePlayerRevivePrices", "DeathMatchIsRandomLevel"};
    // This must run before the d["..."] lookups below: indexing a const Json with a missing key is
    // undefined behaviour, not a null result.
    for (const char* key : required) {
        if (!d.contains(key)) return std::string("missing key ") + key;
    }
    for (const char* key : {"DeathMatchMaximumMembers", "MineralHuntMaximumMemberInTeam", "SurvivalModeMaximumMemberInTeam"}) {
        const auto size = wire::Integer(d, key);
        // A missing or non-integer value fails with the same message as one out of range.
        if (!size || *size < 1 || *size > 5) return std::string(key) + " must be 1..5";
    }
    if (!d["OtherSettings"].is_object() || !d["OtherSettings"].contains("InterstitialAdsSetting")) {
        return "OtherSettings.InterstitialAdsSetting is required";
    }
    const Json& daily = d["DailyRewards"];
    // Seven is a minimum. The loop below also checks the entries beyond the seventh, so an eighth
    // day with a bad ChestType rejects the whole document.
    if (!daily.is_object() || !daily.contains("Rewards") || !daily["Rewards"].is_array() || daily["Rewards"].size() < 7) {
        return "DailyRewards.Rewards must hold at least 7 entries";
    }
    for (const auto& day : daily["Rewards"]) {
        const auto chest = wire::Integer(day, "ChestType");
        if (!chest || *chest < 0 || *chest > 3) return "every DailyRewards.Rewards entry needs a ChestType 0..3";
    }
    if (!d["Lobbies"].is_array() || d["Lobbies"].empty()) return "Lobbies must list at least one lobby";
    std::set<std::string> lobbyIds;
    for (const auto& lobby : d["Lobbies"]) {
        const auto id = wire::Text(lobby, "LobbyId");
        // insert reports false for an id already in the set, so with "a", "b", "a" the third lobby
        // is refused.
        if (!id || !lobbyIds.insert(*id).second) return "lobby ids must be present and unique";
    }
    if (!d["AssetPacks"].is_object()) return "AssetPacks must be an object";
    for (const auto& [kind, list] : d["AssetPacks"].items()) {
        if (kind != "Long" && kind != "Short") return "AssetPacks holds only Long and Short";
        if (!list.is_array()) return "AssetPacks." + kind + " must be an array";
        for (const auto& pack : list) {
            if (!wire::Text(pack, "AssetPackId")) return "every pack needs an AssetPackId";
            // Presence is tested first, for BuyThrough and AssetPackType alike, because the pack
            // is const and may not be indexed by a missing key.
            if (!pack.contains("BuyThrough") ||
                !EnumValue<catalogue::AssetPriceOption>(pack["BuyThrough"])) {
                return "pack BuyThrough must name an AssetPriceOption";
            }
            if (!pack.contains("AssetPackType") || !EnumValue(pack["AssetPackType"], {"Long", "Short"})) {
                return "pack AssetPackType must be Long or Short";
            }
            const auto status = wire::Text(pack, "Status");
            // An absent Status is an empty optional, which differs from both texts, so it is
            // refused here as well.
            if (status != "Live" && status != "Dead") return "pack Status must be Live or Dead";
            const auto end = wire::Text(pack, "EndTime");
            // The same parser reads EndTime when the settings are served, so a pack that passes
            // here has an end that can be compared with the clock. An end in the past is accepted;
            // such a pack is simply left out of the reply.
            if (!end || !wire::ParseIsoUtc(*end)) return "pack EndTime must be yyyy-MM-ddTHH:mm:ssZ";
            if (!pack.contains("PackAssets") || !pack["PackAssets"].is_array()) return "pack PackAssets must be an array";
        }
    }
    return {};
}

// The row id is fixed at 1, so a new document replaces the old one instead of adding a second.
// Nothing is checked here: callers run ValidateSettingsDocument first, as SeedDocuments does.
void StoreSettingsDocument(storage::Database& db, const Json& document, std::int64_t now) {
    storage::Statement upsert(db,
                              "INSERT INTO settings_document (id, json, updated_at) VALUES (1, ?1, ?2) "
                              "ON CONFLICT (id) DO UPDATE SET json = excluded.json, updated_at = excluded.updated_at");
    upsert.Bind(1, document.dump()).Bind(2, now).Run();
    BumpVersion(db);
}

// Rows are written as they are read, so a bad row in the middle returns with the earlier ones
// already upserted. Call it inside a transaction and commit only on Ok. Table rows that the seed
// does not mention stay untouched, as nothing is deleted.
base::Status ImportAssets(storage::Database& db, const Json& seed, std::int64_t now) {
    if (!seed.is_object() || !seed.contains("Assets") || !seed["Assets"].is_array()) {
        return base::Status::Failed("the assets file must be an object with an array \"Assets\"");
    }
    // An existing slug keeps its created_at, which the update leaves out. updated_at moves for
    // each imported row even if its values are the same, and that moves the asset date clients
    // see.
    storage::Statement upsert(db,
                              "INSERT INTO assets (slug, asset_type, name, price_in_space_coins, price_in_gold_coins, "
                              "ads_to_watch_for_reward, gold_coins_reward_for_duplicate, buy_through, is_free, "
                              "is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11) "
                              "ON CONFLICT (slug) DO UPDATE SET asset_type = excluded.asset_type, name = excluded.name, "
                              "price_in_space_coins = excluded.price_in_space_coins, "
                              "price_in_gold_coins = excluded.price_in_gold_coins, "
                              "ads_to_watch_for_reward = excluded.ads_to_watch_for_reward, "
                              "gold_coins_reward_for_duplicate = excluded.gold_coins_reward_for_duplicate, "
                              "buy_through = excluded.buy_through, is_free = excluded.is_free, "
                              "is_active = excluded.is_active, updated_at = excluded.updated_at");
    std::size_t index = 0;
    for (const auto& row : seed["Assets"]) {
        // The index advances while the label is built, so the first row reports as Assets[0] and
        // the count stays right whichever check fails.
        const std::string where = "Assets[" + std::to_string(index++) + "]";
        const auto id = wire::Text(row, "AssetId");
        const auto type = row.contains("AssetType")
                              ? EnumValue<catalogue::AssetType>(row["AssetType"])
                              : std::nullopt;
        const auto buy = row.contains("BuyThrough")
                             ? EnumValue<catalogue::AssetPriceOption>(row["BuyThrough"])
                             : std::nullopt;
        if (!id || id->empty()) return base::Status::Failed(where + ".AssetId: missing");
        if (!type) return base::Status::Failed(where + ".AssetType: must name an AssetType");
        if (!buy) return base::Status::Failed(where + ".BuyThrough: must name an AssetPriceOption");
        // Missing or non-integer amounts become 0 and negative ones are raised to 0: -5 is stored
        // as 0 and does not fail the import.
        auto number = [&](const char* key) { return std::max<std::int64_t>(0, wire::Integer(row, key).value_or(0)); };
        // The one prepared statement serves all rows, and it must be reset after a run before it
        // can be bound and run again.
        upsert.Reset();
        // An asset without a name takes its id as the name. Both flags are set by the integer 1
        // alone; 2, or a missing key, counts as off.
        upsert.Bind(1, *id).Bind(2, *type).Bind(3, wire::Text(row, "AssetName").value_or(*id))
            .Bind(4, number("PriceInSpaceCoins")).Bind(5, number("PriceInGoldCoins"))
            .Bind(6, number("AdsToWatchForReward")).Bind(7, number("GoldCoinsRewardForDuplicate")).Bind(8, *buy)
            .Bind(9, wire::Integer(row, "IsFree").value_or(0) == 1 ? 1 : 0)
            .Bind(10, wire::Integer(row, "IsActive").value_or(0) == 1 ? 1 : 0).Bind(11, now);
        upsert.Run();
    }
    // One bump covers the whole import, and a failed import returns before reaching it.
    BumpVersion(db);
    return base::Status::Ok();
}

// Cross-checks the seed files with the catalogue and collects the problems instead of stopping at
// the first. Parts with the wrong shape are skipped, apart from the asset list, whose absence
// shows up as missing rows.
std::vector<std::string> CheckSeedIds(const Json& settings, const Json& assets, const catalogue::Catalogue& catalogue) {
    std::vector<std::string> problems;
    const std::string settingsFile(kSettingsSeed);
    const std::string assetsFile(kAssetsSeed);
    std::set<std::string> rows;
    if (assets.is_object() && assets.contains("Assets") && assets["Assets"].is_array()) {
        for (std::size_t i = 0; i < assets["Assets"].size(); ++i) {
            const Json& row = assets["Assets"][i];
            const std::string path = assetsFile + ": Assets[" + std::to_string(i) + "]";
            const auto id = wire::Text(row, "AssetId");
            if (!id) continue;  // ImportAssets reports it
            rows.insert(*id);
            const catalogue::CatalogueItem* item = catalogue.Find(*id);
            // An unknown id and a wrong type are separate problems. A missing or unreadable
            // AssetType counts as wrong too, since an empty optional differs from the catalogue's
            // number.
            if (item == nullptr) {
                problems.push_back(path + ".AssetId: " + *id + " is not an item of the catalogue");
            } else if (!row.contains("AssetType") ||
                       EnumValue<catalogue::AssetType>(row["AssetType"]) != static_cast<int>(item->AssetType)) {
                problems.push_back(path + ".AssetType: " + *id + " is of type " +
                                   std::to_string(static_cast<int>(item->AssetType)) + " in the catalogue");
            }
        }
    }
    for (const catalogue::CatalogueItem& item : catalogue.Items()) {
        // This is the reverse direction: a catalogue item needs a row in the seed. A null assets
        // value skips the check, while a non-null one without an Assets array has no rows and so
        // reports each catalogue item.
        if (!assets.is_null() && !rows.contains(item.AssetId)) problems.push_back(assetsFile + ": Assets: no row for the catalogue item " + item.AssetId);
    }
    if (!settings.is_object()) return problems;
    // Shared by packs and daily rewards. The path points at the exact element, such as
    // AssetPacks.Long[0].PackAssets[2], and dump() shows values that are not strings as well.
    const auto item = [&](const Json& id, const std::string& path) {
        if (!id.is_string() || catalogue.Find(id.get<std::string>()) == nullptr) {
            problems.push_back(settingsFile + ": " + path + ": " + id.dump() + " is not an item of the catalogue");
        }
    };
    if (settings.contains("AssetPacks") && settings["AssetPacks"].is_object()) {
        for (const auto& [kind, list] : settings["AssetPacks"].items()) {
            if (!list.is_array()) continue;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (!list[i].is_object() || !list[i].contains("PackAssets") || !list[i]["PackAssets"].is_array()) continue;
                const Json& ids = list[i]["PackAssets"];
                for (std::size_t k = 0; k < ids.size(); ++k) {
                    item(ids[k], "AssetPacks." + kind + "[" + std::to_string(i) + "].PackAssets[" + std::to_string(k) + "]");
                }
            }
        }
    }
    // Each contains test comes before the lookup it protects, since settings is const. A day
    // without AssetIds is passed over, so that key is optional here.
    if (settings.contains("DailyRewards") && settings["DailyRewards"].is_object() &&
        settings["DailyRewards"].contains("Rewards") && settings["DailyRewards"]["Rewards"].is_array()) {
        const Json& days = settings["DailyRewards"]["Rewards"];
        for (std::size_t i = 0; i < days.size(); ++i) {
            if (!days[i].is_object() || !days[i].contains("AssetIds") || !days[i]["AssetIds"].is_array()) continue;
            const Json& ids = days[i]["AssetIds"];
            for (std::size_t k = 0; k < ids.size(); ++k) {
                item(ids[k], "DailyRewards.Rewards[" + std::to_string(i) + "].AssetIds[" + std::to_string(k) + "]");
            }
        }
    }
    const auto maps = [&](const Json& list, const std::string& path) {
        if (!list.is_array()) return;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Json& index = list[i];
            // Valid indexes run from 0 to TeamMapCount() - 1: with 12 maps, 11 passes and 12 is
            // reported. The integer test comes first because get would throw on a text.
            if (!index.is_number_integer() || index.get<std::int64_t>() < 0 ||
                index.get<std::int64_t>() >= catalogue.TeamMapCount()) {
                problems.push_back(settingsFile + ": " + path + "[" + std::to_string(i) + "]: " + list[i].dump() +
                                   " is not a team map index (the catalogue has " +
                                   std::to_string(catalogue.TeamMapCount()) + ")");
            }
        }
    };
    if (settings.contains("DeathMatchLevelOptions")) maps(settings["DeathMatchLevelOptions"], "DeathMatchLevelOptions");
    // Custom rooms carry their own level list, which is held to the same range as the general one.
    if (settings.contains("CustomRoom") && settings["CustomRoom"].is_object() &&
        settings["CustomRoom"].contains("DeathMatchLevelOptions")) {
        maps(settings["CustomRoom"]["DeathMatchLevelOptions"], "CustomRoom.DeathMatchLevelOptions");
    }
    return problems;
}

// Fills only empty tables, so a restart does not overwrite settings or assets already in the
// database. Once both hold rows, the files are not even opened.
base::Status SeedDocuments(storage::Database& db, const std::string& contentDir, const catalogue::Catalogue& catalogue,
                     std::int64_t now, const Json& overrides) {
    std::string error;
    const std::string settingsPath = contentDir + "/" + std::string(kSettingsSeed);
    const std::string assetsPath = contentDir + "/" + std::string(kAssetsSeed);
    // Opened before the counts, so that the emptiness test and the writes based on it belong to
    // one transaction.
    storage::Transaction transaction(db);
    const auto count = [&](const char* sql) {
        storage::Statement q(db, sql);
        // COUNT(*) yields one row even for an empty table, so the result of Step needs no test.
        q.Step();
        return q.Int(0);
    };
    const bool seedSettings = count("SELECT COUNT(*) FROM settings_document") == 0;
    const bool seedAssets = count("SELECT COUNT(*) FROM assets") == 0;
    if (!seedSettings && !seedAssets) return base::Status::Ok();
    // Both files are read even when one table is to be filled, because CheckSeedIds compares the
    // pair with the catalogue. A broken file therefore fails the start even if its own table is
    // already seeded.
    auto document = ReadJsonFile(settingsPath, error);
    if (!document) return base::Status::Failed(error);
    if (overrides.is_object() && document->is_object()) {
        // Overrides replace whole top-level values and do not merge: an override for CustomRoom
        // must carry the complete object. They are applied before the checks, so overridden values
        // are checked as well.
        for (auto it = overrides.begin(); it != overrides.end(); ++it) (*document)[it.key()] = it.value();
    }
    auto seed = ReadJsonFile(assetsPath, error);
    if (!seed) return base::Status::Failed(error);
    if (auto problems = CheckSeedIds(*document, *seed, catalogue); !problems.empty()) {
        // The message names the first problem and counts the rest: three problems give the first
        // one followed by "(and 2 more)".
        return base::Status::Failed(contentDir + "/" + problems.front() +
                              (problems.size() > 1 ? " (and " + std::to_string(problems.size() - 1) + " more)" : ""));
    }
    if (seedSettings) {
        if (auto why = ValidateSettingsDocument(*document); !why.empty()) return base::Status::Failed(settingsPath + ": " + why);
        StoreSettingsDocument(db, *document, now);
        base::Log::Info("gameserver.documents", "seeded the settings document from " + settingsPath);
    }
    if (seedAssets) {
        if (base::Status imported = ImportAssets(db, *seed, now); !imported.IsOk()) {
            return base::Status::Failed(assetsPath + ": " + imported.Error());
        }
        base::Log::Info("gameserver.documents", "seeded the asset table from " + assetsPath);
    }
    // Each failure above returns before this point, so settings stored a moment ago are not
    // committed on their own when the asset import fails.
    transaction.Commit();
    return base::Status::Ok();
}

// Reads 0 until the first bump, which stores 1.
std::int64_t DocumentsVersion(storage::Database& db) {
    storage::Statement q(db, "SELECT CAST(value AS INTEGER) FROM server_state WHERE key = 'documents_version'");
    return q.Step() ? q.Int(0) : 0;
}

bool MaintenanceOn(storage::Database& db) {
    storage::Statement q(db, "SELECT value FROM server_state WHERE key = 'maintenance'");
    // Only the exact text "on" counts; a missing row or another value means maintenance is off.
    return q.Step() && q.Text(0) == "on";
}

void SetMaintenance(storage::Database& db, bool on, const std::string& message) {
    storage::Statement set(db,
                           "INSERT INTO server_state (key, value) VALUES (?1, ?2) "
                           "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    set.Bind(1, "maintenance").Bind(2, on ? "on" : "off").Run();
    // An empty message leaves the stored one in place, so switching maintenance off and on again
    // without a text brings back the previous message.
    if (!message.empty()) {
        set.Reset();
        set.Bind(1, "maintenance_message").Bind(2, message).Run();
    }
}

std::string MaintenanceMessage(storage::Database& db, const std::string& fallback) {
    storage::Statement q(db, "SELECT value FROM server_state WHERE key = 'maintenance_message'");
    // The fallback is used when no message row exists. SetMaintenance does not store empty texts,
    // so it cannot blank the message.
    return q.Step() ? q.Text(0) : fallback;
}

}  // namespace documents

namespace {

void OnGetSettings(GameServer::Core& s, Request, Done done) {
    // The lambda captures nothing and works with the database and environment it is handed, so it
    // does not depend on the request or the Core. done is moved along to receive the outcome.
    s.RunStorage(
        [](storage::Database& db, const Env& env) {
            Json document = documents::ServedSettings(db, env.Now());
            // Clients bound the hits they accept from each other by the largest this server takes.
            document["MaxDamagePerHit"] = env.settings.maxDamagePerHit;
            return Outcome::Of(Reply::Success("Success", std::move(document)));
        },
        std::move(done));
}

void OnGetAssets(GameServer::Core& s, Request, Done done) {
    s.RunStorage(
        [](storage::Database& db, const Env&) {
            return Outcome::Of(Reply::Success("Success", documents::ServedAssets(db)));
        },
        std::move(done));
}

void OnCheckNetwork(GameServer::Core&, Request, Done done) {
    // Answers at once without going through RunStorage, so the reply does not wait for database
    // work.
    done(Outcome::Of(Reply::Success("Success")));
}

}  // namespace

// Binds the handlers to their names in the web table; assigning a name that is already there
// replaces its handler.
void RegisterDocuments(GameServer::Core& state) {
    // Neither document needs an account: the splash fetches them before sign-in.
    state.web["settings"] = OnGetSettings;
    state.web["assets"] = OnGetAssets;
    state.web["checknetwork"] = OnCheckNetwork;
}

}  // namespace gameserver
