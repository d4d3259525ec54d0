#pragma once

#include "Core.h"
#include "accounts/AccountStore.h"
#include "documents/Documents.h"
#include "storage/Database.h"

#include <optional>
#include <string>

namespace gameserver::economy {

/// The "BuyThrough" option of a request or an offer: its name or its number 0..3.
[[nodiscard]] std::optional<documents::BuyThrough> BuyThroughOf(const Json& value);

/// "BUY_ASSET" for an authenticated user, inside the caller's transaction: the reply says
/// whether the item was bought; on a refusal nothing was written. Both and SpaceCoins pay
/// the space price, GoldCoins the gold price. `buyer` is the account as this transaction read it.
[[nodiscard]] Reply BuyAsset(storage::Database& db, const Env& env, const accounts::Account& buyer,
                             const std::string& assetId, documents::BuyThrough option);
/// "BUY_ASSET_PACK" the same way: a live offer of the settings document, its items granted
/// (duplicates paid back with their duplicate gold).
[[nodiscard]] Reply BuyAssetPack(storage::Database& db, const Env& env, const accounts::Account& buyer,
                                 const std::string& packId, documents::BuyThrough option);

}  // namespace gameserver::economy
