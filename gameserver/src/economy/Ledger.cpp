/*
 * Reads and changes coins, owned items and daily counters with one or two SQL statements per call.
 * ChangeCoins and GrantAsset share a pattern: a guarded write comes first, the count of changed
 * rows tells whether it took effect, and only then is the ledger row added. The functions open no
 * transaction themselves, so the two writes hold together only through the one the caller has
 * open.
 */
#include "economy/Ledger.h"

namespace gameserver::economy {

Balances GetBalances(storage::Database& db, const std::string& userId) {
    storage::Statement query(db, "SELECT gold, space FROM accounts WHERE user_id = ?1");
    query.Bind(1, userId);
    // An unknown user reads as zero gold and zero space, the same as an empty account.
    if (!query.Step()) return {};
    return Balances{query.Int(0), query.Int(1)};
}

bool ChangeCoins(storage::Database& db, const std::string& userId, std::int64_t deltaGold, std::int64_t deltaSpace,
                 const std::string& reason, const std::string& reference, std::int64_t now) {
    // Nothing to change counts as success, without a ledger row and without checking that the
    // account exists.
    if (deltaGold == 0 && deltaSpace == 0) return true;
    // The WHERE clause tests and changes the balances in one statement. With 50 gold and a delta
    // of -80 the sum is -30, so no row matches and space stays as it was too.
    storage::Statement update(db,
                              "UPDATE accounts SET gold = gold + ?2, space = space + ?3 "
                              "WHERE user_id = ?1 AND gold + ?2 >= 0 AND space + ?3 >= 0");
    update.Bind(1, userId).Bind(2, deltaGold).Bind(3, deltaSpace).Run();
    // This must be read before the ledger insert, which would replace the count. Zero rows means
    // too few coins or no such account.
    if (db.Changes() != 1) return false;
    storage::Statement ledger(db,
                              "INSERT INTO coin_ledger (user_id, delta_gold, delta_space, reason, reference, at) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    ledger.Bind(1, userId).Bind(2, deltaGold).Bind(3, deltaSpace).Bind(4, reason).Bind(5, reference).Bind(6, now).Run();
    return true;
}

bool Owns(storage::Database& db, const std::string& userId, const std::string& assetId) {
    storage::Statement query(db, "SELECT 1 FROM owned_assets WHERE user_id = ?1 AND asset_id = ?2");
    query.Bind(1, userId).Bind(2, assetId);
    return query.Step();
}

bool GrantAsset(storage::Database& db, const std::string& userId, const std::string& assetId,
                const std::string& reason, const std::string& reference, std::int64_t now) {
    storage::Statement insert(db,
                              "INSERT OR IGNORE INTO owned_assets (user_id, asset_id, at, source) VALUES (?1, ?2, ?3, ?4)");
    insert.Bind(1, userId).Bind(2, assetId).Bind(3, now).Bind(4, reason).Run();
    // An ignored insert changes no row, which is how an item already owned is recognised without a
    // separate query.
    if (db.Changes() != 1) return false;
    storage::Statement ledger(db,
                              "INSERT INTO grant_ledger (user_id, asset_id, reason, reference, at) "
                              "VALUES (?1, ?2, ?3, ?4, ?5)");
    ledger.Bind(1, userId).Bind(2, assetId).Bind(3, reason).Bind(4, reference).Bind(5, now).Run();
    return true;
}

std::int64_t DailyCount(storage::Database& db, const std::string& userId, const std::string& day,
                        const std::string& key) {
    storage::Statement query(db, "SELECT count FROM daily_counters WHERE user_id = ?1 AND day = ?2 AND key = ?3");
    query.Bind(1, userId).Bind(2, day).Bind(3, key);
    // No row yet for this day and key means a count of 0.
    return query.Step() ? query.Int(0) : 0;
}

void AddDailyCount(storage::Database& db, const std::string& userId, const std::string& day, const std::string& key) {
    // The first call of a day inserts 1, later ones add 1. No limit is applied here: callers
    // compare DailyCount with theirs beforehand.
    storage::Statement upsert(db,
                              "INSERT INTO daily_counters (user_id, day, key, count) VALUES (?1, ?2, ?3, 1) "
                              "ON CONFLICT (user_id, day, key) DO UPDATE SET count = count + 1");
    upsert.Bind(1, userId).Bind(2, day).Bind(3, key).Run();
}

}  // namespace gameserver::economy
