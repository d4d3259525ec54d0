// Edges of player support: bug reports and feedback, stored for the operator. A retried
// report (same sender, same content) is stored once and answered as the first.
#include "Core.h"
#include "Wire.h"
#include "accounts/AccountStore.h"
#include "accounts/Passwords.h"

namespace gameserver {
namespace {

using storage::Database;

// 4194304 bytes. A larger file is refused, whereas the text fields limited by MaxText are cut
// short and kept.
constexpr std::size_t MaxFileData = 4 * 1024 * 1024;
constexpr std::size_t MaxText = 10000;
// What one account may store a day, so no account can grow the database without bound.
constexpr std::int64_t Day = 24 * 60 * 60;
constexpr std::int64_t MaxReportsPerDay = 5;
// Room for two reports with files of the full MaxFileData, so large files reach this limit before
// MaxReportsPerDay.
constexpr std::int64_t MaxReportBytesPerDay = 8 * 1024 * 1024;
constexpr std::int64_t MaxFeedbackPerDay = 20;

// The table name is joined into the SQL because SQLite cannot bind a name as a parameter. It must
// therefore be a fixed literal, as both callers pass, and never request text.
bool Stored(Database& db, const char* table, const std::string& hash) {
    storage::Statement q(db, std::string("SELECT 1 FROM ") + table + " WHERE content_hash = ?1");
    q.Bind(1, hash);
    return q.Step();
}

// A missing field reads as empty text, so a report with gaps is still stored.
std::string Field(const Json& p, const char* key) {
    std::string text = wire::Text(p, key).value_or("");
    if (text.size() > MaxText) text.resize(MaxText);
    return text;
}

Outcome StoreBugReport(Database& db, const Env& env, const Identity& identity, const Json& p) {
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Outcome::Fail(status::Unauthorised, SessionExpired);
    const std::string fileData = wire::Text(p, "FileData").value_or("");
    // Starts as the success answer; the refusals below replace only the reply, so actor stays set
    // on them.
    Outcome outcome = Outcome::Of(Reply::Success("Thank you! Your report was sent."));
    outcome.actor = account->userId;
    if (fileData.size() > MaxFileData) {
        outcome.reply = Reply::Failure(status::TooLarge, "Report too large");
        return outcome;
    }
    const std::string description = Field(p, "BugDescription");
    const std::string email = Field(p, "BugEmail");
    // The user id keeps equal texts from two players apart. Name, device and app version are left
    // out, so a retry that differs only there still matches. Email and description enter as
    // already cut by Field.
    const std::string hash = accounts::Sha256Hex(account->userId + "\n" + email + "\n" + description + "\n" + fileData);
    // Checked before the daily limits, so a retry of a stored report still gets the success answer
    // when the limit has been reached.
    if (Stored(db, "bug_reports", hash)) return outcome;  // a retry: answered as the first
    {
        storage::Statement q(db,
                             "SELECT COUNT(*), COALESCE(SUM(LENGTH(file_data)), 0) FROM bug_reports "
                             "WHERE user_id = ?1 AND at > ?2");
        // The window slides: it covers the 86400 seconds before now, not a calendar day.
        q.Bind(1, account->userId).Bind(2, env.Now() - Day);
        // With five reports in the window the sixth is refused. The size test adds the new file to
        // the stored sum and uses a strict comparison, so a total of exactly 8388608 still passes.
        if (q.Step() && (q.Int(0) >= MaxReportsPerDay ||
                         q.Int(1) + static_cast<std::int64_t>(fileData.size()) > MaxReportBytesPerDay)) {
            outcome.reply = Reply::Failure(status::TooManyRequests, "Too many reports today. Please try again tomorrow.");
            return outcome;
        }
    }
    // content_hash is UNIQUE, so OR IGNORE skips a row whose hash is already there instead of
    // throwing, and the sender still gets the success answer.
    storage::Statement insert(db,
                              "INSERT OR IGNORE INTO bug_reports (user_id, name, email, description, device_type, "
                              "device_id, app_version, file_data, content_hash, at) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    insert.Bind(1, account->userId).Bind(2, Field(p, "Name")).Bind(3, email).Bind(4, description)
        .Bind(5, wire::Integer(p, "DeviceType").value_or(0)).Bind(6, identity.deviceId)
        .Bind(7, Field(p, "AppVersion")).Bind(8, fileData).Bind(9, hash).Bind(10, env.Now()).Run();
    return outcome;
}

// Takes the same steps as StoreBugReport in the same order, but has no file, so a count alone
// limits it. The hash is looked up in the feedback table only, so a bug report with the same text
// does not count as a duplicate.
Outcome StoreFeedback(Database& db, const Env& env, const Identity& identity, const Json& p) {
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Outcome::Fail(status::Unauthorised, SessionExpired);
    const std::string description = Field(p, "Description");
    const std::string email = Field(p, "Email");
    const std::string hash = accounts::Sha256Hex(account->userId + "\n" + email + "\n" + description);
    Outcome outcome = Outcome::Of(Reply::Success("Thank you for your feedback!"));
    outcome.actor = account->userId;
    if (Stored(db, "feedback", hash)) return outcome;
    {
        storage::Statement q(db, "SELECT COUNT(*) FROM feedback WHERE user_id = ?1 AND at > ?2");
        q.Bind(1, account->userId).Bind(2, env.Now() - Day);
        if (q.Step() && q.Int(0) >= MaxFeedbackPerDay) {
            outcome.reply = Reply::Failure(status::TooManyRequests, "Too many messages today. Please try again tomorrow.");
            return outcome;
        }
    }
    storage::Statement insert(db,
                              "INSERT OR IGNORE INTO feedback (user_id, name, email, description, device_type, "
                              "device_id, app_version, content_hash, at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    insert.Bind(1, account->userId).Bind(2, Field(p, "Name")).Bind(3, email).Bind(4, description)
        .Bind(5, wire::Integer(p, "DeviceType").value_or(0)).Bind(6, identity.deviceId)
        .Bind(7, Field(p, "AppVersion")).Bind(8, hash).Bind(9, env.Now()).Run();
    return outcome;
}

void OnReportBug(GameServer::Core& s, Request r, Done done) {
    // The closure owns a copy of the identity and the moved payload, so the job does not depend on
    // r, which ends with this call.
    s.RunStorage([identity = r.identity, p = std::move(r.payload)](Database& db, const Env& env) {
        return StoreBugReport(db, env, identity, p);
    }, std::move(done));
}

void OnStoreFeedback(GameServer::Core& s, Request r, Done done) {
    s.RunStorage([identity = r.identity, p = std::move(r.payload)](Database& db, const Env& env) {
        return StoreFeedback(db, env, identity, p);
    }, std::move(done));
}

}  // namespace

// Both feedback paths lead to one handler, so they share the duplicate check and the daily limit:
// a message sent through one and repeated through the other is stored once.
void RegisterSupport(GameServer::Core& state) {
    state.web["users/reportbug"] = OnReportBug;
    state.web["users/feedback/store"] = OnStoreFeedback;
    state.web["sendFeedback"] = OnStoreFeedback;
}

}  // namespace gameserver
