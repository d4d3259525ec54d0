// The relay's rooms: making, finding, joining and leaving them, masters and lobby listings.
#include "RelayCore.h"

namespace relay {

Room* Relay::State::RoomOf(Peer& peer) {
    auto it = rooms.find(peer.roomKey);
    return it != rooms.end() ? it->second.get() : nullptr;
}

std::string Relay::State::RoomKey(std::string_view scope, std::string_view name) {
    return std::string(scope) + '\n' + std::string(name);
}

std::int32_t Relay::State::Admit(Peer& peer, Room& room, std::string_view secret, bool checkSecret) {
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

void Relay::State::ApplyPlayerProperties(Peer& peer, Properties& target, const Dictionary& changes) {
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

void Relay::State::Enter(Peer& peer, Room& room, const Dictionary& playerProps, std::string_view nickname) {
    if (peer.inLobby) peer.inLobby = false;  // joining a room leaves the lobby
    if (peer.link) peer.link->EnterHome(room.home);
    if (!nickname.empty()) peer.nickname = std::string(nickname);
    Player* seat = nullptr;
    for (auto& [actor, p] : room.players) {
        if (p.inactive && p.identity.userId == peer.identity.userId) seat = &p;
    }
    const bool rejoin = seat != nullptr;
    if (!rejoin) {
        Player player;
        player.actor = Actor{room.nextActor++};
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
    if (room.master == Actor{} || PeerOf(room, room.master) == nullptr) {
        const Actor before = room.master;
        room.master = LowestActive(room);
        if (before != Actor{} && before != room.master) Broadcast(room, Encode(ops::MasterSwitched{room.master}), seat->actor);
    }
    base::Log::Info(kLog, "user " + peer.identity.userId + (rejoin ? " rejoined" : " joined") + " room " +
                              room.name + " as actor " + ToText(seat->actor));

    Send(peer, ops::Joined{RoomSnapshot(room, seat->actor), seat->actor});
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
            Send(*p, ops::PlayerEntered{PlayerRow(room, *seat, actor)});
        }
    }
    NotifyLobby(room, false);
}

std::shared_ptr<const base::Bytes> Relay::State::ReplayFrame(const Room& room, const CacheEntry& entry) const {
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

void Relay::State::PumpReplay(Peer& peer) {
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

void Relay::State::EndReplay(Peer& peer) {
    peer.replaying = false;
    auto held = std::move(peer.heldBehindReplay);
    peer.heldBehindReplay.clear();
    for (const auto& bytes : held) SendBytes(peer, bytes);
}

Actor Relay::State::LowestActive(const Room& room) {
    for (const auto& [actor, p] : room.players) {
        if (!p.inactive) return actor;
    }
    return {};
}

void Relay::State::CleanUp(Room& room, Actor actor) {
    std::vector<ViewId> gone;
    for (const auto& [id, view] : room.views) {
        if (view.owner == actor) gone.push_back(id);
    }
    for (ViewId id : gone) RemoveView(room, id, actor);
    for (auto it = room.cache.begin(); it != room.cache.end();) {
        const bool senderEntry = it->second.sender == actor &&
                                 (it->second.kind == CacheEntry::Kind::Call ||
                                  (it->second.kind == CacheEntry::Kind::Event && it->second.cache == EventCache::Sender));
        it = senderEntry ? EraseCached(room, it) : std::next(it);
    }
}

void Relay::State::RemoveView(Room& room, ViewId viewId, Actor sender) {
    room.views.erase(viewId);
    for (auto it = room.cache.begin(); it != room.cache.end();) {
        const bool ofView = it->second.viewId == viewId && it->second.kind != CacheEntry::Kind::Event;
        it = ofView ? EraseCached(room, it) : std::next(it);
    }
    Broadcast(room, Encode(ops::Destroyed{viewId, sender}), sender);
}

void Relay::State::Leave(Peer& peer, bool becomeInactive, std::string_view reason) {
    Room* room = RoomOf(peer);
    peer.roomKey.clear();
    const Actor actor = peer.actor;
    peer.actor = {};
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
        it->second.peer = {};
        it->second.inactiveSince = clock->Now();
    } else {
        room->players.erase(it);
        if (room->cleanupOnLeave) CleanUp(*room, actor);
    }
    Broadcast(*room, Encode(ops::PlayerLeft{actor, keep}));
    AfterDeparture(*room, actor);
}

void Relay::State::AfterDeparture(Room& room, Actor leaver) {
    if (room.master == leaver || PeerOf(room, room.master) == nullptr) {
        const Actor next = LowestActive(room);
        if (next != room.master) {
            room.master = next;
            if (next != Actor{}) {
                base::Log::Info(kLog, "room " + room.name + ": actor " + ToText(next) + " is master now");
                Broadcast(room, Encode(ops::MasterSwitched{next}));
            }
        }
    }
    if (room.ActiveCount() == 0 && !room.emptySince) room.emptySince = clock->Now();
    NotifyLobby(room, false);
    if (room.ActiveCount() == 0 && room.emptyTtlMs <= 0 && room.players.empty()) CloseRoom(room.key);
}

void Relay::State::CloseRoom(const std::string& key) {
    auto it = rooms.find(key);
    if (it == rooms.end()) return;
    std::unique_ptr<Room> room = std::move(it->second);
    rooms.erase(it);
    --roomsPerHome[room->home];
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

}  // namespace relay
