#include <relay/Relay.h>

#include "RelayState.h"

#include <base/Log.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace relay {

namespace rc = net::room::ReturnCode;
using net::room::EventCache;
using net::room::Frame;
using net::room::Receivers;
using net::room::Target;

namespace {

constexpr std::string_view kLog = "relay";

bool SecretsEqual(std::string_view a, std::string_view b) {
    // constant time in the secret's content, so answers do not leak how much of it matched
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

const Value* Find(const Dictionary& d, std::string_view key) {
    for (const auto& [k, v] : d) {
        if (k == key) return &v;
    }
    return nullptr;
}

template <class T>
T OptionOr(const Dictionary& d, std::string_view key, T fallback) {
    const Value* v = Find(d, key);
    return v != nullptr ? v->Or<T>(fallback) : fallback;
}

}  // namespace

struct Relay::State {
    RelaySettings settings;
    std::shared_ptr<Authenticator> auth;
    std::shared_ptr<const net::room::Clock> clock;
    std::map<PeerId, Peer> peers;
    std::map<std::string, std::unique_ptr<Room>> rooms;
    std::map<std::string, Channel> channels;
    /// Chat ids in use: the user holding each and how many of its connections name it.
    struct ChatIdHolder {
        std::string userId;
        std::size_t connections = 0;
    };
    std::map<std::string, ChatIdHolder, std::less<>> chatIds;
    PeerId nextPeer = 1;
    std::uint64_t nextSession = 1;
    std::uint64_t nextRoomName = 1;
    RelayStats stats;

    // ---- sending ----

    static std::shared_ptr<const base::Bytes> Encode(Op op, ObjectArray fields) {
        return std::make_shared<const base::Bytes>(net::room::WriteFrame(op, std::move(fields)));
    }

    void SendBytes(Peer& peer, const std::shared_ptr<const base::Bytes>& bytes) {
        if (peer.replaying) {
            // live frames come after the replay they may refer to
            peer.heldBehindReplay.push_back(bytes);
            return;
        }
        ++stats.framesOut;
        peer.link->Send(bytes);
    }

    void Send(Peer& peer, Op op, ObjectArray fields) { SendBytes(peer, Encode(op, std::move(fields))); }

    Peer* PeerOf(const Player& player) {
        if (player.inactive) return nullptr;
        auto it = peers.find(player.peer);
        return it != peers.end() ? &it->second : nullptr;
    }

    Peer* PeerOf(Room& room, Actor actor) {
        auto it = room.players.find(actor);
        return it != room.players.end() ? PeerOf(it->second) : nullptr;
    }

    /// Sends one encoded frame to every active member (in actor order), except `except`.
    void Broadcast(Room& room, const std::shared_ptr<const base::Bytes>& bytes, Actor except = 0) {
        for (auto& [actor, player] : room.players) {
            if (actor == except) continue;
            if (Peer* p = PeerOf(player)) SendBytes(*p, bytes);
        }
    }

    std::string Who(const Peer& peer) const {
        return peer.greeted ? "user " + peer.identity.userId : "peer " + std::to_string(peer.id);
    }

    void Refuse(Peer& peer, std::uint16_t op, std::string_view reason) {
        ++stats.refusals;
        // a burst of refusals is one peer misbehaving: a few lines a second tell the operator enough
        const Time now = clock->Now();
        if (now - peer.refusalLogWindow >= std::chrono::seconds(1)) {
            if (peer.refusalLogsSkipped > 0) {
                base::Log::Error(kLog, std::to_string(peer.refusalLogsSkipped) + " more refusals of " + Who(peer) +
                                           " were not logged");
            }
            peer.refusalLogWindow = now;
            peer.refusalLogs = 0;
            peer.refusalLogsSkipped = 0;
        }
        if (peer.refusalLogs < settings.refusalLogsPerSecond) {
            ++peer.refusalLogs;
            std::string where = peer.roomKey.empty() ? std::string() : " in room " + RoomName(peer);
            base::Log::Error(kLog, "refused " + std::string(net::room::OpName(static_cast<Op>(op))) + " from " +
                                       Who(peer) + where + ": " + std::string(reason));
        } else {
            ++peer.refusalLogsSkipped;
        }
        Send(peer, Op::Refusal, {Value(static_cast<std::int32_t>(op)), Value(std::string(reason))});
    }

    std::string RoomName(const Peer& peer) {
        auto it = rooms.find(peer.roomKey);
        return it != rooms.end() ? it->second->name : std::string();
    }

    double ServerTime() const { return std::chrono::duration<double>(clock->Now()).count(); }

    // ---- descriptions ----

    Value PlayerRow(const Room& room, const Player& player, Actor viewer) const {
        const bool showUserId = room.publishUserIds || player.actor == viewer;
        return Value(ObjectArray{Value(player.actor), Value(player.nickname),
                                 Value(showUserId ? player.identity.userId : std::string()),
                                 net::room::ToDictionary(player.properties), Value(player.inactive)});
    }

    Value LobbyProperties(const Room& room) const {
        Dictionary d;
        for (const auto& [key, value] : room.properties) {
            if (room.lobbyKeys.contains(key) && !settings.unlistedLobbyKeys.contains(key)) d.emplace_back(key, value);
        }
        return Value(std::move(d));
    }

    Value RoomRow(const Room& room, bool removed) const {
        return Value(ObjectArray{Value(room.name), Value(static_cast<std::int32_t>(room.ActiveCount())),
                                 Value(room.maxPlayers), Value(room.open), Value(room.visible),
                                 Value(removed || !room.visible), LobbyProperties(room)});
    }

    Value RoomSnapshot(const Room& room, Actor viewer) const {
        ObjectArray players;
        for (const auto& [actor, player] : room.players) players.push_back(PlayerRow(room, player, viewer));
        return Value(ObjectArray{Value(room.name), Value(room.maxPlayers), Value(room.open), Value(room.visible),
                                 net::room::ToDictionary(room.properties), Value(std::move(players)),
                                 Value(room.master), Value(room.level), Value(room.publishUserIds),
                                 Value(room.playerTtlMs)});
    }

    void NotifyLobby(const Room& room, bool removed) {
        std::shared_ptr<const base::Bytes> bytes;
        for (auto& [id, peer] : peers) {
            if (!peer.inLobby || peer.scope != room.scope) continue;
            if (!bytes) bytes = Encode(Op::RoomList, {Value(ObjectArray{RoomRow(room, removed)})});
            SendBytes(peer, bytes);
        }
    }

    void SendFullList(Peer& peer) {
        ObjectArray rows;
        for (const auto& [key, room] : rooms) {
            if (room->scope == peer.scope && room->visible) rows.push_back(RoomRow(*room, false));
        }
        Send(peer, Op::RoomList, {Value(std::move(rows))});
    }

    // ---- frames of the room cache ----

    static std::shared_ptr<const base::Bytes> InstantiatedFrame(const View& v) {
        return Encode(Op::Instantiated, {Value(v.id), Value(v.owner), Value(v.creator), Value(v.path),
                                         Value(v.position), Value(v.rotation), Value(v.group), v.data});
    }

