#include <net/room/RoomClient.h>

#include "OfflineTransport.h"

#include <base/Check.h>
#include <base/Log.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <random>
#include <set>

namespace net::room {
namespace {

constexpr std::string_view kLog = "net.room";
using Time = std::chrono::nanoseconds;

double Seconds(Time t) { return std::chrono::duration<double>(t).count(); }

Properties ToProperties(const Value& v) {
    const Dictionary* d = v.As<Dictionary>();
    return d != nullptr ? FromDictionary(*d) : Properties{};
}

Dictionary ToDictionaryEntries(const Properties& p) {
    Dictionary d;
    for (const auto& [k, v] : p) d.emplace_back(k, v);
    return d;
}

void ApplyChanges(Properties& target, const Properties& changes) {
    for (const auto& [k, v] : changes) {
        if (v.IsNull()) {
            target.erase(k);
        } else {
            target[k] = v;
        }
    }
}

/// What transports report, queued for the owner thread.
struct Incoming {
    enum class Kind { Opened, Frame, Closed } kind = Kind::Frame;
    std::uint64_t generation = 0;
    base::Bytes bytes;
    DisconnectCause cause = DisconnectCause::None;
    std::string detail;
    Time due{};
};

struct Inbox {
    std::mutex mutex;
    std::deque<Incoming> items;
    std::shared_ptr<const Clock> clock;
    // test-only delay, read under the lock
    DelayInjection injection;
    Time lastDue{};
    std::mt19937 random{7};
    std::function<void()> wake;  // posts a drain job when the client has an executor

    void Push(Incoming item) {
        std::function<void()> w;
        {
            std::lock_guard lock(mutex);
            Time due = clock->Now() + injection.incoming;
            if (injection.jitter.count() > 0) {
                due += std::chrono::milliseconds(std::uniform_int_distribution<long>(0, injection.jitter.count())(random));
            }
            // jitter delays, never reorders
            item.due = std::max(due, lastDue);
            lastDue = item.due;
            items.push_back(std::move(item));
            w = wake;
        }
        if (w) w();
    }
};

class Listener final : public TransportListener {
public:
    Listener(std::shared_ptr<Inbox> inbox, std::uint64_t generation)
        : inbox_(std::move(inbox)), generation_(generation) {}
    void OnOpened() override { inbox_->Push({Incoming::Kind::Opened, generation_, {}, {}, {}, {}}); }
    void OnFrame(base::Bytes frame) override {
        inbox_->Push({Incoming::Kind::Frame, generation_, std::move(frame), {}, {}, {}});
    }
    void OnClosed(DisconnectCause cause, std::string detail) override {
        inbox_->Push({Incoming::Kind::Closed, generation_, {}, cause, std::move(detail), {}});
    }

private:
    std::shared_ptr<Inbox> inbox_;
    std::uint64_t generation_;
};

}  // namespace

std::string_view ClientStateName(ClientState state) noexcept {
    switch (state) {
        case ClientState::Disconnected: return "Disconnected";
        case ClientState::Connecting: return "Connecting";
        case ClientState::ConnectedToMaster: return "ConnectedToMaster";
        case ClientState::JoinedLobby: return "JoinedLobby";
        case ClientState::Joining: return "Joining";
        case ClientState::Joined: return "Joined";
        case ClientState::Leaving: return "Leaving";
    }
    return "Unknown";
}

class RoomClient::Impl : public std::enable_shared_from_this<RoomClient::Impl> {
public:
    explicit Impl(RoomClientOptions o) : options(std::move(o)) {
        if (!options.clock) options.clock = std::make_shared<SteadyClock>();
        inbox->clock = options.clock;
        options.sendRate = std::max(1, options.sendRate);
        options.serializationRate = std::max(1, options.serializationRate);
    }

    void InstallWake() {
        if (!options.executor) return;
        std::weak_ptr<Impl> weak = weak_from_this();
        std::shared_ptr<base::Executor> executor = options.executor;
        inbox->wake = [weak, executor]() {
            executor->Post([weak]() {
                if (auto self = weak.lock()) self->ProcessIncoming();
            });
        };
    }

    RoomClientOptions options;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    std::vector<std::weak_ptr<RoomCallbacks>> targets;

    RoomSettings settings;
    ClientState state = ClientState::Disconnected;
    bool offline = false;
    std::shared_ptr<Transport> transport;
    std::uint64_t generation = 0;
    std::string region;
    std::string userId;

    struct Outgoing {
        Time due{};
        base::Bytes bytes;
    };
    std::deque<Outgoing> outbox;
    Time lastOutgoingDue{};
    std::deque<Frame> held;
    std::vector<std::function<void()>> local;  // reports of our own actions, run in the next Service

