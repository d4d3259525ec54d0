// Edges of custom rooms: rooms are stored (their roster is the seat plan and, after the
// match, the score board); who hears a room's changes is live on the strand.
#include "Core.h"
#include "Wire.h"
#include "accounts/AccountStore.h"
#include "customroom/RoomStore.h"
#include "documents/Documents.h"
#include "economy/Ledger.h"
#include "play/Card.h"
#include "play/Flow.h"
#include "play/Live.h"
#include "play/Rules.h"

#include <base/Log.h>

#include <algorithm>

namespace gameserver {
namespace {

constexpr const char* Context = "gameserver.customroom";
using customroom::RoomStatus;
using storage::Database;

constexpr const char* RoomNotFound = "Room not found";
constexpr const char* AppKey = "_creatorAppMajor";  // kept with the room, never sent

// No actor is attached here, since authentication failed and there is no confirmed user to name.
Outcome Unauthorised() { return Outcome::Fail(status::Unauthorised, SessionExpired); }
Outcome Fail(const std::string& user, std::int64_t code, std::string text) {
    return play::Acted(Reply::Failure(code, std::move(text)), user);
}

// Works on a copy, so the caller's record keeps the key and can still be saved afterwards.
Json Public(Json record) {
    record.erase(AppKey);
    return record;
}

// A missing code becomes an empty text and a long one is cut to 16 bytes, so loading, deleting and
// subscribing all use the same bounded key.
std::string CodeOf(const Json& p) { return wire::Text(p, "RoomCode").value_or("").substr(0, 16); }

// "2.14.1" gives "2". Without a dot find answers npos, and the minimum then keeps up to 16
// characters of the text.
std::string Major(const std::string& version) { return version.substr(0, std::min<std::size_t>(version.find('.'), 16)); }

// Builds one roster line. Team 0 and 1 are the playing teams and -1 is a spectator; the counters
// start at zero because the roster later serves as the score board. The mineral fields are added
// for game mode 3 only.
Json Entry(const accounts::Account& a, int team, bool minerals) {
    Json e = Json::object();
    e["UserId"] = a.userId;
    e["Name"] = a.name;
    e["TeamId"] = team;
    e["ProfileImageType"] = a.profileImageType;
    e["ProfileImage"] = a.profileImage;
    e["ProfileImageFrame"] = a.profileFrame;
    e["SocialId"] = accounts::PublicSocialId(a);  // rosters reach other players
    e["EnemyKill"] = 0;
    e["DeathCount"] = 0;
    if (minerals) {
        e["Extra"] = Json{{"MineralPointCount", 0}};
        e["MineralPointIds"] = Json::array();
    }
    return e;
}

// The default -2 is no team at all, so an entry without a TeamId is not counted as a spectator by
// mistake.
int Seated(const Json& record, int team) {
    int n = 0;
    for (const auto& e : record["Players"]) n += e.value("TeamId", -2) == team ? 1 : 0;
    return n;
}

// The pointer leads into the record's own array. Adding or removing a player, or moving the
// record, can leave it dangling.
Json* EntryOf(Json& record, const std::string& user) {
    for (auto& e : record["Players"]) {
        if (e.value("UserId", std::string()) == user) return &e;
    }
    return nullptr;
}

// Answers an empty object when the section is missing or has the wrong type, so callers can read
// settings from it without a test.
Json RoomSettings(Database& db) {
    const Json doc = documents::LoadSettingsDocument(db);
    return doc.is_object() && doc.contains("CustomRoom") && doc["CustomRoom"].is_object() ? doc["CustomRoom"] : Json::object();
}

/// What a room operation leaves the strand to do: subscriptions, pushes to the room.
struct RoomFollowUp {
    bool subscribe = false;                  ///< the caller now follows the room in the reply
    bool changed = false;                    ///< the room's other members hear of the change
    std::optional<std::string> unsubscribe;  ///< the room code the caller stops following
    std::optional<Json> record;              ///< the room as stored, when the reply does not carry it
    std::optional<std::string> kicked;       ///< the player removed from the room
    std::optional<std::string> deleted;      ///< the code of the room that is gone
    std::vector<play::PlayerCard> cards;     ///< the seated players' cards, for a start
};
using RoomResult = With<RoomFollowUp>;

/// A storage job on an authenticated user's behalf.
using RoomJob = std::function<RoomResult(Database&, const Env&, const accounts::Account&)>;
// Authenticates the caller and runs the job in one transaction on the storage side, then hands the
// result to then, where the live state may be touched. A job must not reach for subscriptions or
// sessions itself; it describes them in RoomFollowUp.
void Run(GameServer::Core& s, const Request& r, RoomJob job, std::function<void(GameServer::Core&, RoomResult)> then) {
    s.RunStorageWith<RoomFollowUp>(
        [identity = r.identity, job = std::move(job)](Database& db, const Env& env) -> RoomResult {
            storage::Transaction transaction(db);
            auto account = accounts::Authenticate(db, identity);
            if (!account) return Unauthorised();
            RoomResult result = job(db, env, *account);
            Outcome& outcome = result.outcome;
            // Any other status returns without Commit, so a job may change data and still refuse
            // later. A 204 counts as an answer here, not as a refusal.
            if (outcome.reply.IsOk() || outcome.reply.statusCode == 204) transaction.Commit();
            // Fills in the user when the job named none, so the follow-up knows who asked.
            if (!outcome.actor) outcome.actor = account->userId;
            return result;
        },
        std::move(then));
}

// Sends the room's current state to everyone who follows it except skip. Passing an empty skip
// reaches all followers, as Start does. A room nobody follows has no entry and costs nothing.
void Notify(GameServer::Core& s, const Json& record, const std::string& skip) {
    const std::string code = record.value("RoomCode", std::string());
    auto it = s.live->roomSubscribers.find(code);
    if (it == s.live->roomSubscribers.end()) return;
    const Json data = Public(record);
    for (const std::string& user : it->second) {
        if (user != skip) play::PushTo(s, user, "CUSTOM_ROOM_ON_UPDATE_DETAILS", data);
    }
}

// Validates the request, takes the payment, then stores the room. All checks on the request come
// before the payment step, so a bad request never costs coins or a daily ad slot.
RoomResult Create(Database& db, const Env& env, const accounts::Account& me, const Json& p) {
    const Json rules = RoomSettings(db);
    const std::string name = wire::Trim(wire::Text(p, "RoomName").value_or(""));
    const auto mode = wire::Integer(p, "GameMode");
    const auto type = wire::Integer(p, "RoomType");
    const auto level = wire::Integer(p, "Level");
    const auto seats = wire::Integer(p, "MaxTeamPlayers");
    const auto paid = wire::Bool(p, "IsCreateUsingGoldCoins");
    const int maxSeats = play::IntSetting(rules, "DeathMatchMaximumMemberInTeam", 5, 1, 5);
    // Counted in code points, not bytes, so a name of four accented letters is long enough.
    if (wire::CodePoints(name) < 4 || wire::CodePoints(name) > 30) {
        return Fail(me.userId, status::BadRequest, "Room name needs at least 4 characters");
    }
    // Each value is tested for presence before it is read. The order matters, because reading an
    // empty optional is undefined.
    if (!mode || (*mode != 1 && *mode != 3) || !type || (*type != 0 && *type != 1) || !seats || *seats < 1 ||
        *seats > maxSeats || !paid) {
        return Fail(me.userId, status::BadRequest, "Invalid room settings");
    }
    // An empty list in the settings allows every map in the catalogue. Otherwise the map must pass
    // both tests: with 8 team maps, level 7 is in range and 8 is not.
    std::vector<int> maps = play::QuickMatchMaps(rules);
    if (!level || *level < 0 || *level >= env.catalogue->TeamMapCount() ||
        (!maps.empty() && std::find(maps.begin(), maps.end(), *level) == maps.end())) {
        return Fail(me.userId, status::BadRequest, "This map is not available");
    }
    // The room type picks the setting names: type 1 reads PrivateCreatePriceInGoldCoins and
    // PrivateCreateAdsToWatch.
    const std::string prefix = *type == 0 ? "Public" : "Private";
    const int price = play::IntSetting(rules, (prefix + "CreatePriceInGoldCoins").c_str(), 0, 0, 1'000'000);
    const int ads = play::IntSetting(rules, (prefix + "CreateAdsToWatch").c_str(), 0, 0, 1000);
    bool charged = false;
    // The player's choice and the two settings decide the payment. With a price of 50 and 2 ads,
    // paying costs 50 coins and not paying uses one ad slot of the day. With a price of 50 and no
    // ads, not paying is refused by the last branch. Where the chosen way has no cost and that
    // branch does not apply, the room is free.
    if (*paid && price >= 1) {
        if (!economy::ChangeCoins(db, me.userId, -price, 0, "CustomRoomCreate", name, env.Now())) {
            return Fail(me.userId, status::NotEnoughCoins, "You don't have enough coins!");
        }
        charged = true;
    } else if (!*paid && ads >= 1) {
        const std::string day = env.Today();
        // With roomAdsPerDay at 3, counts of 0, 1 and 2 pass and the fourth room of the day is
        // refused. The count rises by one per room, however many ads the setting asks for.
        if (economy::DailyCount(db, me.userId, day, "room_ads") >= env.settings.roomAdsPerDay) {
            return Fail(me.userId, status::TooManyRequests, "You can't create more rooms with ads today");
        }
        economy::AddDailyCount(db, me.userId, day, "room_ads");
    } else if (price >= 1) {
        return Fail(me.userId, status::NotEnoughCoins, "You don't have enough coins!");
    }
    std::mt19937_64 random(std::random_device{}());
    Json record = Json::object();
    record["RoomCode"] = customroom::NewCode(db, [&] { return random(); });
    record["RoomName"] = name;
    record["GameMode"] = *mode;
    record["RoomType"] = *type;
    record["Level"] = *level;
    record["MaxTeamPlayers"] = *seats;
    record["CreatorUserId"] = me.userId;
    record["CreatorUserName"] = me.name;
    record["Status"] = static_cast<int>(RoomStatus::Waiting);
    // The creator is not seated here and has to join like everybody else.
    record["Players"] = Json::array();
    record["RoomId"] = "";
    record["WinType"] = 0;
    record["WinTeamId"] = 0;
    record["Extra"] = Json{{"TeamScores", {{"0", 0}, {"1", 0}}}};
    std::string app;
    {
        // The major version comes from the creator's account and is kept in the record, where Join
        // compares it with the version each player sends.
        storage::Statement q(db, "SELECT app_version FROM accounts WHERE user_id = ?1");
        q.Bind(1, me.userId);
        if (q.Step()) app = Major(q.Text(0));
    }
    record[AppKey] = app;
    customroom::SaveRoom(db, record, env.Now());
    // Copied after the save, so the coin balance added below goes to the caller and never into the
    // stored room.
    Json content = Public(record);
    if (charged) content["GoldCoins"] = economy::GetBalances(db, me.userId).gold;
    return play::Acted(Reply::Success("Room created.", std::move(content)), me.userId);
}

// Seats the caller in a waiting room, or lets them follow one whose match is running. Every
// successful answer carries the room and sets subscribe, because Register takes the room code from
// the reply.
RoomResult Join(Database& db, const Env& env, const accounts::Account& me, const Json& p) {
    auto record = customroom::LoadRoom(db, CodeOf(p));
    if (!record) return Fail(me.userId, status::NotFound, RoomNotFound);
    // Comes before the room's status is looked at, so a player with another major version is told
    // to update whatever state the room is in.
    if (Major(wire::Text(p, "AppVersion").value_or("")) != record->value(AppKey, std::string())) {
        return Fail(me.userId, 426, "Please update the game to join this room");
    }
    const int state = record->value("Status", 0);
    if (state == static_cast<int>(RoomStatus::Completed)) {
        return play::Acted(Reply{204, "The match in this room is over", Json::object()}, me.userId);
    }
    RoomResult ok(play::Acted(Reply::Success("Success"), me.userId));
    ok.data.subscribe = true;
    // Somebody already seated, or arriving during the match, just follows the room. The roster is
    // not changed, so nothing is saved or announced; joining twice never gives two seats.
    if (state == static_cast<int>(RoomStatus::InProgress) || EntryOf(*record, me.userId) != nullptr) {
        ok.outcome.reply.content = Public(*record);
        return ok;
    }
    const int spectators = play::IntSetting(RoomSettings(db), "MaximumSpectators", 0, 0, 100);
    const int seats = record->value("MaxTeamPlayers", 1);
    int team = -1;
    // Newcomers become spectators while there is room for them, and get a team seat once the
    // spectator places are full. With MaximumSpectators at 0 everybody goes straight to a team.
    if (Seated(*record, -1) >= spectators) {
        const int a = Seated(*record, 0), b = Seated(*record, 1);
        if (a >= seats && b >= seats) return Fail(me.userId, status::Conflict, "Room is full");
        // The smaller team gets the player and a tie goes to team 0. With 5 seats, teams of 3 and
        // 2 give team 1, teams of 2 and 2 give team 0, and teams of 4 and 5 give team 0.
        team = b < a && b < seats ? 1 : (a < seats ? 0 : 1);
    }
    (*record)["Players"].push_back(Entry(me, team, record->value("GameMode", 1) == 3));
    customroom::SaveRoom(db, *record, env.Now());
    ok.outcome.reply.content = Public(*record);
    ok.data.changed = true;
    return ok;
}

// Moves a seated player between the teams and the spectators while the room is waiting. The caller
// must already be in the roster.
RoomResult SwitchTeam(Database& db, const Env& env, const accounts::Account& me, const Json& p) {
    auto record = customroom::LoadRoom(db, CodeOf(p));
    if (!record) return Fail(me.userId, status::NotFound, RoomNotFound);
    if (record->value("Status", 0) != static_cast<int>(RoomStatus::Waiting)) {
        return Fail(me.userId, status::Conflict, "The match is running");
    }
    Json* entry = EntryOf(*record, me.userId);
    if (entry == nullptr) return Fail(me.userId, status::NotFound, "You are not in this room");
    const auto team = wire::Integer(p, "TeamId");
    if (!team || *team < -1 || *team > 1) return Fail(me.userId, status::BadRequest, "Bad request");
    const int target = static_cast<int>(*team);
    // Asking for the present team is a success without a save or a notice. It must come before the
    // capacity test, or a player in a full team would be told that their own team is full.
    if (entry->value("TeamId", -1) == target) return play::Acted(Reply::Success("Success", Public(*record)), me.userId);
    // Spectator places come from the settings, team seats from the room itself.
    const int capacity = target == -1 ? play::IntSetting(RoomSettings(db), "MaximumSpectators", 0, 0, 100)
                                      : record->value("MaxTeamPlayers", 1);
    // The caller is not in the target team at this point, so the count holds other players only.
    if (Seated(*record, target) >= capacity) return Fail(me.userId, status::Conflict, "Team is full");
    // Asked only when the client says it uses asset bundles and moves to a playing team;
    // spectators may sit down without having the map.
    if (target >= 0 && wire::Bool(p, "IsUseAssetBundle").value_or(false)) {
        const auto card = play::LoadCard(db, env, me.userId);
        if (!card || !card->teamMaps.contains(record->value("Level", 0))) {
            return play::Acted(Reply{204, "Download the map first", Json::object()}, me.userId);
        }
    }
    (*entry)["TeamId"] = target;
    // Writing through entry changed record itself, since no player was added or removed after
    // EntryOf.
    customroom::SaveRoom(db, *record, env.Now());
    RoomResult ok(play::Acted(Reply::Success("Success", Public(*record)), me.userId));
    ok.data.changed = true;
    return ok;
}

// Always answers success, even if the room is gone or the caller was not in it, so a client can
// leave without knowing the room's state.
RoomResult Leave(Database& db, const Env& env, const accounts::Account& me, const Json& p) {
    RoomResult ok(play::Acted(Reply::Success("You left the room."), me.userId));
    // Set before the room is loaded, so the caller stops following even a room that no longer
    // exists.
    ok.data.unsubscribe = CodeOf(p);
    auto record = customroom::LoadRoom(db, CodeOf(p));
    if (!record) return ok;
    // Players are removed from a waiting room only. Later the roster belongs to the match and its
    // score board, so leaving then ends the subscription and keeps the entry.
    if (record->value("Status", 0) == static_cast<int>(RoomStatus::Waiting) && EntryOf(*record, me.userId) != nullptr) {
        auto& players = (*record)["Players"];
        for (auto it = players.begin(); it != players.end(); ++it) {
            if (it->value("UserId", std::string()) == me.userId) {
                // Erasing invalidates the iterator, so the loop has to stop right here.
                players.erase(it);
                break;
            }
        }
        customroom::SaveRoom(db, *record, env.Now());
        ok.data.changed = true;
    }
    ok.outcome.reply.content = Json::object();
    // The reply's content is empty, so the record travels separately for Register to announce to
    // those who stay.
    ok.data.record = *record;
    return ok;
}

// Lets the creator remove somebody from a waiting room. The target may be a player or a spectator,
// since the search goes by user id and not by team.
RoomResult Kick(Database& db, const Env& env, const accounts::Account& me, const Json& p) {
    auto record = customroom::LoadRoom(db, CodeOf(p));
    if (!record) return Fail(me.userId, status::NotFound, RoomNotFound);
    if (record->value("CreatorUserId", std::string()) != me.userId) {
        return Fail(me.userId, status::Forbidden, "Only the room creator can do this");
    }
    if (record->value("Status", 0) != static_cast<int>(RoomStatus::Waiting)) {
        return Fail(me.userId, status::Conflict, "The match is running");
    }
    const std::string target = wire::Text(p, "KickPlayerUserId").value_or("");
    // The creator is refused here and can use Leave instead.
    if (target == me.userId) return Fail(me.userId, status::BadRequest, "You can't remove yourself");
    auto& players = (*record)["Players"];
    bool found = false;
    for (auto it = players.begin(); it != players.end(); ++it) {
        if (it->value("UserId", std::string()) == target) {
            players.erase(it);
            found = true;
            break;
        }
    }
    if (!found) return Fail(me.userId, status::NotFound, "Player is not in this room");
    customroom::SaveRoom(db, *record, env.Now());
    RoomResult ok(play::Acted(Reply::Success("Player removed."), me.userId));
    ok.data.kicked = target;
    // Register needs the record to find the room code, both to end the removed player's
    // subscription and to tell the others.
    ok.data.record = *record;
    return ok;
}

// The creator may delete a waiting or a finished room; only a running match holds it. The
// followers cannot be told from the storage job, so the code goes back in deleted.
RoomResult Delete(Database& db, const Env&, const accounts::Account& me, const Json& p) {
    auto record = customroom::LoadRoom(db, CodeOf(p));
    if (!record) return Fail(me.userId, status::NotFound, RoomNotFound);
    if (record->value("CreatorUserId", std::string()) != me.userId) {
        return Fail(me.userId, status::Forbidden, "Only the room creator can do this");
    }
    if (record->value("Status", 0) == static_cast<int>(RoomStatus::InProgress)) {
        return Fail(me.userId, status::Conflict, "The match is running");
    }
    customroom::DeleteRoom(db, CodeOf(p));
    RoomResult ok(play::Acted(Reply::Success("Room deleted."), me.userId));
    ok.data.deleted = CodeOf(p);
    return ok;
}

void Subscribe(GameServer::Core& s, const std::string& code, const std::string& user) {
    s.live->roomSubscribers[code].insert(user);
}
void Unsubscribe(GameServer::Core& s, const std::string& code, const std::string& user) {
    auto it = s.live->roomSubscribers.find(code);
    if (it == s.live->roomSubscribers.end()) return;
    it->second.erase(user);
    // Dropping the empty set keeps the map limited to rooms that somebody follows.
    if (it->second.empty()) s.live->roomSubscribers.erase(it);
}

// Starts the match in three steps. A storage job checks the room and loads the players' cards; the
// strand then checks who is ready and builds the match; a second storage job marks the room as in
// progress. Only after that are the room and the players told, so a start that cannot be stored is
// never announced.
void Start(GameServer::Core& s, Request r, Done done) {
    const std::string code = CodeOf(r.payload);
    const bool spectators = wire::Bool(r.payload, "IsAddSpectators").value_or(true);
    Run(s, r,
        [code](Database& db, const Env& env, const accounts::Account& me) -> RoomResult {
            if (documents::MaintenanceOn(db)) {
                return Fail(me.userId, status::Maintenance, documents::MaintenanceMessage(db, env.settings.maintenanceMessage));
            }
            auto record = customroom::LoadRoom(db, code);
            if (!record) return Fail(me.userId, status::NotFound, RoomNotFound);
            if (record->value("CreatorUserId", std::string()) != me.userId) {
                return Fail(me.userId, status::Forbidden, "Only the room creator can do this");
            }
            if (record->value("Status", 0) != static_cast<int>(RoomStatus::Waiting)) {
                return Fail(me.userId, status::Conflict, "The match is running");
            }
            // The step on the strand relies on this: with a player on each team, the match's
            // player list cannot be empty.
            if (Seated(*record, 0) < 1 || Seated(*record, 1) < 1) {
                return Fail(me.userId, status::Conflict, "Both teams need players");
            }
            RoomResult ok(play::Acted(Reply::Success(), me.userId));
            // An entry whose card cannot be loaded is passed over, and the strand step gives that
            // player a fallback card.
            for (const auto& e : (*record)["Players"]) {
                if (auto card = play::LoadCard(db, env, e.value("UserId", std::string()))) {
                    ok.data.cards.push_back(std::move(*card));
                }
            }
            ok.data.record = *record;
            return ok;
        },
        [code, spectators, done = std::move(done)](GameServer::Core& self, RoomResult result) mutable {
            if (!result.outcome.reply.IsOk()) return done(std::move(result.outcome));
            const std::string me = *result.outcome.actor;
            Json record = result.data.record.value_or(Json::object());
            std::map<std::string, play::PlayerCard> cards;
            for (const play::PlayerCard& card : result.data.cards) {
                // Refreshes the live cards with what storage just read, while the local map is
                // used to build the participants below.
                self.live->cards[card.userId] = card;
                cards[card.userId] = card;
            }
            const int mode = record.value("GameMode", 1);
            auto m = play::NewMatch(self, mode, record.value("Level", 0));
            m->customRoomCode = code;
            for (const auto& e : record["Players"]) {
                const std::string user = e.value("UserId", std::string());
                const int team = e.value("TeamId", -1);
                // Connections, presence and running matches are live state, so they can be judged
                // here but not in the storage job.
                const bool online = self.sessions.ConnectionOf(user).has_value();
                const Presence presence = play::PresenceOf(self, user);
                const bool idle = presence == Presence::Hub || presence == Presence::AfterMatch;
                if (team >= 0) {
                    // One seated player who is offline, busy or already in a match refuses the
                    // whole start, and the message names them.
                    if (!online || !idle || self.live->MatchOf(user)) {
                        return done(Fail(me, status::Conflict, e.value("Name", std::string()) + " is not ready"));
                    }
                    match::Participant p;
                    p.userId = user;
                    p.team = team;
                    auto card = cards.find(user);
                    // Used when no card was loaded. It carries the user id and otherwise default
                    // values.
                    play::PlayerCard fallback;
                    fallback.userId = user;
                    p.record = play::PlayerRecord(card != cards.end() ? card->second : fallback, team, mode, false);
                    m->players.push_back(std::move(p));
                } else if (spectators && online && idle && !self.live->MatchOf(user)) {
                    m->watchers.insert(user);
                }
            }
            const std::string creator = record.value("CreatorUserId", std::string());
            // The creator may be a spectator or may never have joined. The first seated player
            // then takes the role in the match.
            m->creator = m->Find(creator) != nullptr ? creator : m->players.front().userId;
            record["Status"] = static_cast<int>(RoomStatus::InProgress);
            record["RoomId"] = m->roomId;
            // The room's start is stored before anybody hears of it.
            self.RunStorage(
                [record, code](Database& db, const Env& env) {
                    storage::Transaction transaction(db);
                    // The room is read again because it may have changed since the first job. If
                    // two starts both passed the earlier check, the second one to get here finds
                    // the status no longer Waiting and is refused; a room deleted meanwhile is
                    // refused too.
                    auto now = customroom::LoadRoom(db, code);
                    if (!now || now->value("Status", 0) != static_cast<int>(RoomStatus::Waiting)) {
                        return Outcome::Fail(status::Conflict, "The match is running");
                    }
                    customroom::SaveRoom(db, record, env.Now());
                    transaction.Commit();
                    return Outcome::Of(Reply::Success());
                },
                [m, record, me, done = std::move(done)](GameServer::Core& again, Outcome stored) {
                    // This job ran without authentication, so its outcome names no user until the
                    // caller is put in here.
                    stored.actor = me;
                    if (!stored.reply.IsOk()) return done(std::move(stored));
                    // The creator gets the reply first, then all followers hear the new status,
                    // and the match opens last.
                    done(play::Acted(Reply::Success("Game started."), me));
                    Notify(again, record, "");
                    play::OpenMatch(again, m);
                });
        });
}

// Makes a socket handler from a storage job. Once the job is done it applies the follow-ups in a
// fixed order: subscriptions, notices to removed players, the reply to the caller, then the update
// to the rest of the room. A refused job returns an empty RoomFollowUp, so only the reply is sent.
void Register(GameServer::Core& state, const char* event,
              std::function<RoomResult(Database&, const Env&, const accounts::Account&, const Json&)> job) {
    state.socket[event] = [job](GameServer::Core& s, Request r, Done done) {
        const Json payload = r.payload;
        Run(s, r, [job, payload](Database& db, const Env& env, const accounts::Account& me) { return job(db, env, me, payload); },
            [done = std::move(done)](GameServer::Core& self, RoomResult result) {
                Outcome& outcome = result.outcome;
                const RoomFollowUp& fx = result.data;
                const std::string user = outcome.actor.value_or("");
                // Relies on the reply's content being the room itself, which Join sees to.
                if (fx.subscribe) Subscribe(self, outcome.reply.content.value("RoomCode", std::string()), user);
                if (fx.unsubscribe) Unsubscribe(self, *fx.unsubscribe, user);
                // Taken before the outcome is moved into done, because the update at the end still
                // needs the room.
                Json record = fx.record ? *fx.record : outcome.reply.content;
                if (fx.kicked) {
                    const std::string kicked = *fx.kicked;
                    // The removed player is unsubscribed before Notify runs, so they get the kick
                    // notice but not the update that follows.
                    Unsubscribe(self, record.value("RoomCode", std::string()), kicked);
                    play::PushTo(self, kicked, "CUSTOM_ROOM_ON_KICK_PLAYER",
                                 Json{{"Message", "You have been removed from the room."}});
                }
                if (fx.deleted) {
                    const std::string code = *fx.deleted;
                    auto it = self.live->roomSubscribers.find(code);
                    if (it != self.live->roomSubscribers.end()) {
                        // All followers are told, the creator included if they follow the room,
                        // and then the whole subscription entry goes.
                        for (const std::string& u : it->second) {
                            play::PushTo(self, u, "CUSTOM_ROOM_ON_KICK_PLAYER", Json{{"Message", "The room was deleted."}});
                        }
                        self.live->roomSubscribers.erase(it);
                    }
                }
                const bool changed = fx.changed || fx.kicked.has_value();
                done(std::move(outcome));
                // The caller is skipped, having just received their own reply.
                if (changed) Notify(self, record, user);
            });
    };
}

/// A room code is short: look-ups that find no room are limited per account and per address,
/// so codes cannot be guessed by trying them all.
void LimitCodeMisses(GameServer::Core& state, const char* event) {
    // Wraps the handler already stored for the event, so this must run after Register. The other
    // way round, Register would overwrite the limit.
    Handler inner = state.socket[event];
    state.socket[event] = [inner](GameServer::Core& s, Request r, Done done) {
        // Copied now because the request is moved into the inner handler while the callback still
        // needs both values.
        const std::string user = r.identity.userId;
        const std::string address = r.address;
        // HasRoom only looks at the allowance and Allow below spends it. Either limit being used
        // up is enough to refuse, before any storage work is done.
        if (!s.roomCodeMissesByUser.HasRoom(user, s.Now()) || !s.roomCodeMissesByAddress.HasRoom(address, s.Now())) {
            base::Log::Warning(Context, "user " + user + " refused a room code look-up: too many that found nothing");
            return done(Fail(user, status::TooManyRequests, "Too many attempts. Please wait a minute."));
        }
        inner(s, std::move(r), [&s, user, address, done = std::move(done)](Outcome outcome) {
            // For the two wrapped events this status means that no room has the code. Looking up
            // rooms that exist therefore costs nothing, however often it is done.
            if (outcome.reply.statusCode == status::NotFound) {
                (void)s.roomCodeMissesByUser.Allow(user, s.Now());
                (void)s.roomCodeMissesByAddress.Allow(address, s.Now());
            }
            done(std::move(outcome));
        });
    };
}

// Shows a room without following it; unlike Join it neither compares versions nor sets subscribe.
RoomResult GetRoom(Database& db, const Env&, const accounts::Account& me, const Json& p) {
    auto record = customroom::LoadRoom(db, CodeOf(p));
    if (!record) return Fail(me.userId, status::NotFound, RoomNotFound);
    return play::Acted(Reply::Success("Success", Public(*record)), me.userId);
}

RoomResult ListOwnRooms(Database& db, const Env&, const accounts::Account& me, const Json& p) {
    // Out-of-range values are pulled in and not refused: page 0 becomes 1 and a limit of 500
    // becomes 100.
    const std::int64_t page = std::clamp<std::int64_t>(wire::Integer(p, "Page").value_or(1), 1, 10000);
    const std::int64_t limit = std::clamp<std::int64_t>(wire::Integer(p, "Limit").value_or(100), 1, 100);
    Json rooms = Json::array();
    for (auto& r : customroom::OwnRooms(db, me.userId, page, limit)) rooms.push_back(Public(std::move(r)));
    return play::Acted(Reply::Success("Success", Json{{"CustomRooms", std::move(rooms)}}), me.userId);
}

RoomResult ListPublicRooms(Database& db, const Env&, const accounts::Account& me, const Json&) {
    Json rooms = Json::array();
    for (auto& r : customroom::PublicRooms(db)) rooms.push_back(Public(std::move(r)));
    return play::Acted(Reply::Success("Success", Json{{"PublicCustomRooms", std::move(rooms)}}), me.userId);
}

}  // namespace

namespace customroom {

// Brings the live subscriptions in line with rooms that storage has already deleted or changed for
// a removed account. Followers of a deleted room are told and its entry is dropped; in a changed
// room the user stops following and the others receive the new roster.
void OnAccountDeleted(GameServer::Core& state, const LeftRooms& rooms) {
    for (const std::string& code : rooms.deleted) {
        auto it = state.live->roomSubscribers.find(code);
        if (it == state.live->roomSubscribers.end()) continue;
        for (const std::string& u : it->second) {
            // The account's own user is passed over, since the notice is meant for the other
            // followers.
            if (u != rooms.userId) play::PushTo(state, u, "CUSTOM_ROOM_ON_KICK_PLAYER", Json{{"Message", "The room was deleted."}});
        }
        state.live->roomSubscribers.erase(it);
    }
    for (const Json& record : rooms.changed) {
        Unsubscribe(state, record.value("RoomCode", std::string()), rooms.userId);
        Notify(state, record, rooms.userId);
    }
}

}  // namespace customroom

void RegisterCustomRooms(GameServer::Core& state) {
    Register(state, "CUSTOM_ROOM_CREATE", Create);
    Register(state, "CUSTOM_ROOM_JOIN", Join);
    Register(state, "CUSTOM_ROOM_SWITCH_TEAM", SwitchTeam);
    Register(state, "CUSTOM_ROOM_LEAVE", Leave);
    Register(state, "CUSTOM_ROOM_KICK_PLAYER", Kick);
    Register(state, "CUSTOM_ROOM_DELETE", Delete);
    Register(state, "CUSTOM_ROOM_GET", GetRoom);
    // Placed after both Register calls, as it wraps the handlers they stored. Join and get are the
    // events whose misses are counted.
    LimitCodeMisses(state, "CUSTOM_ROOM_JOIN");
    LimitCodeMisses(state, "CUSTOM_ROOM_GET");
    Register(state, "CUSTOM_ROOM_LIST", ListOwnRooms);
    Register(state, "CUSTOM_ROOM_PUBLIC_LIST", ListPublicRooms);
    // Set directly and not through Register, because a start needs live checks between two storage
    // jobs.
    state.socket["CUSTOM_ROOM_START_GAME"] = Start;
}

}  // namespace gameserver
