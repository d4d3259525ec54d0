// What the relay sends a room client: frames decoded and applied to the room mirror, in order.
#include "room/RoomClientImpl.h"

namespace net::room {

// Drains one inbox that the live connection and the region probes both report to, told apart by
// the generation on each item. Probe items go to HandleProbe; the rest must carry the current
// generation before Receive acts on them. The time is read once, so each Take in a run uses the
// same now.
void RoomClient::Impl::ProcessIncoming() {
    const Time now = Now();
    while (std::optional<Incoming> item = connection.Reports()->Take(now)) {
        // Probes are tested first because their ids are not the live connection's generation, so
        // the next check would drop them. Once FinishProbes has cleared the map, late probe
        // reports no longer match here and fall to that check.
        if (probes.contains(item->generation)) {
            HandleProbe(std::move(*item));
            continue;
        }
        if (item->generation != connection.Generation()) continue;  // from a connection we already dropped
        Receive(std::move(*item));
    }
    NoteAwaited();
}

// An opened connection is answered with the hello, a closed one ends in Disconnected, and a frame
// is decoded and then dispatched or held. Only frames get past the switch.
void RoomClient::Impl::Receive(Incoming item) {
    switch (item.kind) {
        case Incoming::Kind::Opened:
            if (offline) return;
            connection.Heard();
            Fire([](RoomCallbacks& t) { t.OnConnected(); });
            SendHello();
            return;
        case Incoming::Kind::Closed:
            return Disconnected(item.cause, item.detail);
        case Incoming::Kind::Frame: break;
    }
    // Called before decoding, so a frame that cannot be read still counts as heard.
    connection.Heard();
    std::string error;
    std::optional<Frame> frame = connection.ReadFrame(item.bytes, options.limits, error);
    if (!frame) return;
    const auto op = static_cast<Op>(frame->op);
    // These concern the connection, not the room, and must not wait out a pause: a held Pong would
    // make OnPong count the whole pause as round-trip time.
    const bool connectionLevel = op == Op::Pong || op == Op::Welcome || op == Op::Rejected || op == Op::Refusal;
    // A frame is also held while older ones wait, even if the pause is over. With A and B still
    // held, dispatching C at once would apply it ahead of them.
    if (!connectionLevel && (Paused() || !held.empty())) {
        held.push_back(std::move(*frame));
        return;
    }
    Dispatch(*frame);
}

// Paused is asked again before each frame, so a pause that begins during a Dispatch leaves the
// rest queued in order. A frame is popped before its handler runs, so the queue holds only what is
// still to be applied.
void RoomClient::Impl::DeliverHeld() {
    while (!held.empty() && !Paused()) {
        Frame f = std::move(held.front());
        held.pop_front();
        Dispatch(f);
    }
}

// Two switches split the operations by whether they need a room. Those in the first may arrive
// without one, Joined being the one that creates it. Handlers in the second may dereference room
// unchecked, so a new one that does the same belongs there.
void RoomClient::Impl::Dispatch(const Frame& frame) {
    switch (static_cast<Op>(frame.op)) {
        case Op::Welcome: return Handle(frame, &Impl::OnWelcome);
        case Op::Rejected: return Handle(frame, &Impl::OnRejected);
        case Op::Pong: return Handle(frame, &Impl::OnPong);
        case Op::Refusal: return Handle(frame, &Impl::OnRefusal);
        case Op::NotCached: return Handle(frame, &Impl::OnNotCached);
        case Op::LobbyJoined: return OnLobbyJoined();
        case Op::LobbyLeft: return OnLobbyLeft();
        case Op::RoomList: return Handle(frame, &Impl::OnRoomList);
        case Op::RoomCreated: return OnRoomCreated();
        case Op::CreateFailed: return Handle(frame, &Impl::OnFailure<Op::CreateFailed>);
        case Op::JoinFailed: return Handle(frame, &Impl::OnFailure<Op::JoinFailed>);
        case Op::RandomJoinFailed: return Handle(frame, &Impl::OnFailure<Op::RandomJoinFailed>);
        case Op::Joined: return Handle(frame, &Impl::OnJoined);
        case Op::Left: return Handle(frame, &Impl::OnLeft);
        default: break;
    }
    if (!room) return;  // room traffic that crossed our leave
    switch (static_cast<Op>(frame.op)) {
        case Op::PlayerEntered: return Handle(frame, &Impl::OnPlayerEntered);
        case Op::PlayerLeft: return Handle(frame, &Impl::OnPlayerLeft);
        case Op::MasterSwitched: return Handle(frame, &Impl::OnMasterSwitched);
        case Op::RoomPropertiesChanged: return Handle(frame, &Impl::OnRoomPropertiesChanged);
        case Op::PlayerPropertiesChanged: return Handle(frame, &Impl::OnPlayerPropertiesChanged);
        case Op::RoomFlagsChanged: return Handle(frame, &Impl::OnRoomFlagsChanged);
        case Op::LevelChanged: return Handle(frame, &Impl::OnLevelChanged);
        case Op::Instantiated: return Handle(frame, &Impl::OnInstantiated);
        case Op::Destroyed: return Handle(frame, &Impl::OnDestroyed);
        case Op::RpcCall: return Handle(frame, &Impl::OnRpcCall);
        case Op::EventRaised: return Handle(frame, &Impl::OnEventRaised);
        case Op::StreamUpdate: return Handle(frame, &Impl::OnStreamUpdate);
        case Op::OwnershipChanged: return Handle(frame, &Impl::OnOwnershipChanged);
        default:
            // Reached only while in a room; without one, an unlisted operation is dropped silently
            // above.
            SayAboutTraffic(base::LogLevel::Warning, "ignored " + std::string(OpName(static_cast<Op>(frame.op))) + " from the relay");
            return;
    }
}

// ---- connection ----

void RoomClient::Impl::OnWelcome(const ops::Welcome& m) {
    userId = m.userId;
    // A first estimate of server clock minus local clock that ignores the welcome's travel time:
    // server time 500.0 read at local 20.0 gives 480.0. OnPong refines it later.
    serverOffset = m.serverTime - Seconds(Now());
    hasOffset = true;
    connection.ClearConnectDeadline();
    if (state == ClientState::Connecting) state = ClientState::ConnectedToMaster;
    connection.PingNow();
    Say(base::LogLevel::Log, "connected to the room service in region " + region);
    Fire([](RoomCallbacks& t) { t.OnConnectedToMaster(); });
}

void RoomClient::Impl::OnRejected(const ops::Rejected& m) {
    base::Log::Error(kLog, "the relay rejected the connection: " + m.message);
    Disconnected(static_cast<DisconnectCause>(m.cause), m.message);
}

// No view is read from a refusal, so a refused transfer is matched to the oldest entry in
// pendingTransfers. That holds only while the queue keeps the order in which the requests were
// sent. OnRefused fires in every case, after the more specific callback if there is one.
void RoomClient::Impl::OnRefusal(const ops::Refusal& m) {
    const auto op = static_cast<Op>(m.op);
    const std::string& reason = m.reason;
    base::Log::Error(kLog, "the relay refused " + std::string(OpName(op)) + ": " + reason);
    if (op == Op::TransferOwnership && !pendingTransfers.empty()) {
        const ViewId view = pendingTransfers.front();
        pendingTransfers.pop_front();
        Fire([view, &reason](RoomCallbacks& t) { t.OnOwnershipTransferFailed(view, reason); });
    }
    Fire([op, &reason](RoomCallbacks& t) { t.OnRefused(op, reason); });
}

void RoomClient::Impl::OnNotCached(const ops::NotCached& m) {
    const auto op = static_cast<Op>(m.op);
    const std::string what = op == Op::RaiseEvent ? "event " + std::to_string(m.code)
                                                  : m.method + " on view " + std::to_string(Number(m.viewId));
    // No screen shows it: the room got it live, but a later joiner will miss that state, so it
    // is written even where the client keeps only errors.
    base::Log::Error(kLog, "the relay did not cache " + what + " (" + m.reason +
                               "); it was delivered live, a later joiner will not get it");
    Fire([op, &m](RoomCallbacks& t) { t.OnNotCached(op, m.viewId, m.method, m.code); });
}

// ---- lobby ----

void RoomClient::Impl::OnLobbyJoined() {
    // Moves on only from ConnectedToMaster, so an answer that arrives once a join is under way
    // does not overwrite Joining.
    if (state == ClientState::ConnectedToMaster) state = ClientState::JoinedLobby;
    // OnRoomList merges changes into lobbyRooms, so it must start empty here or rooms from an
    // earlier visit would linger. OnLobbyLeft does not clear it.
    lobbyRooms.clear();
    roomList.clear();
    Fire([](RoomCallbacks& t) { t.OnJoinedLobby(); });
}

void RoomClient::Impl::OnLobbyLeft() {
    if (state == ClientState::JoinedLobby) state = ClientState::ConnectedToMaster;
    Fire([](RoomCallbacks& t) { t.OnLeftLobby(); });
}

void RoomClient::Impl::OnRoomCreated() {
    Fire([](RoomCallbacks& t) { t.OnCreatedRoom(); });
}

void RoomClient::Impl::OnLeft(const ops::Left& m) {
    if (m.reason == "kicked") Say(base::LogLevel::Warning, "kicked from the room by its master");
    // Without a room there is nothing to leave, so no state changes and no OnLeftRoom fires.
    // RunTimers may already have fired it when the leave timed out.
    if (!room) return;
    ClearRoom();
    state = ClientState::ConnectedToMaster;
    Fire([](RoomCallbacks& t) { t.OnLeftRoom(); });
}

// ---- room ----

void RoomClient::Impl::OnPlayerEntered(const ops::PlayerEntered& m) {
    Player p = PlayerFromRow(Value(m.player));
    // Replaces the entry of an actor already listed, such as an inactive one who returns under the
    // same number, so that player is not counted twice.
    players[p.actorNumber] = p;
    MarkRoles();
    room->playerCount = static_cast<std::int32_t>(players.size());
    // p was copied before MarkRoles ran; reading it back gives the callback the stored record as
    // it stands now.
    p = players[p.actorNumber];
    Fire([&p](RoomCallbacks& t) { t.OnPlayerEntered(p); });
}

// An inactive player keeps the entry and still counts; one who is gone for good is erased. With
// four listed, playerCount stays 4 in the first case and becomes 3 in the second. The callback
// gets a copy taken before the erase.
void RoomClient::Impl::OnPlayerLeft(const ops::PlayerLeft& m) {
    const ActorNumber actor = m.actor;
    Player p = PlayerOrStub(actor);
    if (m.inactive) {
        players[actor].inactive = true;
        p.inactive = true;
    } else {
        players.erase(actor);
    }
    room->playerCount = static_cast<std::int32_t>(players.size());
    Fire([&p](RoomCallbacks& t) { t.OnPlayerLeft(p); });
}

// The new master is stored and the roles marked before the first callback. After
// OnMasterClientSwitched, each room object gets its own OnOwnershipTransferred from the previous
// master to the new one, while its stored owner is left alone.
void RoomClient::Impl::OnMasterSwitched(const ops::MasterSwitched& m) {
    const ActorNumber previous = master;
    master = m.actor;
    MarkRoles();
    const Player p = PlayerOrStub(master);
    Say(base::LogLevel::Log, "actor " + std::to_string(Number(master)) + " is the master client now");
    Fire([&p](RoomCallbacks& t) { t.OnMasterClientSwitched(p); });
    // room objects follow the master
    for (const auto& [id, v] : views) {
        if (!v.IsRoomObject()) continue;
        const ViewId view = id;
        const ActorNumber now = master;
        Fire([view, previous, now](RoomCallbacks& t) { t.OnOwnershipTransferred(view, previous, now); });
    }
}

void RoomClient::Impl::OnRoomPropertiesChanged(const ops::RoomPropertiesChanged& m) {
    const Properties changes = FromDictionary(m.changes);
    ApplyChanges(room->properties, changes);
    // The callback gets only the changes, not the merged set, which is already in
    // room->properties.
    Fire([&changes](RoomCallbacks& t) { t.OnRoomPropertiesUpdate(changes); });
}

void RoomClient::Impl::OnPlayerPropertiesChanged(const ops::PlayerPropertiesChanged& m) {
    const ActorNumber actor = m.actor;
    const Properties changes = FromDictionary(m.changes);
    auto it = players.find(actor);
    // An actor not in players has no record to change, so the message is dropped without a
    // callback.
    if (it == players.end()) return;
    ApplyChanges(it->second.properties, changes);
    it->second.nickname = m.nickname;
    // localProperties is a second copy of our own properties, also set in OnJoined. It must take
    // the same changes or it would drift from the player record.
    if (actor == localActor) ApplyChanges(localProperties, changes);
    const Player p = it->second;
    Fire([&p, &changes](RoomCallbacks& t) { t.OnPlayerPropertiesUpdate(p, changes); });
}

// Updates the mirror silently: no callback announces the new flags.
void RoomClient::Impl::OnRoomFlagsChanged(const ops::RoomFlagsChanged& m) {
    room->open = m.open;
    room->visible = m.visible;
}

void RoomClient::Impl::OnLevelChanged(const ops::LevelChanged& m) {
    // Stored even when autoSceneSync is off, so the mirror stays current; only the load depends on
    // that setting.
    room->level = m.level;
    if (autoSceneSync) BeginLevelLoad(room->level);
}

// ---- objects, calls and state ----

void RoomClient::Impl::OnInstantiated(const ops::Instantiated& m) {
    InstantiateData d;
    d.viewId = m.viewId;
    d.owner = m.owner;
    d.creator = m.creator;
    d.path = m.path;
    d.position = m.position;
    d.rotation = m.rotation;
    d.group = m.group;
    if (m.data) d.data = Value(*m.data);
    // Registered before the callback so that a handler which streams for this view at once finds
    // it, as SendStream refuses an id missing from views. An id already present is overwritten.
    views[d.viewId] = ViewInfo{d.viewId, d.owner, d.creator, d.group, true};
    Fire([&d](RoomCallbacks& t) { t.OnInstantiate(d); });
}

void RoomClient::Impl::OnDestroyed(const ops::Destroyed& m) {
    const ViewId view = m.viewId;
    views.erase(view);
    // Goes with the view: if the id were used again, an old time left here would make
    // OnStreamUpdate discard the new object's states until they passed it.
    lastStreamTime.erase(view);
    Fire([view](RoomCallbacks& t) { t.OnDestroy(view); });
}

void RoomClient::Impl::OnRpcCall(const ops::RpcCall& m) {
    RemoteCall c{m.sender, m.viewId, m.method, static_cast<Target>(m.target), m.args, m.sentTime};
    Fire([&c](RoomCallbacks& t) { t.OnRemoteCall(c); });
}

void RoomClient::Impl::OnEventRaised(const ops::EventRaised& m) {
    EventData e{m.code, m.payload, m.sender};
    Fire([&e](RoomCallbacks& t) { t.OnEvent(e); });
}

void RoomClient::Impl::OnStreamUpdate(const ops::StreamUpdate& m) {
    // A simulated loss returns before lastStreamTime is touched, as if the state had never
    // arrived.
    if (SimulatedLoss(simulation.incoming)) return;
    StreamData s{m.sender, m.viewId, m.values, m.sentTime};
    // A view's first state is compared with 0.0, the value a new entry gets. If states stamped
    // 10.2 and then 10.1 arrive, the second is dropped; another stamped 10.2 would pass, since
    // only strictly older ones are refused.
    double& last = lastStreamTime[s.viewId];
    if (s.sentServerTime < last) return;  // an older state never replaces a newer one
    last = s.sentServerTime;
    Fire([&s](RoomCallbacks& t) { t.OnStream(s); });
}

// The view stores the owner as sent, but the callback is given the current master in place of an
// empty actor number. With master 2, a change from no owner to actor 5 is announced as 2 to 5.
void RoomClient::Impl::OnOwnershipChanged(const ops::OwnershipChanged& m) {
    const ViewId view = m.viewId;
    // A change on the view at the front settles that request. Left in the queue, it would make
    // OnRefusal name the wrong view later.
    if (!pendingTransfers.empty() && pendingTransfers.front() == view) pendingTransfers.pop_front();
    auto it = views.find(view);
    if (it != views.end()) it->second.owner = m.owner;
    const ActorNumber before = m.previousOwner == ActorNumber{} ? master : m.previousOwner;
    const ActorNumber after = m.owner == ActorNumber{} ? master : m.owner;
    Fire([view, before, after](RoomCallbacks& t) { t.OnOwnershipTransferred(view, before, after); });
}

void RoomClient::Impl::OnPong(const ops::Pong& m) {
    const double clientTime = m.clientTime;
    const double serverTime = m.serverTime;
    const double now = Seconds(Now());
    // The relay echoes the local time put in the ping, so the difference is a full round trip on
    // one clock; it is clamped so it cannot go negative.
    const double sampleMs = std::max(0.0, (now - clientTime) * 1000.0);
    if (!hasRtt) {
        rttMs = sampleMs;
        rttVarianceMs = sampleMs / 2;
        hasRtt = true;
    } else {
        // The variance moves a quarter of the way and the mean an eighth, variance first because
        // it is measured against the old mean. From mean 80 and variance 40, a sample of 120
        // deviates by 40, so the variance stays 40 and the mean becomes 85.
        rttVarianceMs += (std::fabs(sampleMs - rttMs) - rttVarianceMs) / 4;
        rttMs += (sampleMs - rttMs) / 8;
    }
    // Half the round trip is taken as the pong's travel time; dividing by 2000 also turns
    // milliseconds into seconds, so 80 ms adds 0.04. Later estimates shift the offset by a quarter
    // of the difference, so one slow pong cannot jerk it.
    const double estimate = serverTime + sampleMs / 2000.0 - now;
    serverOffset = hasOffset ? serverOffset + (estimate - serverOffset) / 4 : estimate;
    hasOffset = true;
}

// Each row is a change to one room, merged into lobbyRooms by name. roomList is then rebuilt in
// full from that map, while the callback gets only this batch, removed rooms included.
void RoomClient::Impl::OnRoomList(const ops::RoomList& m) {
    std::vector<RoomInfo> delta;
    for (const Value& row : m.rooms) {
        const ObjectArray* r = row.As<ObjectArray>();
        // Fields 0 to 6 are read by position below, so a shorter row, or one that is not an array,
        // is skipped and the rest of the batch still applies.
        if (r == nullptr || r->size() < 7) continue;
        RoomInfo info;
        info.name = (*r)[0].Or<std::string>({});
        info.playerCount = (*r)[1].Or<std::int32_t>(0);
        info.maxPlayers = (*r)[2].Or<std::int32_t>(0);
        info.open = (*r)[3].Or<bool>(true);
        info.visible = (*r)[4].Or<bool>(true);
        info.removed = (*r)[5].Or<bool>(false);
        info.lobbyProperties = ToProperties((*r)[6]);
        if (info.removed) {
            lobbyRooms.erase(info.name);
        } else {
            lobbyRooms[info.name] = info;
        }
        // Moves info away, so it has to come after the map has used the name and taken its copy.
        delta.push_back(std::move(info));
    }
    roomList.clear();
    for (const auto& [name, info] : lobbyRooms) roomList.push_back(info);
    Fire([&delta](RoomCallbacks& t) { t.OnRoomListUpdate(delta); });
}

void RoomClient::Impl::Failed(Op op, std::int16_t code, const std::string& message) {
    // op must stay a by-value parameter: RunTimers passes pending->failure, which this reset
    // destroys. Resetting before the callbacks also spares the new pending of a join that a
    // handler starts.
    pending.reset();
    if (state == ClientState::Joining) state = Settled();
    Say(base::LogLevel::Warning, std::string(OpName(op)) + " " + std::to_string(code) + ": " + message);
    if (op == Op::CreateFailed) {
        Fire([code, &message](RoomCallbacks& t) { t.OnCreateRoomFailed(code, message); });
    } else if (op == Op::RandomJoinFailed) {
        // Operations other than CreateFailed and RandomJoinFailed fall through to the plain join
        // failure below.
        Fire([code, &message](RoomCallbacks& t) { t.OnJoinRandomFailed(code, message); });
    } else {
        Fire([code, &message](RoomCallbacks& t) { t.OnJoinRoomFailed(code, message); });
    }
}

// Builds the room mirror from the join snapshot, whose fields are read by position. A join is
// accepted only in Joining, which StartJoin sets and Failed ends.
void RoomClient::Impl::OnJoined(const ops::Joined& m) {
    const ObjectArray& s = m.room;
    const ActorNumber actor = m.localActor;
    if (state != ClientState::Joining || s.size() < 10) {
        // we gave up waiting (or never asked): do not stay in a room nobody here knows of
        Say(base::LogLevel::Warning, "left a room whose join arrived after its time-out");
        Queue(ops::LeaveRoom{false});
        return;
    }
    pending.reset();
    ClearRoom();
    // Filled aside and moved into room once complete, while players, master and localActor are
    // written directly.
    RoomState r;
    r.name = s[0].Or<std::string>({});
    r.maxPlayers = s[1].Or<std::int32_t>(0);
    r.open = s[2].Or<bool>(true);
    r.visible = s[3].Or<bool>(true);
    r.properties = ToProperties(s[4]);
    if (const ObjectArray* rows = s[5].As<ObjectArray>()) {
        for (const Value& row : *rows) {
            Player p = PlayerFromRow(row);
            // Valid actor numbers start at 1; a row with zero or less is dropped and so not
            // counted in playerCount.
            if (Number(p.actorNumber) > 0) players[p.actorNumber] = std::move(p);
        }
    }
    master = ActorNumber{s[6].Or<std::int32_t>(0)};
    r.level = s[7].Or<std::string>({});
    r.publishUserIds = s[8].Or<bool>(false);
    r.playerCount = static_cast<std::int32_t>(players.size());
    localActor = actor;
    MarkRoles();
    if (auto it = players.find(actor); it != players.end()) localProperties = it->second.properties;
    room = std::move(r);
    state = ClientState::Joined;
    nextViewSlot = 1;
    Say(base::LogLevel::Log, "joined room " + room->name + " as actor " + std::to_string(Number(actor)));
    Fire([](RoomCallbacks& t) { t.OnJoinedRoom(); });
    // room is tested again because the OnJoinedRoom handler may already have left it.
    if (autoSceneSync && room && !room->level.empty()) BeginLevelLoad(room->level);
}

}  // namespace net::room
