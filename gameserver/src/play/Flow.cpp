/*
 * Drives parties and matches on the server core: it forms matches from the queue, opens them,
 * cancels or ends them, and returns the players to the hub. StepMatchmaking hands each formed
 * group to Seat, which charges any entry fee before OpenMatch registers the match; from there it
 * leaves through CancelMatch while in set-up or EndMatch once started. The shared state is the
 * Live object, above all its maps of matches, of each user's match and of cards, together with the
 * session presences, and these have to be changed in step. TickPlay applies the time limits, while
 * the disconnect, sign-out and snapshot functions react to single users. Storage work is handed
 * off with copied values, and its continuation takes up the live state again.
 */
#include "play/Flow.h"

#include "Wire.h"
#include "customroom/RoomStore.h"
#include "match/MatchStore.h"
#include "play/Live.h"
#include "play/Rules.h"

#include <base/Log.h>

#include <algorithm>

namespace gameserver::play {
namespace {

constexpr const char* Context = "gameserver.match";
using match::Match;
using match::Phase;

// The longest a match may stay in set-up before TickPlay cancels it; offline matches get the
// longer limit below.
constexpr std::chrono::seconds kSetupTimeout{45};
constexpr std::chrono::seconds kOfflineSetupTimeout{60};
constexpr std::chrono::seconds kAfterMatch{120};
// How long a party member without a connection keeps its place in an idle party.
constexpr std::chrono::seconds kPartyOfflineGrace{120};
// A started match counts as deserted once each human who has not left has been disconnected for
// longer than this.
constexpr std::chrono::seconds kDisconnectedGiveUp{120};
constexpr std::chrono::minutes kKeepFinished{10};
constexpr std::chrono::hours kOfflineExpiry{2};

Live& L(GameServer::Core& state) { return *state.live; }

// A match that is over can still be listed for the user, so the phase decides: only Setup and
// Starting count as playing.
bool StillPlays(const Live& live, const std::string& userId) {
    auto it = live.matchOf.find(userId);
    if (it == live.matchOf.end()) return false;
    auto m = live.Find(it->second);
    return m && (m->state == Phase::Setup || m->state == Phase::Starting);
}

// A party turns Idle only when its last playing member is done: with three members and one still
// in a Starting match, it stays InMatch. A party that is gone, queued or already idle is left
// alone.
void IdleIfDone(GameServer::Core& state, std::uint64_t partyId) {
    party::Party* party = L(state).parties.ById(partyId);
    if (party == nullptr || party->state != party::PartyActivity::InMatch) return;
    for (const std::string& member : party->members) {
        if (StillPlays(L(state), member)) return;
    }
    party->state = party::PartyActivity::Idle;
}

/// Closes a finished or abandoned match for good.
void Drop(GameServer::Core& state, const std::string& roomId) {
    Live& live = L(state);
    live.roster->Erase(roomId);
    // The map is keyed by user, so the room's entries have to be found by value; erase returns the
    // next position, which keeps the loop valid.
    for (auto it = live.matchOf.begin(); it != live.matchOf.end();) {
        it = it->second == roomId ? live.matchOf.erase(it) : std::next(it);
    }
    // Comes last because roomId may refer into the match that this erases. Callers that go on
    // using the match hold their own shared pointer to it.
    live.matches.erase(roomId);
}

void PushRoomUpdate(GameServer::Core& state, const Json& record) {
    const std::string code = record.value("RoomCode", std::string());
    auto it = L(state).roomSubscribers.find(code);
    if (it == L(state).roomSubscribers.end()) return;
    for (const std::string& user : it->second) PushTo(state, user, "CUSTOM_ROOM_ON_UPDATE_DETAILS", record);
}

/// Story and bot matches end unseen when the player walks away: a lost game, no rewards.
void Abandon(GameServer::Core& state, const std::shared_ptr<Match>& m) {
    match::Finish(*m, std::nullopt, Json{{"IsLevelCompleted", false}, {"UsersState", Json::object()}});
    m->endedAt = state.Now();
    // The sheet is built here and copied into the job, so the storage worker does not read a match
    // that the callers drop right afterwards.
    const Json sheet = match::ResultSheet(*m, state.env->settings.botLobbyRewards);
    state.RunStorageWith<match::StoredMatch>(
        [sheet](storage::Database& db, const Env& env) { return match::StoreResults(db, env, sheet); },
        [](GameServer::Core&, With<match::StoredMatch>) {});
    for (const auto& p : m->players) {
        if (!p.isBot) ReleasePlayer(state, *m, p.userId);
    }
}

}  // namespace

Presence PresenceOf(GameServer::Core& state, const std::string& userId) {
    return state.sessions.PresenceOf(userId, state.Now());
}

void PushTo(GameServer::Core& state, const std::string& userId, std::string_view event, const Json& data) {
    // A user without a connection misses the push; nothing is kept here for later delivery.
    if (auto connection = state.sessions.ConnectionOf(userId)) state.Push(*connection, event, data);
}

// Passes the selection from the user's live card as the starting one; without a card, a default
// Selection is passed.
party::Party& PartyOf(GameServer::Core& state, const std::string& userId) {
    party::Selection initial;
    if (auto it = L(state).cards.find(userId); it != L(state).cards.end()) {
        initial = party::Selection{it->second.mode, it->second.storyLevel, it->second.teamMap, it->second.survivalMap};
    }
    return L(state).parties.Of(userId, initial);
}

// When both own and ownLook are given, the look is moved out of ownLook into that member's row to
// save a copy, so the caller must not rely on its content afterwards. Other members' looks are
// copied from their live cards.
Json PartyStateJson(GameServer::Core& state, const party::Party& party, const std::string* own, Json* ownLook) {
    Json out = Json::object();
    wire::ReserveKeys(out, 6);
    out["CurrentGameMode"] = party.selection.mode;
    out["StorymodeHumanLevel"] = party.selection.storyLevel;
    out["DeathMatchMapIndex"] = party.selection.teamMap;
    out["SurvivalModeMapIndex"] = party.selection.survivalMap;
    out["PartyHostUserId"] = party.host;
    Json players = Json::array();
    for (const std::string& member : party.members) {
        Json row = Json::object();
        // Eight keys per row: the four set here and the four from AddAvatar. A member without a
        // live card gets no avatar keys, an empty name and an empty PlayerData object.
        wire::ReserveKeys(row, 8);
        row["UserId"] = member;
        auto card = L(state).cards.find(member);
        row["Name"] = card != L(state).cards.end() ? card->second.name : std::string();
        if (card == L(state).cards.end()) {
            row["PlayerData"] = Json::object();
        } else if (ownLook != nullptr && own != nullptr && member == *own) {
            row["PlayerData"] = std::move(*ownLook);
            ownLook = nullptr;  // taken: a member listed twice gets a copy
        } else {
            row["PlayerData"] = card->second.look;
        }
        const Presence presence = PresenceOf(state, member);
        // The status is 1 from the match through the after-match screen, and 0 in any other
        // presence, offline included.
        row["PartyStatus"] = presence == Presence::InMatch || presence == Presence::AfterMatch ? 1 : 0;
        if (card != L(state).cards.end()) AddAvatar(row, card->second);
        players.push_back(std::move(row));
    }
    out["PartyPlayers"] = std::move(players);
    return out;
}

// The JSON is built once and sent to each member present in the hub or queue. A caller passes skip
// for the member who learns the state another way, such as through its own reply.
void PushParty(GameServer::Core& state, const party::Party& party, const std::string& skip) {
    const Json data = PartyStateJson(state, party);
    for (const std::string& member : party.members) {
        if (member == skip) continue;
        const Presence presence = PresenceOf(state, member);
        // A member in a match hears it with its next GET_PROFILE.
        if (presence == Presence::Hub || presence == Presence::Queued) PushTo(state, member, "ON_PARTY_UPDATE_DATA", data);
    }
}

Json PlayerRecord(const PlayerCard& card, int team, int mode, bool alive) {
    Json r = Json::object();
    r["UserId"] = card.userId;
    r["TeamId"] = team;
    r["IsBot"] = false;
    r["Name"] = card.name;
    AddAvatar(r, card);
    r["PlayerData"] = card.look;
    r["IsAlive"] = alive;
    r["EnemyKill"] = 0;
    r["DeathCount"] = 0;
    // Only this mode's records carry the mineral fields, which start out empty.
    if (mode == static_cast<int>(match::Mode::MineralHunt)) {
        r["MineralPointIds"] = Json::array();
        r["Extra"] = Json{{"MineralPointCount", 0}};
    }
    return r;
}

// Returns a match that is not yet registered: it enters live.matches only in OpenMatch, so a match
// that never opens needs no clean-up there.
std::shared_ptr<Match> NewMatch(GameServer::Core& state, int mode, int level) {
    Live& live = L(state);
    auto m = std::make_shared<Match>();
    // Draws again until the id is not used by a registered match.
    do {
        m->roomId = match::NewRoomId([&] { return live.Random(); });
    } while (live.matches.contains(m->roomId));
    // The remainder lies between 0 and 899999 for non-negative draws, so the password has six
    // digits and no leading zero. A draw of 1234567 leaves 334567 and gives 434567.
    m->password = std::to_string(100000 + live.Random() % 900000);
    m->mode = mode;
    m->level = level;
    m->createdAt = state.Now();
    m->rules = MatchRulesOf(live.settings, state.env->settings, mode);
    if (state.env->catalogue) m->rules.creatureSlugs = state.env->catalogue->CreatureIds();
    if (match::IsTeamMode(mode)) m->teamScores = {0, 0};
    if (mode == static_cast<int>(match::Mode::MineralHunt)) {
        m->totalMinerals = state.env->settings.mineralPoints;
        // Ids count from 1: a total of 3 gives MP1, MP2 and MP3, each unplaced and with a null
        // position.
        for (int i = 1; i <= m->totalMinerals; ++i) {
            const std::string id = "MP" + std::to_string(i);
            m->minerals[id] = Json{{"MineralPointId", id}, {"IsPlaced", false}, {"Position", nullptr}};
        }
    }
    // A default for callers that choose no lobby; Seat replaces it with the lobby of the queue.
    m->lobby = LobbyOf(live.settings, "").value_or(Json::object());
    return m;
}

// Hands over the audience as it is now, so it has to be called again whenever someone leaves the
// match.
void SyncRoster(GameServer::Core& state, const Match& m) {
    std::set<std::string> users;
    for (const std::string& u : m.Audience()) users.insert(u);
    L(state).roster->Set(m.roomId, std::move(users));
}

void Broadcast(GameServer::Core& state, const Match& m, std::string_view event, const Json& data) {
    for (const std::string& user : m.Audience()) PushTo(state, user, event, data);
}

void PushStarting(GameServer::Core& state, const Match& m, const std::optional<Json>& lastDeath) {
    Broadcast(state, m, "ON_MATCH_MATCHING_STATUS_CHANGE", match::StartingPush(m, lastDeath));
}

// Registers the match and moves its humans and watchers into it. The steps run in this order so
// that the lookup, presences, parties and roster all agree before the set-up push goes out.
void OpenMatch(GameServer::Core& state, const std::shared_ptr<Match>& m) {
    Live& live = L(state);
    live.matches[m->roomId] = m;
    auto enter = [&](const std::string& user) {
        // A member's earlier unfinished match is left implicitly.
        if (auto old = live.MatchOf(user); old && old != m) {
            match::Leave(*old, user);
            if (old->state == Phase::Starting && !old->IsOffline()) PushStarting(state, *old);
            SyncRoster(state, *old);
        }
        // Overwritten only after the earlier match has been looked up and left, since this entry
        // is what leads to it. Clearing the after-match time stops that countdown from running on
        // into the new match.
        live.matchOf[user] = m->roomId;
        live.afterMatchSince.erase(user);
        state.sessions.SetPresence(user, Presence::InMatch);
    };
    for (const auto& p : m->players) {
        if (!p.isBot) enter(p.userId);
    }
    for (const auto& w : m->watchers) enter(w);
    for (std::uint64_t id : m->partyIds) {
        if (party::Party* party = live.parties.ById(id)) {
            party->state = party::PartyActivity::InMatch;
            // A party push during the match must never move the map being played.
            if (m->mode == static_cast<int>(match::Mode::Survival)) party->selection.survivalMap = m->level;
            else if (match::IsTeamMode(m->mode)) party->selection.teamMap = m->level;
        }
    }
    SyncRoster(state, *m);
    base::Log::Info(Context, "match " + m->roomId + " set up: mode " + std::to_string(m->mode) + ", " +
                                 std::to_string(m->players.size()) + " players");
    Broadcast(state, *m, "ON_MATCH_MATCHING_STATUS_CHANGE", match::SetupPush(*m));
}

void ReleasePlayer(GameServer::Core& state, Match& m, const std::string& userId) {
    Live& live = L(state);
    // Erased only if it still names this match; the user may have moved on to a newer one through
    // OpenMatch.
    if (auto it = live.matchOf.find(userId); it != live.matchOf.end() && it->second == m.roomId) live.matchOf.erase(it);
    // An offline user is left offline, since setting Hub would show it as present.
    if (state.sessions.PresenceOf(userId, state.Now()) != Presence::Offline) state.sessions.SetPresence(userId, Presence::Hub);
    // Must follow the erase above, because IdleIfDone looks at that map to see who is still
    // playing.
    if (const party::Party* party = live.parties.Find(userId)) IdleIfDone(state, party->id);
}

void CancelMatch(GameServer::Core& state, const std::shared_ptr<Match>& m) {
    // Only a match in set-up can be cancelled. As the state changes at once, a second call returns
    // here and cannot refund the fees twice.
    if (m->state != Phase::Setup) return;
    m->state = Phase::Canceled;
    base::Log::Info(Context, "match " + m->roomId + " cancelled in setup");
    Broadcast(state, *m, "ON_MATCH_MATCHING_STATUS_CHANGE", match::CanceledPush(m->mode));
    Json payers = Json::array();
    for (const auto& p : m->players) {
        if (!p.isBot) payers.push_back(p.userId);
    }
    // Seat charges the fee before it opens the match, so a match made from the queue has been paid
    // for by now. The room id serves as the reference for both the charge and the refund.
    if (m->entryFee > 0) {
        const std::int64_t fee = m->entryFee;
        const std::string reference = m->roomId;
        state.RunStorage(
            [payers, fee, reference](storage::Database& db, const Env& env) {
                return match::RefundEntryFees(db, env, payers, fee, reference);
            },
            [](GameServer::Core&, Outcome) {});
    }
    if (!m->customRoomCode.empty()) {
        const std::string code = m->customRoomCode, roomId = m->roomId;
        state.RunStorageWith<std::optional<Json>>(
            [code, roomId](storage::Database& db, const Env& env) {
                // Reopening the room is committed before the continuation pushes the new record to
                // its subscribers, so they hear only of a stored change.
                storage::Transaction transaction(db);
                With<std::optional<Json>> reopened(Outcome::Of(Reply::Success()), customroom::ReopenRoom(db, env, code, roomId));
                transaction.Commit();
                return reopened;
            },
            [](GameServer::Core& self, With<std::optional<Json>> reopened) {
                if (reopened.data) PushRoomUpdate(self, *reopened.data);
            });
    }
    const std::vector<std::string> audience = m->Audience();
    Drop(state, m->roomId);
    for (const std::string& user : audience) {
        if (state.sessions.PresenceOf(user, state.Now()) != Presence::Offline) state.sessions.SetPresence(user, Presence::Hub);
    }
    // A party stays InMatch if one of its members is by now in another match in set-up or under
    // way.
    for (std::uint64_t id : m->partyIds) IdleIfDone(state, id);
}

// Finishes the match in memory, stores the results and only then tells the players. The callback
// may be null; if given, it runs after storing and before the result push, whether or not storing
// worked.
void EndMatch(GameServer::Core& state, const std::shared_ptr<Match>& m,
              const std::optional<std::string>& technicalReporter, const Json& report, std::function<void()> then) {
    // The callback runs even when there is nothing to end, so a caller that waits for it is not
    // left hanging.
    if (m->state != Phase::Starting) {
        if (then) then();
        return;
    }
    match::Finish(*m, technicalReporter, report);
    m->endedAt = state.Now();
    base::Log::Info(Context, "match " + m->roomId + " over");
    // Taken after Finish, so that it holds the final result; the job works on this copy and not on
    // the match.
    const Json sheet = match::ResultSheet(*m, state.env->settings.botLobbyRewards);
    // The continuation holds the match by shared pointer, which keeps it alive even if it is
    // dropped from the live map while the results are being stored.
    state.RunStorageWith<match::StoredMatch>(
        [sheet](storage::Database& db, const Env& env) { return match::StoreResults(db, env, sheet); },
        [m, then = std::move(then)](GameServer::Core& self, With<match::StoredMatch> stored) {
            const Outcome& outcome = stored.outcome;
            if (!outcome.reply.IsOk()) base::Log::Error(Context, "results of " + m->roomId + " were not stored");
            m->resultsStored = outcome.reply.IsOk();
            if (then) then();
            Broadcast(self, *m, "ON_MATCH_MATCHING_STATUS_CHANGE", m->result);
            const base::UtcTime now = self.Now();
            for (const std::string& user : m->Audience()) {
                // Storing takes time and the user may have entered another match meanwhile, so the
                // entry goes only if it still names this one.
                auto it = L(self).matchOf.find(user);
                if (it != L(self).matchOf.end() && it->second == m->roomId) L(self).matchOf.erase(it);
                if (self.sessions.PresenceOf(user, now) != Presence::Offline) {
                    self.sessions.SetPresence(user, Presence::AfterMatch);
                    // TickPlay counts from this time and returns the player to the hub once
                    // kAfterMatch has passed.
                    L(self).afterMatchSince[user] = now;
                }
            }
            for (std::uint64_t id : m->partyIds) IdleIfDone(self, id);
            if (stored.data.room) PushRoomUpdate(self, *stored.data.room);
        });
}

// The skipped member gets no push, but its presence still returns to Hub like that of the others.
// Members who are not shown as Queued keep the presence they have.
void CancelQueued(GameServer::Core& state, party::Party& party, const std::string& skip) {
    L(state).matchmaker.Remove(party.id);
    party.state = party::PartyActivity::Idle;
    const Json push = match::CanceledPush(party.selection.mode);
    for (const std::string& member : party.members) {
        if (state.sessions.PresenceOf(member, state.Now()) == Presence::Queued) state.sessions.SetPresence(member, Presence::Hub);
        if (member != skip) PushTo(state, member, "ON_MATCH_MATCHING_STATUS_CHANGE", push);
    }
}

namespace {

// Turns a formed group into a match. A free one opens at once; with a fee, the match exists only
// in the storage continuation until the charge is settled, and is simply discarded if someone
// cannot pay.
void Seat(GameServer::Core& state, const matchmaking::Formed& formed, const Json& lobby) {
    Live& live = L(state);
    auto m = NewMatch(state, formed.key.mode, formed.level);
    m->creator = formed.creator;
    m->lobby = lobby;
    // A missing or negative amount becomes 0, so a lobby with an EntryFee of -5 is free.
    m->entryFee = std::max<std::int64_t>(0, lobby.value("EntryFee", std::int64_t{0}));
    m->winAmount = std::max<std::int64_t>(0, lobby.value("WinAmount", std::int64_t{0}));
    for (std::size_t team = 0; team < formed.teams.size(); ++team) {
        for (const auto& ticket : formed.teams[team]) {
            m->partyIds.push_back(ticket.partyId);
            for (const std::string& user : ticket.players) {
                auto card = live.cards.find(user);
                // A player without a live card is seated with a card that holds only the user id,
                // with the other fields at their defaults.
                PlayerCard fallback;
                fallback.userId = user;
                const PlayerCard& c = card != live.cards.end() ? card->second : fallback;
                match::Participant p;
                p.userId = user;
                // The team number is the position in the formed group, so the first team is 0 and
                // the second 1.
                p.team = static_cast<int>(team);
                p.record = PlayerRecord(c, p.team, m->mode, false);
                m->players.push_back(std::move(p));
            }
        }
    }
    if (m->entryFee <= 0) {
        OpenMatch(state, m);
        return;
    }
    Json payers = Json::array();
    for (const auto& p : m->players) payers.push_back(p.userId);
    const std::int64_t fee = m->entryFee;
    state.RunStorageWith<match::ChargedFees>(
        [payers, fee, reference = m->roomId](storage::Database& db, const Env& env) {
            return match::ChargeEntryFees(db, env, payers, fee, reference);
        },
        [m, formed, payers](GameServer::Core& self, With<match::ChargedFees> charged) {
            // A failed charge charged nobody: treat it as nobody able to pay.
            const Json shortOf = charged.outcome.reply.IsOk() ? charged.data.shortOf : payers;
            if (shortOf.empty()) {
                OpenMatch(self, m);
                return;
            }
            // Whoever cannot pay leaves with its party; the others queue again as they were.
            std::set<std::string> missing;
            for (const auto& id : shortOf) missing.insert(id.get<std::string>());
            // Decided per ticket, not per player. If party A has a and b, party B has c, and only
            // c is short, B is cancelled and A's ticket is queued again. A party that no longer
            // exists is passed over.
            for (const auto& team : formed.teams) {
                for (const auto& ticket : team) {
                    party::Party* party = L(self).parties.ById(ticket.partyId);
                    if (party == nullptr) continue;
                    const bool cannot = std::any_of(ticket.players.begin(), ticket.players.end(),
                                                    [&](const std::string& u) { return missing.contains(u); });
                    if (cannot) CancelQueued(self, *party);
                    else L(self).matchmaker.Enqueue(ticket);
                }
            }
        });
}

}  // namespace

void StepMatchmaking(GameServer::Core& state) {
    Live& live = L(state);
    const Json& doc = live.settings;
    const ServerSettings& settings = state.env->settings;
    // The rules are worked out from the current settings on each step, separately for each mode
    // that is asked for.
    auto result = live.matchmaker.Step(state.Now(), [&](int mode) { return QueueRules(doc, settings, mode); });
    for (const auto& [key, tickets] : result.changed) {
        int count = 0;
        for (const auto* t : tickets) count += static_cast<int>(t->players.size());
        const auto rules = QueueRules(doc, settings, key.mode);
        // The count shown never exceeds a full match: with a match size of 4 and 6 players
        // waiting, clients see 4. Without rules for the mode, the plain count is shown.
        const int cap = rules ? matchmaking::Matchmaker::MatchSize(*rules) : count;
        const Json push = Json{{"UserCount", std::min(count, cap)}};
        for (const auto* t : tickets) {
            for (const std::string& user : t->players) PushTo(state, user, "ON_UPDATE_GAME_REQUEST_GROUP", push);
        }
    }
    for (const auto& formed : result.formed) {
        // An unknown lobby falls back to the one found for an empty id, and failing that to an
        // empty object, which Seat treats as free.
        const Json lobby = LobbyOf(doc, formed.key.lobbyId).value_or(LobbyOf(doc, "").value_or(Json::object()));
        Seat(state, formed, lobby);
    }
}

namespace {

// A player gone for good (no session, grace over, alone, in no match or followed room) is
// forgotten: its card and solo party are reloaded by its next request, and keeping them would
// grow the server with every account it ever saw.
void ForgetGone(GameServer::Core& state, base::UtcTime now) {
    Live& live = L(state);
    std::set<std::string> following;
    // The followers of all rooms are gathered once, so the loop below needs only one lookup per
    // user.
    for (const auto& [code, users] : live.roomSubscribers) following.insert(users.begin(), users.end());
    for (auto it = live.cards.begin(); it != live.cards.end();) {
        const std::string& user = it->first;
        const bool gone = !state.sessions.ConnectionOf(user) &&
                          state.sessions.PresenceOf(user, now) == Presence::Offline && !live.matchOf.contains(user) &&
                          !live.afterMatchSince.contains(user) && !live.offlineSince.contains(user) &&
                          !following.contains(user);
        // ForgetSolo is asked only about users who are gone, and the card goes only if it agrees;
        // otherwise the card stays for the party that still lists the user.
        if (gone && live.parties.ForgetSolo(user)) {
            it = live.cards.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

// The periodic pass: it steps the queue, applies the limits of each match phase, ends after-match
// and offline waits, and now and then clears out what is no longer needed.
void TickPlay(GameServer::Core& state) {
    Live& live = L(state);
    const base::UtcTime now = state.Now();
    StepMatchmaking(state);
    // Works on a copy of the pointers, because dropping or cancelling a match erases it from
    // live.matches and would break a loop over that map. The copies also keep each match alive
    // until the pass is done.
    std::vector<std::shared_ptr<Match>> all;
    for (const auto& [id, m] : live.matches) all.push_back(m);
    for (const auto& m : all) {
        switch (m->state) {
        case Phase::Setup:
            if (now - m->createdAt > (m->IsOffline() ? kOfflineSetupTimeout : kSetupTimeout)) CancelMatch(state, m);
            break;
        case Phase::Starting: {
            bool anybody = false;
            for (const auto& p : m->players) {
                if (p.isBot || p.left) continue;
                // A human counts as present if connected or gone for at most 120 seconds. If one
                // left 121 seconds ago and another 30 seconds ago, the match goes on.
                if (!p.disconnectedSince || now - *p.disconnectedSince <= kDisconnectedGiveUp) anybody = true;
            }
            if (!anybody) {
                // Only an offline match is stored as lost here; Abandon has to run before Drop,
                // while the match is still registered.
                if (m->IsOffline()) Abandon(state, m);
                Drop(state, m->roomId);
                break;
            }
            if (m->IsOffline()) {
                // Offline matches have no playing-time limit, only this overall age counted from
                // their creation.
                if (now - m->createdAt > kOfflineExpiry) {
                    Abandon(state, m);
                    Drop(state, m->roomId);
                }
                break;
            }
            // Other online modes get the match length plus 95 seconds: 300 seconds of play gives a
            // limit of 395, counted from startingAt.
            const auto limit = m->mode == static_cast<int>(match::Mode::Survival)
                                   ? std::chrono::seconds(m->rules.survivalMaxSeconds)
                                   : std::chrono::seconds(35 + m->rules.matchSeconds + 60);
            // Nobody reported an end, so the match is closed with an empty report, no reporter and
            // no callback.
            if (m->startingAt && now - *m->startingAt > limit) EndMatch(state, m, std::nullopt, Json::object(), nullptr);
            break;
        }
        case Phase::GameOver:
            // The finished match stays findable for a while after its end before it is dropped.
            if (m->endedAt && now - *m->endedAt > kKeepFinished) Drop(state, m->roomId);
            break;
        case Phase::Canceled:
        case Phase::Closed:
            Drop(state, m->roomId);
            break;
        }
    }
    for (auto it = live.afterMatchSince.begin(); it != live.afterMatchSince.end();) {
        if (now - it->second > kAfterMatch) {
            // The time entry goes in any case, but the presence changes only if it is still
            // AfterMatch, so a user who has since gone offline or elsewhere is not pulled into the
            // hub.
            if (state.sessions.PresenceOf(it->first, now) == Presence::AfterMatch) {
                state.sessions.SetPresence(it->first, Presence::Hub);
            }
            it = live.afterMatchSince.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = live.offlineSince.begin(); it != live.offlineSince.end();) {
        if (state.sessions.ConnectionOf(it->first)) {
            it = live.offlineSince.erase(it);
            continue;
        }
        if (now - it->second <= kPartyOfflineGrace) {
            ++it;
            continue;
        }
        // Copied because the next line erases the entry that owns the key.
        const std::string user = it->first;
        it = live.offlineSince.erase(it);
        const party::Party* party = live.parties.Find(user);
        // Nothing to leave for a user alone, and a party that is queued or in a match is not
        // broken up here.
        if (party == nullptr || party->members.size() <= 1 || party->state != party::PartyActivity::Idle) continue;
        if (auto old = live.parties.Leave(user)) {
            // Leave returns the id of the party the user was in; it is looked up again because the
            // party may no longer exist.
            if (party::Party* rest = live.parties.ById(*old)) PushParty(state, *rest);
        }
    }
    ++live.ticks;
    // Both intervals count calls of this function, not seconds.
    if (live.ticks % 60 == 0) ForgetGone(state, now);
    if (live.ticks % 3600 == 0) {
        state.RunStorage(
            [](storage::Database& db, const Env& env) {
                customroom::Expire(db, env.Now());
                return Outcome::Of(Reply::Success());
            },
            [](GameServer::Core&, Outcome) {});
    }
}

// Keeps the user's place for now: it notes the time for the party and for the match, and TickPlay
// acts once the grace has passed. A queued party is the exception and leaves the queue at once.
void OnDisconnected(GameServer::Core& state, const std::string& userId) {
    Live& live = L(state);
    party::Party& party = PartyOf(state, userId);
    if (party.state == party::PartyActivity::Queued) CancelQueued(state, party, userId);
    // Noted only for a shared party, since a user alone has nobody waiting for a seat to be freed.
    if (party.members.size() > 1) live.offlineSince[userId] = state.Now();
    if (auto m = live.MatchOf(userId)) {
        if (match::Participant* p = m->Find(userId)) p->disconnectedSince = state.Now();
        if (m->mode == static_cast<int>(match::Mode::Survival) && m->state == Phase::Starting) {
            // Its object leaves the room, so every client counts its team out too.
            match::Leave(*m, userId);
        }
    }
}

// Signing out is deliberate, so an idle party is left at once, without the grace a lost connection
// gets.
void OnSignedOut(GameServer::Core& state, const std::string& userId) {
    Live& live = L(state);
    live.offlineSince.erase(userId);
    party::Party& party = PartyOf(state, userId);
    // Has to come before the check below: cancelling makes the party Idle, so a user who signs out
    // while queued also leaves it.
    if (party.state == party::PartyActivity::Queued) CancelQueued(state, party, userId);
    if (party.members.size() <= 1 || party.state != party::PartyActivity::Idle) return;
    if (auto old = live.parties.Leave(userId)) {
        if (party::Party* rest = live.parties.ById(*old)) PushParty(state, *rest);
    }
}

// Adds the party state and any unfinished match to the reply, and brings the user's presence in
// line with it. The look in spareLook may be moved out, so the caller should treat it as used up.
void CompleteSnapshot(GameServer::Core& state, const PlayerCard& card, Json& snapshot, bool isLogin, Json* spareLook) {
    Live& live = L(state);
    const std::string& user = card.userId;
    live.offlineSince.erase(user);
    party::Party& party = PartyOf(state, user);
    if (isLogin) {
        // The reply ends in the hub: whatever the client can no longer follow ends here.
        if (party.state == party::PartyActivity::Queued) CancelQueued(state, party, user);
        if (auto m = live.MatchOf(user); m && m->state == Phase::Setup) {
            // The creator takes the whole match down for everybody; anyone else only leaves, and
            // the roster is then renewed without them.
            if (m->creator == user) {
                CancelMatch(state, m);
            } else {
                match::Leave(*m, user);
                ReleasePlayer(state, *m, user);
                SyncRoster(state, *m);
            }
        }
    }
    Json partyState = PartyStateJson(state, party, &user, spareLook);
    for (auto it = partyState.begin(); it != partyState.end(); ++it) snapshot[it.key()] = std::move(it.value());
    // Looked up again, because the login branch above may have cancelled or left the match.
    auto m = live.MatchOf(user);
    const match::Participant* own = m ? m->Find(user) : nullptr;
    // Only a started match that the user plays in and has not left is offered for return; a mere
    // watcher has no participant entry and is not offered it.
    const bool unfinished = m && m->state == Phase::Starting && own != nullptr && !own->left;
    if (unfinished) {
        snapshot["UnfinishedGameRoom"] = Json{{"CurrentGameMode", m->mode}, {"RoomId", m->roomId},
                                              {"HasBotPlayer", m->hasBots}};
        state.sessions.SetPresence(user, Presence::InMatch);
        return;
    }
    if (m && m->state == Phase::Setup) return;  // still in its match's set-up
    // Read before the next line overwrites it, as the push below depends on where the user came
    // from.
    const Presence before = PresenceOf(state, user);
    state.sessions.SetPresence(user, Presence::Hub);
    live.afterMatchSince.erase(user);
    // Back from a match: the others' panels show this member in the lobby again.
    if (before == Presence::AfterMatch || before == Presence::InMatch) PushParty(state, party, user);
}

}  // namespace gameserver::play