    static std::shared_ptr<const base::Bytes> CallFrame(const CacheEntry& e) {
        return Encode(Op::RpcCall, {Value(e.sender), Value(e.viewId), Value(e.method), Value(e.target),
                                    Value(e.args), Value(e.sentTime)});
    }

    static std::shared_ptr<const base::Bytes> EventFrame(Actor sender, std::uint8_t code, const Value& payload) {
        return Encode(Op::EventRaised, {Value(sender), Value(code), payload});
    }

    Actor Controller(const Room& room, std::int32_t viewId) const {
        auto it = room.views.find(viewId);
        if (it != room.views.end()) return it->second.owner != 0 ? it->second.owner : room.master;
        const Actor range = net::room::ViewRangeActor(viewId);
        return range > 0 ? range : room.master;
    }

    // ---- rooms ----

    Room* RoomOf(Peer& peer) {
        auto it = rooms.find(peer.roomKey);
        return it != rooms.end() ? it->second.get() : nullptr;
    }

    static std::string RoomKey(std::string_view scope, std::string_view name) {
        return std::string(scope) + '\n' + std::string(name);
    }

    std::int32_t Admit(Peer& peer, Room& room, std::string_view secret, bool checkSecret) {
        if (checkSecret && !room.secret.empty() && !SecretsEqual(secret, room.secret)) return rc::BadJoinSecret;
        if (auth && auth->CheckMatchMembership(peer.identity, room.name) == Authenticator::Membership::NotMember) {
            return rc::NotInMatch;
        }
        // a rejoin takes back an inactive seat and does not count against the limit
        for (const auto& [actor, p] : room.players) {
            if (p.inactive && p.identity.userId == peer.identity.userId) return rc::Ok;
        }
        if (!room.open) return rc::RoomClosed;
        const std::size_t limit = room.maxPlayers > 0 ? static_cast<std::size_t>(room.maxPlayers)
                                                      : settings.maxPlayersPerRoom;
        if (room.players.size() >= limit) return rc::RoomFull;
        return rc::Ok;
    }

    void ApplyPlayerProperties(Peer& peer, Properties& target, const Dictionary& changes) {
        for (const auto& [key, value] : changes) {
            Value v = value;
            // the session's identity, never what the client wrote, is the player's user id
            if (key == "UserId" && !v.IsNull()) v = Value(peer.identity.userId);
            if (v.IsNull()) {
                target.erase(key);
            } else {
                target[key] = v;
            }
        }
    }

    void Enter(Peer& peer, Room& room, const Dictionary& playerProps, std::string_view nickname) {
        if (peer.inLobby) peer.inLobby = false;  // joining a room leaves the lobby
        if (!nickname.empty()) peer.nickname = std::string(nickname);
        Player* seat = nullptr;
        for (auto& [actor, p] : room.players) {
            if (p.inactive && p.identity.userId == peer.identity.userId) seat = &p;
        }
        const bool rejoin = seat != nullptr;
        if (!rejoin) {
            Player player;
            player.actor = room.nextActor++;
            player.identity = peer.identity;
            seat = &room.players.emplace(player.actor, std::move(player)).first->second;
        }
        seat->peer = peer.id;
        seat->inactive = false;
        seat->nickname = peer.nickname;
        ApplyPlayerProperties(peer, seat->properties, playerProps);
        peer.roomKey = room.key;
        peer.actor = seat->actor;
        peer.groups.clear();
        room.emptySince.reset();
        if (room.master == 0 || PeerOf(room, room.master) == nullptr) {
            const Actor before = room.master;
            room.master = LowestActive(room);
            if (before != 0 && before != room.master) Broadcast(room, Encode(Op::MasterSwitched, {Value(room.master)}), seat->actor);
        }
        base::Log::Info(kLog, "user " + peer.identity.userId + (rejoin ? " rejoined" : " joined") + " room " +
                                  room.name + " as actor " + std::to_string(seat->actor));

        Send(peer, Op::Joined, {RoomSnapshot(room, seat->actor), Value(seat->actor)});
        // a late joiner gets the cache as one ordered log (objects, buffered calls and cached
        // events), paced by its link so a large cache does not overflow its send queue
        if (!room.cache.empty()) {
            peer.replaying = true;
            peer.replayNext = 0;
            peer.replayEnd = room.nextSeq;
            PumpReplay(peer);
        }
        const Actor self = seat->actor;
        for (auto& [actor, player] : room.players) {
            if (actor == self) continue;
            if (Peer* p = PeerOf(player)) {
                Send(*p, Op::PlayerEntered, {PlayerRow(room, *seat, actor)});
            }
        }
        NotifyLobby(room, false);
    }

    std::shared_ptr<const base::Bytes> ReplayFrame(const Room& room, const CacheEntry& entry) const {
        switch (entry.kind) {
            case CacheEntry::Kind::Instantiate: {
                auto it = room.views.find(entry.viewId);
                return it != room.views.end() ? InstantiatedFrame(it->second) : nullptr;
            }
            case CacheEntry::Kind::Call: return CallFrame(entry);
            case CacheEntry::Kind::Event: return EventFrame(entry.sender, entry.code, entry.payload);
        }
        return nullptr;
    }

    /// Sends what the link has room for of a late joiner's replay; once it is all out, the
    /// frames held behind it follow.
    void PumpReplay(Peer& peer) {
        if (!peer.replaying) return;
        if (Room* room = RoomOf(peer)) {
            // entries removed meanwhile are skipped: their removal is among the held frames
            for (auto it = room->cache.lower_bound(peer.replayNext); it != room->cache.end() && it->first < peer.replayEnd;
                 ++it) {
                if (peer.link->Backlog() >= settings.replayBacklogBytes) {
                    peer.replayNext = it->first;
                    return;
                }
                if (auto bytes = ReplayFrame(*room, it->second)) {
                    ++stats.framesOut;
                    peer.link->Send(bytes);
                }
            }
        }
        EndReplay(peer);
    }

    void EndReplay(Peer& peer) {
        peer.replaying = false;
        auto held = std::move(peer.heldBehindReplay);
        peer.heldBehindReplay.clear();
        for (const auto& bytes : held) SendBytes(peer, bytes);
    }

    static Actor LowestActive(const Room& room) {
        for (const auto& [actor, p] : room.players) {
            if (!p.inactive) return actor;
        }
        return 0;
    }

    /// Removes a leaver's player-owned objects, buffered calls and sender-cached events.
    void CleanUp(Room& room, Actor actor) {
        std::vector<std::int32_t> gone;
        for (const auto& [id, view] : room.views) {
            if (view.owner == actor) gone.push_back(id);
        }
        for (std::int32_t id : gone) RemoveView(room, id, actor);
        for (auto it = room.cache.begin(); it != room.cache.end();) {
            const bool senderEntry = it->second.sender == actor &&
                                     (it->second.kind == CacheEntry::Kind::Call ||
                                      (it->second.kind == CacheEntry::Kind::Event && it->second.cache == EventCache::Sender));
            it = senderEntry ? EraseCached(room, it) : std::next(it);
        }
    }

