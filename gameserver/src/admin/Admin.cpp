/*
 * Carries out the operator's commands on the server's SQLite database. Run splits the command
 * words into positional arguments and options and hands them to a function that opens the database
 * through WithDatabase, works inside a transaction when it writes, and answers a Result. Grants
 * take one of two ways: with a fresh heartbeat in server_state they are queued in admin_grants and
 * the command polls for the outcome, otherwise they are written directly. ApplyQueuedGrants is the
 * server's half of that exchange, refreshing the heartbeat and working off the queue. The two
 * halves meet only in those database tables.
 */
#include <gameserver/Admin.h>

#include "Wire.h"
#include "admin/QueuedGrants.h"
#include "accounts/AccountStore.h"
#include "accounts/Passwords.h"
#include "documents/Documents.h"
#include "economy/Grants.h"
#include "economy/Ledger.h"
#include "storage/Database.h"

#include <base/Files.h>
#include <base/Log.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace gameserver::admin {
namespace {

Result Fail(std::string why) { return Result{false, std::move(why)}; }

// A server ticks every second or so; a heartbeat older than this means none is running.
constexpr std::int64_t HeartbeatFreshSeconds = 5;

std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

/// Opens and migrates the database, runs `body`, turns storage errors into a failed result.
Result WithDatabase(const std::string& dataDir, const std::function<Result(storage::Database&)>& body) {
    const std::string path = dataDir + "/squadfall.db";
    if (!std::filesystem::exists(path)) return Fail("no database at " + path + " (start the server once first)");
    // The catch also covers what body throws, so the commands below need no error handling of
    // their own for storage.
    try {
        storage::Database db(path);
        storage::Migrate(db);
        return body(db);
    } catch (const std::exception& error) {
        return Fail(std::string("storage error: ") + error.what());
    }
}

}  // namespace

// Writes the grant straight to the database, the way taken when no server is running. The account
// and every item are checked before the first write, so one unknown id refuses the whole grant.
Result Grant(const std::string& dataDir, const std::string& userId, std::int64_t gold, std::int64_t space,
             const std::vector<std::string>& assetIds, const std::string& reason) {
    if (gold < 0 || space < 0) return Fail("grant: amounts must not be negative");
    return WithDatabase(dataDir, [&](storage::Database& db) {
        storage::Transaction transaction(db);
        if (!accounts::Load(db, userId)) return Fail("grant: no account " + userId);
        for (const auto& id : assetIds) {
            if (!documents::FindAsset(db, id)) return Fail("grant: unknown item " + id);
        }
        const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch()).count();
        economy::GrantItems(db, userId, assetIds, false, reason, "admin", now);
        economy::ChangeCoins(db, userId, gold, space, reason, "admin", now);
        // Read after the changes and inside the same transaction, so the message shows the new
        // totals and not the amounts granted.
        const auto balances = economy::GetBalances(db, userId);
        transaction.Commit();
        return Result{true, "granted to " + userId + ": gold " + std::to_string(balances.gold) + ", space " +
                                std::to_string(balances.space)};
    });
}

// Borrows the Result's ok flag to carry the answer. A missing database, a storage error or an
// absent heartbeat row all count as no running server, which sends Run to the direct grant.
bool ServerIsRunning(const std::string& dataDir) {
    return WithDatabase(dataDir, [](storage::Database& db) {
               storage::Statement q(db, "SELECT CAST(value AS INTEGER) FROM server_state WHERE key = 'heartbeat'");
               // With a heartbeat of 100, the server counts as running up to time 105 and as
               // stopped from 106.
               const bool fresh = q.Step() && UnixNow() - q.Int(0) <= HeartbeatFreshSeconds;
               return Result{fresh, ""};
           }).ok;
}

