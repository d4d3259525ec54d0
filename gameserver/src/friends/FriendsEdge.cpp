// Edges of friends: the list, the search, requests and their answers.
#include "Core.h"

#include <base/Text.h>
#include "Wire.h"
#include "accounts/AccountStore.h"
#include "economy/DailyRewards.h"
#include "friends/FriendStore.h"
#include "play/Card.h"
#include "play/Flow.h"
#include "play/Live.h"
#include "profile/Snapshot.h"

#include <algorithm>

namespace gameserver {
namespace {

using friends::FriendStatus;
using storage::Database;

// The plain Outcome also converts to the With<...> results below, so storage jobs of either kind
// can end with the same session-expired reply.
Outcome Unauthorised() { return Outcome::Fail(status::Unauthorised, SessionExpired); }

/// "ON_UPDATE_PROFILE" to a user in the hub (never queued or in a match), with the live party.
void PushProfile(GameServer::Core& state, const std::string& userId) {
    // Checked before queuing the job, so no snapshot is built for someone who couldn't receive it.
    if (play::PresenceOf(state, userId) != Presence::Hub) return;
    state.RunStorage(
        [userId](Database& db, const Env& env) {
            // The snapshot is built inside the transaction and Commit comes last, so the early
            // return for a missing account leaves without committing.
            storage::Transaction transaction(db);
            auto account = accounts::Load(db, userId);
            if (!account) return Outcome::Fail(status::NotFound, "Player not found");
            // This has to run before BuildSnapshot, which takes the advanced days as an argument.
            const Json days = economy::AdvanceDailyRewards(db, env, userId);
            Outcome outcome = Outcome::Of(Reply::Success("Success", profile::BuildSnapshot(db, env, *account, days)));
            transaction.Commit();
            return outcome;
        },
        [userId](GameServer::Core& self, Outcome outcome) {
            // Presence is asked again because the player may have queued, entered a match or gone
            // offline while the storage job ran; in that case the snapshot is dropped.
            if (!outcome.reply.IsOk() || play::PresenceOf(self, userId) != Presence::Hub) return;
            Json snapshot = std::move(outcome.reply.content);
            // Party data comes from the live state in `self`, which the storage job doesn't have.
            // Its keys are laid over the snapshot and replace any of the same name.
            const Json party = play::PartyStateJson(self, play::PartyOf(self, userId));
            for (const auto& [key, value] : party.items()) snapshot[key] = value;
            play::PushTo(self, userId, "ON_UPDATE_PROFILE", snapshot);
        });
}

/// A friend request's follow-up: the player to tell, when the request is new.
using RequestResult = With<std::optional<std::string>>;

// Decides by the pair's stored link. No link, or one that is None or Declined, becomes a new
// request; a pending request from the other player becomes a friendship; the remaining cases are
// refused without a write. `data` is filled only for a new request, which is how
// OnSendFriendRequest knows whether to notify the target.
RequestResult SendRequest(Database& db, const Env& env, const Identity& identity, const std::string& target) {
    storage::Transaction transaction(db);
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Unauthorised();
    const std::string& me = account->userId;
    // Replies after authentication go through play::Acted with the caller's id. Unauthorised
    // can't, since no account is known at that point.
    auto refuse = [&](std::int64_t code, const char* text) { return play::Acted(Reply::Failure(code, text), me); };
    if (target == me) return refuse(status::BadRequest, "You can't send a friend request to yourself");
    // The empty test comes first so that an absent id doesn't cost an account lookup.
    if (target.empty() || !accounts::Load(db, target)) return refuse(status::NotFound, "Player not found");
    const auto link = friends::FindLink(db, me, target);
    if (link && link->status == FriendStatus::Accepted) return refuse(status::Conflict, "Already friends");
    if (link && link->status == FriendStatus::Blocked) return refuse(status::Forbidden, "You can't add this player");
    if (link && link->status == FriendStatus::Requested && link->requestedBy == me) {
        return refuse(status::Conflict, "Request already sent");
    }
    RequestResult outcome(play::Acted(Reply::Success("Friend request sent."), me));
    // The caller's own pending request was refused above, so a link still in Requested here was
    // asked for by the target.
    if (link && link->status == FriendStatus::Requested) {
        // Both asked: they are friends now.
        friends::StoreLink(db, me, target, FriendStatus::Accepted, link->requestedBy, env.Now());
        outcome.outcome.reply.message = "You are now friends.";
    } else {
        // A declined row is overwritten too, with the caller as the new asker, whoever asked the
        // first time.
        friends::StoreLink(db, me, target, FriendStatus::Requested, me, env.Now());
        outcome.data = target;
    }
    transaction.Commit();
    return outcome;
}

// Only the player who was asked can answer. If A asked B, the row has requestedBy A: B answering
// with requester A passes, while A answering with requester B gets "Friend request not found". A
// link that was already answered is no longer Requested and fails the same way. The stored row
// keeps the original asker.
Outcome RespondRequest(Database& db, const Env& env, const Identity& identity, const std::string& requester,
                       bool accepted) {
    storage::Transaction transaction(db);
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Unauthorised();
    const std::string& me = account->userId;
    const auto link = friends::FindLink(db, me, requester);
    if (requester == me || !link || link->status != FriendStatus::Requested || link->requestedBy != requester) {
        return play::Acted(Reply::Failure(status::NotFound, "Friend request not found"), me);
    }
    friends::StoreLink(db, me, requester, accepted ? FriendStatus::Accepted : FriendStatus::Declined, requester,
                       env.Now());
    transaction.Commit();
    return play::Acted(Reply::Success(accepted ? "Friend request accepted." : "Friend request declined."), me);
}

// Runs in two steps: the storage job authenticates and loads the friends' rows, then the
// continuation adds live state, sorts and shapes the reply.
void OnGetFriendList(GameServer::Core& s, Request r, Done done) {
    // The stored rows; the strand adds presence and parties, which only it knows.
    s.RunStorageWith<Json>(
        [identity = r.identity](Database& db, const Env&) -> With<Json> {
            auto account = accounts::Authenticate(db, identity);
            if (!account) return Unauthorised();
            return With<Json>(play::Acted(Reply::Success(), account->userId),
                              friends::Rows(db, friends::FriendIds(db, account->userId)));
        },
        [done = std::move(done)](GameServer::Core& self, With<Json> stored) {
            Outcome& outcome = stored.outcome;
            // A failed login arrives here with no rows and is passed on as it is.
            if (!outcome.reply.IsOk()) return done(std::move(outcome));
            std::vector<Json> rows;
            for (auto row : stored.data) {
                const std::string id = row.value("UserId", std::string());
                const Presence presence = play::PresenceOf(self, id);
                // Any presence other than Offline counts as online, so a friend who is queued or
                // in a match shows 1 here as well.
                row["Status"] = presence == Presence::Offline ? 0 : 1;
                row["PartyStatus"] = presence == Presence::InMatch || presence == Presence::AfterMatch ? 1 : 0;
                // A friend without a party is reported as their own host, so the field holds an id
                // either way.
                const party::Party* party = self.live->parties.Find(id);
                row["PartyHostUserId"] = party != nullptr ? party->host : id;
                rows.push_back(std::move(row));
            }
            // Online friends come first, then names in byte order, so "Zed" sorts before "adam".
            // Equal entries keep the order the store gave them.
            std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
                if (a["Status"] != b["Status"]) return a["Status"].get<int>() > b["Status"].get<int>();
                return a.value("Name", std::string()) < b.value("Name", std::string());
            });
            Json list = Json::array();
            for (auto& row : rows) {
                Json ordered = Json::object();
                // Copies exactly these keys, in this order. Anything else in the row is dropped,
                // and a key the row lacks comes out as null, because the non-const operator[]
                // creates it.
                for (const char* key : {"UserId", "Name", "Status", "PartyStatus", "PartyHostUserId",
                                        "ProfileImageType", "ProfileImage", "ProfileImageFrame", "SocialId"}) {
                    ordered[key] = row[key];
                }
                list.push_back(std::move(ordered));
            }
            outcome.reply.content = Json{{"Friends", std::move(list)}};
            done(std::move(outcome));
        });
}

