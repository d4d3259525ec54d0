#pragma once

#include "Core.h"
#include "storage/Database.h"

#include <cstdint>
#include <string>

namespace gameserver::news {

/// "GET_NEWS" for an authenticated user: the running general items (newest first, at most
/// 100) and one page of the user's own items.
[[nodiscard]] Reply ListNews(storage::Database& db, const Env& env, const std::string& userId, std::int64_t page,
                             std::int64_t limit);
/// "SEEN_USER_NEWS" inside the caller's transaction: marks the user's item seen and pays its
/// rewards the first time. Another user's item answers 404 like a missing one, writing nothing.
[[nodiscard]] Reply MarkUserNewsSeen(storage::Database& db, const Env& env, const std::string& userId,
                                     std::int64_t newsId);

}  // namespace gameserver::news
