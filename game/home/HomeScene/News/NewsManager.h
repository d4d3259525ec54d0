#pragma once

#include <base/Json.h>

#include <functional>

namespace game {

/// The news, as far as the session calls it: the cached news and their refresh.
class NewsManager final {
public:
    NewsManager() = delete;
    /// The cached news; null when none (log-out resets it).
    static inline thread_local base::Json newsData;
    /// With news cached and not forced, calls `onCompleted` at once; otherwise sends
    /// "GET_NEWS" and calls it when the reply has been handled.
    static void UpdateNewsData(std::function<void()> onCompleted, bool forceUpdate);
};

}  // namespace game
