#pragma once

#include "Core.h"
#include "accounts/AccountStore.h"
#include "storage/Database.h"

#include <string>
#include <vector>

namespace gameserver::economy {

/// What a "GIVE_REWARDS" request asks for.
struct RewardRequest {
    std::vector<std::string> assetIds;
    std::int64_t space = 0;
    std::int64_t gold = 0;
    std::string reason;
};

/// Checks the request against the rule of its reason and, when allowed, grants it whole;
/// a request asking more than allowed gets nothing. Inside the caller's transaction.
[[nodiscard]] Reply GiveRewards(storage::Database& db, const Env& env, const accounts::Account& account,
                                const RewardRequest& request);

/// The gold multiplier of the story result screen's ad offer for a mission's gold reward.
[[nodiscard]] std::int64_t StoryMultiplier(std::int64_t gold);

}  // namespace gameserver::economy
