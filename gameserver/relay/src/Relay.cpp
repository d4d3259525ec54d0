// The relay: which handler runs each operation a client sends (Dispatch), a peer's departure,
// the periodic step and the public face. The handlers live in RelayOperations.cpp (the chat
// ones in RelayChat.cpp), rooms in RelayRooms.cpp.
#include <relay/Relay.h>

#include "RelayCore.h"

namespace relay {

// Runs one decoded frame. Most operations go through Handle, which decodes the payload into the
// type the handler takes and refuses it if it does not fit; the two lobby operations read no
// payload and are done in place.
void Relay::State::Dispatch(Peer& peer, const Frame& f) {
    const auto op = static_cast<Op>(f.op);
    if (!peer.greeted && op != Op::Hello) return Refuse(peer, f.op, "say hello first");
    switch (op) {
        case Op::Hello: return Handle(peer, f, &State::OnHello);
        case Op::Ping: return Handle(peer, f, &State::OnPing);
        case Op::JoinLobby:
            if (!peer.roomKey.empty()) return Refuse(peer, f.op, "in a room");
            // From here NotifyLobby includes this peer. It gets the confirmation, then every
            // visible room of its scope, and later changes one row at a time.
            peer.inLobby = true;
            Send(peer, ops::LobbyJoined{});
            return SendFullList(peer);
        case Op::LeaveLobby:
            peer.inLobby = false;
            return Send(peer, ops::LobbyLeft{});
        case Op::CreateRoom: return Handle(peer, f, &State::OnCreateRoom);
        case Op::JoinRoom: return Handle(peer, f, &State::OnJoinRoom);
        case Op::JoinRandomRoom: return Handle(peer, f, &State::OnJoinRandom);
        case Op::JoinOrCreateRoom: return Handle(peer, f, &State::OnJoinOrCreateRoom);
        case Op::LeaveRoom: return Handle(peer, f, &State::OnLeaveRoom);
        case Op::SetRoomProperties: return Handle(peer, f, &State::OnSetRoomProperties);
        case Op::SetPlayerProperties: return Handle(peer, f, &State::OnSetPlayerProperties);
        case Op::SetNickname: return Handle(peer, f, &State::OnSetNickname);
        case Op::SetRoomFlags: return Handle(peer, f, &State::OnSetRoomFlags);
        case Op::Kick: return Handle(peer, f, &State::OnKick);
        case Op::LoadLevel: return Handle(peer, f, &State::OnLoadLevel);
        case Op::Instantiate: return Handle(peer, f, &State::OnInstantiate);
        case Op::Destroy: return Handle(peer, f, &State::OnDestroy);
        case Op::Rpc: return Handle(peer, f, &State::OnRpc);
        case Op::RemoveBufferedCalls: return Handle(peer, f, &State::OnRemoveBufferedCalls);
        case Op::RaiseEvent: return Handle(peer, f, &State::OnRaiseEvent);
        case Op::Stream: return Handle(peer, f, &State::OnStream);
        case Op::TransferOwnership: return Handle(peer, f, &State::OnTransferOwnership);
        case Op::SetInterestGroups: return Handle(peer, f, &State::OnSetInterestGroups);
        case Op::ChatSubscribe: return Handle(peer, f, &State::OnChatSubscribe);
        case Op::ChatUnsubscribe: return Handle(peer, f, &State::OnChatUnsubscribe);
        case Op::ChatPublish: return Handle(peer, f, &State::OnChatPublish);
        // Also catches numbers that match no enumerator, since the cast above accepts any value
        // the client sent.
        default: return Refuse(peer, f.op, "not an operation clients send");
    }
}

// Safe to repeat: an unknown id is ignored, so a Detach that follows a drop by the relay has no
// effect.
void Relay::State::DropPeer(PeerId id, bool closeLink) {
    auto it = peers.find(id);
    if (it == peers.end()) return;
    Peer& peer = it->second;
    if (!peer.roomKey.empty()) Leave(peer, true, "disconnected");
    // A copy, because Unsubscribe erases from peer.channels while this loop runs.
    const std::set<std::string> subscribed = peer.channels;
    for (const std::string& c : subscribed) Unsubscribe(peer, c);
    // The link is moved out before the erase destroys the peer, and closed after it, so a link
    // that reports back from Close finds the peer already gone.
    std::shared_ptr<PeerLink> link = std::move(peer.link);
    peers.erase(it);
    if (closeLink && link) link->Close();
}

// Works in a fixed order: drop silent peers, push replays on, release waiting streams, expire
// inactive players, then close empty rooms. Peers dropped at the start have therefore left their
// rooms by the time the rooms are looked at.
void Relay::State::Step() {
    const Time now = clock->Now();
    // Ids are collected first because DropPeer erases from the map being walked.
    std::vector<PeerId> stale;
    for (auto& [id, peer] : peers) {
        // A peer that has not said hello is timed from its attachment, so other frames do not buy
        // it more time. Once greeted, only the time since its last frame counts.
        if (!peer.greeted && now - peer.attachedAt > settings.helloTimeout) stale.push_back(id);
        else if (now - peer.lastSeen > settings.idleTimeout) stale.push_back(id);
    }
    for (PeerId id : stale) {
        base::Log::Warning(kLog, "closing silent peer " + ToText(id));
        DropPeer(id, true);
    }
    // Replays go first, so a peer whose replay ends here can get its waiting streams in the same
    // step.
    for (auto& [id, peer] : peers) PumpReplay(peer);
    for (auto& [id, peer] : peers) {
        // Streams stay back while the link still has streamBacklogBytes or more unsent, so a slow
        // receiver does not pile up more of them. Once below the limit the whole batch goes out
        // without another check.
        if (peer.waitingStreams.empty() || peer.replaying || peer.link->Backlog() >= settings.streamBacklogBytes) continue;
        auto waiting = std::move(peer.waitingStreams);
        // A moved-from container has no promised content, so it is emptied explicitly before it is
        // used again.
        peer.waitingStreams.clear();
        for (auto& [view, bytes] : waiting) SendBytes(peer, bytes);
    }
    std::vector<std::string> closing;
    for (auto& [key, room] : rooms) {
        std::vector<Actor> expired;
        for (const auto& [actor, p] : room->players) {
            // With a playerTtlMs of 60000, a player inactive for 59.9 s keeps the seat and one at
            // 60 s loses it. With 0 the seat goes at the first step that sees it.
            if (p.inactive && now - p.inactiveSince >= std::chrono::milliseconds(room->playerTtlMs)) {
                expired.push_back(actor);
            }
        }
        for (Actor actor : expired) {
            // Erased before the broadcast, so the members are told about a player the room no
            // longer holds.
            room->players.erase(actor);
            if (room->cleanupOnLeave) CleanUp(*room, actor);
            Broadcast(*room, Encode(ops::PlayerLeft{actor, false}));
        }
        // inactive players keep the room until their own time to live ends
        if (room->players.empty() && room->emptySince &&
            now - *room->emptySince >= std::chrono::milliseconds(room->emptyTtlMs)) {
            closing.push_back(key);
        }
    }
    // Closing waits until the walk over the rooms is done, so the map does not change under the
    // loop.
    for (const std::string& key : closing) CloseRoom(key);
}

// Sends a frame now, or queues it if the peer is still receiving a replay. framesOut counts only
// what is handed to the link here, so a held frame is not counted when it is queued.
void Relay::State::SendBytes(Peer& peer, const std::shared_ptr<const base::Bytes>& bytes) {
    if (peer.replaying) {
        // live frames come after the replay they may refer to
        peer.heldBehindReplay.push_back(bytes);
        return;
    }
    ++stats.framesOut;
    peer.link->Send(bytes);
}

// Null for an inactive player, who keeps a seat but has no connection. The pointer aims into the
// peers map and holds until that peer is dropped.
Peer* Relay::State::PeerOf(const Player& player) {
    if (player.inactive) return nullptr;
    auto it = peers.find(player.peer);
    return it != peers.end() ? &it->second : nullptr;
}

Peer* Relay::State::PeerOf(Room& room, Actor actor) {
    auto it = room.players.find(actor);
    return it != room.players.end() ? PeerOf(it->second) : nullptr;
}

void Relay::State::Broadcast(Room& room, const std::shared_ptr<const base::Bytes>& bytes, Actor except) {
    for (auto& [actor, player] : room.players) {
        if (actor == except) continue;
        if (Peer* p = PeerOf(player)) SendBytes(*p, bytes);
    }
}

std::string Relay::State::Who(const Peer& peer) const {
    return peer.greeted ? "user " + peer.identity.userId : "peer " + ToText(peer.id);
}

// Answers each call with a Refusal and limits only the log. If refusalLogsPerSecond were 5, 12
// refusals within one second would give 5 log lines and 7 skipped; the first refusal a second or
// more after the window began logs "7 more" and opens a new window. The summary is written only
// when such a later refusal comes.
void Relay::State::Refuse(Peer& peer, std::uint16_t op, std::string_view reason) {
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
    Send(peer, ops::Refusal{static_cast<std::int32_t>(op), std::string(reason)});
}

std::string Relay::State::RoomName(const Peer& peer) {
    auto it = rooms.find(peer.roomKey);
    return it != rooms.end() ? it->second->name : std::string();
}

// Fields are told apart by position, so their order is part of the protocol. A hidden user id is
// sent as empty text rather than left out, which keeps the later fields in place; viewers still
// see their own.
ObjectArray Relay::State::PlayerRow(const Room& room, const Player& player, Actor viewer) const {
    const bool showUserId = room.publishUserIds || player.actor == viewer;
    return ObjectArray{Value(Number(player.actor)), Value(player.nickname),
                       Value(showUserId ? player.identity.userId : std::string()),
                       net::room::ToDictionary(player.properties), Value(player.inactive)};
}

// A property is listed only if the room names its key in lobbyKeys and the settings do not hold
// that key back.
Value Relay::State::LobbyProperties(const Room& room) const {
    Dictionary d;
    for (const auto& [key, value] : room.properties) {
        if (room.lobbyKeys.contains(key) && !settings.unlistedLobbyKeys.contains(key)) d.emplace_back(key, value);
    }
    return Value(std::move(d));
}

// A hidden room is reported as removed even when `removed` is false, so lobby clients take it off
// their lists when it turns invisible. Only active players are counted.
Value Relay::State::RoomRow(const Room& room, bool removed) const {
    return Value(ObjectArray{Value(room.name), Value(static_cast<std::int32_t>(room.ActiveCount())),
                             Value(room.maxPlayers), Value(room.open), Value(room.visible),
                             Value(removed || !room.visible), LobbyProperties(room)});
}

// Built per viewer because PlayerRow may hide user ids; one snapshot must not be shared between
// members.
ObjectArray Relay::State::RoomSnapshot(const Room& room, Actor viewer) const {
    ObjectArray players;
    for (const auto& [actor, player] : room.players) players.push_back(PlayerRow(room, player, viewer));
    return ObjectArray{Value(room.name), Value(room.maxPlayers), Value(room.open), Value(room.visible),
                       net::room::ToDictionary(room.properties), Value(std::move(players)),
                       Value(Number(room.master)), Value(room.level), Value(room.publishUserIds),
                       Value(room.playerTtlMs)};
}

// The row is encoded at the first matching peer and shared by the rest, so a change that no lobby
// peer of the room's scope would see costs no encoding.
void Relay::State::NotifyLobby(const Room& room, bool removed) {
    std::shared_ptr<const base::Bytes> bytes;
    for (auto& [id, peer] : peers) {
        if (!peer.inLobby || peer.scope != room.scope) continue;
        if (!bytes) bytes = Encode(ops::RoomList{ObjectArray{RoomRow(room, removed)}});
        SendBytes(peer, bytes);
    }
}

void Relay::State::SendFullList(Peer& peer) {
    ObjectArray rows;
    for (const auto& [key, room] : rooms) {
        if (room->scope == peer.scope && room->visible) rows.push_back(RoomRow(*room, false));
    }
    Send(peer, ops::RoomList{std::move(rows)});
}

std::shared_ptr<const base::Bytes> Relay::State::InstantiatedFrame(const View& v) {
    return Encode(ops::Instantiated{v.id, v.owner, v.creator, v.path, v.position, v.rotation, v.group, v.data});
}

std::shared_ptr<const base::Bytes> Relay::State::CallFrame(const CacheEntry& e) {
    return Encode(ops::RpcCall{e.sender, e.viewId, e.method, e.target, e.args, e.sentTime});
}

std::shared_ptr<const base::Bytes> Relay::State::EventFrame(Actor sender, std::uint8_t code, const Value& payload) {
    return Encode(ops::EventRaised{sender, code, payload});
}

// Decides who answers for a view. A known view belongs to its owner, or to the master if it has
// none. For an unknown id the actor whose number range holds it is taken, and the master again
// when the id falls in no actor's range.
Actor Relay::State::Controller(const Room& room, ViewId viewId) const {
    auto it = room.views.find(viewId);
    if (it != room.views.end()) return it->second.owner != Actor{} ? it->second.owner : room.master;
    const Actor range = net::room::ViewRangeActor(viewId);
    return Number(range) > 0 ? range : room.master;
}

Relay::Relay(RelaySettings settings, std::shared_ptr<Authenticator> authenticator,
             std::shared_ptr<const base::MonotonicClock> clock)
    : state_(std::make_unique<State>()) {
    state_->settings = std::move(settings);
    // At least one home exists even if the settings ask for 0, so the table is never empty.
    state_->roomsPerHome.assign(std::max<std::size_t>(1, state_->settings.homes), 0);
    state_->auth = std::move(authenticator);
    state_->clock = clock ? std::move(clock) : std::make_shared<base::SteadyMonotonicClock>();
}

Relay::~Relay() = default;

// Ids count up from 1 and are not reused, so a late call with an old id cannot hit a newer peer.
// The peer starts ungreeted with a full frame budget.
Relay::PeerId Relay::Attach(std::shared_ptr<PeerLink> link) {
    const PeerId id{state_->nextPeer++};
    Peer& peer = state_->peers[id];
    peer.id = id;
    peer.link = std::move(link);
    peer.attachedAt = peer.lastSeen = peer.tokensAt = state_->clock->Now();
    peer.frameTokens = static_cast<double>(state_->settings.frameBurst);
    return id;
}

// Takes one raw frame through the budget, the parser and Dispatch. Frames of a peer that is
// already dropped are ignored.
void Relay::Receive(PeerId id, base::ByteView bytes) {
    auto it = state_->peers.find(id);
    if (it == state_->peers.end()) return;
    Peer& peer = it->second;
    ++state_->stats.framesIn;
    const Time now = state_->clock->Now();
    // Set before the budget check, so refused frames also keep the peer from counting as idle.
    peer.lastSeen = now;
    const RelaySettings& s = state_->settings;
    // A token bucket: time refills it and frameBurst caps it. With framesPerSecond 50 and
    // frameBurst 100, a peer at 10 tokens has 35 after half a second, and after 4 s it has 100
    // rather than 210.
    peer.frameTokens = std::min(static_cast<double>(s.frameBurst),
                                peer.frameTokens + std::chrono::duration<double>(now - peer.tokensAt).count() *
                                                       static_cast<double>(s.framesPerSecond));
    peer.tokensAt = now;
    // Tokens are fractions: 0.6 is not enough for a frame, but it is kept and grows with the next
    // refill.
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
    // An accepted frame ends the overrun, so the next one is reported to the sender again.
    peer.overBudget = false;
    std::string error;
    std::optional<net::room::Frame> frame = net::room::ReadFrame(bytes, state_->settings.limits, &error);
    // Operation 0 stands in here, as no operation could be read from the frame.
    if (!frame) return state_->Refuse(peer, 0, "malformed frame: " + error);
    try {
        state_->Dispatch(peer, *frame);
    } catch (const std::exception& e) {
        // a rule that throws must not take the relay down; the sender hears of it
        base::Log::Exception(kLog, std::string("while handling a frame: ") + e.what());
        // The handler may have dropped this peer before it threw, which would leave `peer`
        // dangling, so it is looked up again by id.
        auto again = state_->peers.find(id);
        if (again != state_->peers.end()) state_->Refuse(again->second, frame->op, "internal error");
    }
}

// The link is not closed, since the caller is the side that reports its end.
void Relay::Detach(PeerId id) { state_->DropPeer(id, false); }

// Covers all greeted connections of the user, as one user may hold several. Peers without a hello
// have no identity to compare yet.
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
// Includes hidden rooms and empty ones still waiting for their time to live to end.
std::size_t Relay::RoomCount() const noexcept { return state_->rooms.size(); }
std::size_t Relay::PeerCount() const noexcept { return state_->peers.size(); }

// Compares the name alone, while rooms are kept by key, so a match in any scope counts.
bool Relay::HasRoom(std::string_view name) const {
    for (const auto& [key, room] : state_->rooms) {
        if (room->name == name) return true;
    }
    return false;
}

// Takes the first room of that name in key order. 0 means either an empty cache or no such room.
std::size_t Relay::CacheSize(std::string_view roomName) const {
    for (const auto& [key, room] : state_->rooms) {
        if (room->name == roomName) return room->cache.size();
    }
    return 0;
}

}  // namespace relay
