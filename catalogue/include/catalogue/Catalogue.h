#pragma once

#include <catalogue/AssetItemRecord.h>
#include <catalogue/ItemTypes.h>

#include <base/Status.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

/// Who may wear a clothing item; an agent's gender is Male or Female.
enum class Gender : int { Both = 0, Male = 1, Female = 2 };

enum class WeaponKind : int { Primary = 0, Secondary = 1 };

/// One item as the server reads it: the record's identity, kind, prices and flags (only those
/// are read; AssetName, UnlockDescription and IsUnderDevelopment keep their defaults) and what
/// the server needs of its kind. The prices are the catalogue's defaults (what the client ships);
/// at run time the server's "assets" document is the truth for a price, and it is seeded to match.
struct CatalogueItem : AssetItemRecord {
    Gender gender = Gender::Both;                 ///< agents: their gender; clothes: who may wear them
    std::vector<std::string> defaultClothes;      ///< agents: head gear, suit, shirt, pant, glove ids
    int weaponId = -1;                            ///< weapons and weapon skins
    WeaponKind weaponKind = WeaponKind::Primary;  ///< weapons
};

struct XpLevelRow {
    std::int64_t totalRequiredXP = 0;
    std::vector<std::string> rewardsAssetsIds;
    std::int64_t rewardsGoldCoin = 0;
    std::int64_t rewardsSpaceCoin = 0;
};

struct ChestRow {
    int goldCoinPriority = 0;
    std::int64_t goldCoinMin = 0;
    std::int64_t goldCoinMax = 0;
    int assetItemsPriority = 0;
    std::vector<std::string> assetItems;
};

/// The game's catalogue as the server reads it: the one strict reader of the catalogue asset
/// (`Resources/GameData.asset.json`). Immutable once loaded, so the logic strand
/// and the storage worker may read it at the same time.
class Catalogue {
public:
    virtual ~Catalogue() = default;
    [[nodiscard]] virtual const CatalogueItem* Find(std::string_view assetId) const = 0;
    [[nodiscard]] virtual const std::vector<CatalogueItem>& Items() const = 0;
    /// Rows of levels 1, 2, ...; levels past the table repeat the last row's requirement.
    [[nodiscard]] virtual const std::vector<XpLevelRow>& XpLevels() const = 0;
    /// Chest odds by ChestType: Common, Uncommon, Epic, Legendary.
    [[nodiscard]] virtual const std::vector<ChestRow>& Chests() const = 0;
    [[nodiscard]] virtual const std::string& DefaultAgentId() const = 0;
    [[nodiscard]] virtual const std::vector<std::string>& WelcomeAssetIds() const = 0;
    [[nodiscard]] virtual std::int64_t WelcomeGold() const = 0;
    [[nodiscard]] virtual int StoryLevelCount() const = 0;
    [[nodiscard]] virtual int TeamMapCount() const = 0;
    [[nodiscard]] virtual int SurvivalMapCount() const = 0;
    /// The story creatures' kinds ("creatureList" ids), in catalogue order.
    [[nodiscard]] virtual const std::vector<std::string>& CreatureIds() const = 0;
};

/// Where the client's catalogue lives inside a content folder.
inline constexpr std::string_view kCatalogueResource = "Resources/GameData.asset.json";

/// The welcome reward the client's welcome popup shows, fixed in the client: these items and
/// this gold. Ids the catalogue does not hold are left out of WelcomeAssetIds (with a warning).
inline constexpr std::string_view kWelcomeAssetIds[] = {"Male_0", "Shirt_0", "Pant_0", "Head_1"};
inline constexpr std::int64_t kWelcomeGold = 100;

/// Reads the catalogue from a content folder, the same file the client loads
/// (`contentDir`/Resources/GameData.asset.json, the data asset "GameData"). Only the fields the
/// server needs are read, and those strictly: on any error the result fails with the file and
/// the JSON path.
[[nodiscard]] base::Result<std::unique_ptr<Catalogue>> LoadCatalogue(const std::string& contentDir);
/// The same from one GameData asset file.
[[nodiscard]] base::Result<std::unique_ptr<Catalogue>> LoadCatalogueFile(const std::string& path);
/// The same from the asset's JSON text (tests, tools); a failure names the JSON path.
[[nodiscard]] base::Result<std::unique_ptr<Catalogue>> ParseCatalogue(std::string_view text);

}  // namespace catalogue