// Works in two phases: it queues the grant in a committed transaction, then polls the row until
// ApplyQueuedGrants has marked it or the wait runs out. The commit has to come first, because the
// server reads the queue through its own connection and cannot see an uncommitted row.
Result GrantThroughServer(const std::string& dataDir, const std::string& userId, std::int64_t gold, std::int64_t space,
                          const std::vector<std::string>& assetIds, const std::string& reason,
                          std::chrono::milliseconds wait) {
    if (gold < 0 || space < 0) return Fail("grant: amounts must not be negative");
    std::int64_t id = 0;
    Result queued = WithDatabase(dataDir, [&](storage::Database& db) {
        storage::Transaction transaction(db);
        // The account and items are checked before queueing, so a mistyped id is answered at once
        // instead of after the wait.
        if (!accounts::Load(db, userId)) return Fail("grant: no account " + userId);
        for (const auto& asset : assetIds) {
            if (!documents::FindAsset(db, asset)) return Fail("grant: unknown item " + asset);
        }
        Json assets = Json::array();
        for (const auto& asset : assetIds) assets.push_back(asset);
        {
            storage::Statement insert(db,
                                      "INSERT INTO admin_grants (user_id, gold, space, asset_ids, reason, created_at) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            insert.Bind(1, userId).Bind(2, gold).Bind(3, space).Bind(4, assets.dump()).Bind(5, reason).Bind(6, UnixNow());
            insert.Run();
        }
        {
            // SQLite keeps this value per connection, so it must be read here, on the connection
            // that did the insert. Rows queued by other processes do not disturb it.
            storage::Statement last(db, "SELECT last_insert_rowid()");
            if (last.Step()) id = last.Int(0);
        }
        transaction.Commit();
        return Result{true, ""};
    });
    if (!queued.ok) return queued;
    // The steady clock keeps the deadline right even if the system time is adjusted during the
    // wait.
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Each poll opens the database again. A failed result here just means "not yet", whether
        // the row is unmarked or storage had an error, and its text is never shown.
        Result applied = WithDatabase(dataDir, [&](storage::Database& db) {
            storage::Statement q(db, "SELECT applied_at IS NOT NULL, COALESCE(result, '') FROM admin_grants WHERE id = ?1");
            q.Bind(1, id);
            if (!q.Step() || q.Int(0) == 0) return Fail("");
            return Result{true, q.Text(1)};
        });
        if (applied.ok) return applied;
        // Tested after the poll, so even a wait of zero looks at the row once. Running out of time
        // is still a success: the row stays queued and will be applied later.
        if (std::chrono::steady_clock::now() >= until) {
            return Result{true, "grant to " + userId + " queued: the running server applies it at its next tick"};
        }
        // With the 15 seconds Run passes, this pause allows about 150 polls at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Reads a batch of queued grants into memory, finishes that query, and then applies the grants one
// by one. Call it more often than HeartbeatFreshSeconds, or the admin command will take the server
// for stopped and write its grants directly.
std::vector<AppliedGrant> ApplyQueuedGrants(storage::Database& db, std::int64_t now) {
    {
        // Written before the queue is looked at, so the heartbeat stays fresh even when nothing is
        // queued. The upsert keeps a single heartbeat row.
        storage::Statement beat(db,
                                "INSERT INTO server_state (key, value) VALUES ('heartbeat', ?1) "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
        // Uses the system clock and not the now argument, because ServerIsRunning compares the
        // value with the same clock.
        beat.Bind(1, std::to_string(UnixNow())).Run();
    }
    struct Pending {
        std::int64_t id;
        std::string userId;
        std::int64_t gold, space;
        std::vector<std::string> assets;
        std::string reason;
    };
    std::vector<Pending> pending;
    {
        // Oldest first, at most 50 a call: 120 waiting grants take three calls, of 50, 50 and 20.
        storage::Statement q(db,
                             "SELECT id, user_id, gold, space, asset_ids, reason FROM admin_grants "
                             "WHERE applied_at IS NULL ORDER BY id LIMIT 50");
        while (q.Step()) {
            Pending p{q.Int(0), q.Text(1), q.Int(2), q.Int(3), {}, q.Text(5)};
            // Parsing without exceptions turns malformed text into a discarded value, which is not
            // an array. Such a row is applied with its coins and no items, and the rows after it
            // still get their turn.
            const Json assets = Json::parse(q.Text(4), nullptr, false);
            if (assets.is_array()) {
                for (const auto& asset : assets) {
                    if (asset.is_string()) p.assets.push_back(asset.get<std::string>());
                }
            }
            pending.push_back(std::move(p));
        }
    }
    std::vector<AppliedGrant> applied;
    for (const Pending& p : pending) {
        storage::Transaction transaction(db);
        std::string result;
        // Checked again because the account can disappear between queueing and this call. Such a
        // row is still marked with a result, so it is not picked up again on every tick.
        const bool known = accounts::Load(db, p.userId).has_value();
        if (!known) {
            result = "grant: no account " + p.userId;
        } else {
            economy::GrantItems(db, p.userId, p.assets, false, p.reason, "admin", now);
            economy::ChangeCoins(db, p.userId, p.gold, p.space, p.reason, "admin", now);
            const auto balances = economy::GetBalances(db, p.userId);
            result = "granted to " + p.userId + ": gold " + std::to_string(balances.gold) + ", space " +
                     std::to_string(balances.space) + " (applied by the running server)";
        }
        // The mark is set in the same transaction as the grant. Were they committed apart, a crash
        // between them could apply the grant twice or mark one that never happened.
        storage::Statement done(db, "UPDATE admin_grants SET applied_at = ?2, result = ?3 WHERE id = ?1");
        done.Bind(1, p.id).Bind(2, now).Bind(3, result).Run();
        transaction.Commit();
        base::Log::Info("gameserver.admin", result);
        // Added after the commit, so the caller hears only of users whose grant is really stored.
        // Refused grants are left out.
        if (known) applied.push_back(AppliedGrant{p.userId});
    }
    return applied;
}

Result SetMaintenance(const std::string& dataDir, bool on, const std::string& message) {
    return WithDatabase(dataDir, [&](storage::Database& db) {
        storage::Transaction transaction(db);
        documents::SetMaintenance(db, on, message);
        transaction.Commit();
        return Result{true, std::string("maintenance ") + (on ? "on" : "off")};
    });
}

// Adds a news item for everybody, or for one player when userId is set. The two kinds live in
// separate tables: user_news has no id of its own choosing, repeat interval or time window, so
// those values are not stored for a single player.
Result AddNews(const std::string& dataDir, const NewsItem& item, std::int64_t now) {
    if (item.title.empty() || item.body.empty()) return Fail("add-news: --title and --body are required");
    if (item.type < 0 || item.type > 2) return Fail("add-news: --type must be 0, 1 or 2");
    if (!item.extra.is_object()) return Fail("add-news: --extra must be a JSON object");
    // Zero or a negative time means "not given" and is replaced by a default.
    const std::int64_t starts = item.startsAt > 0 ? item.startsAt : now;
    // The default window is 30 days, or 2,592,000 seconds: a start of 1,000,000 ends at 3,592,000.
    const std::int64_t ends = item.endsAt > 0 ? item.endsAt : starts + 30 * 24 * 3600;
    // This also catches an end in the past given without a start, since the start is then the
    // present time.
    if (ends <= starts) return Fail("add-news: --ends must be after --starts");
    return WithDatabase(dataDir, [&](storage::Database& db) {
        storage::Transaction transaction(db);
        std::string id;
        if (item.userId) {
            if (!accounts::Load(db, *item.userId)) return Fail("add-news: no account " + *item.userId);
            storage::Statement insert(db,
                                      "INSERT INTO user_news (user_id, type, title, body, extra, created_at) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            insert.Bind(1, *item.userId).Bind(2, item.type).Bind(3, item.title).Bind(4, item.body)
                .Bind(5, item.extra.dump()).Bind(6, now).Run();
            id = std::to_string(db.LastInsertId());
        } else {
            // A generated id is 'N' and nine random digits, ten characters in all. An id given by
            // the operator is used as it stands.
            id = item.newsId.empty() ? 'N' + accounts::RandomDigits(9) : item.newsId;
            storage::Statement insert(db,
                                      "INSERT INTO news (news_id, type, title, body, extra, repeat_minutes, starts_at, "
                                      "ends_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
            insert.Bind(1, id).Bind(2, item.type).Bind(3, item.title).Bind(4, item.body).Bind(5, item.extra.dump())
                .Bind(6, item.repeatMinutes).Bind(7, starts).Bind(8, ends).Bind(9, now).Run();
        }
        transaction.Commit();
        return Result{true, std::string(item.userId ? "user news " : "news ") + id + " added"};
    });
}

// Replaces the whole settings document, not single fields, so the caller must pass a complete one.
// Validation comes before the database is opened.
Result EditSettings(const std::string& dataDir, const Json& document, std::int64_t now) {
    if (auto why = documents::ValidateSettingsDocument(document); !why.empty()) return Fail("edit-settings: " + why);
    return WithDatabase(dataDir, [&](storage::Database& db) {
        storage::Transaction transaction(db);
        documents::StoreSettingsDocument(db, document, now);
        transaction.Commit();
        return Result{true, "settings document replaced"};
    });
}

Result ListOutbox(const std::string& dataDir, int limit) {
    return WithDatabase(dataDir, [&](storage::Database& db) {
        storage::Statement q(db,
                             "SELECT id, to_address, subject, body, created_at FROM mail_outbox "
                             "ORDER BY id DESC LIMIT ?1");
        // Zero and negative limits become 1. SQLite reads a negative LIMIT as no limit, which
        // would print the whole outbox.
        q.Bind(1, std::max(1, limit));
        std::ostringstream out;
        int count = 0;
        while (q.Step()) {
            ++count;
            out << "#" << q.Int(0) << " " << wire::IsoUtc(q.Int(4)) << " to " << q.Text(1) << "\n  " << q.Text(2)
                << "\n  " << q.Text(3) << "\n";
        }
        if (count == 0) out << "the outbox is empty\n";
        return Result{true, out.str()};
    });
}

// Parses the words once, then tests the command names in turn. Usage errors are answered before
// any database is touched.
Result Run(const ServerSettings& settings, const std::vector<std::string>& args, std::int64_t now) {
    if (args.empty()) return Fail("admin: name a command (see --help)");
    const std::string& command = args[0];
    // Options of the sub-command: "--name value" pairs after the positional words.
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) == 0) {
            if (i + 1 >= args.size()) return Fail("admin " + command + ": " + args[i] + " needs a value");
            // The next word is the value whatever it looks like, so "--gold -5" reaches the grant
            // check as -5 and "--message --user" sets the message to "--user".
            options.emplace_back(args[i].substr(2), args[i + 1]);
            ++i;
        } else {
            positional.push_back(args[i]);
        }
    }
    // The first occurrence wins when an option is repeated. The grant command walks the options
    // itself for --asset, so that every one counts.
    auto option = [&](const std::string& name) -> std::optional<std::string> {
        for (const auto& [key, value] : options) {
            if (key == name) return value;
        }
        return std::nullopt;
    };
    // Wraps the text in a JSON object because wire::Integer reads its numbers from one. A missing
    // option gives the fallback, and ok is cleared but never set, so several options can be read
    // before one check.
    auto integer = [&](const std::string& name, std::int64_t fallback, bool& ok) {
        const auto text = option(name);
        if (!text) return fallback;
        Json holder = Json::object();
        holder["v"] = *text;
        const auto value = wire::Integer(holder, "v");
        if (!value) ok = false;
        return value.value_or(fallback);
    };
    bool ok = true;
    if (command == "grant") {
        if (positional.size() != 1) return Fail("admin grant USER_ID [--gold N] [--space N] [--asset ID]...");
        std::vector<std::string> assets;
        for (const auto& [key, value] : options) {
            if (key == "asset") assets.push_back(value);
        }
        const std::int64_t gold = integer("gold", 0, ok);
        const std::int64_t space = integer("space", 0, ok);
        if (!ok) return Fail("admin grant: --gold and --space take whole numbers");
        const std::string reason = option("reason").value_or("AdminGrant");
        // Through a running server, so an online player is told at once; directly otherwise.
        if (ServerIsRunning(settings.dataDir)) {
            return GrantThroughServer(settings.dataDir, positional[0], gold, space, assets, reason,
                                      std::chrono::seconds(15));
        }
        return Grant(settings.dataDir, positional[0], gold, space, assets, reason);
    }
    if (command == "maintenance") {
        if (positional.size() != 1 || (positional[0] != "on" && positional[0] != "off")) {
            return Fail("admin maintenance on|off [--message TEXT]");
        }
        return SetMaintenance(settings.dataDir, positional[0] == "on", option("message").value_or(""));
    }
    if (command == "add-news") {
        NewsItem item;
        item.userId = option("user");
        item.newsId = option("id").value_or("");
        item.type = static_cast<int>(integer("type", 0, ok));
        item.title = option("title").value_or("");
        item.body = option("body").value_or("");
        item.repeatMinutes = static_cast<int>(integer("repeat-minutes", 0, ok));
        if (!ok) return Fail("admin add-news: --type and --repeat-minutes take whole numbers");
        if (auto extra = option("extra")) {
            item.extra = Json::parse(*extra, nullptr, false);
            if (item.extra.is_discarded()) return Fail("admin add-news: --extra is not JSON");
        }
        // Pairs each option name with the field it fills. An omitted option leaves its field
        // alone, and AddNews then chooses the default.
        for (const auto& [name, target] : {std::pair{"starts", &item.startsAt}, std::pair{"ends", &item.endsAt}}) {
            if (auto text = option(name)) {
                const auto parsed = wire::ParseIsoUtc(*text);
                if (!parsed) return Fail(std::string("admin add-news: --") + name + " must be yyyy-mm-ddThh:mm:ssZ");
                *target = *parsed;
            }
        }
        return AddNews(settings.dataDir, item, now);
    }
    if (command == "edit-settings") {
        if (positional.size() != 1) return Fail("admin edit-settings FILE.json");
        const std::optional<std::string> text = base::ReadWholeFile(positional[0]);
        if (!text) return Fail("admin edit-settings: cannot read " + positional[0]);
        const Json document = Json::parse(*text, nullptr, false);
        if (document.is_discarded()) return Fail("admin edit-settings: " + positional[0] + " is not JSON");
        // The document may name only items and maps of the catalogue the server runs with.
        const auto catalogue = catalogue::LoadCatalogue(settings.contentDir);
        if (!catalogue) return Fail("admin edit-settings: content_dir: " + catalogue.Error());
        // The document is checked against the catalogue here because EditSettings has no access to
        // the content directory.
        if (auto problems = documents::CheckSeedIds(document, nullptr, **catalogue); !problems.empty()) {
            // Swaps what stands before the first colon for the file name: "x: unknown map" with
            // rooms.json ends as "rooms.json: unknown map". The problem text must contain a colon,
            // as substr throws without one.
            return Fail("admin edit-settings: " + positional[0] + problems.front().substr(problems.front().find(':')));
        }
        return EditSettings(settings.dataDir, document, now);
    }
    if (command == "list-outbox") {
        const std::int64_t limit = integer("limit", 20, ok);
        if (!ok) return Fail("admin list-outbox: --limit takes a whole number");
        return ListOutbox(settings.dataDir, static_cast<int>(limit));
    }
    return Fail("admin: unknown command " + command + " (see --help)");
}

}  // namespace gameserver::admin
