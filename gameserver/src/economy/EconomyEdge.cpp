// Edges of the economy: purchases, grants and the daily reward. Every change of a balance
// or an inventory runs in one transaction with its ledger rows.
#include "State.h"
#include "Wire.h"
#include "accounts/AccountStore.h"
#include "documents/Documents.h"
#include "economy/DailyRewards.h"
#include "economy/Grants.h"
#include "economy/Ledger.h"
#include "economy/RewardRules.h"

namespace gameserver {
namespace {

using documents::BuyThrough;
using storage::Database;

constexpr const char* NotEnoughCoins = "You don't have enough coins!";
constexpr const char* AlreadyPurchased = "You already purchased!";

Outcome Unauthorised() { return Outcome::Fail(status::Unauthorised, SessionExpired); }

Outcome Authenticated(Reply reply, const std::string& userId) {
    Outcome outcome = Outcome::Of(std::move(reply));
    outcome.actor = userId;
    return outcome;
}

std::optional<BuyThrough> OptionOf(const Json& value) {
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        if (name == "Both") return BuyThrough::Both;
        if (name == "SpaceCoins") return BuyThrough::SpaceCoins;
        if (name == "GoldCoins") return BuyThrough::GoldCoins;
        if (name == "None") return BuyThrough::None;
    }
    Json holder = Json::object();
    holder["v"] = value;
    const auto number = wire::Integer(holder, "v");
    if (!number || *number < 0 || *number > 3) return std::nullopt;
    return static_cast<BuyThrough>(*number);
}

/// Both and SpaceCoins charge the space price, GoldCoins the gold price.
struct Price {
    std::int64_t gold = 0;
    std::int64_t space = 0;
};
Price PriceFor(BuyThrough option, std::int64_t priceGold, std::int64_t priceSpace) {
    if (option == BuyThrough::GoldCoins) return Price{priceGold, 0};
    return Price{0, priceSpace};
}

Outcome BuyAsset(Database& db, const Env& env, const Identity& identity, const std::string& assetId,
                 BuyThrough option) {
    storage::Transaction transaction(db);
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Unauthorised();
    const std::string& userId = account->userId;
    auto refuse = [&](std::int64_t code, const char* text) { return Authenticated(Reply::Failure(code, text), userId); };
    const auto row = documents::FindAsset(db, assetId);
    if (!row || !row->isActive) return refuse(status::NotFound, "Item not found");
    if (row->isFree) return refuse(status::Conflict, "This item is free");
    if (economy::Owns(db, userId, assetId)) return refuse(status::Conflict, AlreadyPurchased);
    if (row->buyThrough == BuyThrough::None || option == BuyThrough::None) {
        return refuse(status::Forbidden, "This item cannot be bought");
    }
    const bool consistent = option == row->buyThrough ||
                            (row->buyThrough == BuyThrough::Both &&
                             (option == BuyThrough::SpaceCoins || option == BuyThrough::GoldCoins));
    if (!consistent) return refuse(status::BadRequest, "This item cannot be bought that way");
    const Price price = PriceFor(option, row->priceGold, row->priceSpace);
    const std::int64_t now = env.Now();
    if (!economy::ChangeCoins(db, userId, -price.gold, -price.space, "BuyAsset", assetId, now)) {
        return refuse(status::NotEnoughCoins, NotEnoughCoins);
    }
    economy::GrantAsset(db, userId, assetId, "BuyAsset", assetId, now);
    Json content = economy::BalancesContent(db, userId);
    transaction.Commit();
    return Authenticated(Reply::Success("Purchase successful.", std::move(content)), userId);
}

Outcome BuyAssetPack(Database& db, const Env& env, const Identity& identity, const std::string& packId,
                     BuyThrough option) {
    storage::Transaction transaction(db);
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Unauthorised();
    const std::string& userId = account->userId;
    auto refuse = [&](std::int64_t code, const char* text) { return Authenticated(Reply::Failure(code, text), userId); };
    const Json document = documents::LoadSettingsDocument(db);
    const Json* pack = nullptr;
    if (document.contains("AssetPacks") && document["AssetPacks"].is_object()) {
        for (const auto& [kind, list] : document["AssetPacks"].items()) {
            if (!list.is_array()) continue;
            for (const auto& candidate : list) {
                if (wire::Text(candidate, "AssetPackId") == packId) pack = &candidate;
            }
        }
    }
    if (pack == nullptr) return refuse(status::NotFound, "Offer not found");
    const auto end = wire::ParseIsoUtc(wire::Text(*pack, "EndTime").value_or(""));
    if (wire::Text(*pack, "Status") != "Live" || !end || *end <= env.Now()) return refuse(status::Gone, "Offer has ended");
    const auto packOption = pack->contains("BuyThrough") ? OptionOf((*pack)["BuyThrough"]) : std::nullopt;
    if (!packOption || *packOption == BuyThrough::None) return refuse(status::Forbidden, "This offer cannot be bought");
    if (option != *packOption) return refuse(status::BadRequest, "This offer cannot be bought that way");
    std::vector<std::string> items;
    if (pack->contains("PackAssets") && (*pack)["PackAssets"].is_array()) {
        for (const auto& id : (*pack)["PackAssets"]) items.push_back(wire::TextOf(id));
    }
    const bool allOwned = !items.empty() && std::all_of(items.begin(), items.end(), [&](const std::string& id) {
        return economy::Owns(db, userId, id);
    });
    if (allOwned) return refuse(status::Conflict, AlreadyPurchased);
    for (const auto& id : items) {
        if (!documents::FindAsset(db, id)) return refuse(status::NotFound, "Item not found");
    }
    const Price price = PriceFor(option, wire::Integer(*pack, "PriceInGoldCoins").value_or(0),
                                 wire::Integer(*pack, "PriceInSpaceCoins").value_or(0));
    if (price.gold < 0 || price.space < 0) return refuse(status::Forbidden, "This offer cannot be bought");
    const std::int64_t now = env.Now();
    if (!economy::ChangeCoins(db, userId, -price.gold, -price.space, "BuyAssetPack", packId, now)) {
        return refuse(status::NotEnoughCoins, NotEnoughCoins);
    }
    const economy::GrantResult granted = economy::GrantItems(db, userId, items, true, "BuyAssetPack", packId, now);
    Json content = economy::BalancesContent(db, userId, &granted.duplicates);
    transaction.Commit();
    return Authenticated(Reply::Success("Purchase successful.", std::move(content)), userId);
}

// Both purchases read an id and a "BuyThrough" option, then run their rule in one transaction.
template <auto Buy>
auto PurchaseHandler(const char* idKey) {
    return [idKey](GameServer::State& s, Request r, Done done) {
        const auto id = wire::Text(r.payload, idKey);
        const auto option = r.payload.contains("BuyThrough") ? OptionOf(r.payload["BuyThrough"]) : std::nullopt;
        if (!id || id->empty() || !option) return done(Outcome::Fail(status::BadRequest, "Bad request"));
        s.RunStorage([identity = r.identity, id = *id, o = *option](Database& db, const Env& env) {
            return Buy(db, env, identity, id, o);
        }, std::move(done));
    };
}

}  // namespace

