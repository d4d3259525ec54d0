#pragma once

#include "Core.h"
#include "accounts/AccountStore.h"
#include "storage/Database.h"

namespace gameserver::profile {

/// Owned, or a free and active item of the asset table.
[[nodiscard]] bool IsUsable(storage::Database& db, const std::string& userId, const std::string& assetId);
/// The stored look (the default look when none is stored).
[[nodiscard]] Json StoredLook(storage::Database& db, const Env& env, const std::string& userId);
/// The ProfileSnapshot of the LOGIN and GET_PROFILE replies: every key but UnfinishedGameRoom.
[[nodiscard]] Json BuildSnapshot(storage::Database& db, const Env& env, const accounts::Account& account,
                                 const Json& dailyRewards);
/// The same with the stored look the caller has already read.
[[nodiscard]] Json BuildSnapshot(storage::Database& db, const Env& env, const accounts::Account& account,
                                 const Json& dailyRewards, const Json& look);
/// Rows a new account starts with (selection, statistics of modes 0..3, look, content).
void CreateProfileRows(storage::Database& db, const std::string& userId, const Json& look);

}  // namespace gameserver::profile
