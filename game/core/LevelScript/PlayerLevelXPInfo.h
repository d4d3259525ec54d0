#pragma once

#include <base/Json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace game {

/// One row of the XP level table: row 0 describes level 1.
struct PlayerLevelXPInfo {
    std::string levelName;
    /// XP needed inside this level to pass it; greater than 0 in every row.
    std::int64_t totalRequiredXP = 0;
    std::vector<std::string> rewardsAssetsIds;
    std::int64_t rewardsGoldCoin = 0;
    std::int64_t rewardsSpaceCoin = 0;

    /// Reads a row leniently: missing fields keep their defaults.
    [[nodiscard]] static PlayerLevelXPInfo FromJson(const base::Json& row);
    [[nodiscard]] base::Json ToJson() const;
};

}  // namespace game
