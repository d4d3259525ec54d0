// Edges of a running match: the creator's room report, births, deaths, hits, healing,
// mineral points, the game-over report, revives, rejoin and leave. Every number a client
// sends is range-checked here; the rules are MatchCore's.
#include "Core.h"
#include "Wire.h"
#include "documents/Documents.h"
#include "economy/Grants.h"
#include "economy/Ledger.h"
#include "match/MatchCore.h"
#include "play/Card.h"
#include "play/Flow.h"
#include "play/Live.h"

namespace gameserver {
namespace {

using match::Match;
using match::Phase;
using storage::Database;

constexpr const char* GameNotFound = "Game not found";

Outcome Fail(const std::string& user, std::int64_t code, const char* text) {
    return play::Acted(Reply::Failure(code, text), user);
}
Outcome Ok(const std::string& user) { return play::Acted(Reply::Success(), user); }

// The cut to 32 characters bounds the lookup key and cannot shorten a real id, since NewRoomId
// makes "M" plus 15 characters, 16 in all. Where no text is found the key is empty.
std::string RoomIdOf(const Json& p) { return wire::Text(p, "RoomId").value_or("").substr(0, 32); }

/// The match a report names, when the caller plays in it.
struct Found {
    std::shared_ptr<Match> match;
    // Borrowed pointer into match->players, so it lives no longer than the match held above and
    // relies on that vector staying fixed from Setup on.
    match::Participant* self = nullptr;
};
// A returned Outcome is the refusal to send back as it is; nullopt means both fields of found are
// set. Bots count as not playing, so nobody can act under a bot's id. The phase and the left flag
// are not looked at here; they are left to the caller and the rule it calls.
std::optional<Outcome> Locate(GameServer::Core& s, const Json& payload, const std::string& user, Found& found) {
    found.match = s.live->Find(RoomIdOf(payload));
    if (!found.match) return Fail(user, status::NotFound, GameNotFound);
    found.self = found.match->Find(user);
    if (found.self == nullptr || found.self->isBot) return Fail(user, status::Forbidden, "You are not in this game");
    return std::nullopt;
}

void RoomStatus(GameServer::Core& s, Request& r, const std::string& user, Done done) {
    auto m = s.live->Find(RoomIdOf(r.payload));
    if (!m) return done(Fail(user, status::NotFound, GameNotFound));
    if (m->creator != user) return done(Fail(user, status::Forbidden, "Only the room creator can do this"));
    const auto created = wire::Bool(r.payload, "isRoomCreated");
    if (!created) return done(Fail(user, status::BadRequest, "Bad request"));
    done(Ok(user));
    // The reply has already gone out, so a repeated report is acknowledged but changes nothing: a
    // second isRoomCreated in Starting does not reset startingAt or push again.
    if (m->state != Phase::Setup) return;
    if (*created) {
        // State and start time are set before the push, which is built from the match as it
        // stands.
        m->state = Phase::Starting;
        m->startingAt = s.Now();
        play::PushStarting(s, *m);
    } else {
        play::CancelMatch(s, m);
    }
}

void Birth(GameServer::Core& s, Request& r, const std::string& user, Done done) {
    Found f;
    if (auto refused = Locate(s, r.payload, user, f)) return done(std::move(*refused));
    // A report without a health number spawns with kMaxHealth, 120.
    const std::int64_t health = wire::Integer(r.payload, "Health").value_or(match::kMaxHealth);
    const bool changed = match::Birth(*f.match, user, health);
    done(Ok(user));
    if (changed) play::PushStarting(s, *f.match);
}

void Death(GameServer::Core& s, Request& r, const std::string& user, Done done) {
    Found f;
    if (auto refused = Locate(s, r.payload, user, f)) return done(std::move(*refused));
    const std::string killer = wire::Text(r.payload, "KilledByUserId").value_or("-1").substr(0, 32);
    const std::string weapon = wire::Text(r.payload, "WeaponId").value_or("").substr(0, 256);
    const Json position = r.payload.value("DeathPosition", Json());
    // A position that is not an object, or whose text is over 256 bytes, is replaced by null; the
    // death itself is still handed to the rules.
    const Json place = position.is_object() && position.dump().size() <= 256 ? position : Json();
    const auto outcome = match::Death(*f.match, user, killer, weapon, place, s.Now());
    done(Ok(user));
    if (!outcome.counted) return;
    // The push with this death goes out before the match is ended, because EndMatch works on the
    // same match and would otherwise come first. The reply was sent above, so EndMatch gets no
    // callback.
    play::PushStarting(s, *f.match, outcome.lastDeath);
    if (outcome.ends) play::EndMatch(s, f.match, std::nullopt, Json::object(), nullptr);
}

void GameOver(GameServer::Core& s, Request& r, const std::string& user, Done done) {
    Found f;
    if (auto refused = Locate(s, r.payload, user, f)) return done(std::move(*refused));
    Match& m = *f.match;
    // A report that arrives after the end is a success, not an error: when two clients report the
    // same ending, the second finds GameOver and gets a plain Ok. Setup and Canceled fall through
    // to the Conflict below.
    if (m.state == Phase::GameOver || m.state == Phase::Closed) return done(Ok(user));
    if (m.state != Phase::Starting) return done(Fail(user, status::Conflict, "The game is not over yet"));
    const Json& p = r.payload;
    if (p.dump().size() > 64 * 1024) return done(Fail(user, status::BadRequest, "Bad request"));
    std::optional<std::string> technical;
    // Real-player matches need a verdict from MayEnd, which is told through the callback who still
    // has a connection. Accepted leaves technical empty; Technical names the reporter, whose team
    // then takes the win. Story and bot matches skip this and end on the report's values.
    if (!m.IsOffline()) {
        const auto verdict = match::MayEnd(m, user, wire::Bool(p, "IsTechnicalGameOver").value_or(false), s.Now(),
                                           [&](const std::string& id) { return s.sessions.ConnectionOf(id).has_value(); });
        if (verdict == match::EndVerdict::Refused) return done(Fail(user, status::Conflict, "The game is not over yet"));
        if (verdict == match::EndVerdict::Technical) technical = user;
    }
    // The report is rebuilt from three fields, so nothing else in the payload reaches EndMatch,
    // and a missing field gets a neutral default.
    Json report = Json::object();
    report["IsLevelCompleted"] = wire::Bool(p, "IsLevelCompleted").value_or(false);
    report["UsersState"] = p.value("UsersState", Json::object());
    report["TeamScores"] = p.value("TeamScores", Json::object());
    // Holding done in a shared pointer keeps the callback copyable. Unlike in Death, the reply is
    // sent from EndMatch's callback and not before the call.
    auto shared = std::make_shared<Done>(std::move(done));
    play::EndMatch(s, f.match, technical, report, [shared, user] { (*shared)(Ok(user)); });
}

void Heal(GameServer::Core& s, Request& r, const std::string& user, Done done) {
    Found f;
    if (auto refused = Locate(s, r.payload, user, f)) return done(std::move(*refused));
    const auto health = wire::Integer(r.payload, "Health");
    if (!health) return done(Fail(user, status::BadRequest, "Bad request"));
    const bool changed = match::Heal(*f.match, user, *health);
    done(Ok(user));
    // The new health stays recorded in offline matches too; just the push is skipped. The empty
    // object stands in for the last damage, as no hit caused this change.
    if (changed && !f.match->IsOffline()) {
        play::Broadcast(s, *f.match, "ON_PLAYER_HEALTH_UPDATE", match::HealthPush(*f.match, Json::object()));
    }
}

void Damage(GameServer::Core& s, Request& r, const std::string& user, Done done) {
    auto m = s.live->Find(RoomIdOf(r.payload));
    if (!m) return done(Fail(user, status::NotFound, GameNotFound));
    const Json data = r.payload.value("DamageData", Json());
    if (!data.is_object() || data.dump().size() > 1024) return done(Fail(user, status::BadRequest, "Bad request"));
    const std::string sender = wire::Text(data, "SenderId").value_or("-1");
    const std::string receiver = wire::Text(data, "ReceiverId").value_or("-1");
    const match::Participant* bySender = m->Find(sender);
    // A hit has one rightful reporter. If the sender is a human participant, it must be the
    // sender; if it is a bot or unknown, such as the "-1" default, it must be the receiver. With
    // human A hitting B, A's report passes and B's is refused; with bot A, B's passes.
    const bool allowed = bySender != nullptr && !bySender->isBot ? sender == user : receiver == user;
    if (!allowed || m->Find(user) == nullptr) return done(Fail(user, status::Forbidden, "Not allowed"));
    const auto value = wire::Integer(data, "DamageValue");
    // A missing value short-circuits, so the optional is not read while empty. A hit that does not
    // apply still gets a success reply, but no push.
    const bool applied = value && match::Damage(*m, sender, receiver, *value, s.Now());
    done(Ok(user));
    if (applied && !m->IsOffline()) play::Broadcast(s, *m, "ON_PLAYER_HEALTH_UPDATE", match::HealthPush(*m, data));
}

void PlaceMinerals(GameServer::Core& s, Request& r, const std::string& user, Done done) {
    Found f;
    if (auto refused = Locate(s, r.payload, user, f)) return done(std::move(*refused));
    const Json points = r.payload.value("MineralPoints", Json::object());
    // Up to 64 points are taken; a larger table or a non-object is dropped whole, and the reply is
    // a success either way.
    if (points.is_object() && points.size() <= 64) match::PlaceMinerals(*f.match, points);
    done(Ok(user));
}

void Collect(GameServer::Core& s, Request& r, const std::string& user, Done done) {
    Found f;
    if (auto refused = Locate(s, r.payload, user, f)) return done(std::move(*refused));
    const std::string point = wire::Text(r.payload, "MineralPointId").value_or("").substr(0, 32);
    switch (match::Collect(*f.match, user, point)) {
    case match::CollectOutcome::Collected:
        done(Ok(user));
        play::PushStarting(s, *f.match);
        return;
    case match::CollectOutcome::AlreadyCollected:
        return done(Fail(user, status::Conflict, "Already collected"));
    case match::CollectOutcome::NotAllowed:
        return done(Fail(user, status::Conflict, "Mineral point not available"));
    }
}

void Rejoin(GameServer::Core& s, Request& r, const std::string& user, Done done) {
    auto m = s.live->Find(RoomIdOf(r.payload));
    // A canceled match is answered exactly like an unknown room.
    if (!m || m->state == Phase::Canceled) return done(Fail(user, status::NotFound, GameNotFound));
    if (m->state == Phase::GameOver || m->state == Phase::Closed) {
        if (m->IsOffline()) return done(Fail(user, status::Gone, "The game is over"));
        return done(play::Acted(Reply::Success("Success", match::RejoinContent(*m)), user));
    }
    match::Participant* p = m->Find(user);
    const bool watcher = m->watchers.contains(user);
    // Players still in the match and known watchers pass. Of the rest, a participant who left is
    // refused even in a custom room, while someone who never played may join a match with a custom
    // room code as a watcher.
    if ((p == nullptr || p->left) && !watcher) {
        if (m->customRoomCode.empty() || p != nullptr) return done(Fail(user, status::NotFound, GameNotFound));
        // A late viewer of a custom room's match watches it.
        m->watchers.insert(user);
    }
    if (m->state != Phase::Starting) return done(Fail(user, status::Conflict, "The game has not started yet"));
    // Watchers have no participant record, hence the null check.
    if (p != nullptr) p->disconnectedSince.reset();
    s.live->matchOf[user] = m->roomId;
    s.sessions.SetPresence(user, Presence::InMatch);
    play::SyncRoster(s, *m);
    done(play::Acted(Reply::Success("Success", match::RejoinContent(*m)), user));
}

void LeaveGame(GameServer::Core& s, Request& r, const std::string& user, Done done) {
    auto m = s.live->Find(RoomIdOf(r.payload));
    // Leaving succeeds for the client in every case, even for an unknown or finished room; what
    // follows is the server's own tidying.
    done(Ok(user));
    if (!m || (m->state != Phase::Setup && m->state != Phase::Starting)) return;
    // Read before match::Leave runs, so that it tells what the user was before leaving.
    const bool wasWatcher = m->watchers.contains(user);
    if (!match::Leave(*m, user) && !wasWatcher) return;
    play::ReleasePlayer(s, *m, user);
    play::SyncRoster(s, *m);
    // A watcher's departure does not touch the game, so it ends here. For players, the creator
    // leaving in Setup cancels the match, while another player leaving then changes the roster
    // alone.
    if (wasWatcher) return;
    if (m->state == Phase::Setup) {
        if (m->creator == user) play::CancelMatch(s, m);
        return;
    }
    if (m->IsOffline()) {
        // The player walked away from its story or bot match: a lost game, no rewards.
        play::EndMatch(s, m, std::nullopt, Json{{"IsLevelCompleted", false}, {"UsersState", Json::object()}}, nullptr);
        return;
    }
    play::PushStarting(s, *m);
}

void Revive(GameServer::Core& s, Request& r, const std::string& user, Done done) {
    auto m = s.live->MatchOf(user);
    if (!m || m->mode != static_cast<int>(match::Mode::Story) || m->state != Phase::Starting) {
        return done(Fail(user, status::NotFound, GameNotFound));
    }
    match::Participant* p = m->Find(user);
    const auto count = wire::Integer(r.payload, "ReviveCount");
    // The count must be exactly the next one: with revives at 0 only 1 passes, so a repeated or
    // skipped number is refused.
    if (p == nullptr || !count || *count != p->revives + 1) return done(Fail(user, status::Conflict, "Revive not allowed"));
    const Json prices = s.live->settings.value("StorymodePlayerRevivePrices", Json::object());
    // Prices are keyed by the count as text, such as "1". A count without an entry yields null and
    // ends in "Revive not available", so the table also limits how many revives can be bought.
    const Json price = prices.is_object() ? prices.value(std::to_string(*count), Json()) : Json();
    const auto coins = price.is_object() ? wire::Integer(price, "Coins") : std::nullopt;
    const auto type = price.is_object() ? wire::Integer(price, "CoinType") : std::nullopt;
    if (!coins || !type || *coins < 0 || *coins > 1'000'000 || (*type != 1 && *type != 2)) {
        return done(Fail(user, status::NotFound, "Revive not available"));
    }
    // Exactly one of the two amounts can be non-zero. A price of 50 with CoinType 2 gives gold 50
    // and space 0, passed on negated as -50 and 0.
    const std::int64_t gold = *type == 2 ? *coins : 0, space = *type == 1 ? *coins : 0;
    const std::string reference = m->roomId + "#" + std::to_string(*count);
    // The first function does the storage work on copied values and leaves the match alone; the
    // second gets the outcome and updates the match, which its captured pointer keeps alive
    // meanwhile.
    s.RunStorage(
        [user, gold, space, reference](Database& db, const Env& env) {
            storage::Transaction transaction(db);
            if (!economy::ChangeCoins(db, user, -gold, -space, "StoryModeRevive", reference, env.Now())) {
                return Fail(user, status::NotEnoughCoins, "You don't have enough coins!");
            }
            // Balances are read after the charge and inside the same transaction, so the reply
            // shows the new amounts. The refusal above returns without reaching Commit.
            Outcome outcome = play::Acted(Reply::Success("Success", economy::BalancesContent(db, user)), user);
            transaction.Commit();
            return outcome;
        },
        [m, user, done = std::move(done)](GameServer::Core&, Outcome outcome) {
            // The revive is counted after the payment has succeeded, so a refused charge leaves
            // the same count open for another try.
            if (outcome.reply.IsOk()) {
                if (match::Participant* own = m->Find(user)) ++own->revives;
            }
            done(std::move(outcome));
        });
}

// Binds an event to a handler through play::WithUser, which supplies the user argument the
// handlers take. The handler is captured by value because the stored function outlives this call.
void On(GameServer::Core& state, const char* event, play::UserHandler handler) {
    state.socket[event] = [handler](GameServer::Core& s, Request r, Done done) {
        play::WithUser(s, std::move(r), std::move(done), handler);
    };
}

}  // namespace

// The strings are the names clients send, so they must stay as they are even if a handler is
// renamed.
void RegisterMatch(GameServer::Core& state) {
    On(state, "UPDATE_MATCH_MATCHING_STATUS", RoomStatus);
    On(state, "REPORT_PLAYER_BIRTH", Birth);
    On(state, "REPORT_PLAYER_DEATH", Death);
    On(state, "REPORT_GAME_OVER", GameOver);
    On(state, "REPORT_HEALTH_CHANGE", Heal);
    On(state, "REPORT_HEALTH_DAMAGE", Damage);
    On(state, "UPDATE_MINERAL_POINTS", PlaceMinerals);
    On(state, "COLLECT_MINERAL_POINT", Collect);
    On(state, "REJOIN_GAME", Rejoin);
    On(state, "LEAVE_GAME", LeaveGame);
    On(state, "REPORT_PLAYER_REVIVE", Revive);
}

}  // namespace gameserver
