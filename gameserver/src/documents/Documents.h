#pragma once

#include "Core.h"
#include <base/Status.h>
#include "storage/Database.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gameserver::documents {

/// AssetPriceOption as the client numbers it.
using BuyThrough = catalogue::AssetPriceOption;

/// One row of the server's assets table: the commercial side of a catalogue item.
struct AssetRow {
    std::string slug;
    int assetType = 0;
    std::string name;
    std::int64_t priceSpace = 0;
    std::int64_t priceGold = 0;
    std::int64_t adsToWatch = 0;
    std::int64_t duplicateRefund = 0;
    BuyThrough buyThrough = BuyThrough::None;
    bool isFree = false;
    bool isActive = true;
    std::int64_t updatedAt = 0;
};

[[nodiscard]] std::optional<AssetRow> FindAsset(storage::Database& db, const std::string& slug);
[[nodiscard]] std::vector<AssetRow> AllAssets(storage::Database& db);
/// The stored settings document (an empty object before seeding).
[[nodiscard]] Json LoadSettingsDocument(storage::Database& db);
/// Checks a settings document before it is stored or served; empty when valid.
[[nodiscard]] std::string ValidateSettingsDocument(const Json& document);
/// Stores a validated document (replacing the old one).
void StoreSettingsDocument(storage::Database& db, const Json& document, std::int64_t now);
/// Reads an assets seed file's rows into the table (insert or replace by slug).
[[nodiscard]] base::Status ImportAssets(storage::Database& db, const Json& seed, std::int64_t now);
/// Where the seed documents live inside the content folder.
inline constexpr std::string_view kSettingsSeed = "server/settings.json";
inline constexpr std::string_view kAssetsSeed = "server/assets.json";
/// Every id the seed documents name that does not fit the catalogue: asset rows of unknown
/// items or of another type, catalogue items without a row, pack items, fixed daily reward
/// items and map indices the catalogue does not have. Each text names the file and the path.
/// A null `assets` checks the settings document alone.
[[nodiscard]] std::vector<std::string> CheckSeedIds(const Json& settings, const Json& assets,
                                                    const catalogue::Catalogue& catalogue);
/// Seeds settings and assets from the content folder's seed documents when the tables are
/// empty, refusing documents whose ids do not fit the catalogue. `overrides` (an object)
/// replaces keys of the settings seed before it is checked and stored.
[[nodiscard]] base::Status SeedDocuments(storage::Database& db, const std::string& contentDir,
                                   const catalogue::Catalogue& catalogue, std::int64_t now,
                                   const Json& overrides = Json::object());
/// A number that changes whenever the settings document or the asset table changes.
[[nodiscard]] std::int64_t DocumentsVersion(storage::Database& db);

/// Maintenance state kept in the database, so the operator's command reaches a running server.
[[nodiscard]] bool MaintenanceOn(storage::Database& db);
void SetMaintenance(storage::Database& db, bool on, const std::string& message);
[[nodiscard]] std::string MaintenanceMessage(storage::Database& db, const std::string& fallback);

}  // namespace gameserver::documents
