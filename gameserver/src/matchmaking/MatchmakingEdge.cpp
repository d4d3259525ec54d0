// Edges of matchmaking: the host's request, its cancellation and the bot match. The queue
// itself is the step function in Matchmaker; the 1 s tick and every change step it.
#include "Core.h"
#include "Wire.h"
#include "documents/Documents.h"
#include "match/MatchStore.h"
#include "play/Card.h"
#include "play/Flow.h"
#include "play/Live.h"
#include "play/Rules.h"
#include "profile/Look.h"

#include <algorithm>

namespace gameserver {
namespace {

using match::Mode;
using party::Party;
using party::PartyActivity;
using play::PlayerCard;
using storage::Database;

constexpr const char* NotEnoughCoins = "You don't have enough coins!";

Outcome Fail(const std::string& user, std::int64_t code, std::string text) {
    return play::Acted(Reply::Failure(code, std::move(text)), user);
}

// "12.3.1" gives "12"; text without a dot is kept up to 16 characters, which bounds the queue key
// it becomes part of.
std::string Major(const std::string& version) {
    return version.substr(0, std::min<std::size_t>(version.find('.'), 16));
}

// Holds its own copy of the request's values, so it can outlive the request while the cards are
// loaded.
struct GameRequest {
    std::string lobbyId;
    bool bundled = false;
    std::int64_t level = 0;
    std::string region;
    std::string appMajor;
};

GameRequest ReadRequest(const Json& p) {
    GameRequest r;
    // Lobby id and region come from the client and end up in the queue key, so their length is
    // capped.
    r.lobbyId = wire::Text(p, "LobbyId").value_or("").substr(0, 64);
    r.bundled = wire::Bool(p, "IsUseAssetBundle").value_or(false);
    // A missing level becomes -1, which Queue refuses as an unavailable map.
    r.level = wire::Integer(p, "CurrentLevel").value_or(-1);
    r.region = wire::Text(p, "RoomBestRegion").value_or("").substr(0, 32);
    r.appMajor = Major(wire::Text(p, "AppVersion").value_or(""));
    return r;
}

bool Installed(const PlayerCard& card, int mode, int level) {
    // Story levels count from 0 in requests but from 1 in humanLevels, so level 0 looks for 1. The
    // other modes use the same number on both sides.
    if (mode == static_cast<int>(Mode::Story)) return card.humanLevels.contains(level + 1);
    if (mode == static_cast<int>(Mode::Survival)) return card.survivalMaps.contains(level);
    return card.teamMaps.contains(level);
}

/// The second half of REQUEST_GAME, with every member's fresh card.
void Queue(GameServer::Core& s, const PlayerCard& me, const GameRequest& req, const std::vector<PlayerCard>& members,
           Done done) {
    play::Live& live = *s.live;
    // The party is looked up and checked again because time has passed since RequestGame: while
    // the cards were loading, the host may have changed or a game may have started.
    Party& party = play::PartyOf(s, me.userId);
    if (party.host != me.userId || party.state != PartyActivity::Idle) {
        return done(Fail(me.userId, status::Conflict, "Party is in a game"));
    }
    for (const PlayerCard& card : members) live.cards[card.userId] = card;
    const int mode = party.selection.mode;
    const Json& doc = live.settings;
    const catalogue::Catalogue& catalogue = *s.env->catalogue;
    const int size = static_cast<int>(party.members.size());
    if (mode == static_cast<int>(Mode::Story) && size > 1) {
        return done(Fail(me.userId, status::Conflict, "You can't play story mode with party friends."));
    }
    const auto rules = play::QueueRules(doc, s.env->settings, mode);
    // TryForm seats a party as a whole in one team, so it may not exceed the team size. A mode
    // other than story that has no queue rules is refused here too.
    if (mode != static_cast<int>(Mode::Story) && (!rules || size > rules->teamSize)) {
        return done(Fail(me.userId, status::Conflict, "Your party is too big for this mode"));
    }
    const bool randomMap = rules && !rules->randomLevels.empty();
    // The general range comes first; it also makes the later cast to int lossless.
    bool levelOk = req.level >= 0 && req.level < 1000;
    if (levelOk && mode == static_cast<int>(Mode::Story)) {
        // The highest unlocked level is itself playable: with 3 unlocked, levels 0 to 3 pass.
        levelOk = req.level < catalogue.StoryLevelCount() && req.level <= me.unlockedStoryLevel;
    } else if (levelOk && mode == static_cast<int>(Mode::Survival)) {
        levelOk = req.level < catalogue.SurvivalMapCount();
    } else if (levelOk && !randomMap) {
        const auto maps = play::QuickMatchMaps(doc);
        levelOk = req.level < catalogue.TeamMapCount() && std::find(maps.begin(), maps.end(), req.level) != maps.end();
    }
    if (!levelOk) return done(Fail(me.userId, status::BadRequest, "This map is not available"));
    const int level = static_cast<int>(req.level);
    // For a fixed map each member must have it installed. Random maps are left to TryForm, which
    // narrows the choice to maps the seated parties share.
    if (req.bundled && !randomMap) {
        for (const PlayerCard& card : members) {
            if (!Installed(card, mode, level)) return done(Fail(me.userId, status::Conflict, card.name + " has not downloaded this map"));
        }
    }
    // Stays an empty object outside team modes, where there is no lobby and no fee to check.
    Json lobby = Json::object();
    if (match::IsTeamMode(mode)) {
        const auto found = play::LobbyOf(doc, req.lobbyId);
        if (!found) return done(Fail(me.userId, status::NotFound, "Lobby not found"));
        lobby = *found;
        const std::int64_t fee = std::max<std::int64_t>(0, lobby.value("EntryFee", std::int64_t{0}));
        // The balance is just checked here, for each member; no coins move yet.
        for (const PlayerCard& card : members) {
            if (card.gold < fee) return done(Fail(me.userId, status::NotEnoughCoins, NotEnoughCoins));
        }
    }
    // All refusals lie above this line. The host gets the reply first, and then the whole party is
    // told that the search is on.
    done(play::Acted(Reply::Success("Searching for players..."), me.userId));

    const Json request = Json{{"Status", static_cast<int>(match::Status::Request)}, {"CurrentGameMode", mode}};
    for (const std::string& member : party.members) play::PushTo(s, member, "ON_MATCH_MATCHING_STATUS_CHANGE", request);
    // A story match has one player and needs no opponents, so it opens at once without a ticket.
    if (mode == static_cast<int>(Mode::Story)) {
        auto m = play::NewMatch(s, mode, level);
        m->creator = me.userId;
        m->partyIds = {party.id};
        match::Participant p;
        p.userId = me.userId;
        p.alive = true;
        p.record = play::PlayerRecord(me, 0, mode, true);
        m->players.push_back(std::move(p));
        play::OpenMatch(s, m);
        return;
    }
    matchmaking::Ticket ticket;
    ticket.partyId = party.id;
    ticket.host = party.host;
    ticket.players = party.members;
    // Parties meet only if the whole key is equal. On random maps the level is -1 for everybody,
    // so the level the client sent does not split the queue.
    ticket.key = matchmaking::QueueKey{mode, randomMap ? -1 : level, req.region, req.appMajor,
                                       lobby.value("LobbyId", std::string())};
    ticket.since = s.Now();
    if (randomMap) {
        for (const PlayerCard& card : members) {
            // TryForm reads an empty set as no limit, so a player with no downloaded maps is given
            // {-1}, which matches no real level. Without asset bundles the list stays empty and
            // any map will do.
            if (req.bundled) ticket.installedMaps.push_back(card.teamMaps.empty() ? std::set<int>{-1} : card.teamMaps);
        }
    }
    // State and presence are set before the ticket goes in, because the step below may place the
    // party in a match straight away.
    party.state = PartyActivity::Queued;
    for (const std::string& member : party.members) s.sessions.SetPresence(member, Presence::Queued);
    live.matchmaker.Enqueue(std::move(ticket));
    play::StepMatchmaking(s);
}

// The first half of the request: it checks what is known in memory, then has the members' cards
// loaded, and Queue continues with the result.
void RequestGame(GameServer::Core& s, Request& r, const PlayerCard& me, Done done) {
    Party& party = play::PartyOf(s, me.userId);
    if (party.host != me.userId) {
        return done(Fail(me.userId, status::Forbidden, "Only the party host can start the game"));
    }
    if (party.state == PartyActivity::Queued) return done(Fail(me.userId, status::Conflict, "You are already searching for a game"));
    if (party.state == PartyActivity::InMatch) return done(Fail(me.userId, status::Conflict, "Party is in a game"));
    for (const std::string& member : party.members) {
        const Presence presence = play::PresenceOf(s, member);
        // Any member outside the hub blocks the start. The message shows the name from the live
        // card, or the user id when there is no card.
        if (member != me.userId && presence != Presence::Hub) {
            const auto card = s.live->cards.find(member);
            const std::string name = card != s.live->cards.end() ? card->second.name : member;
            return done(Fail(me.userId, status::Conflict, name + " is in a game"));
        }
    }
    // An earlier unfinished match of the host is left implicitly when the new one opens.
    const GameRequest req = ReadRequest(r.payload);
    // Copied because the storage task runs later, when the party may have changed; no reference to
    // the party is passed along.
    const std::vector<std::string> members = party.members;
    // The members' cards as stored now, for the queue.
    s.RunStorageWith<std::vector<PlayerCard>>(
        [members](Database& db, const Env& env) -> With<std::vector<PlayerCard>> {
            // Maintenance is read together with the cards, so a search cannot begin on an older
            // state of that switch.
            if (documents::MaintenanceOn(db)) {
                return Outcome::Fail(status::Maintenance,
                                     documents::MaintenanceMessage(db, env.settings.maintenanceMessage));
            }
            std::vector<PlayerCard> cards;
            for (const std::string& id : members) {
                if (auto card = play::LoadCard(db, env, id)) cards.push_back(std::move(*card));
            }
            return With<std::vector<PlayerCard>>(Outcome::Of(Reply::Success()), std::move(cards));
        },
        [me, req, done = std::move(done)](GameServer::Core& self, With<std::vector<PlayerCard>> loaded) {
            if (!loaded.outcome.reply.IsOk()) {
                // The failure was built in the storage task, which names no user, so the actor is
                // added here.
                loaded.outcome.actor = me.userId;
                return done(std::move(loaded.outcome));
            }
            Queue(self, me, req, loaded.data, std::move(done));
        });
}

void CancelRequest(GameServer::Core& s, Request&, const std::string& user, Done done) {
    Party& party = play::PartyOf(s, user);
    if (party.host != user) return done(Fail(user, status::Forbidden, "Only the party host can do this"));
    // Queued without a ticket means that the party has already been taken into a match, so it is
    // too late to cancel.
    if (party.state == PartyActivity::InMatch || (party.state == PartyActivity::Queued && !s.live->matchmaker.Find(party.id))) {
        return done(Fail(user, status::Conflict, "Match already found"));
    }
    if (party.state != PartyActivity::Queued) return done(Fail(user, status::Conflict, "No game request"));
    // The host gets the answer before the queue changes, so the reply comes ahead of whatever the
    // two calls below send.
    done(play::Acted(Reply::Success("Game request cancelled."), user));
    play::CancelQueued(s, party);
    play::StepMatchmaking(s);
}

// Accepts a look sent by the client if it is an object with exactly 11 entries that include the
// six named keys. The values are not examined; BotGame uses the default look for anything refused
// here.
bool IsLook(const Json& look) {
    if (!look.is_object() || look.size() != 11) return false;
    for (const char* key : {"currentPlayerId", "currentXP", "currentXPLevelNo", "storyModeWeapon", "deathMatchWeapon",
                            "WeaponSkinData"}) {
        if (!look.contains(key)) return false;
    }
    return true;
}

// Turns the search of a lone player into a match filled up with bots. The player's ticket is
// withdrawn first, then the teams are built, and the match opens either at once or after the fee
// has been charged.
void BotGame(GameServer::Core& s, Request& r, const PlayerCard& me, Done done) {
    Party& party = play::PartyOf(s, me.userId);
    if (party.host != me.userId) return done(Fail(me.userId, status::Forbidden, "Only the party host can do this"));
    // A real match formed while the bot request was on its way: that one wins.
    if (party.state == PartyActivity::InMatch) return done(play::Acted(Reply::Success(), me.userId));
    if (party.state == PartyActivity::Queued && !s.live->matchmaker.Find(party.id)) {
        return done(play::Acted(Reply::Success(), me.userId));
    }
    if (party.state != PartyActivity::Queued) return done(Fail(me.userId, status::Conflict, "No game request"));
    const int mode = party.selection.mode;
    const auto teamSize = play::BotTeamSize(s.live->settings, mode);
    // Offline bot rooms hold one client: a bigger party keeps waiting for players.
    if (!teamSize || party.members.size() > 1) return done(play::Acted(Reply::Success(), me.userId));
    // Cannot be null, as a queued party without a ticket has returned above. Level and lobby are
    // copied now because the pointer is dead after Remove.
    const matchmaking::Ticket* ticket = s.live->matchmaker.Find(party.id);
    // A random-map ticket has level -1, so the map selected in the party is played instead.
    const int level = ticket->key.level >= 0 ? ticket->key.level : party.selection.teamMap;
    const Json lobby = play::LobbyOf(s.live->settings, ticket->key.lobbyId).value_or(Json::object());
    s.live->matchmaker.Remove(party.id);
    done(play::Acted(Reply::Success(), me.userId));

    play::Live& live = *s.live;
    auto m = play::NewMatch(s, mode, level);
    m->hasBots = true;
    m->creator = me.userId;
    m->partyIds = {party.id};
    m->lobby = lobby;
    // Winnings are set only if bot matches pay; the fee further down follows the same setting.
    if (s.env->settings.botLobbyRewards) m->winAmount = std::max<std::int64_t>(0, lobby.value("WinAmount", std::int64_t{0}));
    const int playerTeam = static_cast<int>(live.Random() % 2);
    const Json sent = r.payload.value("BotPlayerData", Json::array());
    std::vector<std::string> avatars, frames;
    for (const auto& item : s.env->catalogue->Items()) {
        // Bots wear free avatars and frames only.
        if (!item.IsFree) continue;
        if (item.AssetType == catalogue::AssetType::DPImage2D) avatars.push_back(item.AssetId);
        if (item.AssetType == catalogue::AssetType::DPBorder2d) frames.push_back(item.AssetId);
    }
    std::vector<std::string> names;
    for (const std::string& n : s.env->settings.botNames) {
        // No bot gets the player's own name from the list.
        if (n != me.name) names.push_back(n);
    }
    // Starts with the player's id, so the loop below draws again until an id is unique within the
    // match.
    std::set<std::string> ids{me.userId};
    match::Participant self;
    self.userId = me.userId;
    self.team = playerTeam;
    self.alive = true;
    self.record = play::PlayerRecord(me, playerTeam, mode, true);
    m->players.push_back(std::move(self));
    // The player takes one of the seats: a team size of 3 gives 2 * 3 - 1 = 5 bots.
    const int bots = 2 * *teamSize - 1;
    for (int i = 0; i < bots; ++i) {
        std::string id;
        do {
            // A 9 followed by nine digits from 100000000 to 999999999, so the id has ten digits in
            // each case.
            id = '9' + std::to_string(100000000 + live.Random() % 900000000);
        } while (ids.contains(id));
        ids.insert(id);
        const auto onFirst = std::count_if(m->players.begin(), m->players.end(), [](const auto& p) { return p.team == 0; });
        // Team 0 is filled before team 1. At size 3 with the player on team 1, the first three
        // bots go to team 0 and the other two join the player.
        const int team = onFirst < *teamSize ? 0 : 1;
        match::Participant bot;
        bot.userId = id;
        bot.team = team;
        bot.isBot = true;
        bot.alive = true;
        Json record = Json::object();
        record["UserId"] = id;
        record["TeamId"] = team;
        record["IsBot"] = true;
        // Names repeat when there are more bots than names: with 4 names, the fifth bot gets the
        // first one again.
        record["Name"] = names.empty() ? "Bot" : names[static_cast<std::size_t>(i) % names.size()];
        record["ProfileImageType"] = 0;
        record["ProfileImage"] = avatars.empty() ? "" : avatars[live.Random() % avatars.size()];
        record["ProfileImageFrame"] = frames.empty() ? "" : frames[live.Random() % frames.size()];
        record["SocialId"] = "";
        const Json look = sent.is_array() && static_cast<std::size_t>(i) < sent.size() ? sent[static_cast<std::size_t>(i)] : Json();
        record["PlayerData"] = IsLook(look) ? look : profile::DefaultLook(*s.env->catalogue);
        record["IsAlive"] = true;
        record["EnemyKill"] = 0;
        record["DeathCount"] = 0;
        if (mode == static_cast<int>(Mode::MineralHunt)) {
            record["MineralPointIds"] = Json::array();
            record["Extra"] = Json{{"MineralPointCount", 0}};
        }
        bot.record = std::move(record);
        m->players.push_back(std::move(bot));
    }
    // The ticket is gone, so the party must not count as searching any longer.
    party.state = PartyActivity::Idle;
    // Stays 0 when bot matches do not pay, and the match then opens without touching the ledger.
    const std::int64_t fee = s.env->settings.botLobbyRewards ? std::max<std::int64_t>(0, lobby.value("EntryFee", std::int64_t{0})) : 0;
    if (fee <= 0) {
        play::OpenMatch(s, m);
        play::StepMatchmaking(s);
        return;
    }
    // Kept on the match as well, because ResultSheet takes the amount for a draw refund from
    // there.
    m->entryFee = fee;
    // The party is remembered by id and looked up again after the charge, as it may no longer
    // exist by then.
    const std::uint64_t partyId = party.id;
    s.RunStorageWith<match::ChargedFees>(
        [user = me.userId, fee, reference = m->roomId](Database& db, const Env& env) {
            return match::ChargeEntryFees(db, env, Json::array({user}), fee, reference);
        },
        [m, partyId](GameServer::Core& self, With<match::ChargedFees> charged) {
            // Both tests are needed: a player without enough coins shows up in shortOf while the
            // reply itself is a success.
            if (charged.outcome.reply.IsOk() && charged.data.shortOf.empty()) {
                play::OpenMatch(self, m);
                return;
            }
            // The request was answered long before the charge, so a failed one cannot be sent as
            // its reply; the party's search is called off instead.
            if (party::Party* p = self.live->parties.ById(partyId)) play::CancelQueued(self, *p);
        });
}

void OnRequestGame(GameServer::Core& s, Request r, Done done) {
    play::WithActor(s, std::move(r), std::move(done), RequestGame);
}

// Cancelling needs no more than the user id, while the other two requests work with the player's
// card.
void OnCancelGameRequest(GameServer::Core& s, Request r, Done done) {
    play::WithUser(s, std::move(r), std::move(done), CancelRequest);
}

void OnRequestGameWithBot(GameServer::Core& s, Request r, Done done) {
    play::WithActor(s, std::move(r), std::move(done), BotGame);
}

}  // namespace

// Connects the three socket events to their handlers; an event of the same name registered earlier
// would be replaced.
void RegisterMatchmaking(GameServer::Core& state) {
    state.socket["REQUEST_GAME"] = OnRequestGame;
    state.socket["CANCEL_GAME_REQUEST"] = OnCancelGameRequest;
    state.socket["REQUEST_GAME_WITH_BOT"] = OnRequestGameWithBot;
}

}  // namespace gameserver
