// What the relay sends a room client: frames decoded and applied to the room mirror, in order.
#include "room/RoomClientImpl.h"

namespace net::room {

void RoomClient::Impl::ProcessIncoming() {
    const Time now = Now();
    while (true) {
        Incoming item;
        {
            std::lock_guard lock(inbox->mutex);
            if (inbox->items.empty() || inbox->items.front().due > now) return;
            item = std::move(inbox->items.front());
            inbox->items.pop_front();
        }
        if (probes.contains(item.generation)) {
            HandleProbe(std::move(item));
            continue;
        }
        if (item.generation != generation) continue;  // from a connection we already dropped
        Handle(std::move(item));
    }
}

void RoomClient::Impl::Handle(Incoming item) {
    switch (item.kind) {
        case Incoming::Kind::Opened:
            if (offline) return;
            lastHeard = Now();
            Fire([](RoomCallbacks& t) { t.OnConnected(); });
            SendHello();
            return;
        case Incoming::Kind::Closed:
            return Disconnected(item.cause, item.detail);
        case Incoming::Kind::Frame: break;
    }
    lastHeard = Now();
    std::string error;
    std::optional<Frame> frame = ReadFrame(item.bytes, options.limits, &error);
    if (!frame) {
        base::Log::Error(kLog, "dropped a bad frame from the relay: " + error);
        return;
    }
    const auto op = static_cast<Op>(frame->op);
    const bool connectionLevel = op == Op::Pong || op == Op::Welcome || op == Op::Rejected || op == Op::Refusal;
    if (!connectionLevel && (Paused() || !held.empty())) {
        held.push_back(std::move(*frame));
        return;
    }
    Dispatch(*frame);
}

void RoomClient::Impl::DeliverHeld() {
    while (!held.empty() && !Paused()) {
        Frame f = std::move(held.front());
        held.pop_front();
        Dispatch(f);
    }
}

void RoomClient::Impl::Dispatch(const Frame& frame) {
    const ObjectArray& f = frame.fields;
    switch (static_cast<Op>(frame.op)) {
        case Op::Welcome: {
            userId = *f[0].As<std::string>();
            const double serverNow = *f[1].As<double>();
            serverOffset = serverNow - Seconds(Now());
            hasOffset = true;
            connectDeadline.reset();
            if (state == ClientState::Connecting) state = ClientState::ConnectedToMaster;
            nextPing = Now();
            base::Log::Info(kLog, "connected to the room service in region " + region);
            Fire([](RoomCallbacks& t) { t.OnConnectedToMaster(); });
            return;
        }
        case Op::Rejected: {
            const auto cause = static_cast<DisconnectCause>(*f[0].As<std::uint8_t>());
            base::Log::Error(kLog, "the relay rejected the connection: " + *f[1].As<std::string>());
            return Disconnected(cause, *f[1].As<std::string>());
        }
        case Op::Pong: return OnPong(*f[0].As<double>(), *f[1].As<double>());
        case Op::Refusal: {
            const auto op = static_cast<Op>(*f[0].As<std::int32_t>());
            const std::string& reason = *f[1].As<std::string>();
            base::Log::Error(kLog, "the relay refused " + std::string(OpName(op)) + ": " + reason);
            if (op == Op::TransferOwnership && !pendingTransfers.empty()) {
                const std::int32_t view = pendingTransfers.front();
                pendingTransfers.pop_front();
                Fire([view, &reason](RoomCallbacks& t) { t.OnOwnershipTransferFailed(view, reason); });
            }
            Fire([op, &reason](RoomCallbacks& t) { t.OnRefused(op, reason); });
            return;
        }
        case Op::LobbyJoined:
            if (state == ClientState::ConnectedToMaster) state = ClientState::JoinedLobby;
            lobbyRooms.clear();
            roomList.clear();
            Fire([](RoomCallbacks& t) { t.OnJoinedLobby(); });
            return;
        case Op::LobbyLeft:
            if (state == ClientState::JoinedLobby) state = ClientState::ConnectedToMaster;
            Fire([](RoomCallbacks& t) { t.OnLeftLobby(); });
            return;
        case Op::RoomList: return OnRoomList(*f[0].As<ObjectArray>());
        case Op::RoomCreated: Fire([](RoomCallbacks& t) { t.OnCreatedRoom(); }); return;
        case Op::CreateFailed:
        case Op::JoinFailed:
        case Op::RandomJoinFailed: {
            const auto code = static_cast<std::int16_t>(*f[0].As<std::int32_t>());
            const std::string message = *f[1].As<std::string>();
            return Failed(static_cast<Op>(frame.op), code, message);
        }
        case Op::Joined: return OnJoined(*f[0].As<ObjectArray>(), *f[1].As<std::int32_t>());
        case Op::Left:
            if (*f[0].As<std::string>() == "kicked") base::Log::Warning(kLog, "kicked from the room by its master");
            if (!room) return;
            ClearRoom();
            state = ClientState::ConnectedToMaster;
            Fire([](RoomCallbacks& t) { t.OnLeftRoom(); });
            return;
        default: break;
    }
    if (!room) return;  // room traffic that crossed our leave
    switch (static_cast<Op>(frame.op)) {
        case Op::PlayerEntered: {
            Player p = PlayerFromRow(f[0]);
            players[p.actorNumber] = p;
            MarkRoles();
            room->playerCount = static_cast<std::int32_t>(players.size());
            p = players[p.actorNumber];
            Fire([&p](RoomCallbacks& t) { t.OnPlayerEntered(p); });
            return;
        }
        case Op::PlayerLeft: {
            const std::int32_t actor = *f[0].As<std::int32_t>();
            Player p = PlayerOrStub(actor);
            if (*f[1].As<bool>()) {
                players[actor].inactive = true;
                p.inactive = true;
            } else {
                players.erase(actor);
            }
            room->playerCount = static_cast<std::int32_t>(players.size());
            Fire([&p](RoomCallbacks& t) { t.OnPlayerLeft(p); });
            return;
        }
        case Op::MasterSwitched: {
            const std::int32_t previous = master;
            master = *f[0].As<std::int32_t>();
            MarkRoles();
            const Player p = PlayerOrStub(master);
            base::Log::Info(kLog, "actor " + std::to_string(master) + " is the master client now");
            Fire([&p](RoomCallbacks& t) { t.OnMasterClientSwitched(p); });
            // room objects follow the master
            for (const auto& [id, v] : views) {
                if (!v.IsRoomObject()) continue;
                const std::int32_t view = id, now = master;
                Fire([view, previous, now](RoomCallbacks& t) { t.OnOwnershipTransferred(view, previous, now); });
            }
            return;
        }
        case Op::RoomPropertiesChanged: {
            const Properties changes = ToProperties(f[0]);
            ApplyChanges(room->properties, changes);
            Fire([&changes](RoomCallbacks& t) { t.OnRoomPropertiesUpdate(changes); });
            return;
        }
        case Op::PlayerPropertiesChanged: {
            const std::int32_t actor = *f[0].As<std::int32_t>();
            const Properties changes = ToProperties(f[1]);
            auto it = players.find(actor);
            if (it == players.end()) return;
            ApplyChanges(it->second.properties, changes);
            it->second.nickname = *f[2].As<std::string>();
            if (actor == localActor) ApplyChanges(localProperties, changes);
            const Player p = it->second;
            Fire([&p, &changes](RoomCallbacks& t) { t.OnPlayerPropertiesUpdate(p, changes); });
            return;
        }
        case Op::RoomFlagsChanged:
            room->open = *f[0].As<bool>();
            room->visible = *f[1].As<bool>();
            return;
        case Op::LevelChanged:
            room->level = *f[0].As<std::string>();
            if (autoSceneSync) BeginLevelLoad(room->level);
            return;
        case Op::Instantiated: {
            InstantiateData d;
            d.viewId = *f[0].As<std::int32_t>();
            d.owner = *f[1].As<std::int32_t>();
            d.creator = *f[2].As<std::int32_t>();
            d.path = *f[3].As<std::string>();
            d.position = *f[4].As<Vector3>();
            d.rotation = *f[5].As<Quaternion>();
            d.group = *f[6].As<std::uint8_t>();
            d.data = f[7];
            views[d.viewId] = ViewInfo{d.viewId, d.owner, d.creator, d.group, true};
            Fire([&d](RoomCallbacks& t) { t.OnInstantiate(d); });
            return;
        }
        case Op::Destroyed: {
            const std::int32_t view = *f[0].As<std::int32_t>();
            views.erase(view);
            lastStreamTime.erase(view);
            Fire([view](RoomCallbacks& t) { t.OnDestroy(view); });
            return;
        }
        case Op::RpcCall: {
            RemoteCall c;
            c.sender = *f[0].As<std::int32_t>();
            c.viewId = *f[1].As<std::int32_t>();
            c.method = *f[2].As<std::string>();
            c.target = static_cast<Target>(*f[3].As<std::uint8_t>());
            c.args = *f[4].As<ObjectArray>();
            c.sentServerTime = *f[5].As<double>();
            Fire([&c](RoomCallbacks& t) { t.OnRemoteCall(c); });
            return;
        }
        case Op::EventRaised: {
            EventData e{*f[1].As<std::uint8_t>(), f[2], *f[0].As<std::int32_t>()};
            Fire([&e](RoomCallbacks& t) { t.OnEvent(e); });
            return;
        }
        case Op::StreamUpdate: {
            StreamData s{*f[0].As<std::int32_t>(), *f[1].As<std::int32_t>(), *f[2].As<ObjectArray>(), *f[3].As<double>()};
            double& last = lastStreamTime[s.viewId];
            if (s.sentServerTime < last) return;  // an older state never replaces a newer one
            last = s.sentServerTime;
            Fire([&s](RoomCallbacks& t) { t.OnStream(s); });
            return;
        }
        case Op::OwnershipChanged: {
            const std::int32_t view = *f[0].As<std::int32_t>();
            const std::int32_t owner = *f[1].As<std::int32_t>();
            const std::int32_t previous = *f[2].As<std::int32_t>();
            if (!pendingTransfers.empty() && pendingTransfers.front() == view) pendingTransfers.pop_front();
            auto it = views.find(view);
            if (it != views.end()) it->second.owner = owner;
            const std::int32_t before = previous == 0 ? master : previous;
            const std::int32_t after = owner == 0 ? master : owner;
            Fire([view, before, after](RoomCallbacks& t) { t.OnOwnershipTransferred(view, before, after); });
            return;
        }
        default:
            base::Log::Warning(kLog, "ignored " + std::string(OpName(static_cast<Op>(frame.op))) + " from the relay");
            return;
    }
}

void RoomClient::Impl::OnPong(double clientTime, double serverTime) {
    const double now = Seconds(Now());
    const double sampleMs = std::max(0.0, (now - clientTime) * 1000.0);
    if (!hasRtt) {
        rttMs = sampleMs;
        rttVarianceMs = sampleMs / 2;
        hasRtt = true;
    } else {
        rttVarianceMs += (std::fabs(sampleMs - rttMs) - rttVarianceMs) / 4;
        rttMs += (sampleMs - rttMs) / 8;
    }
    const double estimate = serverTime + sampleMs / 2000.0 - now;
    serverOffset = hasOffset ? serverOffset + (estimate - serverOffset) / 4 : estimate;
    hasOffset = true;
}

void RoomClient::Impl::OnRoomList(const ObjectArray& rows) {
    std::vector<RoomInfo> delta;
    for (const Value& row : rows) {
        const ObjectArray* r = row.As<ObjectArray>();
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
        delta.push_back(std::move(info));
    }
    roomList.clear();
    for (const auto& [name, info] : lobbyRooms) roomList.push_back(info);
    Fire([&delta](RoomCallbacks& t) { t.OnRoomListUpdate(delta); });
}

void RoomClient::Impl::Failed(Op op, std::int16_t code, const std::string& message) {
    pending.reset();
    if (state == ClientState::Joining) state = Settled();
    base::Log::Warning(kLog, std::string(OpName(op)) + " " + std::to_string(code) + ": " + message);
    if (op == Op::CreateFailed) {
        Fire([code, &message](RoomCallbacks& t) { t.OnCreateRoomFailed(code, message); });
    } else if (op == Op::RandomJoinFailed) {
        Fire([code, &message](RoomCallbacks& t) { t.OnJoinRandomFailed(code, message); });
    } else {
        Fire([code, &message](RoomCallbacks& t) { t.OnJoinRoomFailed(code, message); });
    }
}

void RoomClient::Impl::OnJoined(const ObjectArray& s, std::int32_t actor) {
    if (state != ClientState::Joining || s.size() < 10) {
        // we gave up waiting (or never asked): do not stay in a room nobody here knows of
        base::Log::Warning(kLog, "left a room whose join arrived after its time-out");
        Queue(Op::LeaveRoom, {Value(false)});
        return;
    }
    pending.reset();
    ClearRoom();
    RoomState r;
    r.name = s[0].Or<std::string>({});
    r.maxPlayers = s[1].Or<std::int32_t>(0);
    r.open = s[2].Or<bool>(true);
    r.visible = s[3].Or<bool>(true);
    r.properties = ToProperties(s[4]);
    if (const ObjectArray* rows = s[5].As<ObjectArray>()) {
        for (const Value& row : *rows) {
            Player p = PlayerFromRow(row);
            if (p.actorNumber > 0) players[p.actorNumber] = std::move(p);
        }
    }
    master = s[6].Or<std::int32_t>(0);
    r.level = s[7].Or<std::string>({});
    r.publishUserIds = s[8].Or<bool>(false);
    r.playerCount = static_cast<std::int32_t>(players.size());
    localActor = actor;
    MarkRoles();
    if (auto it = players.find(actor); it != players.end()) localProperties = it->second.properties;
    room = std::move(r);
    state = ClientState::Joined;
    nextViewSlot = 1;
    base::Log::Info(kLog, "joined room " + room->name + " as actor " + std::to_string(actor));
    Fire([](RoomCallbacks& t) { t.OnJoinedRoom(); });
    if (autoSceneSync && room && !room->level.empty()) BeginLevelLoad(room->level);
}

}  // namespace net::room