void OnFindFriends(GameServer::Core& s, Request r, Done done) {
    const Json search = r.payload.value("Search", Json::object());
    // A "Search" that isn't an object, or one without a name, turns into empty text, which the
    // length check in the job refuses.
    const std::string text(base::Trim(search.is_object() ? wire::Text(search, "Name").value_or("") : ""));
    s.RunStorage(
        [identity = r.identity, text](Database& db, const Env&) {
            auto account = accounts::Authenticate(db, identity);
            if (!account) return Unauthorised();
            // The minimum is counted in code points and the maximum in bytes: three Cyrillic
            // letters take 6 bytes and pass, while two of them fail. The check follows
            // authentication so that its reply can carry the user's id.
            if (wire::CodePoints(text) < 3 || text.size() > 100) {
                return play::Acted(Reply::Failure(status::BadRequest, "Enter at least 3 characters"),
                                   account->userId);
            }
            return play::Acted(Reply::Success("Success", Json{{"Friends", friends::Search(db, account->userId, text)}}),
                               account->userId);
        },
        std::move(done));
}

void OnSendFriendRequest(GameServer::Core& s, Request r, Done done) {
    // A missing id becomes an empty string, which SendRequest answers with "Player not found". The
    // job looks at no more than its first 32 bytes.
    const std::string target = wire::Text(r.payload, "RequesteeUserId").value_or("");
    s.RunStorageWith<std::optional<std::string>>([identity = r.identity, target](Database& db, const Env& env) {
        return SendRequest(db, env, identity, target.substr(0, 32));
    },
    [done = std::move(done)](GameServer::Core& self, RequestResult result) {
        // `data` is empty when the request turned into a friendship, so no push goes out then. The
        // push is started before the caller's reply is handed over, because `result` is moved from
        // afterwards.
        if (result.outcome.reply.IsOk() && result.data) PushProfile(self, *result.data);
        done(std::move(result.outcome));
    });
}

void OnRespondFriendRequest(GameServer::Core& s, Request r, Done done) {
    const std::string requester = wire::Text(r.payload, "RequesterUserId").value_or("");
    // The answer must be present: without it the request ends here, before any storage job, and
    // the job's `*accepted` relies on that.
    const auto accepted = wire::Bool(r.payload, "IsRequestAccepted");
    if (!accepted) return done(Outcome::Fail(status::BadRequest, "Bad request"));
    s.RunStorage([identity = r.identity, requester, accepted](Database& db, const Env& env) {
        return RespondRequest(db, env, identity, requester.substr(0, 32), *accepted);
    }, std::move(done));
}

}  // namespace

// Binds the socket message names to the handlers above; a name that is already registered would be
// replaced.
void RegisterFriends(GameServer::Core& state) {
    state.socket["GET_FRIEND_LIST"] = OnGetFriendList;
    state.socket["FIND_FRIENDS"] = OnFindFriends;
    state.socket["SEND_FRIEND_REQUEST"] = OnSendFriendRequest;
    state.socket["RESPONSE_FRIEND_REQUEST"] = OnRespondFriendRequest;
}

}  // namespace gameserver
