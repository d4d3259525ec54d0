#pragma once

#include "Core.h"
#include "storage/Database.h"

#include <cstdint>
#include <string>

namespace gameserver::leaderboard {

/// Tournaments run by calendar month (UTC) with children of seven days from the 1st (the last
/// child takes the month's remaining days). Rows are made on first use.
struct Periods {
    std::int64_t month = 0;
    std::int64_t child = 0;
};
Periods EnsurePeriods(storage::Database& db, std::int64_t now);

/// The points object of the reply, which is also what a match earns by (the settings
/// document's "LeaderboardPoints" when it holds one).
[[nodiscard]] Json PointsTable(const Json& settingsDocument);
/// Points a participant earns for one match of a mode; 0 for survival.
[[nodiscard]] std::int64_t MatchPoints(const Json& table, int mode, std::int64_t kills, std::int64_t deaths,
                                       std::int64_t creatureKills, std::int64_t minerals, bool won);
/// Adds to the current child and month; a total never drops below 0. Inside a transaction.
void AddPoints(storage::Database& db, const std::string& userId, std::int64_t points, std::int64_t now);

/// The "leaderboards" reply content.
[[nodiscard]] Json Boards(storage::Database& db, const Env& env);
/// The "leaderboards/winners" reply content: finished months, newest first.
[[nodiscard]] Json Winners(storage::Database& db, const Env& env, std::int64_t page, std::int64_t limit);

}  // namespace gameserver::leaderboard