    Time nextSend{}, nextSerialize{}, nextPing{}, lastHeard{};
    std::optional<Time> connectDeadline;
    struct Pending {
        Op failure;
        Time deadline;
    };
    std::optional<Pending> pending;
    std::optional<Time> leaveDeadline;
    std::deque<std::int32_t> pendingTransfers;

    std::map<std::string, RoomInfo> lobbyRooms;
    std::vector<RoomInfo> roomList;
    std::optional<RoomState> room;
    std::map<std::int32_t, Player> players;
    std::int32_t localActor = 0;
    std::int32_t master = 0;
    Properties localProperties;
    std::string nickname;

    bool autoSceneSync = false;
    bool loadingLevel = false;
    float loadProgress = 1.0f;
    bool manualPause = false;

    std::map<std::int32_t, ViewInfo> views;
    std::int32_t nextViewSlot = 1;
    std::map<std::int32_t, double> lastStreamTime;
    std::function<std::optional<ObjectArray>(std::int32_t)> streamSource;
    std::set<std::uint8_t> disabledGroups;

    bool hasRtt = false;
    double rttMs = 0, rttVarianceMs = 0;
    bool hasOffset = false;
    double serverOffset = 0, lastServerTime = 0;
    DelayInjection injection;
    std::mt19937 random{11};

    [[nodiscard]] Time Now() const { return options.clock->Now(); }

    // ---- callbacks ----

    template <class F>
    void Fire(F&& f) {
        std::vector<std::shared_ptr<RoomCallbacks>> live;
        for (const auto& weak : targets) {
            if (auto t = weak.lock()) live.push_back(std::move(t));
        }
        for (const auto& t : live) {
            try {
                f(*t);
            } catch (const std::exception& e) {
                // one target's failure must not keep the report from the others
                base::Log::Exception(kLog, std::string("a room callback threw: ") + e.what());
            }
        }
    }

    // ---- sending ----

    void Queue(Op op, ObjectArray fields, bool stream = false) {
        if (!transport) return;
        base::Bytes bytes = WriteFrame(op, std::move(fields));
        if (offline) {
            transport->Send(std::move(bytes));
            return;
        }
        if (stream && injection.lossPercent > 0 &&
            std::uniform_int_distribution<int>(0, 99)(random) < injection.lossPercent) {
            return;
        }
        Time due = Now() + injection.outgoing;
        if (injection.jitter.count() > 0) {
            due += std::chrono::milliseconds(std::uniform_int_distribution<long>(0, injection.jitter.count())(random));
        }
        due = std::max(due, lastOutgoingDue);
        lastOutgoingDue = due;
        outbox.push_back({due, std::move(bytes)});
    }

    void SendDue(Time now) {
        while (!outbox.empty() && outbox.front().due <= now && transport) {
            transport->Send(std::move(outbox.front().bytes));
            outbox.pop_front();
        }
    }

    // ---- state changes ----

    void ClearRoom() {
        room.reset();
        players.clear();
        localActor = 0;
        master = 0;
        views.clear();
        lastStreamTime.clear();
        // held frames stay: what follows a join or a leave in the queue must still be delivered
        loadingLevel = false;
        loadProgress = 1.0f;
        leaveDeadline.reset();
        pendingTransfers.clear();
    }

    void Teardown() {
        if (transport) transport->Close();
        transport.reset();
        ++generation;
        outbox.clear();
        held.clear();
        ClearRoom();
        lobbyRooms.clear();
        roomList.clear();
        pending.reset();
        connectDeadline.reset();
        for (auto& [id, p] : probes) {
            if (p.transport) p.transport->Close();
        }
        probes.clear();
        state = ClientState::Disconnected;
        hasOffset = false;
    }

    void Disconnected(DisconnectCause cause, std::string_view detail) {
        const bool wasOffline = offline;
        Teardown();
        offline = false;
        if (wasOffline) return;
        base::Log::Info(kLog, "disconnected: " + std::string(DisconnectCauseName(cause)) +
                                  (detail.empty() ? "" : " (" + std::string(detail) + ")"));
        Fire([cause](RoomCallbacks& t) { t.OnDisconnected(cause); });
    }

    bool OpenTransport(std::shared_ptr<Transport> t) {
        if (!t) return false;
        ++generation;
        transport = std::move(t);
        transport->Open(std::make_shared<Listener>(inbox, generation));
        return true;
    }

    void SendHello() {
        Queue(Op::Hello, {Value(settings.appId), Value(settings.appVersion), Value(region), Value(settings.token),
                          Value(nickname), Value("")});
    }

    ClientState Settled() const { return state == ClientState::JoinedLobby ? state : ClientState::ConnectedToMaster; }

    void BeginLevelLoad(const std::string& level) {
        loadingLevel = true;
        loadProgress = 0.0f;
        Fire([&level](RoomCallbacks& t) { t.OnLoadLevel(level); });
    }

