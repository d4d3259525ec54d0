/*
 * Converts one XP level row between its JSON object and the struct. Both directions use the same
 * five keys, so a field added to one has to be added to the other.
 */
#include <game/core/LevelScript/PlayerLevelXPInfo.h>

namespace game {

PlayerLevelXPInfo PlayerLevelXPInfo::FromJson(const base::Json& row) {
    PlayerLevelXPInfo info;
    info.levelName = base::json::GetText(row, "levelName");
    info.totalRequiredXP = base::json::GetInt64(row, "totalRequiredXP");
    for (const base::Json& id : base::json::GetArray(row, "rewardsAssetsIds")) {
        // Entries that are not strings are skipped: ["a", 3, "b"] gives two ids.
        if (id.is_string()) info.rewardsAssetsIds.push_back(id.get<std::string>());
    }
    info.rewardsGoldCoin = base::json::GetInt64(row, "rewardsGoldCoin");
    info.rewardsSpaceCoin = base::json::GetInt64(row, "rewardsSpaceCoin");
    return info;
}

base::Json PlayerLevelXPInfo::ToJson() const {
    return {{"levelName", levelName},
            {"totalRequiredXP", totalRequiredXP},
            {"rewardsAssetsIds", rewardsAssetsIds},
            {"rewardsGoldCoin", rewardsGoldCoin},
            {"rewardsSpaceCoin", rewardsSpaceCoin}};
}

}  // namespace game
