/*
 * Decides whether a reward the client asks for may be granted, and grants it. GiveRewards picks a
 * branch by the reason text; the branch checks the ids and amounts against the catalogue, the
 * daily counters and the stored player state, and may leave a follow-up step in afterGrant. The
 * shared end then checks the items, grants them, adds the coins and runs that step, which records
 * the claim so that the limits see it next time. A new reason needs its checks before that shared
 * end and its record in afterGrant.
 */
#include "economy/RewardRules.h"

#include "Wire.h"
#include "documents/Documents.h"
#include "economy/Grants.h"
#include "economy/Ledger.h"
#include "profile/Snapshot.h"

#include <algorithm>
#include <set>

namespace gameserver::economy {
namespace {

constexpr const char* NotAllowed = "Reward not allowed";
constexpr int ChestOpensPerDay = 4;
constexpr std::int64_t AdSeconds = 30;
// In the same unit as env.Now(): 15 * 60 = 900.
constexpr std::int64_t StoryMultiplyWindow = 15 * 60;

Reply Refuse(std::int64_t code = status::Forbidden, std::string message = NotAllowed) {
    return Reply::Failure(code, std::move(message));
}

bool Contains(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Collects the default clothes of every 3D character the player can use, as the set of ids that
// the default-clothes reasons may ask for. Empty entries are left out, so an empty id never
// becomes grantable.
std::set<std::string> DefaultClothesOfUsableAgents(storage::Database& db, const Env& env, const std::string& userId) {
    std::set<std::string> clothes;
    for (const auto& item : env.catalogue->Items()) {
        if (item.AssetType != catalogue::AssetType::Character3D || !profile::IsUsable(db, userId, item.AssetId)) continue;
        for (const auto& cloth : item.defaultClothes) {
            if (!cloth.empty()) clothes.insert(cloth);
        }
    }
    return clothes;
}

/// The shared limits of ad unlocks: a daily count and the rewarded-ad cool-down.
std::optional<Reply> CheckAdLimits(storage::Database& db, const Env& env, const accounts::Account& account,
                                   std::int64_t adsToWatch) {
    // All ad unlocks share this one counter, whether for a character, clothing or a weapon skin.
    if (DailyCount(db, account.userId, env.Today(), "ads_unlock") >= env.settings.adsUnlocksPerDay) {
        return Refuse(status::TooManyRequests, "No more ad rewards today");
    }
    // The wait depends on the item now asked for, not on the last one granted: 3 ads to watch mean
    // 3 * 30 = 90 since the last grant. An account without an earlier ad grant has no wait.
    if (account.lastAdsGrantAt && env.Now() - *account.lastAdsGrantAt < adsToWatch * AdSeconds) {
        return Refuse(status::TooManyRequests, "Please wait before the next ad reward");
    }
    return std::nullopt;
}

// Writes both values that CheckAdLimits reads, the day's count and the time of the last grant. It
// must run once per granted ad reward.
void NoteAdGrant(storage::Database& db, const Env& env, const std::string& userId) {
    AddDailyCount(db, userId, env.Today(), "ads_unlock");
    storage::Statement update(db, "UPDATE accounts SET last_ads_grant_at = ?2 WHERE user_id = ?1");
    update.Bind(1, userId).Bind(2, env.Now()).Run();
}

std::optional<documents::AssetRow> AdsItem(storage::Database& db, const std::string& id, catalogue::AssetType type) {
    auto row = documents::FindAsset(db, id);
    // An item with adsToWatch below 1 is not offered for ads at all.
    if (!row || !row->isActive || row->adsToWatch < 1) return std::nullopt;
    // Cloth_HeadGear stands for clothing of any kind here; other types must match exactly.
    const bool typeOk = type == catalogue::AssetType::Cloth_HeadGear ? catalogue::IsClothing(static_cast<catalogue::AssetType>(row->assetType))
                                                          : row->assetType == static_cast<int>(type);
    return typeOk ? row : std::nullopt;
}

}  // namespace

// The upper bounds are inclusive: 10 gives 8, 11 gives 5, 100 gives 3 and 101 gives 2.
std::int64_t StoryMultiplier(std::int64_t gold) {
    if (gold <= 10) return 8;
    if (gold <= 25) return 5;
    if (gold <= 50) return 4;
    if (gold <= 100) return 3;
    return 2;
}

// The account must be as read in this transaction, because its last ad grant and email reward
// state are taken from it and not queried again.
Reply GiveRewards(storage::Database& db, const Env& env, const accounts::Account& account, const RewardRequest& r) {
    // Rejecting negative amounts first lets the branches check upper limits only, and keeps a
    // reward from charging the player.
    if (r.gold < 0 || r.space < 0) return Refuse(status::BadRequest, "Invalid reward");
    const std::string& userId = account.userId;
    const std::int64_t now = env.Now();
    const std::string& reason = r.reason;
    bool refundDuplicates = false;
    // Called after the branch that set it has ended, so the lambdas may refer only to names of the
    // function itself. A local of the branch must be captured by value.
    std::function<void()> afterGrant;

    if (reason == "UnlockPlayerByAds") {
        if (r.assetIds.empty() || r.gold != 0 || r.space != 0) return Refuse();
        // The last id is the character; the ids before it must be among that character's default
        // clothes.
        const auto agent = AdsItem(db, r.assetIds.back(), catalogue::AssetType::Character3D);
        const catalogue::CatalogueItem* item = env.catalogue->Find(r.assetIds.back());
        if (!agent || item == nullptr) return Refuse();
        // The bound i + 1 leaves out the last id, which is the character itself.
        for (std::size_t i = 0; i + 1 < r.assetIds.size(); ++i) {
            if (!Contains(item->defaultClothes, r.assetIds[i])) return Refuse();
        }
        if (auto limit = CheckAdLimits(db, env, account, agent->adsToWatch)) return *limit;
        afterGrant = [&] { NoteAdGrant(db, env, userId); };
    } else if (reason == "UnlockCloathItemByAds" || reason == "WeaponSkinByAds") {
        if (r.assetIds.size() != 1 || r.gold != 0 || r.space != 0) return Refuse();
        const catalogue::AssetType type = reason == "WeaponSkinByAds" ? catalogue::AssetType::WeaponSkin : catalogue::AssetType::Cloth_HeadGear;
        const auto row = AdsItem(db, r.assetIds.front(), type);
        if (!row) return Refuse();
        if (auto limit = CheckAdLimits(db, env, account, row->adsToWatch)) return *limit;
        afterGrant = [&] { NoteAdGrant(db, env, userId); };
    } else if (reason == "UnlockDefaultCloaths" || reason == "Fix_Unlock_Default_Cloath") {
        if (r.assetIds.empty() || r.gold != 0 || r.space != 0) return Refuse();
        const auto allowed = DefaultClothesOfUsableAgents(db, env, userId);
        for (const auto& id : r.assetIds) {
            if (!allowed.contains(id)) return Refuse();
        }
    } else if (reason == "ChestOpen") {
        if (r.space != 0) return Refuse();
        const auto& chests = env.catalogue->Chests();
        if (r.assetIds.empty()) {
            // The bounds span all chests together, with goldCoinMax exclusive as in RollChest.
            // Chests of 10 to 20 and 50 to 100 accept 10 to 99, including 30, because the request
            // does not say which chest was opened.
            std::int64_t low = chests.front().goldCoinMin, high = chests.front().goldCoinMax - 1;
            for (const auto& chest : chests) {
                low = std::min(low, chest.goldCoinMin);
                high = std::max(high, chest.goldCoinMax - 1);
            }
            if (r.gold < low || r.gold > high) return Refuse();
        } else {
            // A chest holds either gold or one item, so an item request must carry no gold.
            if (r.assetIds.size() != 1 || r.gold != 0) return Refuse();
            const bool inSomeChest = std::any_of(chests.begin(), chests.end(), [&](const catalogue::ChestRow& chest) {
                return Contains(chest.assetItems, r.assetIds.front());
            });
            if (!inSomeChest) return Refuse();
        }
        if (DailyCount(db, userId, env.Today(), "chest_open") >= ChestOpensPerDay) {
            return Refuse(status::TooManyRequests, "No more chests today");
        }
        refundDuplicates = true;
        afterGrant = [&] { AddDailyCount(db, userId, env.Today(), "chest_open"); };
    } else if (reason == "PlayerXpLevelUp") {
        // Both levels start at 1, so a player without a player_data row has nothing to claim.
        std::int64_t storedLevel = 1, rewardedLevel = 1;
        {
            storage::Statement q(db, "SELECT look, rewarded_xp_level FROM player_data WHERE user_id = ?1");
            q.Bind(1, userId);
            if (q.Step()) {
                // With exceptions turned off, unreadable text gives a discarded value instead of
                // throwing.
                const Json look = Json::parse(q.Text(0), nullptr, false);
                storedLevel = wire::Integer(look, "currentXPLevelNo").value_or(1);
                rewardedLevel = q.Int(1);
            }
        }
        // The stored level must be above the last rewarded one, which also stops a second claim
        // for the same level.
        if (rewardedLevel >= storedLevel) return Refuse(status::Conflict, NotAllowed);
        std::set<std::string> allowed;
        std::int64_t maxGold = 0, maxSpace = 0;
        const auto& rows = env.catalogue->XpLevels();
        // The row at index level - 1 holds the reward for leaving that level. Rewarded level 3 and
        // stored level 5 add up the rows at indexes 2 and 3, so several levels can be claimed at
        // once.
        for (std::int64_t level = rewardedLevel; level < storedLevel; ++level) {
            if (level < 1 || static_cast<std::size_t>(level) > rows.size()) continue;  // no rewards past the table
            const catalogue::XpLevelRow& row = rows[static_cast<std::size_t>(level - 1)];
            maxGold += row.rewardsGoldCoin;
            maxSpace += row.rewardsSpaceCoin;
            for (const auto& id : row.rewardsAssetsIds) {
                allowed.insert(id);
                // A character among the rewards also allows its default clothes, which the row
                // does not need to list.
                if (const catalogue::CatalogueItem* item = env.catalogue->Find(id); item && item->AssetType == catalogue::AssetType::Character3D) {
                    for (const auto& cloth : item->defaultClothes) {
                        if (!cloth.empty()) allowed.insert(cloth);
                    }
                }
            }
        }
        // The sums are upper limits, so a request may ask for less.
        if (r.gold > maxGold || r.space > maxSpace) return Refuse();
        for (const auto& id : r.assetIds) {
            if (!allowed.contains(id)) return Refuse();
        }
        refundDuplicates = true;
        // storedLevel is local to this branch and is captured by value, as the lambda runs after
        // the branch. The update settles every level up to it, even if the request asked for less
        // than the sums.
        afterGrant = [&db, &userId, storedLevel] {
            storage::Statement update(db, "UPDATE player_data SET rewarded_xp_level = ?2 WHERE user_id = ?1");
            update.Bind(1, userId).Bind(2, storedLevel).Run();
        };
    } else if (reason == "StoryMode_Gameover_Multiply") {
        if (!r.assetIds.empty() || r.space != 0) return Refuse();
        storage::Statement q(db, "SELECT gold, ended_at, multiplied FROM last_story_reward WHERE user_id = ?1");
        q.Bind(1, userId);
        // Refuses when there is no story reward, when it was already multiplied, or when more than
        // 900 has passed since ended_at; exactly 900 is still accepted.
        if (!q.Step() || q.Int(2) != 0 || now - q.Int(1) > StoryMultiplyWindow) return Refuse(status::Conflict, NotAllowed);
        const std::int64_t base = q.Int(0);
        // The limit covers only the extra part, hence the - 1: a base of 20 has multiplier 5 and
        // allows up to 80 more, which makes 100 with the base.
        if (r.gold > base * (StoryMultiplier(base) - 1)) return Refuse();
        afterGrant = [&] {
            storage::Statement mark(db, "UPDATE last_story_reward SET multiplied = 1 WHERE user_id = ?1");
            mark.Bind(1, userId).Run();
        };
    } else if (reason == "Connect with Email Rewards") {
        if (!r.assetIds.empty() || r.space != 0 || r.gold != env.settings.emailRewardGold) return Refuse();
        // Tested apart from the other states so that a repeated claim gets its own message.
        if (account.emailReward == accounts::EmailReward::Granted) return Refuse(status::Conflict, "Reward already claimed");
        if (account.emailReward != accounts::EmailReward::Available) return Refuse();
        afterGrant = [&] {
            storage::Statement mark(db, "UPDATE accounts SET email_reward_state = ?2 WHERE user_id = ?1");
            mark.Bind(1, userId).Bind(2, static_cast<int>(accounts::EmailReward::Granted)).Run();
        };
    } else if (reason == "ForTesting") {
        // Either the server's developer mode or a developer account is enough. This branch sets no
        // limit on amounts or items.
        if (!env.settings.developerMode && !account.isDeveloper) return Refuse();
    } else {
        return Refuse(status::BadRequest, "Unknown reward");
    }

    // Every item is checked before the first grant, so one missing or inactive id refuses the
    // request with nothing written.
    for (const auto& id : r.assetIds) {
        const auto row = documents::FindAsset(db, id);
        if (!row || !row->isActive) return Refuse(status::NotFound, "Item not found");
    }
    // Without refundDuplicates, owned items are passed over and the reply's duplicate list stays
    // empty.
    const GrantResult granted = GrantItems(db, userId, r.assetIds, refundDuplicates, reason, "", now);
    if (!ChangeCoins(db, userId, r.gold, r.space, reason, "", now)) return Refuse(status::BadRequest, "Invalid reward");
    // Runs only once items and coins are in place, so a refused request uses up no daily count and
    // marks no reward as claimed.
    if (afterGrant) afterGrant();
    return Reply::Success("Rewards granted.", BalancesContent(db, userId, &granted.duplicates));
}

}  // namespace gameserver::economy
