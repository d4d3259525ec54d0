/*
 * Derives display values from a room record for the room popups: the mode's label, the map, one
 * team's players and a padded score.
 */
#include <game/social/CustomRoom/CustomRoomTexts.h>

#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/WorldRecords.h>

#include <algorithm>
#include <cstdio>

namespace game::customroom {

std::string ModeLabel(GameMode mode, const std::string& other) {
    if (mode == GameMode::MineralHuntMode) return "Mineral Hunt";
    if (mode == GameMode::DeathMatch) return "DeathMatch";
    return other;
}

const DeathMatchMap* MapOf(const base::Json& record) {
    if (GameData::intance().deathMatchMaps.empty()) return nullptr;
    const auto& maps = GameData::intance().deathMatchMaps;
    const std::int64_t level = base::json::GetInt64(record, "Level", 0);
    const std::int64_t last = static_cast<std::int64_t>(maps.size()) - 1;
    // Out-of-range levels are clamped: with 5 maps, level 9 gives index 4 and level -1 gives index
    // 0. The pointer refers into GameData's list, so the caller must not free it.
    return &maps[static_cast<std::size_t>(std::clamp<std::int64_t>(level, 0, last))];
}

std::vector<base::Json> PlayersOf(const base::Json& record, int team) {
    std::vector<base::Json> players;
    for (const base::Json& player : base::json::GetArray(record, "Players")) {
        // The default of -2 keeps players without a TeamId out of teams 0 and 1.
        if (base::json::GetInt64(player, "TeamId", -2) == team) players.push_back(player);
    }
    return players;
}

std::string TwoDigits(std::int64_t value) {
    char digits[24];
    // Pads to at least two digits without cutting longer values: 7 gives 07, 123 stays 123.
    std::snprintf(digits, sizeof digits, "%02lld", static_cast<long long>(value));
    return digits;
}

}  // namespace game::customroom