    void RemoveView(Room& room, std::int32_t viewId, Actor sender) {
        room.views.erase(viewId);
        for (auto it = room.cache.begin(); it != room.cache.end();) {
            const bool ofView = it->second.viewId == viewId && it->second.kind != CacheEntry::Kind::Event;
            it = ofView ? EraseCached(room, it) : std::next(it);
        }
        Broadcast(room, Encode(Op::Destroyed, {Value(viewId), Value(sender)}), sender);
    }

    /// The player leaves the room; kept as inactive when asked and the room keeps players.
    void Leave(Peer& peer, bool becomeInactive, std::string_view reason) {
        Room* room = RoomOf(peer);
        peer.roomKey.clear();
        const Actor actor = peer.actor;
        peer.actor = 0;
        peer.waitingStreams.clear();
        if (peer.replaying) EndReplay(peer);
        if (room == nullptr) return;
        auto it = room->players.find(actor);
        if (it == room->players.end()) return;
        const bool keep = becomeInactive && room->playerTtlMs > 0;
        base::Log::Info(kLog, "user " + peer.identity.userId + " left room " + room->name + " (" + std::string(reason) +
                                  (keep ? ", inactive" : "") + ")");
        if (keep) {
            it->second.inactive = true;
            it->second.peer = 0;
            it->second.inactiveSince = clock->Now();
        } else {
            room->players.erase(it);
            if (room->cleanupOnLeave) CleanUp(*room, actor);
        }
        Broadcast(*room, Encode(Op::PlayerLeft, {Value(actor), Value(keep)}));
        AfterDeparture(*room, actor);
    }

    void AfterDeparture(Room& room, Actor leaver) {
        if (room.master == leaver || PeerOf(room, room.master) == nullptr) {
            const Actor next = LowestActive(room);
            if (next != room.master) {
                room.master = next;
                if (next != 0) {
                    base::Log::Info(kLog, "room " + room.name + ": actor " + std::to_string(next) + " is master now");
                    Broadcast(room, Encode(Op::MasterSwitched, {Value(next)}));
                }
            }
        }
        if (room.ActiveCount() == 0 && !room.emptySince) room.emptySince = clock->Now();
        NotifyLobby(room, false);
        if (room.ActiveCount() == 0 && room.emptyTtlMs <= 0 && room.players.empty()) CloseRoom(room.key);
    }

    void CloseRoom(const std::string& key) {
        auto it = rooms.find(key);
        if (it == rooms.end()) return;
        std::unique_ptr<Room> room = std::move(it->second);
        rooms.erase(it);
        base::Log::Info(kLog, "room " + room->name + " closed");
        NotifyLobby(*room, true);
        // its data channels end with it, so a later room of that name starts with a clean history
        for (auto& [ckey, channel] : channels) {
            if (channel.roomSession == room->session) {
                channel.history.clear();
                channel.roomSession = 0;
            }
        }
    }

    // ---- operations ----

    void OnHello(Peer& peer, const Frame& f) {
        const std::string& appId = *f.fields[0].As<std::string>();
        const std::string& version = *f.fields[1].As<std::string>();
        const std::string& region = *f.fields[2].As<std::string>();
        const std::string& token = *f.fields[3].As<std::string>();
        if (peer.greeted) return Refuse(peer, f.op, "already greeted");
        auto reject = [&](net::room::DisconnectCause cause, std::string_view why) {
            base::Log::Error(kLog, "rejected peer " + std::to_string(peer.id) + ": " + std::string(why));
            Send(peer, Op::Rejected, {Value(static_cast<std::uint8_t>(cause)), Value(std::string(why))});
            DropPeer(peer.id, true);
        };
        if (appId.empty() || version.empty()) return reject(net::room::DisconnectCause::AuthRejected, "no app id or version");
        std::optional<Identity> who = auth ? auth->Authenticate(token) : std::nullopt;
        if (!who || who->userId.empty()) return reject(net::room::DisconnectCause::AuthRejected, "unknown session");
        const std::string& chatId = *f.fields[5].As<std::string>();
        if (!chatId.empty()) {
            // nobody publishes in another player's name
            auto held = chatIds.find(chatId);
            if (held != chatIds.end() && held->second.userId != who->userId) {
                return reject(net::room::DisconnectCause::AuthRejected, "chat id held by another user");
            }
            ChatIdHolder& holder = chatIds[chatId];
            holder.userId = who->userId;
            ++holder.connections;
        }
        peer.greeted = true;
        peer.identity = *who;
        peer.region = region;
        peer.scope = appId + '\n' + version + '\n' + region;
        peer.nickname = *f.fields[4].As<std::string>();
        peer.chatUserId = *f.fields[5].As<std::string>();
        Send(peer, Op::Welcome, {Value(peer.identity.userId), Value(ServerTime()), Value(region)});
    }

    struct CreateArgs {
        std::string name;
        const Dictionary* options = nullptr;
        std::string secret;
        const Dictionary* playerProps = nullptr;
        std::string nickname;
    };

    void Create(Peer& peer, const CreateArgs& a) {
        if (!peer.roomKey.empty()) {
            Send(peer, Op::CreateFailed, {Value(rc::Busy), Value("already in a room")});
            return;
        }
        std::string name = a.name;
        if (name.empty()) name = "room-" + std::to_string(nextRoomName++);
        if (name.size() > 128) {
            Send(peer, Op::CreateFailed, {Value(rc::InvalidRequest), Value("room name too long")});
            return;
        }
        const std::string key = RoomKey(peer.scope, name);
        if (rooms.contains(key)) {
            Send(peer, Op::CreateFailed, {Value(rc::RoomAlreadyExists), Value("a room of that name exists")});
            return;
        }
        if (auth && auth->CheckMatchMembership(peer.identity, name) == Authenticator::Membership::NotMember) {
            Send(peer, Op::CreateFailed, {Value(rc::NotInMatch), Value("not a member of this match")});
            return;
        }
        const Dictionary& o = *a.options;
        auto room = std::make_unique<Room>();
        room->key = key;
        room->scope = peer.scope;
        room->name = name;
        room->session = nextSession++;
        room->createdOrder = room->session;
        room->maxPlayers = std::clamp<std::int32_t>(OptionOr<std::int32_t>(o, net::room::OptionKey::MaxPlayers, 0), 0,
                                                     static_cast<std::int32_t>(settings.maxPlayersPerRoom));
        room->visible = OptionOr<bool>(o, net::room::OptionKey::Visible, true);
        room->open = OptionOr<bool>(o, net::room::OptionKey::Open, true);
        room->publishUserIds = OptionOr<bool>(o, net::room::OptionKey::PublishUserIds, false);
        room->cleanupOnLeave = OptionOr<bool>(o, net::room::OptionKey::CleanupOnLeave, true);
        room->emptyTtlMs = std::clamp(OptionOr<std::int32_t>(o, net::room::OptionKey::EmptyRoomTtlMs, 0), 0,
                                      static_cast<std::int32_t>(settings.maxEmptyRoomTtl.count()));
        room->playerTtlMs = std::clamp(OptionOr<std::int32_t>(o, net::room::OptionKey::PlayerTtlMs, 0), 0,
                                       static_cast<std::int32_t>(settings.maxPlayerTtl.count()));
        if (const Value* keys = Find(o, net::room::OptionKey::LobbyProperties)) {
            if (const auto* texts = keys->As<net::room::TextArray>()) room->lobbyKeys.insert(texts->begin(), texts->end());
        }
        if (const Value* props = Find(o, net::room::OptionKey::Properties)) {
            if (const auto* d = props->As<Dictionary>()) {
                for (const auto& [k, v] : *d) {
                    if (!v.IsNull()) room->properties[k] = v;
                }
            }
        }
        room->secret = a.secret;
        Room& r = *room;
        rooms.emplace(key, std::move(room));
        base::Log::Info(kLog, "user " + peer.identity.userId + " created room " + name +
                                  (r.secret.empty() ? "" : " (with a join secret)"));
        Send(peer, Op::RoomCreated, {});
        Enter(peer, r, *a.playerProps, a.nickname);
    }

