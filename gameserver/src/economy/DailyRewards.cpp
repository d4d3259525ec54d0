/*
 * Keeps a user's daily rewards as a JSON array of numbered days, each marked claimed or not, in
 * one database row. AdvanceDailyRewards adds at most one day per call, and ClaimDailyReward pays
 * for a day already in that array, so a day must be added by the first before the second can find
 * it. A claim takes its reward from the settings document, either fixed amounts or a chest roll,
 * then grants it and stores the mark. Both functions need the caller's transaction to keep those
 * writes together.
 */
#include "economy/DailyRewards.h"

#include "ParsedJsonCache.h"
#include "Wire.h"
#include "documents/Documents.h"
#include "economy/Grants.h"
#include "economy/Ledger.h"

namespace gameserver::economy {
namespace {

// OnClaimDailyRewards has its own check for days 1 to 7, so a change of this length must be made
// there too.
constexpr std::size_t SequenceDays = 7;

Json NewDay(std::int64_t day) {
    Json entry = Json::object();
    entry["Day"] = day;
    entry["Claimed"] = false;
    return entry;
}

// lastDate is the date the newest day was added, not the date of a claim.
struct Sequence {
    Json days = Json::array();
    std::string lastDate;
    bool stored = false;
};

Sequence LoadSequence(storage::Database& db, const std::string& userId) {
    Sequence sequence;
    storage::Statement q(db, "SELECT days, last_date FROM daily_rewards WHERE user_id = ?1");
    q.Bind(1, userId);
    if (q.Step()) {
        // Read at every sign-in and changed at most daily: parsed again only when it changed.
        thread_local ParsedJsonCache parsed;
        // The array is copied, so edits to the sequence do not reach the cached value. On a null
        // result days stays empty, which AdvanceDailyRewards treats like a missing row.
        if (const Json* days = parsed.Parsed(userId, q.TextView(0), Json::value_t::array)) sequence.days = *days;
        sequence.lastDate = q.Text(1);
        sequence.stored = true;
    }
    return sequence;
}

void StoreSequence(storage::Database& db, const std::string& userId, const Sequence& sequence) {
    storage::Statement store(db,
                             "INSERT INTO daily_rewards (user_id, days, last_date) VALUES (?1, ?2, ?3) "
                             "ON CONFLICT (user_id) DO UPDATE SET days = excluded.days, last_date = excluded.last_date");
    store.Bind(1, userId).Bind(2, sequence.days.dump()).Bind(3, sequence.lastDate).Run();
}

}  // namespace

Json AdvanceDailyRewards(storage::Database& db, const Env& env, const std::string& userId) {
    Sequence sequence = LoadSequence(db, userId);
    const std::string today = env.Today();
    // Three stored days become four with Day 4 added; seven are replaced by a single Day 1,
    // dropping unclaimed ones. Dates are compared as text, so a second call on the same date
    // writes nothing.
    if (!sequence.stored || sequence.days.empty()) {
        sequence.days = Json::array({NewDay(1)});
        sequence.lastDate = today;
        StoreSequence(db, userId, sequence);
    } else if (sequence.lastDate < today) {
        // Missed days do not reset the week; a full week starts a new one.
        if (sequence.days.size() >= SequenceDays) sequence.days = Json::array({NewDay(1)});
        else sequence.days.push_back(NewDay(static_cast<std::int64_t>(sequence.days.size()) + 1));
        sequence.lastDate = today;
        StoreSequence(db, userId, sequence);
    }
    return sequence.days;
}

Reply ClaimDailyReward(storage::Database& db, const Env& env, const std::string& userId, std::int64_t day) {
    Sequence sequence = LoadSequence(db, userId);
    Json* entry = nullptr;
    for (auto& candidate : sequence.days) {
        if (wire::Integer(candidate, "Day") == day) entry = &candidate;
    }
    if (entry == nullptr) return Reply::Failure(status::BadRequest, "Not available yet");
    if (wire::Bool(*entry, "Claimed").value_or(false)) return Reply::Failure(status::Conflict, "Already claimed");

    const Json document = documents::LoadSettingsDocument(db);
    // Stays empty when the settings list no reward for this day, and the claim then rolls chest
    // type 0.
    Json rule = Json::object();
    if (document.contains("DailyRewards") && document["DailyRewards"].contains("Rewards") &&
        document["DailyRewards"]["Rewards"].is_array() &&
        static_cast<std::size_t>(day) <= document["DailyRewards"]["Rewards"].size()) {
        // Days count from 1 and the array from 0, so day 3 reads element 2.
        rule = document["DailyRewards"]["Rewards"][static_cast<std::size_t>(day - 1)];
    }
    ChestRoll roll;
    std::int64_t space = 0;
    // One of these keys is enough to skip the chest: GoldCoins 500 beside a ChestType pays 500
    // gold, no space coins and no items.
    if (rule.contains("GoldCoins") || rule.contains("SpaceCoins") || rule.contains("AssetIds")) {
        // A fixed reward the operator set (server-only keys; the client reads only ChestType).
        roll.gold = std::max<std::int64_t>(0, wire::Integer(rule, "GoldCoins").value_or(0));
        space = std::max<std::int64_t>(0, wire::Integer(rule, "SpaceCoins").value_or(0));
        if (rule.contains("AssetIds") && rule["AssetIds"].is_array()) {
            for (const auto& id : rule["AssetIds"]) {
                if (id.is_string() && documents::FindAsset(db, id.get<std::string>())) roll.items.push_back(id.get<std::string>());
            }
        }
    } else {
        roll = RollChest(env, static_cast<int>(wire::Integer(rule, "ChestType").value_or(0)));
    }
    const std::int64_t now = env.Now();
    const std::string reference = "Day" + std::to_string(day);
    const GrantResult granted = GrantItems(db, userId, roll.items, true, "DailyReward", reference, now);
    ChangeCoins(db, userId, roll.gold, space, "DailyReward", reference, now);
    (*entry)["Claimed"] = true;
    // lastDate goes back unchanged, so a claim does not affect when the next day is added.
    StoreSequence(db, userId, sequence);

    Json content = BalancesContent(db, userId);
    Json rewards = Json::object();
    rewards["AssetsIds"] = roll.items;
    rewards["DuplicateAssetIds"] = granted.duplicates;
    rewards["SpaceCoins"] = space;
    rewards["GoldCoins"] = roll.gold;
    content["Rewards"] = std::move(rewards);
    return Reply::Success("Reward claimed.", std::move(content));
}

}  // namespace gameserver::economy
