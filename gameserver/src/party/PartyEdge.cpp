// Edges of parties: leave, join by invitation, promote, kick, the host's selection and
// invitations. Parties live on the logic strand; only the friendship check and the
// selection write touch storage.
#include "Core.h"
#include "Wire.h"
#include "friends/FriendStore.h"
#include "party/Parties.h"
#include "play/Card.h"
#include "play/Flow.h"
#include "play/Live.h"

namespace gameserver {
namespace {

using party::Party;
using party::PartyActivity;
using play::PlayerCard;
using storage::Database;

// Added to the clock when an invitation is made; Join refuses once that time is reached.
constexpr std::chrono::minutes kInvitationLife{10};
constexpr const char* WhileMatchmaking = "Cannot change while matchmaking";

Outcome Fail(const std::string& user, std::int64_t code, const char* text) {
    return play::Acted(Reply::Failure(code, text), user);
}

// Any one of the three is enough. The match lookup is asked separately, so a user who still
// belongs to a live match counts as busy whatever its presence says.
bool Busy(GameServer::Core& state, const std::string& user) {
    const Presence presence = play::PresenceOf(state, user);
    return presence == Presence::InMatch || presence == Presence::Queued || state.live->MatchOf(user) != nullptr;
}

// Only a queued party holds its members; the state InMatch does not stop a user from leaving here.
void LeaveParty(GameServer::Core& s, Request& r, const PlayerCard& me, Done done) {
    Party& party = play::PartyOf(s, me.userId);
    if (party.members.size() <= 1) return done(Fail(me.userId, status::Conflict, "You are not in a party"));
    if (party.state == PartyActivity::Queued) return done(Fail(me.userId, status::Conflict, "Cannot leave while matchmaking"));
    (void)r;
    const auto old = s.live->parties.Leave(me.userId);
    if (old) {
        // The old party is looked up again by the id Leave returned, and its remaining members see
        // the new list and perhaps a new host.
        if (Party* rest = s.live->parties.ById(*old)) play::PushParty(s, *rest);
    }
    // PartyOf is called again because the reference above still names the old party, which no
    // longer contains this user.
    done(play::Acted(Reply::Success("You left the party.", play::PartyStateJson(s, play::PartyOf(s, me.userId))), me.userId));
}

void Promote(GameServer::Core& s, Request& r, const PlayerCard& me, Done done) {
    // A missing field becomes an empty id, which matches no member and ends as "Player is not in
    // your party".
    const std::string target = wire::Text(r.payload, "NewPartyHostUserId").value_or("");
    Party& party = play::PartyOf(s, me.userId);
    if (party.host != me.userId) return done(Fail(me.userId, status::Forbidden, "Only the party host can do this"));
    if (std::find(party.members.begin(), party.members.end(), target) == party.members.end()) {
        return done(Fail(me.userId, status::NotFound, "Player is not in your party"));
    }
    // Checked after host and membership, so a caller with no right to promote gets that answer
    // rather than the matchmaking one.
    if (party.state != PartyActivity::Idle) return done(Fail(me.userId, status::Conflict, WhileMatchmaking));
    party.host = target;
    play::PushParty(s, party);
    done(play::Acted(Reply::Success("Party host changed."), me.userId));
}

void Kick(GameServer::Core& s, Request& r, const PlayerCard& me, Done done) {
    const std::string target = wire::Text(r.payload, "KickPlayerUserId").value_or("");
    Party& party = play::PartyOf(s, me.userId);
    if (party.host != me.userId) return done(Fail(me.userId, status::Forbidden, "Only the party host can do this"));
    // Without this the host would go through Leave below, which hands the party to the next
    // member.
    if (target == me.userId) return done(Fail(me.userId, status::BadRequest, "You can't remove yourself"));
    if (std::find(party.members.begin(), party.members.end(), target) == party.members.end()) {
        return done(Fail(me.userId, status::NotFound, "Player is not in your party"));
    }
    if (party.state != PartyActivity::Idle) return done(Fail(me.userId, status::Conflict, WhileMatchmaking));
    const std::uint64_t id = party.id;
    // Leave gives the target a solo party with the same selection, so two pushes follow: one for
    // the party that stays, one for the target's new party.
    s.live->parties.Leave(target);
    if (Party* rest = s.live->parties.ById(id)) play::PushParty(s, *rest);
    play::PushParty(s, play::PartyOf(s, target));
    done(play::Acted(Reply::Success("Player removed from the party."), me.userId));
}

// Every check runs before the user leaves its current party, so a refused join leaves it where it
// was.
void Join(GameServer::Core& s, Request& r, const PlayerCard& me, Done done) {
    const std::string host = wire::Text(r.payload, "PartyHostUserId").value_or("");
    const Party* target = s.live->parties.Find(host);
    // The named user must be the host right now. If A invites C and then promotes B, C has to name
    // B; the invitation still holds, because it is tied to the party id and not to the host.
    if (target == nullptr || target->host != host) return done(Fail(me.userId, status::NotFound, "Party not found"));
    const std::uint64_t targetId = target->id;
    if (!s.live->parties.HasInvitation(me.userId, targetId, s.Now())) {
        return done(Fail(me.userId, status::Forbidden, "Invitation expired"));
    }
    // This may add a solo party to the map, but target stays valid since std::map does not move
    // its entries.
    Party& own = play::PartyOf(s, me.userId);
    // A user who is already inside gets a plain success and nothing changes.
    if (own.id == targetId) {
        return done(play::Acted(Reply::Success("You joined the party.", play::PartyStateJson(s, own)), me.userId));
    }
    if (target->state != PartyActivity::Idle) return done(Fail(me.userId, status::Conflict, "Party is in a game"));
    if (target->members.size() >= party::kCapacity) return done(Fail(me.userId, status::Conflict, "Party is full"));
    if (own.state != PartyActivity::Idle || Busy(s, me.userId)) {
        return done(Fail(me.userId, status::Conflict, "You are in a game"));
    }
    // Must come before Join, which would otherwise leave the user in the old party's member list
    // as well. For a solo user Leave returns nullopt, and Join erases that party itself.
    if (const auto old = s.live->parties.Leave(me.userId)) {
        if (Party* rest = s.live->parties.ById(*old)) play::PushParty(s, *rest);
    }
    s.live->parties.Join(me.userId, targetId);
    // Not null: the party was found above, and neither Leave nor Join erases the target.
    Party* joined = s.live->parties.ById(targetId);
    play::PushParty(s, *joined, me.userId);
    done(play::Acted(Reply::Success("You joined the party.", play::PartyStateJson(s, *joined)), me.userId));
}

/// Clamps the host's selection into what exists and what the user has unlocked.
party::Selection Clamped(const Json& p, const PlayerCard& me, const catalogue::Catalogue& catalogue, const party::Selection& now) {
    // A missing or unreadable value keeps the current one; others are pulled into the range, so a
    // mode of 7 becomes 3.
    auto read = [&](const char* key, int fallback, int low, int high) {
        const auto v = wire::Integer(p, key);
        if (!v) return fallback;
        // std::clamp needs low <= high. An empty catalogue list gives a high of 0 - 1 = -1, which
        // the max raises to 0.
        return static_cast<int>(std::clamp<std::int64_t>(*v, low, std::max(low, high)));
    };
    party::Selection s;
    s.mode = read("CurrentGameMode", now.mode, 0, 3);
    // The lower of the user's progress and the last level in the catalogue is the upper bound:
    // with 12 unlocked and 10 levels it is min(12, 9) = 9.
    s.storyLevel = read("StorymodeHumanLevel", now.storyLevel, 0,
                        std::min(me.unlockedStoryLevel, catalogue.StoryLevelCount() - 1));
    s.teamMap = read("DeathMatchMapIndex", now.teamMap, 0, catalogue.TeamMapCount() - 1);
    s.survivalMap = read("SurvivalModeMapIndex", now.survivalMap, 0, catalogue.SurvivalMapCount() - 1);
    return s;
}

// Changes the live party first and then stores the choice for the host. The reply is sent through
// the storage step, while the push to the party does not wait for it.
void UpdatePartyData(GameServer::Core& s, Request& r, const PlayerCard& me, Done done) {
    Party& party = play::PartyOf(s, me.userId);
    if (party.host != me.userId) {
        // A member's screens show the host's choice again.
        play::PushTo(s, me.userId, "ON_PARTY_UPDATE_DATA", play::PartyStateJson(s, party));
        return done(play::Acted(Reply::Success(), me.userId));
    }
    // Clamped before the state check, because the comparison below needs the values that would
    // really be set.
    const party::Selection wanted = Clamped(r.payload, me, *s.env->catalogue, party.selection);
    if (party.state != PartyActivity::Idle) {
        // A client that repeats the current choice while queued or playing gets a success; only a
        // real change is refused.
        if (wanted == party.selection) return done(play::Acted(Reply::Success(), me.userId));
        return done(Fail(me.userId, status::Conflict, WhileMatchmaking));
    }
    party.selection = wanted;
    // The host's live card holds a mode of its own and has to follow the party's.
    s.live->cards[me.userId].mode = wanted.mode;
    play::PushParty(s, party, me.userId);
    // Copied for the worker, as the job may run after this call and its me reference are gone.
    const std::string user = me.userId;
    s.RunStorage(
        [user, wanted](Database& db, const Env&) {
            // An update only: without a selection row for the user it stores nothing and raises no
            // error.
            storage::Statement q(db, "UPDATE selection SET mode = ?2, story_level = ?3, team_map = ?4, "
                                     "survival_map = ?5 WHERE user_id = ?1");
            q.Bind(1, user).Bind(2, wanted.mode).Bind(3, wanted.storyLevel).Bind(4, wanted.teamMap).Bind(5, wanted.survivalMap).Run();
            return play::Acted(Reply::Success(), user);
        },
        std::move(done));
}

// Runs in two steps: the friendship is read on the worker, then the second lambda does the rest on
// the strand. Presence and party are looked up only in that second step, because they can change
// while the query runs. Any member may invite, not just the host.
void Invite(GameServer::Core& s, Request& r, const PlayerCard& me, Done done) {
    // At most 32 bytes are kept; a missing field becomes an empty id.
    const std::string invitee = wire::Text(r.payload, "InviteeUserId").value_or("").substr(0, 32);
    const std::string user = me.userId;
    // Whether the invitee is a friend: stored, so read on the worker; the rest is live state.
    s.RunStorageWith<bool>(
        [user, invitee](Database& db, const Env&) {
            // The comparison comes first, so naming oneself skips the query and ends in the same
            // refusal as naming a stranger.
            return With<bool>(play::Acted(Reply::Success(), user), invitee != user && friends::AreFriends(db, user, invitee));
        },
        [me, invitee, done = std::move(done)](GameServer::Core& self, With<bool> checked) {
            Outcome& outcome = checked.outcome;
            if (!outcome.reply.IsOk()) return done(std::move(outcome));
            if (!checked.data) {
                return done(Fail(me.userId, status::Forbidden, "You can only invite your friends"));
            }
            const Presence presence = play::PresenceOf(self, invitee);
            if (presence == Presence::Offline) return done(Fail(me.userId, status::Conflict, "Player is offline"));
            // Only a user in the hub can be invited; Busy also catches one whose presence says hub
            // while a live match still lists it.
            if (presence != Presence::Hub || Busy(self, invitee)) {
                return done(Fail(me.userId, status::Conflict, "Player is in a game"));
            }
            Party& party = play::PartyOf(self, me.userId);
            if (std::find(party.members.begin(), party.members.end(), invitee) != party.members.end()) {
                return done(Fail(me.userId, status::Conflict, "Player is already in your party"));
            }
            if (party.members.size() >= party::kCapacity) return done(Fail(me.userId, status::Conflict, "Party is full"));
            if (party.state != PartyActivity::Idle) return done(Fail(me.userId, status::Conflict, "Party is in a game"));
            // Bound to the party id, so it stays good when the host changes. A second invitation
            // from the same user replaces the first and starts the ten minutes again.
            self.live->parties.Invite(invitee, party::Invitation{me.userId, party.id, self.Now() + kInvitationLife});
            Json push = Json::object();
            push["InviterUser"] = Json{{"UserId", me.userId}, {"Name", me.name}};
            // Join finds the party by its host, so the host is sent apart from the inviter: when B
            // invites into A's party, InviterUser names B and this field names A.
            push["PartyHostUserId"] = party.host;
            play::AddAvatar(push, me);
            play::PushTo(self, invitee, "ON_PARTY_INVITATION", push);
            done(play::Acted(Reply::Success("Invitation sent."), me.userId));
        });
}

// Fits a party handler to the socket table: the stored lambda keeps its own copy of the handler
// and passes it to WithActor with each request, which is how the handlers above come by their
// PlayerCard.
void On(GameServer::Core& state, const char* event, play::ActorHandler handler) {
    state.socket[event] = [handler](GameServer::Core& s, Request r, Done done) {
        play::WithActor(s, std::move(r), std::move(done), handler);
    };
}

}  // namespace

void RegisterParty(GameServer::Core& state) {
    On(state, "LEAVE_PARTY", LeaveParty);
    On(state, "JOIN_PARTY", Join);
    On(state, "PROMOTE_TO_PARTY_HOST", Promote);
    On(state, "KICK_PLAYER_FROM_PARTY", Kick);
    On(state, "UPDATE_PARTY_DATA", UpdatePartyData);
    On(state, "INVITE_FRIEND_TO_PARTY", Invite);
}

}  // namespace gameserver