    void Join(Peer& peer, const std::string& name, const std::string& secret, const Dictionary& props,
              std::string_view nickname, Op failOp) {
        if (!peer.roomKey.empty()) {
            Send(peer, failOp, {Value(rc::Busy), Value("already in a room")});
            return;
        }
        auto it = rooms.find(RoomKey(peer.scope, name));
        if (it == rooms.end()) {
            Send(peer, failOp, {Value(rc::RoomDoesNotExist), Value("game does not exist")});
            return;
        }
        const std::int32_t code = Admit(peer, *it->second, secret, true);
        if (code != rc::Ok) {
            if (code == rc::BadJoinSecret || code == rc::NotInMatch) {
                ++stats.refusals;
                base::Log::Error(kLog, "refused join of room " + name + " by user " + peer.identity.userId + ": " +
                                           (code == rc::BadJoinSecret ? "wrong join secret" : "not in the match"));
            }
            Send(peer, failOp, {Value(code), Value(code == rc::RoomFull     ? "room full"
                                                   : code == rc::RoomClosed ? "room closed"
                                                   : code == rc::BadJoinSecret ? "wrong join secret"
                                                                               : "not a member of this match")});
            return;
        }
        Enter(peer, *it->second, props, nickname);
    }

    void OnJoinRandom(Peer& peer, const Frame& f) {
        const Dictionary& expected = *f.fields[0].As<Dictionary>();
        const std::int32_t maxPlayers = *f.fields[1].As<std::int32_t>();
        if (!peer.roomKey.empty()) {
            Send(peer, Op::RandomJoinFailed, {Value(rc::Busy), Value("already in a room")});
            return;
        }
        Room* best = nullptr;
        for (auto& [key, room] : rooms) {
            if (room->scope != peer.scope || !room->visible || !room->open || !room->secret.empty()) continue;
            if (maxPlayers != 0 && room->maxPlayers != maxPlayers) continue;
            bool match = true;
            for (const auto& [k, v] : expected) {
                auto p = room->properties.find(k);
                if (!room->lobbyKeys.contains(k) || p == room->properties.end() || !(p->second == v)) match = false;
            }
            if (!match || Admit(peer, *room, {}, false) != rc::Ok) continue;
            if (best == nullptr || room->createdOrder < best->createdOrder) best = room.get();
        }
        if (best == nullptr) {
            Send(peer, Op::RandomJoinFailed, {Value(rc::NoMatchingRoom), Value("no matching room")});
            return;
        }
        Enter(peer, *best, *f.fields[2].As<Dictionary>(), *f.fields[3].As<std::string>());
    }

    bool RequireRoom(Peer& peer, const Frame& f, Room*& room) {
        room = RoomOf(peer);
        if (room == nullptr) {
            Refuse(peer, f.op, "not in a room");
            return false;
        }
        return true;
    }

    bool IsMaster(const Room& room, const Peer& peer) const { return room.master == peer.actor; }

    /// Whether applying `changes` keeps the key count within bounds.
    bool FitsAfter(const Properties& current, const Dictionary& changes) const {
        std::size_t added = 0;
        for (const auto& [k, v] : changes) added += (!v.IsNull() && !current.contains(k)) ? 1 : 0;
        return current.size() + added <= settings.maxPropertiesKept;
    }

    void OnSetRoomProperties(Peer& peer, const Frame& f) {
        Room* room = nullptr;
        if (!RequireRoom(peer, f, room)) return;
        const Dictionary& changes = *f.fields[0].As<Dictionary>();
        if (changes.size() > settings.maxPropertiesPerSet) return Refuse(peer, f.op, "too many properties");
        for (const auto& [k, v] : changes) {
            if (!IsMaster(*room, peer) && settings.masterOnlyRoomKeys.contains(k)) {
                return Refuse(peer, f.op, "only the master may set " + k);
            }
            if (!IsMaster(*room, peer) && v.IsNull()) return Refuse(peer, f.op, "only the master may remove properties");
        }
        if (!FitsAfter(room->properties, changes)) return Refuse(peer, f.op, "the room holds too many properties");
        bool lobbyChange = false;
        for (const auto& [k, v] : changes) {
            if (v.IsNull()) {
                room->properties.erase(k);
            } else {
                room->properties[k] = v;
            }
            lobbyChange = lobbyChange || room->lobbyKeys.contains(k);
        }
        Broadcast(*room, Encode(Op::RoomPropertiesChanged, {f.fields[0], Value(peer.actor)}));
        if (lobbyChange) NotifyLobby(*room, false);
    }

    void OnSetPlayerProperties(Peer& peer, const Frame& f) {
        Room* room = nullptr;
        if (!RequireRoom(peer, f, room)) return;
        const Dictionary& changes = *f.fields[0].As<Dictionary>();
        if (changes.size() > settings.maxPropertiesPerSet) return Refuse(peer, f.op, "too many properties");
        Player& player = room->players.at(peer.actor);
        if (!FitsAfter(player.properties, changes)) return Refuse(peer, f.op, "the player holds too many properties");
        ApplyPlayerProperties(peer, player.properties, changes);
        Dictionary applied;
        for (const auto& [k, v] : changes) {
            auto it = player.properties.find(k);
            applied.emplace_back(k, it != player.properties.end() ? it->second : Value());
        }
        Broadcast(*room, Encode(Op::PlayerPropertiesChanged, {Value(peer.actor), Value(std::move(applied)), Value(player.nickname)}));
    }

    void OnSetNickname(Peer& peer, const Frame& f) {
        const std::string& nickname = *f.fields[0].As<std::string>();
        if (nickname.empty() || nickname.size() > 64) return Refuse(peer, f.op, "nickname empty or too long");
        peer.nickname = nickname;
        Room* room = RoomOf(peer);
        if (room == nullptr) return;
        room->players.at(peer.actor).nickname = nickname;
        Broadcast(*room, Encode(Op::PlayerPropertiesChanged, {Value(peer.actor), Value(Dictionary{}), Value(nickname)}));
    }

    void OnSetRoomFlags(Peer& peer, const Frame& f) {
        Room* room = nullptr;
        if (!RequireRoom(peer, f, room)) return;
        // a member who closed a match room would lock every rejoin out
        if (!IsMaster(*room, peer)) return Refuse(peer, f.op, "only the master may change the room's flags");
        if (const bool* open = f.fields[0].As<bool>()) room->open = *open;
        if (const bool* visible = f.fields[1].As<bool>()) {
            if (room->visible && !*visible) NotifyLobby(*room, true);
            room->visible = *visible;
        }
        Broadcast(*room, Encode(Op::RoomFlagsChanged, {Value(room->open), Value(room->visible)}));
        NotifyLobby(*room, false);
    }