void RegisterEconomy(GameServer::State& state) {
    state.socket["BUY_ASSET"] = PurchaseHandler<BuyAsset>("AssetId");
    state.socket["BUY_ASSET_PACK"] = PurchaseHandler<BuyAssetPack>("AssetPackId");
    state.socket["GIVE_REWARDS"] = [](GameServer::State& s, Request r, Done done) {
        economy::RewardRequest request;
        request.reason = wire::Text(r.payload, "Reason").value_or("");
        request.gold = wire::Integer(r.payload, "GoldCoins").value_or(0);
        request.space = wire::Integer(r.payload, "SpaceCoins").value_or(0);
        // Checked before any rule adds or multiplies with them.
        constexpr std::int64_t MaxAmount = 1'000'000'000'000;
        if (request.gold < 0 || request.gold > MaxAmount || request.space < 0 || request.space > MaxAmount) {
            return done(Outcome::Fail(status::BadRequest, "Invalid reward"));
        }
        if (r.payload.contains("AssetIds")) {
            if (!r.payload["AssetIds"].is_array() || r.payload["AssetIds"].size() > 100) {
                return done(Outcome::Fail(status::BadRequest, "Bad request"));
            }
            for (const auto& id : r.payload["AssetIds"]) request.assetIds.push_back(wire::TextOf(id));
        }
        s.RunStorage([identity = r.identity, request = std::move(request)](Database& db, const Env& env) {
            storage::Transaction transaction(db);
            auto account = accounts::Authenticate(db, identity);
            if (!account) return Unauthorised();
            Reply reply = economy::GiveRewards(db, env, *account, request);
            if (reply.IsOk()) transaction.Commit();
            return Authenticated(std::move(reply), account->userId);
        }, std::move(done));
    };
    state.socket["CLAIM_DAILY_REWARDS"] = [](GameServer::State& s, Request r, Done done) {
        const auto day = wire::Integer(r.payload, "Day");
        if (!day || *day < 1 || *day > 7) return done(Outcome::Fail(status::BadRequest, "Bad request"));
        s.RunStorage([identity = r.identity, day = *day](Database& db, const Env& env) {
            storage::Transaction transaction(db);
            auto account = accounts::Authenticate(db, identity);
            if (!account) return Unauthorised();
            Reply reply = economy::ClaimDailyReward(db, env, account->userId, day);
            if (reply.IsOk()) transaction.Commit();
            return Authenticated(std::move(reply), account->userId);
        }, std::move(done));
    };
}

}  // namespace gameserver
