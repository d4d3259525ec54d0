// Edges of player support: bug reports and feedback, stored for the operator. A retried
// report (same sender, same content) is stored once and answered as the first.
#include "State.h"
#include "Wire.h"
#include "accounts/AccountStore.h"
#include "accounts/Passwords.h"

namespace gameserver {
namespace {

using storage::Database;

constexpr std::size_t MaxFileData = 4 * 1024 * 1024;
constexpr std::size_t MaxText = 10000;

std::string Field(const Json& p, const char* key) {
    std::string text = wire::Text(p, key).value_or("");
    if (text.size() > MaxText) text.resize(MaxText);
    return text;
}

Outcome StoreBugReport(Database& db, const Env& env, const Identity& identity, const Json& p) {
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Outcome::Fail(status::Unauthorised, SessionExpired);
    const std::string fileData = wire::Text(p, "FileData").value_or("");
    Outcome outcome = Outcome::Of(Reply::Success("Thank you! Your report was sent."));
    outcome.actor = account->userId;
    if (fileData.size() > MaxFileData) {
        outcome.reply = Reply::Failure(status::BadRequest, "Report too large");
        return outcome;
    }
    const std::string description = Field(p, "BugDescription");
    const std::string email = Field(p, "BugEmail");
    const std::string hash = accounts::Sha256Hex(account->userId + "\n" + email + "\n" + description + "\n" + fileData);
    storage::Statement insert(db,
                              "INSERT OR IGNORE INTO bug_reports (user_id, name, email, description, device_type, "
                              "device_id, app_version, file_data, content_hash, at) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    insert.Bind(1, account->userId).Bind(2, Field(p, "Name")).Bind(3, email).Bind(4, description)
        .Bind(5, wire::Integer(p, "DeviceType").value_or(0)).Bind(6, identity.deviceId)
        .Bind(7, Field(p, "AppVersion")).Bind(8, fileData).Bind(9, hash).Bind(10, env.Now()).Run();
    return outcome;
}

Outcome StoreFeedback(Database& db, const Env& env, const Identity& identity, const Json& p) {
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Outcome::Fail(status::Unauthorised, SessionExpired);
    const std::string description = Field(p, "Description");
    const std::string email = Field(p, "Email");
    const std::string hash = accounts::Sha256Hex(account->userId + "\n" + email + "\n" + description);
    storage::Statement insert(db,
                              "INSERT OR IGNORE INTO feedback (user_id, name, email, description, device_type, "
                              "device_id, app_version, content_hash, at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    insert.Bind(1, account->userId).Bind(2, Field(p, "Name")).Bind(3, email).Bind(4, description)
        .Bind(5, wire::Integer(p, "DeviceType").value_or(0)).Bind(6, identity.deviceId)
        .Bind(7, Field(p, "AppVersion")).Bind(8, hash).Bind(9, env.Now()).Run();
    Outcome outcome = Outcome::Of(Reply::Success("Thank you for your feedback!"));
    outcome.actor = account->userId;
    return outcome;
}

}  // namespace

void RegisterSupport(GameServer::State& state) {
    state.web["users/reportbug"] = [](GameServer::State& s, Request r, Done done) {
        s.RunStorage([identity = r.identity, p = std::move(r.payload)](Database& db, const Env& env) {
            return StoreBugReport(db, env, identity, p);
        }, std::move(done));
    };
    state.web["users/feedback/store"] = [](GameServer::State& s, Request r, Done done) {
        s.RunStorage([identity = r.identity, p = std::move(r.payload)](Database& db, const Env& env) {
            return StoreFeedback(db, env, identity, p);
        }, std::move(done));
    };
    state.web["sendFeedback"] = state.web["users/feedback/store"];
}

}  // namespace gameserver
