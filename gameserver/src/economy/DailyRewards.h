#pragma once

#include "Core.h"
#include "storage/Database.h"

namespace gameserver::economy {

/// Moves the user's daily-reward sequence to today (a new day appends one unclaimed day; a
/// full week starts again) and returns the days for the snapshot. Inside a transaction.
Json AdvanceDailyRewards(storage::Database& db, const Env& env, const std::string& userId);

/// "CLAIM_DAILY_REWARDS" for an authenticated user, inside a transaction.
[[nodiscard]] Reply ClaimDailyReward(storage::Database& db, const Env& env, const std::string& userId,
                                     std::int64_t day);

}  // namespace gameserver::economy
