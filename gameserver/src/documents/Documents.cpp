#include "documents/Documents.h"

#include "Wire.h"

#include <base/Log.h>

#include <fstream>
#include <set>
#include <sstream>

namespace gameserver {
namespace documents {
namespace {

void BumpVersion(storage::Database& db) {
    storage::Statement bump(db,
                            "INSERT INTO server_state (key, value) VALUES ('documents_version', '1') "
                            "ON CONFLICT (key) DO UPDATE SET value = CAST(CAST(value AS INTEGER) + 1 AS TEXT)");
    bump.Run();
}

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

constexpr const char* AssetColumns =
    "slug, asset_type, name, price_in_space_coins, price_in_gold_coins, ads_to_watch_for_reward, "
    "gold_coins_reward_for_duplicate, buy_through, is_free, is_active, updated_at";

std::optional<Json> ReadJsonFile(const std::string& path, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = path + ": cannot read";
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    Json json = Json::parse(text.str(), nullptr, false);
    if (json.is_discarded()) {
        error = path + ": not valid JSON";
        return std::nullopt;
    }
    return json;
}

/// Enum values that may arrive as numbers or member names.
std::optional<int> EnumValue(const Json& value, std::initializer_list<const char*> names) {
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

std::int64_t AssetsUpdatedAt(storage::Database& db) {
    storage::Statement q(db, "SELECT COALESCE(MAX(updated_at), 0) FROM assets");
    return q.Step() ? q.Int(0) : 0;
}

/// The document as served: the asset date filled in, only live and unexpired packs.
Json ServedSettings(storage::Database& db, std::int64_t now) {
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
                if (status == "Live" && endAt && *endAt > now) live.push_back(pack);
            }
            list = std::move(live);
        }
    }
    return document;
}

Json ServedAssets(storage::Database& db) {
    Json rows = Json::array();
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
    storage::Statement q(db, std::string("SELECT ") + AssetColumns + " FROM assets WHERE slug = ?1");
    q.Bind(1, slug);
    if (!q.Step()) return std::nullopt;
    return ReadRow(q);
}

std::vector<AssetRow> AllAssets(storage::Database& db) {
    storage::Statement q(db, std::string("SELECT ") + AssetColumns + " FROM assets ORDER BY asset_type, slug");
    std::vector<AssetRow> rows;
    while (q.Step()) rows.push_back(ReadRow(q));
    return rows;
}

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

std::string ValidateSettingsDocument(const Json& d) {
    if (!d.is_object()) return "the settings document must be a JSON object";
    static const char* required[] = {
        "DeathMatchMaximumMembers", "DeathMatchTimeInSeconds", "DeathMatchTargetKill",
        "MineralHuntMaximumMemberInTeam", "MineralHuntMatchTimeInSeconds", "SurvivalModeMaximumMemberInTeam",
        "SurvivalModeNumberOfTeamInMatch", "LatestAppVersionInfo", "RoomServiceAppId", "DeathMatchLevelOptions",
        "CustomRoom", "OtherSettings", "AssetPacks", "DailyRewards", "DeathMatchBot", "MineralHuntBot", "Lobbies",
        "StorymodePlayerRevivePrices", "DeathMatchIsRandomLevel"};
    for (const char* key : required) {
        if (!d.contains(key)) return std::string("missing key ") + key;
    }
    for (const char* key : {"DeathMatchMaximumMembers", "MineralHuntMaximumMemberInTeam", "SurvivalModeMaximumMemberInTeam"}) {
        const auto size = wire::Integer(d, key);
        if (!size || *size < 1 || *size > 5) return std::string(key) + " must be 1..5";
    }
    if (!d["OtherSettings"].is_object() || !d["OtherSettings"].contains("InterstitialAdsSetting")) {
        return "OtherSettings.InterstitialAdsSetting is required";
    }
    const Json& daily = d["DailyRewards"];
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
        if (!id || !lobbyIds.insert(*id).second) return "lobby ids must be present and unique";
    }
    if (!d["AssetPacks"].is_object()) return "AssetPacks must be an object";
    for (const auto& [kind, list] : d["AssetPacks"].items()) {
        if (kind != "Long" && kind != "Short") return "AssetPacks holds only Long and Short";
        if (!list.is_array()) return "AssetPacks." + kind + " must be an array";
        for (const auto& pack : list) {
            if (!wire::Text(pack, "AssetPackId")) return "every pack needs an AssetPackId";
            if (!pack.contains("BuyThrough") ||
                !EnumValue(pack["BuyThrough"], {"Both", "SpaceCoins", "GoldCoins", "None"})) {
                return "pack BuyThrough must name an AssetPriceOption";
            }
            if (!pack.contains("AssetPackType") || !EnumValue(pack["AssetPackType"], {"Long", "Short"})) {
                return "pack AssetPackType must be Long or Short";
            }
            const auto status = wire::Text(pack, "Status");
            if (status != "Live" && status != "Dead") return "pack Status must be Live or Dead";
            const auto end = wire::Text(pack, "EndTime");
            if (!end || !wire::ParseIsoUtc(*end)) return "pack EndTime must be yyyy-MM-ddTHH:mm:ssZ";
            if (!pack.contains("PackAssets") || !pack["PackAssets"].is_array()) return "pack PackAssets must be an array";
        }
    }
    return {};
}

