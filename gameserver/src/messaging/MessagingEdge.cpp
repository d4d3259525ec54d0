// Player messages: chat lines, emotes and room invitations, delivered with the sender's
// real identity to the sender too (the client shows its own lines only when they come back).
#include "Core.h"
#include "Wire.h"
#include "accounts/AccountStore.h"
#include "play/Flow.h"
#include "play/Live.h"
#include "messaging/MessageRules.h"

#include <algorithm>
#include <set>

namespace gameserver {
namespace {

using storage::Database;

// These two match the status column of friendships; Prepare reads rows with either value and
// ignores the rest.
constexpr int Blocked = 3;
constexpr int Accepted = 1;

/// The sender as stored and whom it may reach, read on the worker for the strand's delivery.
struct SenderCircle {
    messaging::Sender sender;
    // Other users' ids, taken from the accepted and the blocked rows. Deliver looks at blocked for
    // every send option, at friends only for ToUserIds.
    std::set<std::string> friends;
    std::set<std::string> blocked;
};
using PrepareResult = With<SenderCircle>;

// Runs on the storage worker: authenticates, then collects everything Deliver needs, so that the
// strand can deliver without touching the database. The actor is set only once the account is
// known, and OnSendMessage relies on that before it counts or delivers anything.
PrepareResult Prepare(Database& db, const Identity& identity) {
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Outcome::Fail(status::Unauthorised, SessionExpired);
    Outcome outcome = Outcome::Of(Reply::Success("Message sent."));
    outcome.actor = account->userId;
    SenderCircle circle;
    circle.sender = messaging::Sender{account->userId, account->name, account->profileImageType, account->profileImage,
                                      account->profileFrame, accounts::PublicSocialId(*account)};
    // The user may stand in either column, and the CASE picks the other one. A blocked row
    // therefore works both ways: with user_a = A and user_b = B, B lands in A's blocked set and A
    // in B's.
    storage::Statement q(db,
                         "SELECT CASE WHEN user_a = ?1 THEN user_b ELSE user_a END, status FROM friendships "
                         "WHERE (user_a = ?1 OR user_b = ?1) AND status IN (?2, ?3)");
    q.Bind(1, account->userId).Bind(2, Accepted).Bind(3, Blocked);
    while (q.Step()) (q.Int(1) == Blocked ? circle.blocked : circle.friends).insert(q.Text(0));
    return PrepareResult(std::move(outcome), std::move(circle));
}

// Collects the receiving connections first and pushes afterwards. Blocked users are left out
// whichever send option is used, and users without a connection are skipped silently.
void Deliver(GameServer::Core& state, const messaging::MessageRequest& request, const SenderCircle& circle,
             std::optional<ConnectionId> own) {
    const std::string& userId = circle.sender.userId;
    const messaging::Sender& sender = circle.sender;
    const std::set<std::string>& friends = circle.friends;
    const std::set<std::string>& blocked = circle.blocked;

    // A set, because the sender is also a member of its own party and among the bound connections;
    // each connection gets the message once.
    std::set<ConnectionId> targets;
    // The sender gets its own copy on its bound connection, or on the one the request came from
    // when it has none bound.
    if (auto mine = state.sessions.ConnectionOf(userId)) targets.insert(*mine);
    else if (own) targets.insert(*own);
    switch (request.sendTo) {
    case messaging::SendTo::ToAllPartyPlayer:
        for (const std::string& member : play::PartyOf(state, userId).members) {
            if (blocked.contains(member)) continue;
            if (auto connection = state.sessions.ConnectionOf(member)) targets.insert(*connection);
        }
        break;
    case messaging::SendTo::ToAllPlayers:
        for (ConnectionId connection : state.sessions.BoundConnections()) {
            const Sessions::Connection* bound = state.sessions.Find(connection);
            // A connection may have no user yet, so userId is tested before it is read for the
            // blocked lookup.
            if (bound != nullptr && bound->userId && !blocked.contains(*bound->userId)) targets.insert(connection);
        }
        break;
    case messaging::SendTo::ToUserIds:
        for (const auto& target : request.sendToUsers) {
            const auto& members = play::PartyOf(state, userId).members;
            const bool partyMember = std::find(members.begin(), members.end(), target) != members.end();
            // A named target must be a friend or share the party, and a block overrides both.
            // Others are dropped without telling the sender.
            if ((!friends.contains(target) && !partyMember) || blocked.contains(target)) continue;
            if (auto connection = state.sessions.ConnectionOf(target)) targets.insert(*connection);
        }
        break;
    }
    const Json delivery = messaging::BuildDelivery(request, sender);
    for (ConnectionId connection : targets) state.Push(connection, "ON_RECEIVE_MESSAGE", delivery);
}

// The payload is checked before any storage work, so a malformed message costs no query. The rest
// takes two steps: Prepare on the worker, then limits and delivery back on the strand.
void OnSendMessage(GameServer::Core& s, Request r, Done done) {
    std::string error;
    auto parsed = messaging::ParseMessage(r.payload, error);
    if (!parsed) return done(Outcome::Fail(status::BadRequest, error));
    // Shared ownership keeps the parsed message alive until the second step runs, long after this
    // function has returned.
    auto request = std::make_shared<messaging::MessageRequest>(std::move(*parsed));
    s.RunStorageWith<SenderCircle>([identity = r.identity](Database& db, const Env&) { return Prepare(db, identity); },
    [request, own = r.connection, done = std::move(done)](GameServer::Core& self, PrepareResult result) {
        Outcome& outcome = result.outcome;
        if (outcome.reply.IsOk() && outcome.actor) {
            const base::UtcTime now = self.Now();
            // Both limits are checked so a burst uses up the minute's budget as well.
            const bool second = self.messagesPerSecond.Allow(*outcome.actor, now);
            const bool minute = second && self.messagesPerMinute.Allow(*outcome.actor, now);
            if (!second || !minute) {
                outcome.reply = Reply::Failure(status::TooManyRequests, "You are sending messages too fast.");
            } else {
                Deliver(self, *request, result.data, own);
            }
        }
        done(std::move(outcome));
    });
}

}  // namespace

void RegisterMessaging(GameServer::Core& state) { state.socket["SEND_MESSAGE"] = OnSendMessage; }

}  // namespace gameserver
