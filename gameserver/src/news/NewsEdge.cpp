// Edges of the news: decode and authenticate, then the rules of news/News.
#include "Core.h"
#include "Wire.h"
#include "accounts/AccountStore.h"
#include "news/News.h"

#include <algorithm>

namespace gameserver {
namespace {

using storage::Database;
using Core = GameServer::Core;

// Names the actor on failed replies too, such as a news item that was not found, since the user is
// authenticated by then.
Outcome Authenticated(Reply reply, const std::string& userId) {
    Outcome outcome = Outcome::Of(std::move(reply));
    outcome.actor = userId;
    return outcome;
}

void OnGetNews(Core& s, Request r, Done done) {
    const std::int64_t page = std::max<std::int64_t>(1, wire::Integer(r.payload, "UserNewsPage").value_or(1));
    // Missing gives 10, 0 gives 1 and 500 gives 100.
    const std::int64_t limit = std::clamp<std::int64_t>(wire::Integer(r.payload, "UserNewsLimit").value_or(10), 1, 100);
    s.RunStorage([identity = r.identity, page, limit](Database& db, const Env& env) {
        auto account = accounts::Authenticate(db, identity);
        if (!account) return Outcome::Fail(status::Unauthorised, SessionExpired);
        // The cap keeps the offset small: at page 100000 and limit 100 it is 99,999 * 100 =
        // 9,999,900, so the product in ListNews cannot overflow however large a page was asked
        // for.
        return Authenticated(news::ListNews(db, env, account->userId, std::min<std::int64_t>(page, 100000), limit),
                             account->userId);
    }, std::move(done));
}

void OnSeenUserNews(Core& s, Request r, Done done) {
    const auto id = wire::Integer(r.payload, "UserNewsId");
    if (!id) return done(Outcome::Fail(status::BadRequest, "Bad request"));
    s.RunStorage([identity = r.identity, id = *id](Database& db, const Env& env) {
        // Opened before authentication and committed only on success, so the seen flag and the
        // rewards become permanent together or not at all.
        storage::Transaction transaction(db);
        auto account = accounts::Authenticate(db, identity);
        if (!account) return Outcome::Fail(status::Unauthorised, SessionExpired);
        Reply reply = news::MarkUserNewsSeen(db, env, account->userId, id);
        // IsOk has to be asked before the reply is moved away in the next statement.
        if (reply.IsOk()) transaction.Commit();
        return Authenticated(std::move(reply), account->userId);
    }, std::move(done));
}

}  // namespace

void RegisterNews(GameServer::Core& state) {
    state.socket["GET_NEWS"] = OnGetNews;
    state.socket["SEEN_USER_NEWS"] = OnSeenUserNews;
}

}  // namespace gameserver