    [[nodiscard]] bool Paused() const { return manualPause || loadingLevel; }

    [[nodiscard]] bool Controls(std::int32_t owner) const {
        return owner == 0 ? (master != 0 && master == localActor) : owner == localActor;
    }

    [[nodiscard]] bool OwnedHere(std::int32_t viewId) const {
        auto it = views.find(viewId);
        if (it != views.end()) return Controls(it->second.owner);
        return Controls(ViewRangeActor(viewId));
    }

    Player PlayerFromRow(const Value& row) const {
        Player p;
        const ObjectArray* f = row.As<ObjectArray>();
        if (f == nullptr || f->size() < 5) return p;
        p.actorNumber = (*f)[0].Or<std::int32_t>(0);
        p.nickname = (*f)[1].Or<std::string>({});
        p.userId = (*f)[2].Or<std::string>({});
        p.properties = ToProperties((*f)[3]);
        p.inactive = (*f)[4].Or<bool>(false);
        return p;
    }

    void MarkRoles() {
        for (auto& [actor, p] : players) {
            p.isMaster = actor == master;
            p.isLocal = actor == localActor;
        }
    }

    Player PlayerOrStub(std::int32_t actor) const {
        auto it = players.find(actor);
        if (it != players.end()) return it->second;
        Player p;
        p.actorNumber = actor;
        return p;
    }

    // ---- incoming ----