void StoreSettingsDocument(storage::Database& db, const Json& document, std::int64_t now) {
    storage::Statement upsert(db,
                              "INSERT INTO settings_document (id, json, updated_at) VALUES (1, ?1, ?2) "
                              "ON CONFLICT (id) DO UPDATE SET json = excluded.json, updated_at = excluded.updated_at");
    upsert.Bind(1, document.dump()).Bind(2, now).Run();
    BumpVersion(db);
}

std::string ImportAssets(storage::Database& db, const Json& seed, std::int64_t now) {
    if (!seed.is_object() || !seed.contains("Assets") || !seed["Assets"].is_array()) {
        return "the assets file must be an object with an array \"Assets\"";
    }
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
        const std::string where = "Assets[" + std::to_string(index++) + "]";
        const auto id = wire::Text(row, "AssetId");
        const auto type = row.contains("AssetType")
                              ? EnumValue(row["AssetType"], {"DPImage2D", "DPBorder2d", "Character3D", "WeaponSkin",
                                                             "Cloth_HeadGear", "Cloth_Suit", "Cloth_Shirt",
                                                             "Cloth_Pant", "Cloth_Gloves", "Weapon"})
                              : std::nullopt;
        const auto buy = row.contains("BuyThrough")
                             ? EnumValue(row["BuyThrough"], {"Both", "SpaceCoins", "GoldCoins", "None"})
                             : std::nullopt;
        if (!id || id->empty()) return where + ".AssetId: missing";
        if (!type) return where + ".AssetType: must name an AssetType";
        if (!buy) return where + ".BuyThrough: must name an AssetPriceOption";
        auto number = [&](const char* key) { return std::max<std::int64_t>(0, wire::Integer(row, key).value_or(0)); };
        upsert.Reset();
        upsert.Bind(1, *id).Bind(2, *type).Bind(3, wire::Text(row, "AssetName").value_or(*id))
            .Bind(4, number("PriceInSpaceCoins")).Bind(5, number("PriceInGoldCoins"))
            .Bind(6, number("AdsToWatchForReward")).Bind(7, number("GoldCoinsRewardForDuplicate")).Bind(8, *buy)
            .Bind(9, wire::Integer(row, "IsFree").value_or(0) == 1 ? 1 : 0)
            .Bind(10, wire::Integer(row, "IsActive").value_or(0) == 1 ? 1 : 0).Bind(11, now);
        upsert.Run();
    }
    BumpVersion(db);
    return {};
}

std::string SeedDocuments(storage::Database& db, const std::string& contentDir, std::int64_t now) {
    std::string error;
    storage::Transaction transaction(db);
    {
        storage::Statement q(db, "SELECT COUNT(*) FROM settings_document");
        q.Step();
        if (q.Int(0) == 0) {
            auto document = ReadJsonFile(contentDir + "/settings.json", error);
            if (!document) return error;
            if (auto why = ValidateSettingsDocument(*document); !why.empty()) return contentDir + "/settings.json: " + why;
            StoreSettingsDocument(db, *document, now);
            base::Log::Info("gameserver.documents", "seeded the settings document from " + contentDir);
        }
    }
    {
        storage::Statement q(db, "SELECT COUNT(*) FROM assets");
        q.Step();
        if (q.Int(0) == 0) {
            auto seed = ReadJsonFile(contentDir + "/assets.json", error);
            if (!seed) return error;
            if (auto why = ImportAssets(db, *seed, now); !why.empty()) return contentDir + "/assets.json: " + why;
            base::Log::Info("gameserver.documents", "seeded the asset table from " + contentDir);
        }
    }
    transaction.Commit();
    return {};
}

std::int64_t DocumentsVersion(storage::Database& db) {
    storage::Statement q(db, "SELECT CAST(value AS INTEGER) FROM server_state WHERE key = 'documents_version'");
    return q.Step() ? q.Int(0) : 0;
}

bool MaintenanceOn(storage::Database& db) {
    storage::Statement q(db, "SELECT value FROM server_state WHERE key = 'maintenance'");
    return q.Step() && q.Text(0) == "on";
}

void SetMaintenance(storage::Database& db, bool on, const std::string& message) {
    storage::Statement set(db,
                           "INSERT INTO server_state (key, value) VALUES (?1, ?2) "
                           "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    set.Bind(1, "maintenance").Bind(2, on ? "on" : "off").Run();
    if (!message.empty()) {
        set.Reset();
        set.Bind(1, "maintenance_message").Bind(2, message).Run();
    }
}

std::string MaintenanceMessage(storage::Database& db, const std::string& fallback) {
    storage::Statement q(db, "SELECT value FROM server_state WHERE key = 'maintenance_message'");
    return q.Step() ? q.Text(0) : fallback;
}

}  // namespace documents

void RegisterDocuments(GameServer::State& state) {
    // Neither document needs an account: the splash fetches them before sign-in.
    state.web["settings"] = [](GameServer::State& s, Request, Done done) {
        s.RunStorage(
            [](storage::Database& db, const Env& env) {
                return Outcome::Of(Reply::Success("Success", documents::ServedSettings(db, env.Now())));
            },
            std::move(done));
    };
    state.web["assets"] = [](GameServer::State& s, Request, Done done) {
        s.RunStorage(
            [](storage::Database& db, const Env&) {
                return Outcome::Of(Reply::Success("Success", documents::ServedAssets(db)));
            },
            std::move(done));
    };
    state.web["checknetwork"] = [](GameServer::State&, Request, Done done) {
        done(Outcome::Of(Reply::Success("Success")));
    };
}

}  // namespace gameserver