    void OnKick(Peer& peer, const Frame& f) {
        Room* room = nullptr;
        if (!RequireRoom(peer, f, room)) return;
        if (!IsMaster(*room, peer)) return Refuse(peer, f.op, "only the master may kick");
        const Actor target = *f.fields[0].As<std::int32_t>();
        Peer* victim = PeerOf(*room, target);
        if (victim == nullptr || target == peer.actor) return Refuse(peer, f.op, "no such player to kick");
        Send(*victim, Op::Left, {Value("kicked")});
        Leave(*victim, false, "kicked");
    }

    void OnLoadLevel(Peer& peer, const Frame& f) {
        Room* room = nullptr;
        if (!RequireRoom(peer, f, room)) return;
        if (!IsMaster(*room, peer)) return Refuse(peer, f.op, "only the master may load the room's level");
        room->level = *f.fields[0].As<std::string>();
        Broadcast(*room, Encode(Op::LevelChanged, {Value(room->level), Value(peer.actor)}), peer.actor);
    }

    std::map<std::uint64_t, CacheEntry>::iterator EraseCached(Room& room, std::map<std::uint64_t, CacheEntry>::iterator it) {
        room.cacheBytes -= it->second.bytes;
        auto bySender = room.cacheBytesBySender.find(it->second.sender);
        if (bySender != room.cacheBytesBySender.end()) {
            bySender->second -= it->second.bytes;
            if (bySender->second == 0) room.cacheBytesBySender.erase(bySender);
        }
        return room.cache.erase(it);
    }

    /// The older calls that caching `entry` pushes out: the latest calls of a view, and of a
    /// method on it, stay within their caps.
    std::vector<std::uint64_t> Evictions(const Room& room, const CacheEntry& entry) const {
        std::vector<std::uint64_t> out;
        if (entry.kind != CacheEntry::Kind::Call) return out;
        std::vector<std::uint64_t> ofView, ofMethod;
        for (const auto& [seq, e] : room.cache) {
            if (e.kind != CacheEntry::Kind::Call || e.viewId != entry.viewId) continue;
            ofView.push_back(seq);
            if (e.method == entry.method) ofMethod.push_back(seq);
        }
        if (ofMethod.size() >= settings.maxBufferedPerViewMethod) {
            out.push_back(ofMethod.front());
            std::erase(ofView, ofMethod.front());
        }
        if (ofView.size() >= settings.maxBufferedPerView) out.push_back(ofView.front());
        return out;
    }

    /// Whether `entry` fits the room's caps (entries, bytes, the sender's bytes) after its evictions.
    bool CacheFits(const Room& room, const CacheEntry& entry, const std::vector<std::uint64_t>& evictions) const {
        std::size_t freedRoom = 0, freedSender = 0;
        for (std::uint64_t seq : evictions) {
            const CacheEntry& e = room.cache.at(seq);
            freedRoom += e.bytes;
            if (e.sender == entry.sender) freedSender += e.bytes;
        }
        auto bySender = room.cacheBytesBySender.find(entry.sender);
        const std::size_t senderBytes = bySender != room.cacheBytesBySender.end() ? bySender->second : 0;
        return room.cache.size() - evictions.size() < settings.maxCacheEntriesPerRoom &&
               room.cacheBytes - freedRoom + entry.bytes <= settings.maxCacheBytesPerRoom &&
               senderBytes - freedSender + entry.bytes <= settings.maxCacheBytesPerSender;
    }

    bool AddToCache(Room& room, CacheEntry entry) {
        const auto evictions = Evictions(room, entry);
        if (!CacheFits(room, entry, evictions)) return false;
        for (std::uint64_t seq : evictions) EraseCached(room, room.cache.find(seq));
        const std::uint64_t seq = room.nextSeq++;
        if (entry.kind == CacheEntry::Kind::Instantiate) room.views.at(entry.viewId).cacheSeq = seq;
        room.cacheBytes += entry.bytes;
        room.cacheBytesBySender[entry.sender] += entry.bytes;
        room.cache.emplace(seq, std::move(entry));
        return true;
    }

    void OnInstantiate(Peer& peer, const Frame& f) {
        Room* room = nullptr;
        if (!RequireRoom(peer, f, room)) return;
        const std::int32_t viewId = *f.fields[0].As<std::int32_t>();
        const bool roomObject = *f.fields[6].As<bool>();
        if (roomObject && !IsMaster(*room, peer)) return Refuse(peer, f.op, "only the master may create room objects");
        if (net::room::ViewRangeActor(viewId) != peer.actor || viewId % net::room::kViewIdsPerActor == 0) {
            return Refuse(peer, f.op, "view id outside the sender's range");
        }
        if (room->views.contains(viewId)) return Refuse(peer, f.op, "view id in use");
        const std::string& path = *f.fields[1].As<std::string>();
        if (path.empty()) return Refuse(peer, f.op, "no template path");
        View v;
        v.id = viewId;
        v.owner = roomObject ? 0 : peer.actor;
        v.creator = peer.actor;
        v.path = path;
        v.position = *f.fields[2].As<Vector3>();
        v.rotation = *f.fields[3].As<Quaternion>();
        v.group = *f.fields[4].As<std::uint8_t>();
        v.data = f.fields[5];
        const auto bytes = InstantiatedFrame(v);
        CacheEntry e;
        e.kind = CacheEntry::Kind::Instantiate;
        e.sender = peer.actor;
        e.viewId = viewId;
        e.bytes = bytes->size();
        if (!CacheFits(*room, e, {})) return Refuse(peer, f.op, "room cache full");
        room->views.emplace(viewId, v);
        AddToCache(*room, std::move(e));
        Broadcast(*room, bytes, peer.actor);
    }

    void OnDestroy(Peer& peer, const Frame& f) {
        Room* room = nullptr;
        if (!RequireRoom(peer, f, room)) return;
        const std::int32_t viewId = *f.fields[0].As<std::int32_t>();
        if (!room->views.contains(viewId)) return Refuse(peer, f.op, "no such view");
        if (Controller(*room, viewId) != peer.actor) return Refuse(peer, f.op, "only the view's owner may destroy it");
        RemoveView(*room, viewId, peer.actor);
    }

