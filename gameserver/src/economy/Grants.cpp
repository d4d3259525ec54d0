/*
 * Hands out items and coins on top of the ledger functions, rolls chests and builds the balance
 * part of replies. GrantItems tries each id through GrantAsset, gathers the refund for those
 * already owned and pays it with one ChangeCoins call at the end. RollChest only picks a result
 * and writes nothing, so granting it is up to the caller.
 */
#include "economy/Grants.h"

#include "documents/Documents.h"
#include "economy/Ledger.h"

#include <random>

namespace gameserver::economy {

GrantResult GrantItems(storage::Database& db, const std::string& userId, const std::vector<std::string>& ids,
                       bool refundDuplicates, const std::string& reason, const std::string& reference,
                       std::int64_t now) {
    GrantResult result;
    for (const auto& id : ids) {
        // An id that occurs twice in the list is granted the first time and counts as a duplicate
        // the second time.
        if (GrantAsset(db, userId, id, reason, reference, now)) continue;
        if (!refundDuplicates) continue;
        result.duplicates.push_back(id);
        if (const auto row = documents::FindAsset(db, id)) result.refund += row->duplicateRefund;
    }
    if (result.refund > 0) ChangeCoins(db, userId, result.refund, 0, "DuplicateRefund", reference, now);
    return result;
}

Json BalancesContent(storage::Database& db, const std::string& userId, const std::vector<std::string>* duplicates) {
    return BalancesContent(GetBalances(db, userId), duplicates);
}

Json BalancesContent(const Balances& balances, const std::vector<std::string>* duplicates) {
    Json content = Json::object();
    content["SpaceCoins"] = balances.space;
    content["GoldCoins"] = balances.gold;
    if (duplicates != nullptr) content["DuplicateAssetIds"] = *duplicates;
    return content;
}

ChestRoll RollChest(const Env& env, int chestType) {
    ChestRoll roll;
    const auto& chests = env.catalogue->Chests();
    // An unknown chest type gives an empty roll: no gold and no items.
    if (chestType < 0 || chestType >= static_cast<int>(chests.size())) return roll;
    const catalogue::ChestRow& row = chests[static_cast<std::size_t>(chestType)];
    thread_local std::mt19937_64 random{std::random_device{}()};
    const int total = row.goldCoinPriority + row.assetItemsPriority;
    const int r = std::uniform_int_distribution<int>(0, total - 1)(random);
    // With priorities 70 and 30, r runs from 0 to 99: 0 to 69 give gold, 70 to 99 an item. A chest
    // without items always gives gold.
    if (r < row.goldCoinPriority || row.assetItems.empty()) {
        // The distribution includes both ends, so the - 1 makes goldCoinMax exclusive: 10 and 20
        // give 10 to 19.
        roll.gold = std::uniform_int_distribution<std::int64_t>(row.goldCoinMin, row.goldCoinMax - 1)(random);
    } else {
        const auto index = std::uniform_int_distribution<std::size_t>(0, row.assetItems.size() - 1)(random);
        roll.items.push_back(row.assetItems[index]);
    }
    return roll;
}

}  // namespace gameserver::economy
