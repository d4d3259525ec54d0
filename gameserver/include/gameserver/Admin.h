#pragma once

#include <gameserver/Reply.h>
#include <gameserver/Settings.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The operator's commands (`squadfall-server admin ...`). Each opens the database under the
/// data folder itself (WAL lets it run beside a live server), changes it in one transaction
/// and reports what it did. A running server sees document changes at its next tick and
/// tells the clients; `admin grant` goes through a running server, which applies the grant
/// and pushes the new profile itself.
namespace gameserver::admin {

struct Result {
    bool ok = false;
    std::string output;  ///< what to print: the outcome, or why it failed
};

[[nodiscard]] Result Grant(const std::string& dataDir, const std::string& userId, std::int64_t gold,
                           std::int64_t space, const std::vector<std::string>& assetIds, const std::string& reason);
/// Hands a grant to the server running on the data folder, which applies it in its own
/// transaction and pushes the new profile to the player when online; waits up to `wait` for
/// it. Answers ok with "queued" in the output when the server had not applied it by then.
[[nodiscard]] Result GrantThroughServer(const std::string& dataDir, const std::string& userId, std::int64_t gold,
                                        std::int64_t space, const std::vector<std::string>& assetIds,
                                        const std::string& reason, std::chrono::milliseconds wait);
/// Whether a server on the data folder ticked within the last few seconds.
[[nodiscard]] bool ServerIsRunning(const std::string& dataDir);
[[nodiscard]] Result SetMaintenance(const std::string& dataDir, bool on, const std::string& message);

struct NewsItem {
    std::optional<std::string> userId;  ///< set: a user news item; else a general one
    std::string newsId;                 ///< general news; generated when empty
    int type = 0;                       ///< Normal 0, Rewards 1, FullScreen 2
    std::string title;
    std::string body;
    Json extra = Json::object();
    std::int64_t startsAt = 0;
    std::int64_t endsAt = 0;            ///< 0: thirty days after the start
    int repeatMinutes = 0;
};
[[nodiscard]] Result AddNews(const std::string& dataDir, const NewsItem& item, std::int64_t now);
[[nodiscard]] Result EditSettings(const std::string& dataDir, const Json& document, std::int64_t now);
[[nodiscard]] Result ListOutbox(const std::string& dataDir, int limit);

/// Parses and runs `args` (the words after "admin"); `now` in unix seconds.
[[nodiscard]] Result Run(const ServerSettings& settings, const std::vector<std::string>& args, std::int64_t now);

}  // namespace gameserver::admin
