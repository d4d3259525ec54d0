// The news rules: the hub's list, and the seen report that pays a user item's rewards once.
#include "news/News.h"

#include "Wire.h"
#include "documents/Documents.h"
#include "economy/Grants.h"
#include "economy/Ledger.h"

#include <base/Log.h>

#include <algorithm>

namespace gameserver::news {

using storage::Database;

namespace {

constexpr const char* kLog = "gameserver.news";

/// A reward amount, read as the client reads it (a number or its text); a missing amount is 0,
/// and one that is not a whole non-negative number is dropped (0) with a log line.
std::int64_t Amount(const Json& rewards, const char* key, const std::string& reference) {
    if (!rewards.contains(key)) return 0;
    const auto amount = wire::Integer(rewards, key);
    constexpr std::int64_t MaxAmount = 1'000'000'000'000;  // as a reward request's bound
    // The empty case has to come first, as the other two tests read the value. With -5 the line is
    // logged and the caller gets 0.
    if (!amount || *amount < 0 || *amount > MaxAmount) {
        base::Log::Warning(kLog, reference + ": reward " + key + " " + rewards[key].dump() + " is not a non-negative amount, dropped");
        return 0;
    }
    return *amount;
}

// Text that does not parse, or parses to something other than an object, becomes an empty object,
// so one bad extra column cannot stop a whole list from being sent.
Json ParseObject(const std::string& text) {
    Json value = Json::parse(text, nullptr, false);
    return value.is_object() ? value : Json::object();
}

}  // namespace

Reply ListNews(Database& db, const Env& env, const std::string& userId, std::int64_t page, std::int64_t limit) {
    const std::int64_t now = env.Now();
    Json general = Json::array();
    {
        // The running window includes its start and excludes its end: an item with starts_at 100
        // and ends_at 200 is listed at 100 and at 199, but not at 200. news_id breaks ties in
        // created_at, which keeps the order stable between calls.
        storage::Statement q(db,
                             "SELECT news_id, type, title, body, repeat_minutes, extra FROM news "
                             "WHERE starts_at <= ?1 AND ?1 < ends_at ORDER BY created_at DESC, news_id LIMIT 100");
        q.Bind(1, now);
        while (q.Step()) {
            Json item = Json::object();
            item["NewsId"] = q.Text(0);
            item["Type"] = q.Int(1);
            item["Title"] = q.Text(2);
            item["Body"] = q.Text(3);
            item["RepeatDurationInMinutes"] = q.Int(4);
            item["Extra"] = ParseObject(q.Text(5));
            general.push_back(std::move(item));
        }
    }
    Json own = Json::array();
    {
        storage::Statement q(db,
                             "SELECT user_news_id, type, title, body, is_seen, extra FROM user_news WHERE user_id = ?1 "
                             "ORDER BY created_at DESC, user_news_id DESC LIMIT ?2 OFFSET ?3");
        // Pages count from 1: page 3 with limit 10 skips 20 rows. The caller has to pass a page of
        // at least 1, or the offset turns negative.
        q.Bind(1, userId).Bind(2, limit).Bind(3, (page - 1) * limit);
        while (q.Step()) {
            Json item = Json::object();
            item["UserNewsId"] = q.Int(0);
            item["Type"] = q.Int(1);
            item["Title"] = q.Text(2);
            item["Body"] = q.Text(3);
            item["IsSeen"] = q.Int(4);
            item["Extra"] = ParseObject(q.Text(5));
            own.push_back(std::move(item));
        }
    }
    Json content = Json::object();
    content["News"] = std::move(general);
    content["UserNews"] = std::move(own);
    return Reply::Success("Success", std::move(content));
}

// Marks the item before paying it, so both must sit in one transaction: if paying failed after a
// separate write, the item would count as paid with nothing given. The rewards_granted flag read
// at the start decides whether anything is paid.
Reply MarkUserNewsSeen(Database& db, const Env& env, const std::string& userId, std::int64_t newsId) {
    storage::Statement q(db, "SELECT extra, rewards_granted FROM user_news WHERE user_news_id = ?1 AND user_id = ?2");
    q.Bind(1, newsId).Bind(2, userId);
    if (!q.Step()) {
        // Another user's item is as unknown as a missing one.
        return Reply::Failure(status::NotFound, "News not found");
    }
    const Json extra = ParseObject(q.Text(0));
    // Read before the update below sets the column to 1; read afterwards it would be true every
    // time and no reward would be paid.
    const bool granted = q.Int(1) != 0;
    // The user is not needed in this WHERE because the select above has already matched the item
    // to its owner. The flag is set even when the item carries no rewards, so rewards added to it
    // later are not paid.
    storage::Statement seen(db, "UPDATE user_news SET is_seen = 1, rewards_granted = 1 WHERE user_news_id = ?1");
    seen.Bind(1, newsId).Run();
    if (!granted && extra.contains("Rewards") && extra["Rewards"].is_object()) {
        const Json& rewards = extra["Rewards"];
        // Item 42 gives "UserNews42", which ties the item grant, the coin change and the log lines
        // to the same news item.
        const std::string reference = "UserNews" + std::to_string(newsId);
        std::vector<std::string> items;
        if (rewards.contains("Assets") && rewards["Assets"].is_array()) {
            for (const auto& id : rewards["Assets"]) {
                const std::string slug = wire::TextOf(id);
                // The operator's item may name what the catalogue no longer holds: that part is dropped.
                if (!id.is_string() || !documents::FindAsset(db, slug)) {
                    base::Log::Warning(kLog, reference + ": reward " + slug + " is not a known asset id, dropped");
                    continue;
                }
                items.push_back(slug);
            }
        }
        const std::int64_t now = env.Now();
        economy::GrantItems(db, userId, items, false, "NewsReward", reference, now);
        // Amount turns a missing or bad value into 0, so one currency can be paid without the
        // other.
        economy::ChangeCoins(db, userId, Amount(rewards, "GoldCoins", reference), Amount(rewards, "SpaceCoins", reference),
                             "NewsReward", reference, now);
    }
    return Reply::Success("Success");
}

}  // namespace gameserver::news