    void OnRpc(Peer& peer, const Frame& f) {
        Room* room = nullptr;
        if (!RequireRoom(peer, f, room)) return;
        CacheEntry e;
        e.kind = CacheEntry::Kind::Call;
        e.sender = peer.actor;
        e.viewId = *f.fields[0].As<std::int32_t>();
        e.method = *f.fields[1].As<std::string>();
        e.target = *f.fields[2].As<std::uint8_t>();
        e.args = *f.fields[3].As<ObjectArray>();
        e.sentTime = *f.fields[4].As<double>();
        if (e.method.empty() || e.method.size() > 128) return Refuse(peer, f.op, "bad method name");
        if (e.target >= net::room::kTargetCount) return Refuse(peer, f.op, "unknown target");
        if (Controller(*room, e.viewId) != peer.actor && !settings.callsFromAnyMember.contains(e.method)) {
            return Refuse(peer, f.op, "only the view's owner may call " + e.method);
        }
        const auto target = static_cast<Target>(e.target);
        const auto bytes = CallFrame(e);
        e.bytes = bytes->size();
        if (net::room::IsBuffered(target) && !AddToCache(*room, e)) return Refuse(peer, f.op, "room cache full");
        switch (target) {
            case Target::All:
            case Target::AllBuffered:
            case Target::Others:
            case Target::OthersBuffered:
                Broadcast(*room, bytes, peer.actor);  // the sender ran it itself
                break;
            case Target::MasterClient:
                if (Peer* m = PeerOf(*room, room->master)) SendBytes(*m, bytes);
                break;
            case Target::AllViaServer:
            case Target::AllBufferedViaServer:
                Broadcast(*room, bytes);
                break;
        }
    }

    void OnRemoveBufferedCalls(Peer& peer, const Frame& f) {
        Room* room = nullptr;
        if (!RequireRoom(peer, f, room)) return;
        const std::int32_t viewId = *f.fields[0].As<std::int32_t>();
        const std::string& method = *f.fields[1].As<std::string>();
        if (Controller(*room, viewId) != peer.actor && !IsMaster(*room, peer)) {
            return Refuse(peer, f.op, "only the view's owner may remove its buffered calls");
        }
        for (auto it = room->cache.begin(); it != room->cache.end();) {
            const bool match = it->second.kind == CacheEntry::Kind::Call && it->second.viewId == viewId &&
                               it->second.method == method;
            it = match ? EraseCached(*room, it) : std::next(it);
        }
    }

    void OnRaiseEvent(Peer& peer, const Frame& f) {
        Room* room = nullptr;
        if (!RequireRoom(peer, f, room)) return;
        const std::uint8_t code = *f.fields[0].As<std::uint8_t>();
        const std::uint8_t receivers = *f.fields[2].As<std::uint8_t>();
        const std::uint8_t cache = *f.fields[3].As<std::uint8_t>();
        if (code >= 200) return Refuse(peer, f.op, "event codes from 200 are the service's own");
        if (receivers > 2 || cache > 2) return Refuse(peer, f.op, "unknown receivers or cache option");
        if (settings.masterOnlyEvents.contains(code) && !IsMaster(*room, peer)) {
            return Refuse(peer, f.op, "only the master may raise event " + std::to_string(code));
        }
        const auto bytes = EventFrame(peer.actor, code, f.fields[1]);
        if (cache != 0) {
            CacheEntry e;
            e.kind = CacheEntry::Kind::Event;
            e.sender = peer.actor;
            e.code = code;
            e.payload = f.fields[1];
            e.cache = static_cast<EventCache>(cache);
            e.bytes = bytes->size();
            if (!AddToCache(*room, std::move(e))) return Refuse(peer, f.op, "room cache full");
        }
        switch (static_cast<Receivers>(receivers)) {
            case Receivers::All: Broadcast(*room, bytes); break;
            case Receivers::Others: Broadcast(*room, bytes, peer.actor); break;
            case Receivers::MasterClient:
                if (Peer* m = PeerOf(*room, room->master)) SendBytes(*m, bytes);
                break;
        }
    }

    void OnStream(Peer& peer, const Frame& f) {
        Room* room = nullptr;
        if (!RequireRoom(peer, f, room)) return;
        const std::int32_t viewId = *f.fields[0].As<std::int32_t>();
        const std::uint8_t group = *f.fields[1].As<std::uint8_t>();
        if (Controller(*room, viewId) != peer.actor) return Refuse(peer, f.op, "only the view's owner may stream it");
        const auto bytes = Encode(Op::StreamUpdate, {Value(peer.actor), Value(viewId), f.fields[2], f.fields[3]});
        for (auto& [actor, player] : room->players) {
            if (actor == peer.actor) continue;
            Peer* receiver = PeerOf(player);
            if (receiver == nullptr || (group != 0 && !receiver->groups.contains(group))) continue;
            if (receiver->waitingStreams.empty() && !receiver->replaying &&
                receiver->link->Backlog() < settings.streamBacklogBytes) {
                SendBytes(*receiver, bytes);
            } else {
                auto [it, fresh] = receiver->waitingStreams.insert_or_assign(viewId, bytes);
                if (!fresh) ++stats.streamsCoalesced;
            }
        }
    }

    void OnTransferOwnership(Peer& peer, const Frame& f) {
        Room* room = nullptr;
        if (!RequireRoom(peer, f, room)) return;
        const std::int32_t viewId = *f.fields[0].As<std::int32_t>();
        const Actor to = *f.fields[1].As<std::int32_t>();
        auto it = room->views.find(viewId);
        if (it == room->views.end()) return Refuse(peer, f.op, "no such view");
        if (Controller(*room, viewId) != peer.actor && !IsMaster(*room, peer)) {
            return Refuse(peer, f.op, "only the view's owner or the master may transfer it");
        }
        if (to != 0 && PeerOf(*room, to) == nullptr) return Refuse(peer, f.op, "no such player");
        const Actor previous = it->second.owner;
        it->second.owner = to;
        Broadcast(*room, Encode(Op::OwnershipChanged, {Value(viewId), Value(to), Value(previous)}));
    }

    void OnSetInterestGroups(Peer& peer, const Frame& f) {
        for (std::uint8_t g : *f.fields[0].As<net::room::ByteArray>()) peer.groups.insert(g);
        for (std::uint8_t g : *f.fields[1].As<net::room::ByteArray>()) peer.groups.erase(g);
    }

    // ---- chat ----

    std::string ChatUser(const Peer& peer) const {
        return peer.chatUserId.empty() ? peer.identity.userId : peer.chatUserId;
    }

    /// The live room whose data channel `name` is ("<room>_data"), if any. Chat connects with
    /// its own app id, so the room is found by name among the rooms the user is in; `exists`
    /// tells whether a room of that name lives at all.
    Room* DataChannelRoom(const Peer& peer, std::string_view name, bool& exists) {
        constexpr std::string_view suffix = "_data";
        exists = false;
        if (name.size() <= suffix.size() || !name.ends_with(suffix)) return nullptr;
        const std::string_view roomName = name.substr(0, name.size() - suffix.size());
        for (auto& [key, room] : rooms) {
            if (room->name != roomName) continue;
            exists = true;
            for (const auto& [actor, p] : room->players) {
                if (!p.inactive && p.identity.userId == peer.identity.userId) return room.get();
            }
        }
        return nullptr;
    }

