// The purchase rules: what an item or an offer costs, whether this player may buy it, and
// the charge with its grant, all inside the caller's transaction.
#include "economy/Purchases.h"

#include "Wire.h"
#include "documents/Documents.h"
#include "economy/Grants.h"
#include "economy/Ledger.h"

#include <catalogue/ItemTypes.h>

#include <algorithm>

namespace gameserver::economy {

using documents::BuyThrough;
using storage::Database;

namespace {

constexpr const char* NotEnoughCoins = "You don't have enough coins!";
constexpr const char* AlreadyPurchased = "You already purchased!";

}  // namespace

// A string is tried as an option name first. Anything else, and a string that names no option, is
// then read as a number; the result is empty when that fails as well.
std::optional<BuyThrough> BuyThroughOf(const Json& value) {
    if (value.is_string()) {
        if (const auto named = catalogue::FromName<BuyThrough>(value.get<std::string>())) return named;
    }
    // wire::Integer reads a member of an object by its key, so the bare value is wrapped in one
    // first.
    Json holder = Json::object();
    holder["v"] = value;
    const auto number = wire::Integer(holder, "v");
    return number ? catalogue::FromNumber<BuyThrough>(*number) : std::nullopt;
}

namespace {

/// Both and SpaceCoins charge the space price, GoldCoins the gold price.
struct Price {
    std::int64_t gold = 0;
    std::int64_t space = 0;
};
// Only one of the two fields is filled, so a purchase never charges both currencies.
Price PriceFor(BuyThrough option, std::int64_t priceGold, std::int64_t priceSpace) {
    if (option == BuyThrough::GoldCoins) return Price{priceGold, 0};
    return Price{0, priceSpace};
}

}  // namespace

// All refusals but the last come before any write, and the last is ChangeCoins failing, which
// writes nothing itself. Keep new checks above the charge, or a refusal could leave a charged
// account behind.
Reply BuyAsset(Database& db, const Env& env, const accounts::Account& buyer, const std::string& assetId,
               BuyThrough option) {
    const std::string& userId = buyer.userId;
    auto refuse = [](std::int64_t code, const char* text) { return Reply::Failure(code, text); };
    const auto row = documents::FindAsset(db, assetId);
    if (!row || !row->isActive) return refuse(status::NotFound, "Item not found");
    if (row->isFree) return refuse(status::Conflict, "This item is free");
    if (Owns(db, userId, assetId)) return refuse(status::Conflict, AlreadyPurchased);
    // None has to be refused before the comparison below, where None against None would count as a
    // match.
    if (row->buyThrough == BuyThrough::None || option == BuyThrough::None) {
        return refuse(status::Forbidden, "This item cannot be bought");
    }
    // An item sold through Both accepts Both, SpaceCoins or GoldCoins; an item sold through
    // GoldCoins accepts only GoldCoins.
    const bool consistent = option == row->buyThrough ||
                            (row->buyThrough == BuyThrough::Both &&
                             (option == BuyThrough::SpaceCoins || option == BuyThrough::GoldCoins));
    if (!consistent) return refuse(status::BadRequest, "This item cannot be bought that way");
    const Price price = PriceFor(option, row->priceGold, row->priceSpace);
    const std::int64_t now = env.Now();
    // Prices are negated because the deltas are added. A price of 0 passes without a coin ledger
    // row and the item is still granted.
    if (!ChangeCoins(db, userId, -price.gold, -price.space, "BuyAsset", assetId, now)) {
        return refuse(status::NotEnoughCoins, NotEnoughCoins);
    }
    // The result needs no check: Owns was false earlier in this same transaction.
    GrantAsset(db, userId, assetId, "BuyAsset", assetId, now);
    // The account was read in this transaction, which holds the write lock, and only the charge
    // above changed its coins since: its balances less the price are the stored ones.
    Balances after;
    // The builtin returns true when the difference does not fit in 64 bits; the balances are then
    // read back from the database instead.
    if (__builtin_sub_overflow(buyer.gold, price.gold, &after.gold) ||
        __builtin_sub_overflow(buyer.space, price.space, &after.space)) {
        return Reply::Success("Purchase successful.", BalancesContent(db, userId));
    }
    return Reply::Success("Purchase successful.", BalancesContent(after));
}

// Finds the offer in the settings document, checks its state, payment option, items and price,
// then charges the full price and grants the items. As in BuyAsset, the refusals all come before
// the first successful write.
Reply BuyAssetPack(Database& db, const Env& env, const accounts::Account& buyer, const std::string& packId,
                   BuyThrough option) {
    const std::string& userId = buyer.userId;
    auto refuse = [](std::int64_t code, const char* text) { return Reply::Failure(code, text); };
    const Json document = documents::LoadSettingsDocument(db);
    // Points into document, which therefore has to stay alive and unchanged until the function
    // returns.
    const Json* pack = nullptr;
    // The contains test must come first: operator[] on a const Json needs the key to exist.
    if (document.contains("AssetPacks") && document["AssetPacks"].is_object()) {
        for (const auto& [kind, list] : document["AssetPacks"].items()) {
            if (!list.is_array()) continue;
            for (const auto& candidate : list) {
                // A candidate without an id gives an empty optional, which never equals packId.
                if (wire::Text(candidate, "AssetPackId") == packId) pack = &candidate;
            }
        }
    }
    if (pack == nullptr) return refuse(status::NotFound, "Offer not found");
    const auto end = wire::ParseIsoUtc(wire::Text(*pack, "EndTime").value_or(""));
    // An end time that cannot be parsed counts as ended, and so does one equal to the current
    // time.
    if (wire::Text(*pack, "Status") != "Live" || !end || *end <= env.Now()) return refuse(status::Gone, "Offer has ended");
    const auto packOption = pack->contains("BuyThrough") ? BuyThroughOf((*pack)["BuyThrough"]) : std::nullopt;
    if (!packOption || *packOption == BuyThrough::None) return refuse(status::Forbidden, "This offer cannot be bought");
    // Stricter than BuyAsset: the option must match exactly, so an offer with Both refuses
    // SpaceCoins and GoldCoins.
    if (option != *packOption) return refuse(status::BadRequest, "This offer cannot be bought that way");
    std::vector<std::string> items;
    if (pack->contains("PackAssets") && (*pack)["PackAssets"].is_array()) {
        for (const auto& id : (*pack)["PackAssets"]) items.push_back(wire::TextOf(id));
    }
    // all_of is true for an empty list, hence the extra test; without it an offer with no items
    // would be reported as already purchased. Owning only some of the items does not block the
    // purchase.
    const bool allOwned = !items.empty() && std::all_of(items.begin(), items.end(), [&](const std::string& id) {
        return Owns(db, userId, id);
    });
    if (allOwned) return refuse(status::Conflict, AlreadyPurchased);
    // Looks up every item before the charge, so one unknown id refuses the whole offer while
    // nothing is written.
    for (const auto& id : items) {
        if (!documents::FindAsset(db, id)) return refuse(status::NotFound, "Item not found");
    }
    const Price price = PriceFor(option, wire::Integer(*pack, "PriceInGoldCoins").value_or(0),
                                 wire::Integer(*pack, "PriceInSpaceCoins").value_or(0));
    // A negative price would turn into a positive delta below and add coins instead of taking
    // them.
    if (price.gold < 0 || price.space < 0) return refuse(status::Forbidden, "This offer cannot be bought");
    const std::int64_t now = env.Now();
    if (!ChangeCoins(db, userId, -price.gold, -price.space, "BuyAssetPack", packId, now)) {
        return refuse(status::NotEnoughCoins, NotEnoughCoins);
    }
    // Owned items are paid back after the full charge: a price of 500 gold with one owned item
    // worth a refund of 80 costs 420 in the end. The buyer must therefore hold the full 500 first.
    const GrantResult granted = GrantItems(db, userId, items, true, "BuyAssetPack", packId, now);
    // Reads the balances again, since a refund may have changed them after the charge.
    return Reply::Success("Purchase successful.", BalancesContent(db, userId, &granted.duplicates));
}

}  // namespace gameserver::economy
