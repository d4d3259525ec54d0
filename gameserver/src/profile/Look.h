#pragma once

#include <gameserver/Catalogue.h>
#include <gameserver/Reply.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace gameserver::profile {

/// Whether the user may use an item (owned, or free).
using UsableFn = std::function<bool(const std::string& assetId)>;

/// The look of a fresh account: the default agent in its default clothes, default loadouts,
/// every catalogue weapon with its default skin. Exactly the eleven keys, in order.
[[nodiscard]] Json DefaultLook(const Catalogue& catalogue);
/// Bounds of a look's XP: no play reaches them, and sums of them cannot overflow.
inline constexpr std::int64_t MaxXpLevel = 100000;
inline constexpr std::int64_t MaxXpInLevel = 1'000'000'000'000;

/// Repairs the values of a look the user sent and keeps only the known keys (and, in
/// "WeaponSkinData", the catalogue's weapons). Non-objects and XP numbers past the bounds
/// give nullopt.
[[nodiscard]] std::optional<Json> RepairLook(const Json& look, const Catalogue& catalogue, const UsableFn& usable);

/// Total XP of (level, xp inside the level); levels past the table repeat its last row.
[[nodiscard]] std::int64_t TotalXp(const Catalogue& catalogue, std::int64_t level, std::int64_t xp);
/// The inverse: the level and the XP inside it for a total.
[[nodiscard]] std::pair<std::int64_t, std::int64_t> LevelOf(const Catalogue& catalogue, std::int64_t total);

}  // namespace gameserver::profile
