// Web paths of the boards: games won, the running tournament and past winners.
#include "Core.h"
#include "Wire.h"
#include "accounts/AccountStore.h"
#include "leaderboard/LeaderboardStore.h"

#include <algorithm>

namespace gameserver {

namespace {

void OnGetLeaderboards(GameServer::Core& s, Request r, Done done) {
    s.RunStorage(
        [identity = r.identity](storage::Database& db, const Env& env) {
            // Reading the boards can also write: Boards calls EnsurePeriods, which inserts the
            // current month and week when they don't exist yet. The transaction keeps those
            // inserts together with the reads.
            storage::Transaction transaction(db);
            if (!accounts::Authenticate(db, identity)) return Outcome::Fail(status::Unauthorised, SessionExpired);
            Outcome outcome = Outcome::Of(Reply::Success("Success", leaderboard::Boards(db, env)));
            transaction.Commit();
            return outcome;
        },
        std::move(done));
}

void OnGetWinners(GameServer::Core& s, Request r, Done done) {
    // Pages count from 0. With both clamps the offset that Winners computes as page * limit stays
    // within 500,000.
    const std::int64_t page = std::clamp<std::int64_t>(wire::Integer(r.payload, "Page").value_or(0), 0, 10000);
    const std::int64_t limit = std::clamp<std::int64_t>(wire::Integer(r.payload, "Limit").value_or(10), 1, 50);
    s.RunStorage(
        [identity = r.identity, page, limit](storage::Database& db, const Env& env) {
            // No transaction is opened here, because Winners only selects and never creates
            // periods.
            if (!accounts::Authenticate(db, identity)) return Outcome::Fail(status::Unauthorised, SessionExpired);
            return Outcome::Of(Reply::Success("Success", leaderboard::Winners(db, env, page, limit)));
        },
        std::move(done));
}

}  // namespace

// Binds both web paths to their handlers; each handler authenticates the caller itself, inside its
// storage job.
void RegisterLeaderboards(GameServer::Core& state) {
    state.web["leaderboards"] = OnGetLeaderboards;
    state.web["leaderboards/winners"] = OnGetWinners;
}

}  // namespace gameserver
