// Edges of the economy: purchases, grants and the daily reward. Every change of a balance
// or an inventory runs in one transaction with its ledger rows.
#include "Core.h"
#include "Wire.h"
#include "accounts/AccountStore.h"
#include "documents/Documents.h"
#include "economy/DailyRewards.h"
#include "economy/Grants.h"
#include "economy/Ledger.h"
#include "economy/Purchases.h"
#include "economy/RewardRules.h"

namespace gameserver {
namespace {

using documents::BuyThrough;
using storage::Database;
using Core = GameServer::Core;

Outcome Unauthorised() { return Outcome::Fail(status::Unauthorised, SessionExpired); }

// The actor is set for failed replies too, whereas Unauthorised leaves it unset because no account
// was found.
Outcome Authenticated(Reply reply, const std::string& userId) {
    Outcome outcome = Outcome::Of(std::move(reply));
    outcome.actor = userId;
    return outcome;
}

/// Authenticates, then runs one rule of the economy's core in one transaction that commits
/// only when the rule succeeded.
template <typename Rule>
Outcome InTransaction(Database& db, const Identity& identity, Rule rule) {
    // Opened before authentication, so the account the rule works on is read in the same
    // transaction as its changes.
    storage::Transaction transaction(db);
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Unauthorised();
    Reply reply = rule(*account);
    // A failed rule still returns its reply to the client, but its writes are not committed. The
    // check must come before the reply is moved into the outcome.
    if (reply.IsOk()) transaction.Commit();
    return Authenticated(std::move(reply), account->userId);
}

// Both purchases read an id and a "BuyThrough" option, then run their rule in one transaction.
template <auto Buy>
void Purchase(Core& s, Request r, Done done, const char* idKey) {
    const auto id = wire::Text(r.payload, idKey);
    // The key is tested first because indexing a mutable JSON object with a missing key would
    // insert a null. A missing option and one that BuyThroughOf returns empty for both end in the
    // same "Bad request".
    const auto option = r.payload.contains("BuyThrough") ? economy::BuyThroughOf(r.payload["BuyThrough"]) : std::nullopt;
    if (!id || id->empty() || !option) return done(Outcome::Fail(status::BadRequest, "Bad request"));
    // The job captures its values by copy and so keeps no reference to this call's request. The
    // inner rule may capture by reference, since InTransaction runs it before returning.
    s.RunStorage([identity = r.identity, id = *id, o = *option](Database& db, const Env& env) {
        return InTransaction(db, identity, [&](const accounts::Account& account) {
            return Buy(db, env, account, id, o);
        });
    }, std::move(done));
}

void OnBuyAsset(Core& s, Request r, Done done) {
    Purchase<economy::BuyAsset>(s, std::move(r), std::move(done), "AssetId");
}

void OnBuyAssetPack(Core& s, Request r, Done done) {
    Purchase<economy::BuyAssetPack>(s, std::move(r), std::move(done), "AssetPackId");
}

void OnGiveRewards(Core& s, Request r, Done done) {
    economy::RewardRequest request;
    // Missing fields count as an empty reason or zero coins, so a request may carry only AssetIds.
    request.reason = wire::Text(r.payload, "Reason").value_or("");
    request.gold = wire::Integer(r.payload, "GoldCoins").value_or(0);
    request.space = wire::Integer(r.payload, "SpaceCoins").value_or(0);
    // Checked before any rule adds or multiplies with them.
    constexpr std::int64_t MaxAmount = 1'000'000'000'000;
    // Both limits are inclusive: 0 and 1,000,000,000,000 pass, one more is refused. A negative
    // amount fails the request instead of being raised to zero as in the daily reward settings.
    if (request.gold < 0 || request.gold > MaxAmount || request.space < 0 || request.space > MaxAmount) {
        return done(Outcome::Fail(status::BadRequest, "Invalid reward"));
    }
    if (r.payload.contains("AssetIds")) {
        // The list may be left out, but when present it must be an array of at most 100 entries;
        // repeated ids count separately and are passed on as they are.
        if (!r.payload["AssetIds"].is_array() || r.payload["AssetIds"].size() > 100) {
            return done(Outcome::Fail(status::BadRequest, "Bad request"));
        }
        for (const auto& id : r.payload["AssetIds"]) request.assetIds.push_back(wire::TextOf(id));
    }
    s.RunStorage([identity = r.identity, request = std::move(request)](Database& db, const Env& env) {
        return InTransaction(db, identity, [&](const accounts::Account& account) {
            return economy::GiveRewards(db, env, account, request);
        });
    }, std::move(done));
}

void OnClaimDailyRewards(Core& s, Request r, Done done) {
    const auto day = wire::Integer(r.payload, "Day");
    // ClaimDailyReward subtracts one from the day to index the settings, so it relies on the lower
    // bound here. The upper bound matches SequenceDays.
    if (!day || *day < 1 || *day > 7) return done(Outcome::Fail(status::BadRequest, "Bad request"));
    s.RunStorage([identity = r.identity, day = *day](Database& db, const Env& env) {
        return InTransaction(db, identity, [&](const accounts::Account& account) {
            // The grants and the Claimed mark commit together, so a later claim of the same day
            // finds the mark and gets a conflict.
            return economy::ClaimDailyReward(db, env, account.userId, day);
        });
    }, std::move(done));
}

}  // namespace

// The handlers are local to this source file, so code elsewhere reaches them through these table
// entries. The keys are the message names clients send and must stay in step with them.
void RegisterEconomy(GameServer::Core& state) {
    state.socket["BUY_ASSET"] = OnBuyAsset;
    state.socket["BUY_ASSET_PACK"] = OnBuyAssetPack;
    state.socket["GIVE_REWARDS"] = OnGiveRewards;
    state.socket["CLAIM_DAILY_REWARDS"] = OnClaimDailyRewards;
}

}  // namespace gameserver