    void ProcessIncoming() {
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

    void Handle(Incoming item) {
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

    void DeliverHeld() {
        while (!held.empty() && !Paused()) {
            Frame f = std::move(held.front());
            held.pop_front();
            Dispatch(f);
        }
    }

    void Dispatch(const Frame& frame) {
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

    void OnPong(double clientTime, double serverTime) {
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

    void OnRoomList(const ObjectArray& rows) {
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

    void Failed(Op op, std::int16_t code, const std::string& message) {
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

    void OnJoined(const ObjectArray& s, std::int32_t actor) {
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

    // ---- timers ----

    // ---- regions ----

    struct Probe {
        std::string region;
        std::shared_ptr<Transport> transport;
        std::optional<double> rttMs;
        bool done = false;
    };
    std::map<std::uint64_t, Probe> probes;
    std::uint64_t nextProbe = std::uint64_t{1} << 48;  // apart from connection generations
    std::optional<Time> probeDeadline;
    std::string bestRegionSummary;

    void StartProbes() {
        for (const std::string& region : options.regions) {
            std::shared_ptr<Transport> t = options.transports(region);
            if (!t) continue;
            const std::uint64_t id = nextProbe++;
            probes[id] = Probe{region, t, std::nullopt, false};
            t->Open(std::make_shared<Listener>(inbox, id));
        }
        probeDeadline = Now() + options.regionProbeTimeout;
    }

    void HandleProbe(Incoming item) {
        Probe& probe = probes.at(item.generation);
        if (probe.done) return;
        if (item.kind == Incoming::Kind::Opened) {
            probe.transport->Send(WriteFrame(Op::Hello, {Value(settings.appId), Value(settings.appVersion),
                                                         Value(probe.region), Value(settings.token), Value(nickname),
                                                         Value("")}));
            return;
        }
        if (item.kind == Incoming::Kind::Closed) {
            probe.done = true;
            return;
        }
        std::optional<Frame> frame = ReadFrame(item.bytes, options.limits);
        if (!frame) return;
        if (frame->op == static_cast<std::uint16_t>(Op::Welcome)) {
            probe.transport->Send(WriteFrame(Op::Ping, {Value(Seconds(Now()))}));
        } else if (frame->op == static_cast<std::uint16_t>(Op::Pong)) {
            probe.rttMs = std::max(0.0, (Seconds(Now()) - *frame->fields[0].As<double>()) * 1000.0);
            probe.done = true;
            probe.transport->Close();
        } else if (frame->op == static_cast<std::uint16_t>(Op::Rejected)) {
            probe.done = true;
        }
    }

    /// Once every region answered (or the time is up): connect to the fastest and remember it.
    void FinishProbes(Time now) {
        if (probes.empty() || state != ClientState::Connecting) return;
        const bool allDone = std::all_of(probes.begin(), probes.end(), [](const auto& p) { return p.second.done; });
        if (!allDone && now < *probeDeadline) return;
        const Probe* best = nullptr;
        std::string fields;
        for (const auto& [id, p] : probes) {
            if (p.transport) p.transport->Close();
            if (!p.rttMs) continue;
            fields += ";" + p.region + "=" + std::to_string(std::lround(*p.rttMs));
            if (best == nullptr || *p.rttMs < *best->rttMs) best = &p;
        }
        if (best == nullptr) {
            probes.clear();
            base::Log::Error(kLog, "no region answered");
            return Disconnected(DisconnectCause::ConnectFailed, "no region answered");
        }
        region = best->region;
        probes.clear();
        bestRegionSummary = region + fields;
        if (options.storeBestRegion) options.storeBestRegion(bestRegionSummary);
        base::Log::Info(kLog, "best region " + bestRegionSummary);
        if (!OpenTransport(options.transports(region))) {
            return Disconnected(DisconnectCause::ConnectFailed, "no transport for region " + region);
        }
        connectDeadline = Now() + options.operationTimeout;
    }

    void RunTimers(Time now) {
        FinishProbes(now);
        if (connectDeadline && now >= *connectDeadline && state == ClientState::Connecting && probes.empty()) {
            base::Log::Error(kLog, "no answer from the room service; giving up the connect");
            return Disconnected(DisconnectCause::ClientTimeout, "connect timed out");
        }
        if (offline || state == ClientState::Disconnected || state == ClientState::Connecting) return;
        if (now - lastHeard > options.serverTimeout) {
            return Disconnected(DisconnectCause::ServerTimeout, "no frame from the relay");
        }
        if (now >= nextPing) {
            Queue(Op::Ping, {Value(Seconds(now))});
            nextPing = now + options.pingInterval;
        }
        if (pending && now >= pending->deadline) {
            Failed(pending->failure, static_cast<std::int16_t>(ReturnCode::TimedOut), "no answer from the relay");
        }
        if (leaveDeadline && now >= *leaveDeadline && state == ClientState::Leaving) {
            base::Log::Warning(kLog, "no answer to the leave; treating the room as left");
            ClearRoom();
            state = ClientState::ConnectedToMaster;
            Fire([](RoomCallbacks& t) { t.OnLeftRoom(); });
        }
    }

    void WriteStreams(Time now) {
        if (state != ClientState::Joined || offline || now < nextSerialize) return;
        nextSerialize = now + std::chrono::nanoseconds(std::chrono::seconds(1)) / options.serializationRate;
        if (!streamSource) return;
        std::vector<std::int32_t> mine;
        for (const auto& [id, v] : views) {
            if (v.synchronization && Controls(v.owner)) mine.push_back(id);
        }
        for (std::int32_t id : mine) {
            std::optional<ObjectArray> values = streamSource(id);
            if (values) SendStream(id, std::move(*values));
        }
    }

    bool SendStream(std::int32_t viewId, ObjectArray values) {
        if (state != ClientState::Joined) return false;
        auto it = views.find(viewId);
        if (it == views.end() || !it->second.synchronization || !Controls(it->second.owner)) return false;
        if (disabledGroups.contains(it->second.group)) return false;
        if (offline) return true;  // nobody to read it
        Queue(Op::Stream, {Value(viewId), Value(it->second.group), Value(std::move(values)), Value(ServerTime())}, true);
        return true;
    }

    double ServerTime() {
        const double now = Seconds(Now());
        const double t = hasOffset && !offline ? now + serverOffset : now;
        lastServerTime = std::max(lastServerTime, t);
        return lastServerTime;
    }

    bool CanStartRoomOp(std::string_view what) {
        if (state == ClientState::ConnectedToMaster || state == ClientState::JoinedLobby) return true;
        base::Log::Error(kLog, std::string(what) + " needs a connection outside a room (state " +
                                   std::string(ClientStateName(state)) + "); not sent");
        return false;
    }

    bool InRoom(std::string_view what) {
        if (state == ClientState::Joined) return true;
        base::Log::Error(kLog, std::string(what) + " needs a room; not sent");
        return false;
    }

    [[nodiscard]] bool IsConnectedState() const {
        return state != ClientState::Disconnected && state != ClientState::Connecting;
    }

    Dictionary LocalPropertiesForJoin() const { return ToDictionaryEntries(localProperties); }

    void StartJoin(Op failure) {
        state = ClientState::Joining;
        pending = Pending{failure, Now() + options.operationTimeout};
    }
};

namespace {

Dictionary OptionsDictionary(const RoomOptions& o) {
    TextArray lobby(o.lobbyPropertyNames.begin(), o.lobbyPropertyNames.end());
    return Dictionary{
        {std::string(OptionKey::MaxPlayers), Value(o.maxPlayers)},
        {std::string(OptionKey::Visible), Value(o.visible)},
        {std::string(OptionKey::Open), Value(o.open)},
        {std::string(OptionKey::PublishUserIds), Value(o.publishUserIds)},
        {std::string(OptionKey::CleanupOnLeave), Value(o.cleanupOnLeave)},
        {std::string(OptionKey::EmptyRoomTtlMs), Value(o.emptyRoomTtlMs)},
        {std::string(OptionKey::PlayerTtlMs), Value(o.playerTtlMs)},
        {std::string(OptionKey::Properties), ToDictionary(o.customProperties)},
        {std::string(OptionKey::LobbyProperties), Value(std::move(lobby))},
    };
}

}  // namespace

RoomClient::RoomClient(RoomClientOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
    impl_->InstallWake();
}

RoomClient::~RoomClient() {
    {
        std::lock_guard lock(impl_->inbox->mutex);  // transports may still be pushing from their threads
        impl_->inbox->wake = nullptr;
    }
    impl_->Teardown();
}

void RoomClient::AddCallbackTarget(const std::shared_ptr<RoomCallbacks>& target) {
    auto& targets = impl_->targets;
    std::erase_if(targets, [](const auto& w) { return w.expired(); });
    for (const auto& w : targets) {
        if (w.lock() == target) return;
    }
    targets.push_back(target);
}

void RoomClient::RemoveCallbackTarget(const std::shared_ptr<RoomCallbacks>& target) {
    std::erase_if(impl_->targets, [&target](const auto& w) {
        auto t = w.lock();
        return !t || t == target;
    });
}

bool RoomClient::Connect(const RoomSettings& settings) {
    Impl& d = *impl_;
    SF_FAIL_IF_V(d.offline, false, "Connect while offline mode is on; switch it off first");
    SF_FAIL_IF_V(d.state != ClientState::Disconnected, false, "Connect while connected or connecting; ignored");
    SF_FAIL_IF_V(!d.options.transports, false, "no transport factory; cannot connect");
    d.settings = settings;
    if (d.nickname.empty()) d.nickname = settings.nickname;
    if (d.bestRegionSummary.empty() && d.options.loadBestRegion) d.bestRegionSummary = d.options.loadBestRegion();
    const std::string remembered = d.bestRegionSummary.substr(0, d.bestRegionSummary.find(';'));
    const auto& regions = d.options.regions;
    if (!settings.region.empty()) {
        d.region = settings.region;
    } else if (regions.size() <= 1) {
        d.region = regions.empty() ? std::string("eu") : regions.front();
    } else if (std::find(regions.begin(), regions.end(), remembered) != regions.end()) {
        d.region = remembered;
    } else {
        // measure every region first; the connect goes on once they have answered
        d.state = ClientState::Connecting;
        d.StartProbes();
        if (d.probes.empty()) {
            d.state = ClientState::Disconnected;
            base::Log::Error(kLog, "no transport for any region");
            return false;
        }
        return true;
    }
    if (!d.OpenTransport(d.options.transports(d.region))) {
        base::Log::Error(kLog, "no transport for region " + d.region);
        return false;
    }
    d.state = ClientState::Connecting;
    d.connectDeadline = d.Now() + d.options.operationTimeout;
    return true;
}

void RoomClient::Disconnect() {
    Impl& d = *impl_;
    if (d.offline) {
        if (d.state == ClientState::Joined) LeaveRoom();
        return;
    }
    if (d.state == ClientState::Disconnected) return;
    d.SendDue(std::chrono::nanoseconds::max());
    d.Teardown();
    d.local.push_back([self = impl_.get()]() {
        self->Fire([](RoomCallbacks& t) { t.OnDisconnected(DisconnectCause::ClientLogic); });
    });
}

bool RoomClient::SetOfflineMode(bool on) {
    Impl& d = *impl_;
    if (on == d.offline) return true;
    if (!on) {
        // quietly: callers switch it off on their way to going online
        d.Teardown();
        d.offline = false;
        return true;
    }
    SF_FAIL_IF_V(d.state != ClientState::Disconnected, false, "offline mode needs a disconnect first; unchanged");
    d.offline = true;
    d.region = "offline";
    d.OpenTransport(std::make_shared<OfflineTransport>(d.options.clock));
    d.state = ClientState::ConnectedToMaster;
    d.SendHello();
    return true;
}

bool RoomClient::OfflineMode() const noexcept { return impl_->offline; }
ClientState RoomClient::State() const noexcept { return impl_->state; }
bool RoomClient::IsConnected() const noexcept {
    return impl_->state != ClientState::Disconnected && impl_->state != ClientState::Connecting;
}
bool RoomClient::IsConnectedAndReady() const noexcept { return IsConnected(); }
bool RoomClient::InLobby() const noexcept { return impl_->state == ClientState::JoinedLobby; }
bool RoomClient::InRoom() const noexcept { return impl_->state == ClientState::Joined; }
bool RoomClient::IsMasterClient() const noexcept {
    return InRoom() && impl_->master != 0 && impl_->master == impl_->localActor;
}
std::string RoomClient::CurrentRegion() const { return impl_->region; }
std::string RoomClient::BestRegionSummary() const { return impl_->bestRegionSummary; }

void RoomClient::ForgetBestRegion() {
    impl_->bestRegionSummary.clear();
    if (impl_->options.storeBestRegion) impl_->options.storeBestRegion({});
}
int RoomClient::RoundTripMs() const noexcept { return static_cast<int>(std::lround(impl_->rttMs)); }
int RoomClient::RoundTripVarianceMs() const noexcept { return static_cast<int>(std::lround(impl_->rttVarianceMs)); }
double RoomClient::ServerTime() { return impl_->ServerTime(); }

void RoomClient::SetDelayInjection(DelayInjection injection) {
    impl_->injection = injection;
    std::lock_guard lock(impl_->inbox->mutex);
    impl_->inbox->injection = injection;
}

void RoomClient::FlushOutgoing() { impl_->SendDue(impl_->Now()); }

void RoomClient::Service() {
    Impl& d = *impl_;
    const Time now = d.Now();
    auto local = std::move(d.local);
    d.local.clear();
    for (auto& job : local) job();
    d.DeliverHeld();
    if (!d.options.executor) d.ProcessIncoming();
    d.RunTimers(now);
    d.WriteStreams(now);
    if (now >= d.nextSend) {
        d.SendDue(now);
        d.nextSend = now + std::chrono::nanoseconds(std::chrono::seconds(1)) / d.options.sendRate;
    }
}

bool RoomClient::JoinLobby() {
    Impl& d = *impl_;
    if (d.state != ClientState::ConnectedToMaster) {
        base::Log::Error(kLog, "JoinLobby needs a connection outside a room; not sent");
        return false;
    }
    d.Queue(Op::JoinLobby, {});
    return true;
}

bool RoomClient::LeaveLobby() {
    Impl& d = *impl_;
    if (d.state != ClientState::JoinedLobby) return false;
    d.Queue(Op::LeaveLobby, {});
    return true;
}

const std::vector<RoomInfo>& RoomClient::RoomList() const noexcept { return impl_->roomList; }

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options, const std::string& joinSecret) {
    Impl& d = *impl_;
    if (!d.CanStartRoomOp("CreateRoom")) return false;
    d.Queue(Op::CreateRoom, {Value(name), Value(OptionsDictionary(options)), Value(joinSecret),
                             Value(d.LocalPropertiesForJoin()), Value(d.nickname)});
    d.StartJoin(Op::CreateFailed);
    return true;
}

bool RoomClient::JoinRoom(const std::string& name, const std::string& joinSecret) {
    Impl& d = *impl_;
    if (!d.CanStartRoomOp("JoinRoom")) return false;
    d.Queue(Op::JoinRoom, {Value(name), Value(joinSecret), Value(d.LocalPropertiesForJoin()), Value(d.nickname)});
    d.StartJoin(Op::JoinFailed);
    return true;
}

bool RoomClient::JoinRandomRoom(const Properties& expected, std::int32_t expectedMaxPlayers) {
    Impl& d = *impl_;
    if (!d.CanStartRoomOp("JoinRandomRoom")) return false;
    d.Queue(Op::JoinRandomRoom, {Value(ToDictionaryEntries(expected)), Value(expectedMaxPlayers),
                                 Value(d.LocalPropertiesForJoin()), Value(d.nickname)});
    d.StartJoin(Op::RandomJoinFailed);
    return true;
}

bool RoomClient::JoinOrCreateRoom(const std::string& name, const RoomOptions& options, const std::string& joinSecret) {
    Impl& d = *impl_;
    if (!d.CanStartRoomOp("JoinOrCreateRoom")) return false;
    d.Queue(Op::JoinOrCreateRoom, {Value(name), Value(OptionsDictionary(options)), Value(joinSecret),
                                   Value(d.LocalPropertiesForJoin()), Value(d.nickname)});
    d.StartJoin(Op::JoinFailed);
    return true;
}

bool RoomClient::LeaveRoom(bool becomeInactive) {
    Impl& d = *impl_;
    if (!d.InRoom("LeaveRoom")) return false;
    d.Queue(Op::LeaveRoom, {Value(becomeInactive)});
    d.state = ClientState::Leaving;
    d.leaveDeadline = d.Now() + d.options.operationTimeout;
    return true;
}

bool RoomClient::SetRoomOpen(bool open) {
    if (!impl_->InRoom("SetRoomOpen")) return false;
    impl_->Queue(Op::SetRoomFlags, {Value(open), Value()});
    return true;
}

bool RoomClient::SetRoomVisible(bool visible) {
    if (!impl_->InRoom("SetRoomVisible")) return false;
    impl_->Queue(Op::SetRoomFlags, {Value(), Value(visible)});
    return true;
}

bool RoomClient::SetRoomProperties(const Properties& changes) {
    if (!impl_->InRoom("SetRoomProperties")) return false;
    impl_->Queue(Op::SetRoomProperties, {Value(ToDictionaryEntries(changes))});
    return true;
}

bool RoomClient::SetLocalPlayerProperties(const Properties& changes) {
    Impl& d = *impl_;
    if (d.state == ClientState::Joined) {
        d.Queue(Op::SetPlayerProperties, {Value(ToDictionaryEntries(changes))});
        return true;
    }
    ApplyChanges(d.localProperties, changes);  // they travel with the next create or join
    return true;
}

void RoomClient::SetNickname(const std::string& nickname) {
    Impl& d = *impl_;
    if (nickname.empty()) return;  // a nickname is never cleared
    d.nickname = nickname;
    if (d.IsConnectedState()) d.Queue(Op::SetNickname, {Value(nickname)});
}

const RoomState* RoomClient::CurrentRoom() const noexcept { return impl_->room ? &*impl_->room : nullptr; }

Player RoomClient::LocalPlayer() const {
    const Impl& d = *impl_;
    if (auto it = d.players.find(d.localActor); d.localActor != 0 && it != d.players.end()) return it->second;
    Player p;
    p.nickname = d.nickname;
    p.userId = d.userId;
    p.properties = d.localProperties;
    p.isLocal = true;
    return p;
}

std::vector<Player> RoomClient::Players() const {
    std::vector<Player> out;
    for (const auto& [actor, p] : impl_->players) out.push_back(p);
    return out;  // the map keeps actor order
}

std::optional<Player> RoomClient::FindPlayer(std::int32_t actor) const {
    auto it = impl_->players.find(actor);
    if (it == impl_->players.end()) return std::nullopt;
    return it->second;
}

bool RoomClient::CloseConnection(std::int32_t actor) {
    SF_FAIL_IF_V(!IsMasterClient(), false, "only the master client may kick; not sent");
    impl_->Queue(Op::Kick, {Value(actor)});
    return true;
}

void RoomClient::SetAutoSceneSync(bool on) { impl_->autoSceneSync = on; }
bool RoomClient::AutoSceneSync() const noexcept { return impl_->autoSceneSync; }

bool RoomClient::LoadRoomLevel(const std::string& level) {
    Impl& d = *impl_;
    SF_FAIL_IF_V(!IsMasterClient(), false, "only the master client loads the room's level; ignored");
    SF_FAIL_IF_V(level.empty(), false, "LoadRoomLevel without a level; ignored");
    d.room->level = level;
    if (!d.offline) d.Queue(Op::LoadLevel, {Value(level)});
    d.loadingLevel = true;
    d.loadProgress = 0.0f;
    d.local.push_back([self = impl_.get(), level]() {
        self->Fire([&level](RoomCallbacks& t) { t.OnLoadLevel(level); });
    });
    return true;
}

void RoomClient::SetLevelLoadProgress(float progress) {
    Impl& d = *impl_;
    d.loadProgress = std::clamp(progress, 0.0f, 1.0f);
    if (d.loadProgress >= 1.0f) d.loadingLevel = false;
}

float RoomClient::LevelLoadProgress() const noexcept { return impl_->loadProgress; }
void RoomClient::SetDispatchPaused(bool paused) { impl_->manualPause = paused; }
bool RoomClient::DispatchPaused() const noexcept { return impl_->Paused(); }

std::int32_t RoomClient::AllocateViewId() {
    Impl& d = *impl_;
    if (d.state != ClientState::Joined || d.localActor <= 0) return 0;
    for (int tries = 0; tries < kViewIdsPerActor - 1; ++tries) {
        const std::int32_t slot = d.nextViewSlot;
        d.nextViewSlot = d.nextViewSlot % (kViewIdsPerActor - 1) + 1;
        const std::int32_t id = d.localActor * kViewIdsPerActor + slot;
        if (!d.views.contains(id)) return id;
    }
    base::Log::Error(kLog, "no free view id left for this player");
    return 0;
}

bool RoomClient::Instantiate(const InstantiateData& view, bool roomObject) {
    Impl& d = *impl_;
    if (!d.InRoom("Instantiate")) return false;
    SF_FAIL_IF_V(roomObject && !IsMasterClient(), false, "only the master client creates room objects; nothing created");
    SF_FAIL_IF_V(ViewRangeActor(view.viewId) != d.localActor || view.viewId % kViewIdsPerActor == 0, false,
                 "view id outside this player's range; nothing created");
    SF_FAIL_IF_V(d.views.contains(view.viewId), false, "view id in use; nothing created");
    d.views[view.viewId] = ViewInfo{view.viewId, roomObject ? 0 : d.localActor, d.localActor, view.group, true};
    d.Queue(Op::Instantiate, {Value(view.viewId), Value(view.path), Value(view.position), Value(view.rotation),
                              Value(view.group), view.data, Value(roomObject)});
    return true;
}

bool RoomClient::Destroy(std::int32_t viewId) {
    Impl& d = *impl_;
    if (!d.InRoom("Destroy")) return false;
    SF_FAIL_IF_V(!d.views.contains(viewId), false, "Destroy of an unknown view; ignored");
    SF_FAIL_IF_V(!d.OwnedHere(viewId), false, "only the view's controller destroys it; ignored");
    d.views.erase(viewId);
    d.Queue(Op::Destroy, {Value(viewId)});
    return true;
}

bool RoomClient::TransferOwnership(std::int32_t viewId, std::int32_t actor) {
    Impl& d = *impl_;
    if (!d.InRoom("TransferOwnership")) return false;
    d.pendingTransfers.push_back(viewId);
    d.Queue(Op::TransferOwnership, {Value(viewId), Value(actor)});
    return true;
}

std::optional<ViewInfo> RoomClient::View(std::int32_t viewId) const {
    auto it = impl_->views.find(viewId);
    if (it == impl_->views.end()) return std::nullopt;
    return it->second;
}

bool RoomClient::OwnedHere(std::int32_t viewId) const { return InRoom() && impl_->OwnedHere(viewId); }

bool RoomClient::AddSceneView(std::int32_t viewId) {
    Impl& d = *impl_;
    if (d.state != ClientState::Joined || viewId <= 0 || ViewRangeActor(viewId) != 0) return false;
    d.views.try_emplace(viewId, ViewInfo{viewId, 0, 0, 0, true});
    return true;
}

void RoomClient::RemoveSceneView(std::int32_t viewId) {
    if (ViewRangeActor(viewId) == 0) impl_->views.erase(viewId);
}

void RoomClient::SetViewSynchronization(std::int32_t viewId, bool on) {
    auto it = impl_->views.find(viewId);
    if (it != impl_->views.end()) it->second.synchronization = on;
}

void RoomClient::SetViewGroup(std::int32_t viewId, std::uint8_t group) {
    auto it = impl_->views.find(viewId);
    if (it != impl_->views.end()) it->second.group = group;
}

bool RoomClient::Rpc(std::int32_t viewId, const std::string& method, Target target, ObjectArray args) {
    Impl& d = *impl_;
    if (!d.InRoom("Rpc")) return false;
    SF_FAIL_IF_V(method.empty(), false, "Rpc without a method name; not sent");
    if (target == Target::All || target == Target::AllBuffered) {
        // the sender's share runs at once, inside the send
        RemoteCall call{d.localActor, viewId, method, target, args, d.ServerTime()};
        d.Fire([&call](RoomCallbacks& t) { t.OnRemoteCall(call); });
    }
    d.Queue(Op::Rpc, {Value(viewId), Value(method), Value(static_cast<std::uint8_t>(target)), Value(std::move(args)),
                      Value(d.ServerTime())});
    return true;
}

bool RoomClient::RemoveBufferedCalls(std::int32_t viewId, const std::string& method) {
    if (!impl_->InRoom("RemoveBufferedCalls")) return false;
    impl_->Queue(Op::RemoveBufferedCalls, {Value(viewId), Value(method)});
    return true;
}

bool RoomClient::RaiseEvent(std::uint8_t code, Value payload, Receivers receivers, EventCache cache, bool reliable) {
    Impl& d = *impl_;
    if (!d.InRoom("RaiseEvent")) return false;
    SF_FAIL_IF_V(code >= 200, false, "event codes from 200 are the service's own; not sent");
    d.Queue(Op::RaiseEvent, {Value(code), std::move(payload), Value(static_cast<std::uint8_t>(receivers)),
                             Value(static_cast<std::uint8_t>(cache)), Value(reliable)});
    return true;
}

void RoomClient::SetStreamSource(std::function<std::optional<ObjectArray>(std::int32_t)> source) {
    impl_->streamSource = std::move(source);
}

bool RoomClient::SendStream(std::int32_t viewId, ObjectArray values) { return impl_->SendStream(viewId, std::move(values)); }

void RoomClient::SubscribeGroups(const std::vector<std::uint8_t>& add, const std::vector<std::uint8_t>& remove) {
    if (!impl_->transport || impl_->offline) return;
    impl_->Queue(Op::SetInterestGroups, {Value(ByteArray(add)), Value(ByteArray(remove))});
}

void RoomClient::SetSendingToGroup(std::uint8_t group, bool enabled) {
    if (enabled) {
        impl_->disabledGroups.erase(group);
    } else {
        impl_->disabledGroups.insert(group);
    }
}

void RoomClient::SetSendRate(int perSecond) { impl_->options.sendRate = std::max(1, perSecond); }
void RoomClient::SetSerializationRate(int perSecond) { impl_->options.serializationRate = std::max(1, perSecond); }

}  // namespace net::room
