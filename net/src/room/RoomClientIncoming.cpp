// What the relay sends a room client: frames decoded and applied to the room mirror, in order.
#include "room/RoomClientImpl.h"

namespace net::room {

void RoomClient::Impl::ProcessIncoming() {
    const Time now = Now();
    while (std::optional<Incoming> item = connection.Reports()->Take(now)) {
        if (probes.contains(item->generation)) {
            HandleProbe(std::move(*item));
            continue;
        }
        if (item->generation != connection.Generation()) continue;  // from a connection we already dropped
        Handle(std::move(*item));
    }
}

void RoomClient::Impl::Handle(Incoming item) {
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
    connection.Heard();
    std::string error;
    std::optional<Frame> frame = connection.ReadFrame(item.bytes, options.limits, error);
    if (!frame) return;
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
    switch (static_cast<Op>(frame.op)) {
        case Op::Welcome: {
            const auto m = Read<ops::Welcome>(frame);
            if (!m) return;
            userId = m->userId;
            serverOffset = m->serverTime - Seconds(Now());
            hasOffset = true;
            connection.ClearConnectDeadline();
            if (state == ClientState::Connecting) state = ClientState::ConnectedToMaster;
            connection.PingNow();
            base::Log::Info(kLog, "connected to the room service in region " + region);
            Fire([](RoomCallbacks& t) { t.OnConnectedToMaster(); });
            return;
        }
        case Op::Rejected: {
            const auto m = Read<ops::Rejected>(frame);
            if (!m) return;
            base::Log::Error(kLog, "the relay rejected the connection: " + m->message);
            return Disconnected(static_cast<DisconnectCause>(m->cause), m->message);
        }
        case Op::Pong:
            if (const auto m = Read<ops::Pong>(frame)) OnPong(m->clientTime, m->serverTime);
            return;
        case Op::Refusal: {
            const auto m = Read<ops::Refusal>(frame);
            if (!m) return;
            const auto op = static_cast<Op>(m->op);
            const std::string& reason = m->reason;
            base::Log::Error(kLog, "the relay refused " + std::string(OpName(op)) + ": " + reason);
            if (op == Op::TransferOwnership && !pendingTransfers.empty()) {
                const ViewId view = pendingTransfers.front();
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
        case Op::RoomList:
            if (const auto m = Read<ops::RoomList>(frame)) OnRoomList(m->rooms);
            return;
        case Op::RoomCreated: Fire([](RoomCallbacks& t) { t.OnCreatedRoom(); }); return;
        case Op::CreateFailed: return OnFailure(Read<ops::CreateFailed>(frame));
        case Op::JoinFailed: return OnFailure(Read<ops::JoinFailed>(frame));
        case Op::RandomJoinFailed: return OnFailure(Read<ops::RandomJoinFailed>(frame));
        case Op::Joined:
            if (const auto m = Read<ops::Joined>(frame)) OnJoined(m->room, m->localActor);
            return;
        case Op::Left: {
            const auto m = Read<ops::Left>(frame);
            if (!m) return;
            if (m->reason == "kicked") base::Log::Warning(kLog, "kicked from the room by its master");
            if (!room) return;
            ClearRoom();
            state = ClientState::ConnectedToMaster;
            Fire([](RoomCallbacks& t) { t.OnLeftRoom(); });
            return;
        }
        default: break;
    }
    if (!room) return;  // room traffic that crossed our leave
    switch (static_cast<Op>(frame.op)) {
        case Op::PlayerEntered: {
            const auto m = Read<ops::PlayerEntered>(frame);
            if (!m) return;
            Player p = PlayerFromRow(Value(m->player));
            players[p.actorNumber] = p;
            MarkRoles();
            room->playerCount = static_cast<std::int32_t>(players.size());
            p = players[p.actorNumber];
            Fire([&p](RoomCallbacks& t) { t.OnPlayerEntered(p); });
            return;
        }
        case Op::PlayerLeft: {
            const auto m = Read<ops::PlayerLeft>(frame);
            if (!m) return;
            const ActorNumber actor = m->actor;
            Player p = PlayerOrStub(actor);
            if (m->inactive) {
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
            const auto m = Read<ops::MasterSwitched>(frame);
            if (!m) return;
            const ActorNumber previous = master;
            master = m->actor;
            MarkRoles();
            const Player p = PlayerOrStub(master);
            base::Log::Info(kLog, "actor " + std::to_string(Number(master)) + " is the master client now");
            Fire([&p](RoomCallbacks& t) { t.OnMasterClientSwitched(p); });
            // room objects follow the master
            for (const auto& [id, v] : views) {
                if (!v.IsRoomObject()) continue;
                const ViewId view = id;
                const ActorNumber now = master;
                Fire([view, previous, now](RoomCallbacks& t) { t.OnOwnershipTransferred(view, previous, now); });
            }
            return;
        }
        case Op::RoomPropertiesChanged: {
            const auto m = Read<ops::RoomPropertiesChanged>(frame);
            if (!m) return;
            const Properties changes = FromDictionary(m->changes);
            ApplyChanges(room->properties, changes);
            Fire([&changes](RoomCallbacks& t) { t.OnRoomPropertiesUpdate(changes); });
            return;
        }
        case Op::PlayerPropertiesChanged: {
            const auto m = Read<ops::PlayerPropertiesChanged>(frame);
            if (!m) return;
            const ActorNumber actor = m->actor;
            const Properties changes = FromDictionary(m->changes);
            auto it = players.find(actor);
            if (it == players.end()) return;
            ApplyChanges(it->second.properties, changes);
            it->second.nickname = m->nickname;
            if (actor == localActor) ApplyChanges(localProperties, changes);
            const Player p = it->second;
            Fire([&p, &changes](RoomCallbacks& t) { t.OnPlayerPropertiesUpdate(p, changes); });
            return;
        }
        case Op::RoomFlagsChanged:
            if (const auto m = Read<ops::RoomFlagsChanged>(frame)) {
                room->open = m->open;
                room->visible = m->visible;
            }
            return;
        case Op::LevelChanged:
            if (const auto m = Read<ops::LevelChanged>(frame)) {
                room->level = m->level;
                if (autoSceneSync) BeginLevelLoad(room->level);
            }
            return;
        case Op::Instantiated: {
            const auto m = Read<ops::Instantiated>(frame);
            if (!m) return;
            InstantiateData d;
            d.viewId = m->viewId;
            d.owner = m->owner;
            d.creator = m->creator;
            d.path = m->path;
            d.position = m->position;
            d.rotation = m->rotation;
            d.group = m->group;
            if (m->data) d.data = Value(*m->data);
            views[d.viewId] = ViewInfo{d.viewId, d.owner, d.creator, d.group, true};
            Fire([&d](RoomCallbacks& t) { t.OnInstantiate(d); });
            return;
        }
        case Op::Destroyed: {
            const auto m = Read<ops::Destroyed>(frame);
            if (!m) return;
            const ViewId view = m->viewId;
            views.erase(view);
            lastStreamTime.erase(view);
            Fire([view](RoomCallbacks& t) { t.OnDestroy(view); });
            return;
        }
        case Op::RpcCall: {
            const auto m = Read<ops::RpcCall>(frame);
            if (!m) return;
            RemoteCall c{m->sender, m->viewId, m->method, static_cast<Target>(m->target), m->args, m->sentTime};
            Fire([&c](RoomCallbacks& t) { t.OnRemoteCall(c); });
            return;
        }
        case Op::EventRaised: {
            const auto m = Read<ops::EventRaised>(frame);
            if (!m) return;
            EventData e{m->code, m->payload, m->sender};
            Fire([&e](RoomCallbacks& t) { t.OnEvent(e); });
            return;
        }
        case Op::StreamUpdate: {
            const auto m = Read<ops::StreamUpdate>(frame);
            if (!m) return;
            if (SimulatedLoss(simulation.incoming)) return;
            StreamData s{m->sender, m->viewId, m->values, m->sentTime};
            double& last = lastStreamTime[s.viewId];
            if (s.sentServerTime < last) return;  // an older state never replaces a newer one
            last = s.sentServerTime;
            Fire([&s](RoomCallbacks& t) { t.OnStream(s); });
            return;
        }
        case Op::OwnershipChanged: {
            const auto m = Read<ops::OwnershipChanged>(frame);
            if (!m) return;
            const ViewId view = m->viewId;
            if (!pendingTransfers.empty() && pendingTransfers.front() == view) pendingTransfers.pop_front();
            auto it = views.find(view);
            if (it != views.end()) it->second.owner = m->owner;
            const ActorNumber before = m->previousOwner == ActorNumber{} ? master : m->previousOwner;
            const ActorNumber after = m->owner == ActorNumber{} ? master : m->owner;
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

void RoomClient::Impl::OnJoined(const ObjectArray& s, ActorNumber actor) {
    if (state != ClientState::Joining || s.size() < 10) {
        // we gave up waiting (or never asked): do not stay in a room nobody here knows of
        base::Log::Warning(kLog, "left a room whose join arrived after its time-out");
        Queue(ops::LeaveRoom{false});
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
    base::Log::Info(kLog, "joined room " + room->name + " as actor " + std::to_string(Number(actor)));
    Fire([](RoomCallbacks& t) { t.OnJoinedRoom(); });
    if (autoSceneSync && room && !room->level.empty()) BeginLevelLoad(room->level);
}

}  // namespace net::room