    void OnChatSubscribe(Peer& peer, const Frame& f) {
        const auto& names = *f.fields[0].As<net::room::TextArray>();
        const std::int32_t historyCount = *f.fields[1].As<std::int32_t>();
        const bool publish = *f.fields[2].As<bool>();
        if (names.size() > 32) return Refuse(peer, f.op, "too many channels at once");
        ObjectArray results, subscriberLists;
        std::vector<Channel*> joined(names.size(), nullptr);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            bool ok = !name.empty() && name.size() <= 128;
            if (ok && peer.channels.size() >= settings.maxChannelsPerPeer && !peer.channels.contains(peer.scope + '\n' + name)) {
                ok = false;
                Refuse(peer, f.op, "subscribed to too many channels");
            }
            bool roomExists = false;
            Room* room = ok ? DataChannelRoom(peer, name, roomExists) : nullptr;
            if (ok && room == nullptr && roomExists) {
                // a room's data channel is for that room's members only
                ok = false;
                Refuse(peer, f.op, "not a member of the room of channel " + name);
            }
            net::room::TextArray users;
            if (ok) {
                const std::string key = peer.scope + '\n' + name;
                Channel& c = channels[key];
                if (c.key.empty()) {
                    c.key = key;
                    c.name = name;
                    c.publishSubscribers = publish;
                }
                if (room != nullptr && c.roomSession != room->session) {
                    c.history.clear();
                    c.roomSession = room->session;
                }
                const std::string user = ChatUser(peer);
                const bool fresh = c.subscribers.emplace(peer.id, user).second;
                peer.channels.insert(key);
                if (fresh && c.publishSubscribers) {
                    const auto bytes = Encode(Op::ChatUserSubscribed, {Value(name), Value(user)});
                    for (auto& [pid, u] : c.subscribers) {
                        if (pid != peer.id) SendBytes(peers.at(pid), bytes);
                    }
                }
                for (const auto& [pid, u] : c.subscribers) users.push_back(u);
                joined[i] = &c;
            }
            results.push_back(Value(ok));
            subscriberLists.push_back(Value(std::move(users)));
        }
        Send(peer, Op::ChatSubscribed, {f.fields[0], Value(std::move(results)), Value(std::move(subscriberLists))});
        for (Channel* c : joined) {
            if (c == nullptr || c->history.empty() || historyCount == 0) continue;
            const std::size_t count = historyCount < 0 ? c->history.size()
                                                       : std::min<std::size_t>(historyCount, c->history.size());
            net::room::TextArray senders;
            ObjectArray messages;
            for (std::size_t k = c->history.size() - count; k < c->history.size(); ++k) {
                senders.push_back(c->history[k].sender);
                messages.push_back(c->history[k].message);
            }
            Send(peer, Op::ChatMessages, {Value(c->name), Value(std::move(senders)), Value(std::move(messages)), Value(true)});
        }
    }

    void Unsubscribe(Peer& peer, const std::string& key) {
        peer.channels.erase(key);
        auto it = channels.find(key);
        if (it == channels.end()) return;
        Channel& c = it->second;
        auto sub = c.subscribers.find(peer.id);
        if (sub == c.subscribers.end()) return;
        const std::string user = sub->second;
        c.subscribers.erase(sub);
        if (c.publishSubscribers) {
            const auto bytes = Encode(Op::ChatUserUnsubscribed, {Value(c.name), Value(user)});
            for (auto& [pid, u] : c.subscribers) SendBytes(peers.at(pid), bytes);
        }
        if (c.subscribers.empty() && c.roomSession == 0) channels.erase(it);
    }

    void OnChatUnsubscribe(Peer& peer, const Frame& f) {
        const auto& names = *f.fields[0].As<net::room::TextArray>();
        for (const std::string& name : names) Unsubscribe(peer, peer.scope + '\n' + name);
        Send(peer, Op::ChatUnsubscribed, {f.fields[0]});
    }

    void OnChatPublish(Peer& peer, const Frame& f) {
        const std::string& name = *f.fields[0].As<std::string>();
        const Value& message = f.fields[1];
        auto it = channels.find(peer.scope + '\n' + name);
        if (it == channels.end() || !it->second.subscribers.contains(peer.id)) {
            return Refuse(peer, f.op, "not subscribed to channel " + name);
        }
        bool ok = message.Is<std::string>();
        if (const Dictionary* d = message.As<Dictionary>()) {
            ok = std::all_of(d->begin(), d->end(), [](const auto& e) { return e.second.template Is<std::string>(); });
        }
        if (!ok) return Refuse(peer, f.op, "a chat message is text or a dictionary of texts");
        Channel& c = it->second;
        const std::string user = ChatUser(peer);
        c.history.push_back({user, message});
        while (c.history.size() > settings.chatHistory) c.history.pop_front();
        const auto bytes = Encode(Op::ChatMessages, {Value(name), Value(net::room::TextArray{user}),
                                                     Value(ObjectArray{message}), Value(false)});
        for (auto& [pid, u] : c.subscribers) SendBytes(peers.at(pid), bytes);
    }

    void Dispatch(Peer& peer, const Frame& f) {
        const auto op = static_cast<Op>(f.op);
        if (!peer.greeted && op != Op::Hello) return Refuse(peer, f.op, "say hello first");
        switch (op) {
            case Op::Hello: return OnHello(peer, f);
            case Op::Ping: return Send(peer, Op::Pong, {f.fields[0], Value(ServerTime())});
            case Op::JoinLobby:
                if (!peer.roomKey.empty()) return Refuse(peer, f.op, "in a room");
                peer.inLobby = true;
                Send(peer, Op::LobbyJoined, {});
                return SendFullList(peer);
            case Op::LeaveLobby:
                peer.inLobby = false;
                return Send(peer, Op::LobbyLeft, {});
            case Op::CreateRoom:
                return Create(peer, {*f.fields[0].As<std::string>(), f.fields[1].As<Dictionary>(),
                                     *f.fields[2].As<std::string>(), f.fields[3].As<Dictionary>(),
                                     *f.fields[4].As<std::string>()});
            case Op::JoinRoom:
                return Join(peer, *f.fields[0].As<std::string>(), *f.fields[1].As<std::string>(),
                            *f.fields[2].As<Dictionary>(), *f.fields[3].As<std::string>(), Op::JoinFailed);
            case Op::JoinRandomRoom: return OnJoinRandom(peer, f);
            case Op::JoinOrCreateRoom: {
                const std::string& name = *f.fields[0].As<std::string>();
                if (!name.empty() && rooms.contains(RoomKey(peer.scope, name))) {
                    return Join(peer, name, *f.fields[2].As<std::string>(), *f.fields[3].As<Dictionary>(),
                                *f.fields[4].As<std::string>(), Op::JoinFailed);
                }
                return Create(peer, {name, f.fields[1].As<Dictionary>(), *f.fields[2].As<std::string>(),
                                     f.fields[3].As<Dictionary>(), *f.fields[4].As<std::string>()});
            }
            case Op::LeaveRoom:
                if (peer.roomKey.empty()) return Refuse(peer, f.op, "not in a room");
                Leave(peer, *f.fields[0].As<bool>(), "left");
                return Send(peer, Op::Left, {Value("left")});
            case Op::SetRoomProperties: return OnSetRoomProperties(peer, f);
            case Op::SetPlayerProperties: return OnSetPlayerProperties(peer, f);
            case Op::SetNickname: return OnSetNickname(peer, f);
            case Op::SetRoomFlags: return OnSetRoomFlags(peer, f);
            case Op::Kick: return OnKick(peer, f);
            case Op::LoadLevel: return OnLoadLevel(peer, f);
            case Op::Instantiate: return OnInstantiate(peer, f);
            case Op::Destroy: return OnDestroy(peer, f);
            case Op::Rpc: return OnRpc(peer, f);
            case Op::RemoveBufferedCalls: return OnRemoveBufferedCalls(peer, f);
            case Op::RaiseEvent: return OnRaiseEvent(peer, f);
            case Op::Stream: return OnStream(peer, f);
            case Op::TransferOwnership: return OnTransferOwnership(peer, f);
            case Op::SetInterestGroups: return OnSetInterestGroups(peer, f);
            case Op::ChatSubscribe: return OnChatSubscribe(peer, f);
            case Op::ChatUnsubscribe: return OnChatUnsubscribe(peer, f);
            case Op::ChatPublish: return OnChatPublish(peer, f);
            default: return Refuse(peer, f.op, "not an operation clients send");
        }
    }

