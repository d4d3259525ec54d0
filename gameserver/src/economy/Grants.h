#pragma once

#include "Core.h"
#include "economy/Ledger.h"
#include "storage/Database.h"

#include <string>
#include <vector>

namespace gameserver::economy {

/// Grants items inside the caller's transaction. Owned items are listed as duplicates and,
/// when `refundDuplicates`, paid back with their duplicate gold; otherwise skipped silently.
struct GrantResult {
    std::vector<std::string> duplicates;
    std::int64_t refund = 0;
};
GrantResult GrantItems(storage::Database& db, const std::string& userId, const std::vector<std::string>& ids,
                       bool refundDuplicates, const std::string& reason, const std::string& reference,
                       std::int64_t now);

/// {"SpaceCoins", "GoldCoins"} of the balances now, plus "DuplicateAssetIds" when given.
[[nodiscard]] Json BalancesContent(storage::Database& db, const std::string& userId,
                                   const std::vector<std::string>* duplicates = nullptr);
/// The same content from balances the caller already holds.
[[nodiscard]] Json BalancesContent(const Balances& balances, const std::vector<std::string>* duplicates = nullptr);

/// A chest roll by the client's algorithm on the server's odds: gold or one item.
struct ChestRoll {
    std::int64_t gold = 0;
    std::vector<std::string> items;
};
[[nodiscard]] ChestRoll RollChest(const Env& env, int chestType);

}  // namespace gameserver::economy
