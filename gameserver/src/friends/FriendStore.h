#pragma once

#include "Core.h"
#include "storage/Database.h"

#include <optional>
#include <string>
#include <vector>

namespace gameserver::friends {

/// `FriendStatus` as the client numbers it.
enum class FriendStatus : int { None = -1, Requested = 0, Accepted = 1, Declined = 2, Blocked = 3 };

/// One row per pair, stored with the smaller id first; `requestedBy` says who asked.
struct Link {
    FriendStatus status = FriendStatus::None;
    std::string requestedBy;
};
[[nodiscard]] std::optional<Link> FindLink(storage::Database& db, const std::string& a, const std::string& b);
void StoreLink(storage::Database& db, const std::string& a, const std::string& b, FriendStatus status,
               const std::string& requestedBy, std::int64_t now);
[[nodiscard]] bool AreFriends(storage::Database& db, const std::string& a, const std::string& b);
/// Accepted friends' ids.
[[nodiscard]] std::vector<std::string> FriendIds(storage::Database& db, const std::string& userId);
/// Pending requests addressed to the user, newest first, at most 50 ("FriendRequests").
[[nodiscard]] Json IncomingRequests(storage::Database& db, const std::string& userId);
/// Accounts whose name holds `text` (any case), the caller excluded, at most 30, each with
/// "UserFriendStatus" as the caller sees it.
[[nodiscard]] Json Search(storage::Database& db, const std::string& userId, const std::string& text);
/// Name and avatar fields of accounts, for the friend list.
[[nodiscard]] Json Rows(storage::Database& db, const std::vector<std::string>& ids);

}  // namespace gameserver::friends