    /// Forgets a peer: leaves its room (inactive if the room keeps players) and its channels.
    void DropPeer(PeerId id, bool closeLink) {
        auto it = peers.find(id);
        if (it == peers.end()) return;
        Peer& peer = it->second;
        if (!peer.roomKey.empty()) Leave(peer, true, "disconnected");
        const std::set<std::string> subscribed = peer.channels;
        for (const std::string& c : subscribed) Unsubscribe(peer, c);
        if (peer.greeted && !peer.chatUserId.empty()) {
            auto held = chatIds.find(peer.chatUserId);
            if (held != chatIds.end() && --held->second.connections == 0) chatIds.erase(held);
        }
        std::shared_ptr<PeerLink> link = std::move(peer.link);
        peers.erase(it);
        if (closeLink && link) link->Close();
    }

    void Step() {
        const Time now = clock->Now();
        std::vector<PeerId> stale;
        for (auto& [id, peer] : peers) {
            if (!peer.greeted && now - peer.attachedAt > settings.helloTimeout) stale.push_back(id);
            else if (now - peer.lastSeen > settings.idleTimeout) stale.push_back(id);
        }
        for (PeerId id : stale) {
            base::Log::Warning(kLog, "closing silent peer " + std::to_string(id));
            DropPeer(id, true);
        }
        for (auto& [id, peer] : peers) PumpReplay(peer);
        for (auto& [id, peer] : peers) {
            if (peer.waitingStreams.empty() || peer.replaying || peer.link->Backlog() >= settings.streamBacklogBytes) continue;
            auto waiting = std::move(peer.waitingStreams);
            peer.waitingStreams.clear();
            for (auto& [view, bytes] : waiting) SendBytes(peer, bytes);
        }
        std::vector<std::string> closing;
        for (auto& [key, room] : rooms) {
            std::vector<Actor> expired;
            for (const auto& [actor, p] : room->players) {
                if (p.inactive && now - p.inactiveSince >= std::chrono::milliseconds(room->playerTtlMs)) {
                    expired.push_back(actor);
                }
            }
            for (Actor actor : expired) {
                room->players.erase(actor);
                if (room->cleanupOnLeave) CleanUp(*room, actor);
                Broadcast(*room, Encode(Op::PlayerLeft, {Value(actor), Value(false)}));
            }
            // inactive players keep the room until their own time to live ends
            if (room->players.empty() && room->emptySince &&
                now - *room->emptySince >= std::chrono::milliseconds(room->emptyTtlMs)) {
                closing.push_back(key);
            }
        }
        for (const std::string& key : closing) CloseRoom(key);
    }
};

Relay::Relay(RelaySettings settings, std::shared_ptr<Authenticator> authenticator,
             std::shared_ptr<const net::room::Clock> clock)
    : state_(std::make_unique<State>()) {
    state_->settings = std::move(settings);
    state_->auth = std::move(authenticator);
    state_->clock = clock ? std::move(clock) : std::make_shared<net::room::SteadyClock>();
}

Relay::~Relay() = default;

Relay::PeerId Relay::Attach(std::shared_ptr<PeerLink> link) {
    const PeerId id = state_->nextPeer++;
    Peer& peer = state_->peers[id];
    peer.id = id;
    peer.link = std::move(link);
    peer.attachedAt = peer.lastSeen = peer.tokensAt = state_->clock->Now();
    peer.frameTokens = static_cast<double>(state_->settings.frameBurst);
    return id;
}

void Relay::Receive(PeerId id, base::ByteView bytes) {
    auto it = state_->peers.find(id);
    if (it == state_->peers.end()) return;
    Peer& peer = it->second;
    ++state_->stats.framesIn;
    const Time now = state_->clock->Now();
    peer.lastSeen = now;
    const RelaySettings& s = state_->settings;
    peer.frameTokens = std::min(static_cast<double>(s.frameBurst),
                                peer.frameTokens + std::chrono::duration<double>(now - peer.tokensAt).count() *
                                                       static_cast<double>(s.framesPerSecond));
    peer.tokensAt = now;
    if (peer.frameTokens < 1) {
        // a flood is not fanned out; the sender hears once per overrun
        ++state_->stats.framesOverBudget;
        if (!peer.overBudget) {
            peer.overBudget = true;
            state_->Refuse(peer, 0, "over the frame budget");
        } else {
            ++state_->stats.refusals;
        }
        return;
    }
    peer.frameTokens -= 1;
    peer.overBudget = false;
    std::string error;
    std::optional<net::room::Frame> frame = net::room::ReadFrame(bytes, state_->settings.limits, &error);
    if (!frame) return state_->Refuse(peer, 0, "malformed frame: " + error);
    try {
        state_->Dispatch(peer, *frame);
    } catch (const std::exception& e) {
        // a rule that throws must not take the relay down; the sender hears of it
        base::Log::Exception(kLog, std::string("while handling a frame: ") + e.what());
        auto again = state_->peers.find(id);
        if (again != state_->peers.end()) state_->Refuse(again->second, frame->op, "internal error");
    }
}

void Relay::Detach(PeerId id) { state_->DropPeer(id, false); }

void Relay::DropUser(std::string_view userId) {
    std::vector<PeerId> gone;
    for (const auto& [id, peer] : state_->peers) {
        if (peer.greeted && peer.identity.userId == userId) gone.push_back(id);
    }
    if (!gone.empty()) {
        base::Log::Info(kLog, "session of user " + std::string(userId) + " ended: closing " +
                                  std::to_string(gone.size()) + " relay connections");
    }
    for (PeerId id : gone) state_->DropPeer(id, true);
}

void Relay::Step() { state_->Step(); }

RelayStats Relay::Stats() const noexcept { return state_->stats; }
std::size_t Relay::RoomCount() const noexcept { return state_->rooms.size(); }
std::size_t Relay::PeerCount() const noexcept { return state_->peers.size(); }

bool Relay::HasRoom(std::string_view name) const {
    for (const auto& [key, room] : state_->rooms) {
        if (room->name == name) return true;
    }
    return false;
}

std::size_t Relay::CacheSize(std::string_view roomName) const {
    for (const auto& [key, room] : state_->rooms) {
        if (room->name == roomName) return room->cache.size();
    }
    return 0;
}

}  // namespace relay
