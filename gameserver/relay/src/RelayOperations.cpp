// The operations members ask of the relay, each checked against the sender.
#include "RelayCore.h"

namespace relay {

// The greeting succeeds once per connection: a second hello is refused and the peer stays, while
// any other failure goes through reject, which drops it. The peer's own fields are filled only
// after the last check, so a rejected hello leaves no half-set identity behind.
void Relay::State::OnHello(Peer& peer, const ops::Hello& m) {
    const std::string& appId = m.appId;
    const std::string& version = m.appVersion;
    const std::string& region = m.region;
    const std::string& token = m.token;
    if (peer.greeted) return Refuse(peer, m.kOp, "already greeted");
    // Sends the reason before dropping the peer, because a message queued after the drop would
    // come too late. Each use returns at once, so nothing further down touches a dropped peer.
    auto reject = [&](net::room::DisconnectCause cause, std::string_view why) {
        base::Log::Error(kLog, "rejected peer " + ToText(peer.id) + ": " + std::string(why));
        Send(peer, ops::Rejected{static_cast<std::uint8_t>(cause), std::string(why)});
        DropPeer(peer.id, true);
    };
    if (appId.empty() || version.empty()) return reject(net::room::DisconnectCause::AuthRejected, "no app id or version");
    // Without an authenticator nobody can be identified, so every hello is rejected here. The
    // membership check in Create treats a missing authenticator the other way, as nothing to
    // check.
    std::optional<Identity> who = auth ? auth->Authenticate(token) : std::nullopt;
    if (!who || who->userId.empty()) return reject(net::room::DisconnectCause::AuthRejected, "unknown session");
    const std::string& chatId = m.chatUserId;
    if (!chatId.empty()) {
        // nobody publishes in another player's name
        auto held = chatIds.find(chatId);
        // The first user to greet with a chat id claims it. The same user may greet with it again,
        // for instance on a new connection, but a different user is rejected. An empty chat id
        // claims nothing.
        if (held != chatIds.end() && held->second.userId != who->userId) {
            return reject(net::room::DisconnectCause::AuthRejected, "chat id held by another user");
        }
        chatIds[chatId].userId = who->userId;
    }
    peer.greeted = true;
    peer.identity = *who;
    peer.region = region;
    // Rooms are looked up by scope plus name, so peers meet only when app, version and region all
    // agree. The separator keeps neighbouring parts apart: "a" with "bc" and "ab" with "c" give
    // different scopes.
    peer.scope = appId + '\n' + version + '\n' + region;
    peer.nickname = m.nickname;
    peer.chatUserId = m.chatUserId;
    Send(peer, ops::Welcome{peer.identity.userId, ServerTime(), region});
}

// Runs every refusal before it builds or registers anything, then answers RoomCreated and puts the
// creator in through Enter. Both dictionary pointers in the arguments are dereferenced without a
// test, so callers must set them.
void Relay::State::Create(Peer& peer, const CreateArgs& a) {
    if (!peer.roomKey.empty()) {
        Send(peer, ops::CreateFailed{rc::Busy, "already in a room"});
        return;
    }
    std::string name = a.name;
    // A generated name takes the same checks as a chosen one, so it fails with RoomAlreadyExists
    // if a player has already used that text in this scope. The counter moves on even when the
    // request is refused later.
    if (name.empty()) name = "room-" + std::to_string(nextRoomName++);
    if (name.size() > 128) {
        Send(peer, ops::CreateFailed{rc::InvalidRequest, "room name too long"});
        return;
    }
    const std::string key = RoomKey(peer.scope, name);
    if (rooms.contains(key)) {
        Send(peer, ops::CreateFailed{rc::RoomAlreadyExists, "a room of that name exists"});
        return;
    }
    if (auth && auth->CheckMatchMembership(peer.identity, name) == Authenticator::Membership::NotMember) {
        Send(peer, ops::CreateFailed{rc::NotInMatch, "not a member of this match"});
        return;
    }
    const Dictionary& o = *a.options;
    auto room = std::make_unique<Room>();
    room->key = key;
    room->scope = peer.scope;
    room->name = name;
    room->session = nextSession++;
    room->createdOrder = room->session;
    // Out-of-range requests are pulled to the nearest bound instead of refused: with a setting of
    // 16, a request for 40 gives 16 and one for -3 gives 0. The two lifetimes below are bounded
    // the same way.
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
    // These are the keys that OnJoinRandom may match on and whose changes are reported to the
    // lobby. A value of another type than a text array is ignored and leaves the set empty.
    if (const Value* keys = Find(o, net::room::OptionKey::LobbyProperties)) {
        if (const auto* texts = keys->As<net::room::TextArray>()) room->lobbyKeys.insert(texts->begin(), texts->end());
    }
    if (const Value* props = Find(o, net::room::OptionKey::Properties)) {
        if (const auto* d = props->As<Dictionary>()) {
            for (const auto& [k, v] : *d) {
                // A null value means removal in a property change, so at creation there is nothing
                // for it to remove and it is not stored.
                if (!v.IsNull()) room->properties[k] = v;
            }
        }
    }
    room->secret = a.secret;
    // Picks the home with the fewest rooms, the first one on a tie: counts of 2, 1, 1 give home 1.
    // The count is raised at once, so the next room created sees this one.
    room->home = static_cast<std::size_t>(std::min_element(roomsPerHome.begin(), roomsPerHome.end()) - roomsPerHome.begin());
    ++roomsPerHome[room->home];
    // The reference has to be taken before the move, which leaves the local pointer null. The room
    // itself stays at the same address inside the map.
    Room& r = *room;
    rooms.emplace(key, std::move(room));
    base::Log::Info(kLog, "user " + peer.identity.userId + " created room " + name +
                              (r.secret.empty() ? "" : " (with a join secret)"));
    // Sent before Enter, so the creator hears that the room exists ahead of anything that entering
    // it sends.
    Send(peer, ops::RoomCreated{});
    Enter(peer, r, *a.playerProps, a.nickname);
}

// Finds the room within the peer's own scope and lets Admit decide. A room of the same name in
// another scope counts as not existing.
void Relay::State::Join(Peer& peer, const std::string& name, const std::string& secret, const Dictionary& props,
              std::string_view nickname) {
    if (!peer.roomKey.empty()) {
        Send(peer, ops::JoinFailed{rc::Busy, "already in a room"});
        return;
    }
    auto it = rooms.find(RoomKey(peer.scope, name));
    if (it == rooms.end()) {
        Send(peer, ops::JoinFailed{rc::RoomDoesNotExist, "game does not exist"});
        return;
    }
    const std::int32_t code = Admit(peer, *it->second, secret, true);
    if (code != rc::Ok) {
        // A wrong secret or a missing membership is counted and logged as an error. Full and
        // closed rooms are ordinary outcomes and only reach the client.
        if (code == rc::BadJoinSecret || code == rc::NotInMatch) {
            ++stats.refusals;
            base::Log::Error(kLog, "refused join of room " + name + " by user " + peer.identity.userId + ": " +
                                       (code == rc::BadJoinSecret ? "wrong join secret" : "not in the match"));
        }
        // The last text covers every code not tested before it, so a new result from Admit needs
        // its own branch here or it is reported as a missing membership.
        Send(peer, ops::JoinFailed{code, code == rc::RoomFull          ? "room full"
                                         : code == rc::RoomClosed    ? "room closed"
                                         : code == rc::BadJoinSecret ? "wrong join secret"
                                                                     : "not a member of this match"});
        return;
    }
    Enter(peer, *it->second, props, nickname);
}

// The client's own time goes back unchanged beside the relay's, so the client can work out the
// round trip without the relay keeping any state.
void Relay::State::OnPing(Peer& peer, const ops::Ping& m) { Send(peer, ops::Pong{m.clientTime, ServerTime()}); }

void Relay::State::OnCreateRoom(Peer& peer, const ops::CreateRoom& m) {
    // The arguments point into the message instead of copying its dictionaries, which holds
    // because the message outlives this call.
    Create(peer, {m.name, &m.options, m.secret, &m.playerProps, m.nickname});
}

void Relay::State::OnJoinRoom(Peer& peer, const ops::JoinRoom& m) {
    Join(peer, m.name, m.secret, m.playerProps, m.nickname);
}

// The existence check alone picks the path: a join that fails, say because the room is full, does
// not fall back to creating one. An empty name goes straight to Create, which generates one.
void Relay::State::OnJoinOrCreateRoom(Peer& peer, const ops::JoinOrCreateRoom& m) {
    if (!m.name.empty() && rooms.contains(RoomKey(peer.scope, m.name))) {
        return Join(peer, m.name, m.secret, m.playerProps, m.nickname);
    }
    Create(peer, {m.name, &m.options, m.secret, &m.playerProps, m.nickname});
}

void Relay::State::OnLeaveRoom(Peer& peer, const ops::LeaveRoom& m) {
    if (peer.roomKey.empty()) return Refuse(peer, m.kOp, "not in a room");
    // Leaving comes before the reply, so the peer has been through Leave by the time its client is
    // told.
    Leave(peer, m.becomeInactive, "left");
    Send(peer, ops::Left{"left"});
}

// Looks through every room in the peer's scope that is visible, open and without a secret, and
// enters the oldest one that matches and admits the peer. A maxPlayers of 0 accepts any size;
// another value must equal the room's exactly.
void Relay::State::OnJoinRandom(Peer& peer, const ops::JoinRandomRoom& m) {
    const Dictionary& expected = m.expected;
    const std::int32_t maxPlayers = m.maxPlayers;
    if (!peer.roomKey.empty()) {
        Send(peer, ops::RandomJoinFailed{rc::Busy, "already in a room"});
        return;
    }
    Room* best = nullptr;
    for (auto& [key, room] : rooms) {
        if (room->scope != peer.scope || !room->visible || !room->open || !room->secret.empty()) continue;
        if (maxPlayers != 0 && room->maxPlayers != maxPlayers) continue;
        bool match = true;
        // A key has to be published to the lobby as well as equal: asking for map 3 skips a room
        // whose map is 3 when "map" is not among its lobby keys. An empty filter matches every
        // room.
        for (const auto& [k, v] : expected) {
            auto p = room->properties.find(k);
            if (!room->lobbyKeys.contains(k) || p == room->properties.end() || !(p->second == v)) match = false;
        }
        if (!match || Admit(peer, *room, {}, false) != rc::Ok) continue;
        // The map is ordered by key, not by age, so the scan keeps the lowest creation number: of
        // rooms 12 and 7 it ends with 7, whichever comes first.
        if (best == nullptr || room->createdOrder < best->createdOrder) best = room.get();
    }
    if (best == nullptr) {
        Send(peer, ops::RandomJoinFailed{rc::NoMatchingRoom, "no matching room"});
        return;
    }
    Enter(peer, *best, m.playerProps, m.nickname);
}

// On false the refusal has already been sent, so callers just return. On true the room pointer is
// set and not null.
bool Relay::State::RequireRoom(Peer& peer, Op op, Room*& room) {
    room = RoomOf(peer);
    if (room == nullptr) {
        Refuse(peer, op, "not in a room");
        return false;
    }
    return true;
}

// Counts only keys that would be new; overwriting is free and a removal earns no credit. With a
// limit of 50 and 50 keys held, a request that removes one and adds another counts 51 and is
// refused, so the removal has to go in an earlier request.
bool Relay::State::FitsAfter(const Properties& current, const Dictionary& changes) const {
    std::size_t added = 0;
    for (const auto& [k, v] : changes) added += (!v.IsNull() && !current.contains(k)) ? 1 : 0;
    return current.size() + added <= settings.maxPropertiesKept;
}

void Relay::State::OnSetRoomProperties(Peer& peer, const ops::SetRoomProperties& m) {
    Room* room = nullptr;
    if (!RequireRoom(peer, m.kOp, room)) return;
    const Dictionary& changes = m.changes;
    if (changes.size() > settings.maxPropertiesPerSet) return Refuse(peer, m.kOp, "too many properties");
    // Every key is checked before the first one is applied, so one forbidden key refuses the whole
    // request and leaves the room's properties as they were.
    for (const auto& [k, v] : changes) {
        if (!IsMaster(*room, peer) && settings.masterOnlyRoomKeys.contains(k)) {
            return Refuse(peer, m.kOp, "only the master may set " + k);
        }
        if (!IsMaster(*room, peer) && v.IsNull()) return Refuse(peer, m.kOp, "only the master may remove properties");
    }
    if (!FitsAfter(room->properties, changes)) return Refuse(peer, m.kOp, "the room holds too many properties");
    bool lobbyChange = false;
    for (const auto& [k, v] : changes) {
        if (v.IsNull()) {
            room->properties.erase(k);
        } else {
            room->properties[k] = v;
        }
        lobbyChange = lobbyChange || room->lobbyKeys.contains(k);
    }
    // No actor is left out, so the sender gets its change back in the same frame as everyone else.
    Broadcast(*room, Encode(ops::RoomPropertiesChanged{m.changes, peer.actor}));
    if (lobbyChange) NotifyLobby(*room, false);
}

void Relay::State::OnSetPlayerProperties(Peer& peer, const ops::SetPlayerProperties& m) {
    Room* room = nullptr;
    if (!RequireRoom(peer, m.kOp, room)) return;
    const Dictionary& changes = m.changes;
    if (changes.size() > settings.maxPropertiesPerSet) return Refuse(peer, m.kOp, "too many properties");
    Player& player = room->players.at(peer.actor);
    if (!FitsAfter(player.properties, changes)) return Refuse(peer, m.kOp, "the player holds too many properties");
    ApplyPlayerProperties(peer, player.properties, changes);
    // The reported values are read back from what ApplyPlayerProperties left, not copied from the
    // request, so the room hears what is really kept. A key that is absent afterwards goes out as
    // null, the same form as a removal.
    Dictionary applied;
    for (const auto& [k, v] : changes) {
        auto it = player.properties.find(k);
        applied.emplace_back(k, it != player.properties.end() ? it->second : Value());
    }
    Broadcast(*room, Encode(ops::PlayerPropertiesChanged{peer.actor, std::move(applied), player.nickname}));
}

void Relay::State::OnSetNickname(Peer& peer, const ops::SetNickname& m) {
    const std::string& nickname = m.nickname;
    // The limit counts bytes, so a name in a multi-byte script reaches it with fewer than 64
    // characters.
    if (nickname.empty() || nickname.size() > 64) return Refuse(peer, m.kOp, "nickname empty or too long");
    // Kept on the peer even outside a room. Inside one, the player's own copy must change too, and
    // the room is told with an empty property list.
    peer.nickname = nickname;
    Room* room = RoomOf(peer);
    if (room == nullptr) return;
    room->players.at(peer.actor).nickname = nickname;
    Broadcast(*room, Encode(ops::PlayerPropertiesChanged{peer.actor, {}, nickname}));
}

void Relay::State::OnSetRoomFlags(Peer& peer, const ops::SetRoomFlags& m) {
    Room* room = nullptr;
    if (!RequireRoom(peer, m.kOp, room)) return;
    // a member who closed a match room would lock every rejoin out
    if (!IsMaster(*room, peer)) return Refuse(peer, m.kOp, "only the master may change the room's flags");
    // A flag missing from the request keeps its value. The broadcast carries both flags in full,
    // so receivers need not merge partial changes.
    if (m.open) room->open = *m.open;
    if (m.visible) {
        // This notice goes out while the room still counts as visible, and only on the step from
        // visible to hidden. Hiding a hidden room or showing one skips it.
        if (room->visible && !*m.visible) NotifyLobby(*room, true);
        room->visible = *m.visible;
    }
    Broadcast(*room, Encode(ops::RoomFlagsChanged{room->open, room->visible}));
    NotifyLobby(*room, false);
}

void Relay::State::OnKick(Peer& peer, const ops::Kick& m) {
    Room* room = nullptr;
    if (!RequireRoom(peer, m.kOp, room)) return;
    if (!IsMaster(*room, peer)) return Refuse(peer, m.kOp, "only the master may kick");
    const Actor target = m.actor;
    Peer* victim = PeerOf(*room, target);
    if (victim == nullptr || target == peer.actor) return Refuse(peer, m.kOp, "no such player to kick");
    // The notice goes first, while the victim is still a member, and the false passed to Leave
    // means the player is not kept as inactive.
    Send(*victim, ops::Left{"kicked"});
    Leave(*victim, false, "kicked");
}

void Relay::State::OnLoadLevel(Peer& peer, const ops::LoadLevel& m) {
    Room* room = nullptr;
    if (!RequireRoom(peer, m.kOp, room)) return;
    if (!IsMaster(*room, peer)) return Refuse(peer, m.kOp, "only the master may load the room's level");
    room->level = m.level;
    // The master is left out, since it asked for the level itself.
    Broadcast(*room, Encode(ops::LevelChanged{room->level, peer.actor}), peer.actor);
}

// Keeps the room's byte total and the sender's in step with the cache, so entries must be erased
// through here. A sender whose total reaches zero is dropped from the map. Returns the next entry,
// so a loop can go on after erasing.
std::map<std::uint64_t, CacheEntry>::iterator Relay::State::EraseCached(Room& room, std::map<std::uint64_t, CacheEntry>::iterator it) {
    room.cacheBytes -= it->second.bytes;
    auto bySender = room.cacheBytesBySender.find(it->second.sender);
    if (bySender != room.cacheBytesBySender.end()) {
        bySender->second -= it->second.bytes;
        if (bySender->second == 0) room.cacheBytesBySender.erase(bySender);
    }
    return room.cache.erase(it);
}

// Lists the cached calls that a new state call makes obsolete, without erasing them. If "SetHp" is
// set to replace "SetHp" and "Damage", and the view has "Damage" at 4 and "SetHp" at 9, the result
// is 4 and 9, whoever sent them.
std::vector<std::uint64_t> Relay::State::Replaced(const Room& room, const CacheEntry& entry) const {
    std::vector<std::uint64_t> out;
    if (entry.kind != CacheEntry::Kind::Call) return out;
    const auto state = settings.stateCalls.find(entry.method);
    // Only the controller knows the view's state; anyone else's "state" replaces nothing.
    if (state == settings.stateCalls.end() || Controller(room, entry.viewId) != entry.sender) return out;
    for (const auto& [seq, e] : room.cache) {
        if (e.kind == CacheEntry::Kind::Call && e.viewId == entry.viewId && state->second.contains(e.method)) {
            out.push_back(seq);
        }
    }
    return out;
}

// Tests the limits as if the replaced entries were already gone, without changing anything. The
// numbers must belong to entries still in the cache, because at throws on a missing one.
bool Relay::State::CacheFits(const Room& room, const CacheEntry& entry, const std::vector<std::uint64_t>& replaced) const {
    std::size_t freedRoom = 0, freedSender = 0;
    for (std::uint64_t seq : replaced) {
        const CacheEntry& e = room.cache.at(seq);
        freedRoom += e.bytes;
        // After an ownership change the replaced calls may be another member's; those free room
        // space but do not lower this sender's own total.
        if (e.sender == entry.sender) freedSender += e.bytes;
    }
    if (entry.kind == CacheEntry::Kind::Call) {
        std::size_t viewBytes = 0;
        for (const auto& [seq, e] : room.cache) {
            if (e.kind == CacheEntry::Kind::Call && e.viewId == entry.viewId) viewBytes += e.bytes;
        }
        // Replaced calls all belong to this view, so their bytes are part of viewBytes and the
        // subtraction cannot wrap. A view holding 900 bytes that replaces 300 and adds 200 is
        // tested as 800.
        if (viewBytes - freedRoom + entry.bytes > settings.maxBufferedBytesPerView) return false;
    }
    auto bySender = room.cacheBytesBySender.find(entry.sender);
    const std::size_t senderBytes = bySender != room.cacheBytesBySender.end() ? bySender->second : 0;
    // The entry count is compared with less-than because the new entry is not in it yet: with a
    // limit of 100, 99 remaining entries still leave a place. The byte sums already include the
    // new entry, so they may equal their limits.
    return room.cache.size() - replaced.size() < settings.maxCacheEntriesPerRoom &&
           room.cacheBytes - freedRoom + entry.bytes <= settings.maxCacheBytesPerRoom &&
           senderBytes - freedSender + entry.bytes <= settings.maxCacheBytesPerSender;
}

// The fit is tested before anything is erased, so a call that is turned away leaves the older
// state in the cache. Sequence numbers only grow, which keeps the map in the order the entries
// were added.
bool Relay::State::AddToCache(Room& room, CacheEntry entry) {
    const auto replaced = Replaced(room, entry);
    if (!CacheFits(room, entry, replaced)) return false;
    for (std::uint64_t seq : replaced) EraseCached(room, room.cache.find(seq));
    const std::uint64_t seq = room.nextSeq++;
    // The view must already be in the room, or at throws; OnInstantiate adds it just before this
    // call.
    if (entry.kind == CacheEntry::Kind::Instantiate) room.views.at(entry.viewId).cacheSeq = seq;
    room.cacheBytes += entry.bytes;
    room.cacheBytesBySender[entry.sender] += entry.bytes;
    room.cache.emplace(seq, std::move(entry));
    return true;
}

// Tells the sender that later joiners will miss its message. For a call, the view's controller is
// told too when it is someone else, since it is the one who knows the view's state.
void Relay::State::NotCached(Room& room, Peer& sender, Op op, const CacheEntry& entry) {
    ++stats.notCached;
    const ops::NotCached notice{static_cast<std::int32_t>(op), entry.viewId, entry.method, entry.code, "room cache full"};
    Send(sender, notice);
    if (entry.kind != CacheEntry::Kind::Call) return;
    const Actor controller = Controller(room, entry.viewId);
    if (controller == sender.actor) return;
    if (Peer* owner = PeerOf(room, controller)) Send(*owner, notice);
}

void Relay::State::OnInstantiate(Peer& peer, const ops::Instantiate& m) {
    Room* room = nullptr;
    if (!RequireRoom(peer, m.kOp, room)) return;
    const ViewId viewId = m.viewId;
    const bool roomObject = m.roomObject;
    if (roomObject && !IsMaster(*room, peer)) return Refuse(peer, m.kOp, "only the master may create room objects");
    // The id must come from the sender's own range, for room objects as well, so two members
    // cannot pick the same one. Multiples of kViewIdsPerActor are refused even inside the range.
    if (net::room::ViewRangeActor(viewId) != peer.actor || Number(viewId) % net::room::kViewIdsPerActor == 0) {
        return Refuse(peer, m.kOp, "view id outside the sender's range");
    }
    if (room->views.contains(viewId)) return Refuse(peer, m.kOp, "view id in use");
    const std::string& path = m.path;
    if (path.empty()) return Refuse(peer, m.kOp, "no template path");
    View v;
    v.id = viewId;
    // An empty owner marks a room object, while the creator field still records who made it.
    v.owner = roomObject ? Actor{} : peer.actor;
    v.creator = peer.actor;
    v.path = path;
    v.position = m.position;
    v.rotation = m.rotation;
    v.group = m.group;
    v.data = m.data;
    // Encoded once: its size is the cost charged to the cache, and the same bytes go to the other
    // members.
    const auto bytes = InstantiatedFrame(v);
    CacheEntry e;
    e.kind = CacheEntry::Kind::Instantiate;
    e.sender = peer.actor;
    e.viewId = viewId;
    e.bytes = bytes->size();
    // Unlike a call or an event, an object that cannot be cached is refused outright.
    // Instantiations replace nothing, so the empty list matches what AddToCache will test, and its
    // result can be ignored below because the cache has not changed in between.
    if (!CacheFits(*room, e, {})) return Refuse(peer, m.kOp, "room cache full");
    room->views.emplace(viewId, v);
    AddToCache(*room, std::move(e));
    Broadcast(*room, bytes, peer.actor);
}

void Relay::State::OnDestroy(Peer& peer, const ops::Destroy& m) {
    Room* room = nullptr;
    if (!RequireRoom(peer, m.kOp, room)) return;
    const ViewId viewId = m.viewId;
    if (!room->views.contains(viewId)) return Refuse(peer, m.kOp, "no such view");
    // Being master is not enough here, unlike for a transfer: only the view's current controller
    // may destroy it.
    if (Controller(*room, viewId) != peer.actor) return Refuse(peer, m.kOp, "only the view's owner may destroy it");
    RemoveView(*room, viewId, peer.actor);
}

void Relay::State::OnRpc(Peer& peer, const ops::Rpc& m) {
    Room* room = nullptr;
    if (!RequireRoom(peer, m.kOp, room)) return;
    CacheEntry e;
    e.kind = CacheEntry::Kind::Call;
    e.sender = peer.actor;
    e.viewId = m.viewId;
    e.method = m.method;
    e.target = m.target;
    e.args = m.args;
    e.sentTime = m.sentTime;
    if (e.method.empty() || e.method.size() > 128) return Refuse(peer, m.kOp, "bad method name");
    // This range check must come before the cast below, so that the switch sees only known
    // targets.
    if (e.target >= net::room::kTargetCount) return Refuse(peer, m.kOp, "unknown target");
    if (Controller(*room, e.viewId) != peer.actor && !settings.callsFromAnyMember.contains(e.method)) {
        return Refuse(peer, m.kOp, "only the view's owner may call " + e.method);
    }
    const auto target = static_cast<Target>(e.target);
    const auto bytes = CallFrame(e);
    // The cost can be set only once the frame exists. AddToCache then takes a copy, which leaves
    // this entry intact for the notice if the cache turns it down.
    e.bytes = bytes->size();
    // A call the cache cannot take still reaches the room now; only later joiners miss it.
    if (net::room::IsBuffered(target) && !AddToCache(*room, e)) NotCached(*room, peer, m.kOp, e);
    switch (target) {
        case Target::All:
        case Target::AllBuffered:
        case Target::Others:
        case Target::OthersBuffered:
            Broadcast(*room, bytes, peer.actor);  // the sender ran it itself
            break;
        // The sender is not left out here: a master that targets the master gets its own call back
        // from the relay.
        case Target::MasterClient:
            if (Peer* m = PeerOf(*room, room->master)) SendBytes(*m, bytes);
            break;
        // Here the sender gets the call back as well and runs it when it arrives, in the same
        // relay order as the others.
        case Target::AllViaServer:
        case Target::AllBufferedViaServer:
            Broadcast(*room, bytes);
            break;
    }
}

void Relay::State::OnRemoveBufferedCalls(Peer& peer, const ops::RemoveBufferedCalls& m) {
    Room* room = nullptr;
    if (!RequireRoom(peer, m.kOp, room)) return;
    const ViewId viewId = m.viewId;
    const std::string& method = m.method;
    if (Controller(*room, viewId) != peer.actor && !IsMaster(*room, peer)) {
        return Refuse(peer, m.kOp, "only the view's owner may remove its buffered calls");
    }
    // Matches view and method whoever sent the call, and leaves events and instantiations alone.
    // The iterator has to come from EraseCached after a match, because erasing invalidates the old
    // one.
    for (auto it = room->cache.begin(); it != room->cache.end();) {
        const bool match = it->second.kind == CacheEntry::Kind::Call && it->second.viewId == viewId &&
                           it->second.method == method;
        it = match ? EraseCached(*room, it) : std::next(it);
    }
}

void Relay::State::OnRaiseEvent(Peer& peer, const ops::RaiseEvent& m) {
    Room* room = nullptr;
    if (!RequireRoom(peer, m.kOp, room)) return;
    const std::uint8_t code = m.code;
    const std::uint8_t receivers = m.receivers;
    const std::uint8_t cache = m.cache;
    if (code >= 200) return Refuse(peer, m.kOp, "event codes from 200 are the service's own");
    if (receivers > 2 || cache > 2) return Refuse(peer, m.kOp, "unknown receivers or cache option");
    if (settings.masterOnlyEvents.contains(code) && !IsMaster(*room, peer)) {
        return Refuse(peer, m.kOp, "only the master may raise event " + std::to_string(code));
    }
    const auto bytes = EventFrame(peer.actor, code, m.payload);
    // Zero means the event is delivered but not kept.
    if (cache != 0) {
        CacheEntry e;
        e.kind = CacheEntry::Kind::Event;
        e.sender = peer.actor;
        e.code = code;
        e.payload = m.payload;
        e.cache = static_cast<EventCache>(cache);
        e.bytes = bytes->size();
        // An event the cache cannot take still reaches the room now; only later joiners miss it.
        if (!AddToCache(*room, e)) NotCached(*room, peer, m.kOp, e);
    }
    switch (static_cast<Receivers>(receivers)) {
        // All includes the sender here, whereas the call target of the same name leaves the sender
        // out.
        case Receivers::All: Broadcast(*room, bytes); break;
        case Receivers::Others: Broadcast(*room, bytes, peer.actor); break;
        case Receivers::MasterClient:
            if (Peer* m = PeerOf(*room, room->master)) SendBytes(*m, bytes);
            break;
    }
}

void Relay::State::OnStream(Peer& peer, const ops::Stream& m) {
    Room* room = nullptr;
    if (!RequireRoom(peer, m.kOp, room)) return;
    const ViewId viewId = m.viewId;
    const std::uint8_t group = m.group;
    if (Controller(*room, viewId) != peer.actor) return Refuse(peer, m.kOp, "only the view's owner may stream it");
    const auto bytes = Encode(ops::StreamUpdate{peer.actor, viewId, m.values, m.sentTime});
    for (auto& [actor, player] : room->players) {
        if (actor == peer.actor) continue;
        Peer* receiver = PeerOf(player);
        // Group 0 reaches every connected member; any other group reaches only those who asked for
        // it through OnSetInterestGroups.
        if (receiver == nullptr || (group != 0 && !receiver->groups.contains(group))) continue;
        // A direct send needs an empty waiting list, otherwise a new update could overtake an
        // older one still waiting. A slow or replaying receiver gets its updates parked instead of
        // adding to its backlog.
        if (receiver->waitingStreams.empty() && !receiver->replaying &&
            receiver->link->Backlog() < settings.streamBacklogBytes) {
            SendBytes(*receiver, bytes);
        } else {
            // Keeps just the newest update per view, so a slow receiver costs at most one frame
            // for each view. Three updates of one view while it waits leave one frame and raise
            // the counter by two.
            auto [it, fresh] = receiver->waitingStreams.insert_or_assign(viewId, bytes);
            if (!fresh) ++stats.streamsCoalesced;
        }
    }
}

void Relay::State::OnTransferOwnership(Peer& peer, const ops::TransferOwnership& m) {
    Room* room = nullptr;
    if (!RequireRoom(peer, m.kOp, room)) return;
    const ViewId viewId = m.viewId;
    const Actor to = m.actor;
    auto it = room->views.find(viewId);
    if (it == room->views.end()) return Refuse(peer, m.kOp, "no such view");
    if (Controller(*room, viewId) != peer.actor && !IsMaster(*room, peer)) {
        return Refuse(peer, m.kOp, "only the view's owner or the master may transfer it");
    }
    // An empty actor is accepted without a lookup and leaves the view with no owner, as for a room
    // object. Any other target must have a peer in the room.
    if (to != Actor{} && PeerOf(*room, to) == nullptr) return Refuse(peer, m.kOp, "no such player");
    // Read before the overwrite, because the broadcast names both the old and the new owner.
    const Actor previous = it->second.owner;
    it->second.owner = to;
    Broadcast(*room, Encode(ops::OwnershipChanged{viewId, to, previous}));
}

// Needs no room, since the groups belong to the peer. Removals run after additions, so a group
// named in both lists ends up removed.
void Relay::State::OnSetInterestGroups(Peer& peer, const ops::SetInterestGroups& m) {
    for (std::uint8_t g : m.add) peer.groups.insert(g);
    for (std::uint8_t g : m.remove) peer.groups.erase(g);
}

}  // namespace relay
