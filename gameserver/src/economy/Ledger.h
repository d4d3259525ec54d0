#pragma once

#include "storage/Database.h"

#include <cstdint>
#include <string>

namespace gameserver::economy {

struct Balances {
    std::int64_t gold = 0;
    std::int64_t space = 0;
};

// Every function here runs inside the caller's open transaction, so a balance or inventory
// change and its ledger row commit or roll back together.

[[nodiscard]] Balances GetBalances(storage::Database& db, const std::string& userId);
/// Adds the deltas (negative to charge) and writes the ledger row. False, with nothing
/// written, when a balance would become negative.
bool ChangeCoins(storage::Database& db, const std::string& userId, std::int64_t deltaGold, std::int64_t deltaSpace,
                 const std::string& reason, const std::string& reference, std::int64_t now);
[[nodiscard]] bool Owns(storage::Database& db, const std::string& userId, const std::string& assetId);
/// Adds the item with its grant ledger row; false when already owned (nothing written).
bool GrantAsset(storage::Database& db, const std::string& userId, const std::string& assetId,
                const std::string& reason, const std::string& reference, std::int64_t now);
/// Today's value of a per-user daily counter, and its increment.
[[nodiscard]] std::int64_t DailyCount(storage::Database& db, const std::string& userId, const std::string& day,
                                      const std::string& key);
void AddDailyCount(storage::Database& db, const std::string& userId, const std::string& day, const std::string& key);

}  // namespace gameserver::economy
