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
/// The player's own selection row; zeros when there is none.
struct StoredSelection {
    std::int64_t mode = 0, storyLevel = 0, unlockedStoryLevel = 0, teamMap = 0, survivalMap = 0;
};
[[nodiscard]] StoredSelection ReadSelection(storage::Database& db, const std::string& userId);
/// The snapshot of a reply the logic thread completes with the live party (play::CompleteSnapshot
/// replaces the party's selection keys, "PartyHostUserId" and "PartyPlayers"): those keys hold
/// the stored selection and an empty party here, in their places, and the look is copied once.
[[nodiscard]] Json BuildSnapshotForLiveParty(storage::Database& db, const accounts::Account& account,
                                             Json dailyRewards, const Json& look,
                                             const StoredSelection& selection);
/// Rows a new account starts with (selection, statistics of modes 0..3, look, content).
void CreateProfileRows(storage::Database& db, const std::string& userId, const Json& look);

}  // namespace gameserver::profile
