#pragma once

// The room client's inner state, shared by the files that implement it by responsibility:
// connection and room operations (RoomClient.cpp), what the relay sends (RoomClientIncoming.cpp)
// and the regions with their round trips (RoomClientRegions.cpp). Owner thread only.
#include <net/room/RoomClient.h>

#include <net/room/Ops.h>

#include "room/Connection.h"
#include "room/OfflineTransport.h"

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
namespace client_detail {

inline constexpr std::string_view kLog = "net.room";

/// Whether a line of `level` is written at the least level `least`; errors always are.
inline bool Writes(base::LogLevel level, base::LogLevel least) {
    return static_cast<int>(level) >= std::min(static_cast<int>(least), static_cast<int>(base::LogLevel::Error));
}

inline double Seconds(Time t) { return std::chrono::duration<double>(t).count(); }

inline Properties ToProperties(const Value& v) {
    const Dictionary* d = v.As<Dictionary>();
    return d != nullptr ? FromDictionary(*d) : Properties{};
}

inline Dictionary ToDictionaryEntries(const Properties& p) {
    Dictionary d;
    for (const auto& [k, v] : p) d.emplace_back(k, v);
    return d;
}

inline void ApplyChanges(Properties& target, const Properties& changes) {
    for (const auto& [k, v] : changes) {
        if (v.IsNull()) {
            target.erase(k);
        } else {
            target[k] = v;
        }
    }
}

}  // namespace client_detail

using client_detail::kLog;
using client_detail::Writes;
using client_detail::Seconds;
using client_detail::ToProperties;
using client_detail::ToDictionaryEntries;
using client_detail::ApplyChanges;

class RoomClient::Impl : public std::enable_shared_from_this<RoomClient::Impl> {
public:
    explicit Impl(RoomClientOptions o) : options(Defaulted(std::move(o))), connection(options.clock, kLog) {}

    static RoomClientOptions Defaulted(RoomClientOptions o) {
        if (!o.clock) o.clock = std::make_shared<base::SteadyMonotonicClock>();
        o.sendRate = std::max(1, o.sendRate);
        o.serializationRate = std::max(1, o.serializationRate);
        return o;
    }

    void InstallWake();

    RoomClientOptions options;
    Connection connection;
    Fanout<RoomCallbacks> callbacks{kLog, "a room callback threw: "};

    RoomSettings settings;
    base::LogLevel logLevel = base::LogLevel::Log;
    /// A line of the client's own, at `logLevel`; one about the traffic, at the settings' level.
    void Say(base::LogLevel level, std::string_view text) const {
        if (Writes(level, logLevel)) base::Log::Write(level, kLog, text);
    }
    void SayAboutTraffic(base::LogLevel level, std::string_view text) const {
        if (Writes(level, settings.networkLogging)) base::Log::Write(level, kLog, text);
    }
    ClientState state = ClientState::Disconnected;
    bool offline = false;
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

    Time nextSend{}, nextSerialize{};
    struct Pending {
        Op failure;
        Time deadline;
    };
    std::optional<Pending> pending;
    std::optional<Time> leaveDeadline;
    base::AwaitedReply awaited;  // held while connecting, joining or leaving
    /// Takes or releases `awaited` as the state asks.
    void NoteAwaited() {
        const bool waiting = state == ClientState::Connecting || state == ClientState::Joining ||
                             state == ClientState::Leaving || pending.has_value();
        if (waiting && !awaited.IsHeld() && options.executor) {
            awaited = options.executor->Await();
        } else if (!waiting) {
            awaited.Release();
        }
    }
    std::deque<ViewId> pendingTransfers;

    std::map<std::string, RoomInfo> lobbyRooms;
    std::vector<RoomInfo> roomList;
    std::optional<RoomState> room;
    std::map<ActorNumber, Player> players;
    ActorNumber localActor{};
    ActorNumber master{};
    Properties localProperties;
    std::string nickname;

    bool autoSceneSync = false;
    bool loadingLevel = false;
    float loadProgress = 1.0f;
    bool manualPause = false;

    std::map<ViewId, ViewInfo> views;
    std::set<ViewId> localViews;     // made known by AddLocalView
    std::set<ViewId> reservedViews;  // handed out for other players by this master
    std::int32_t nextViewSlot = 1;
    std::map<ViewId, double> lastStreamTime;
    std::function<std::optional<ObjectArray>(ViewId)> streamSource;
    std::set<std::uint8_t> disabledGroups;

    bool hasRtt = false;
    double rttMs = 0, rttVarianceMs = 0;
    bool hasOffset = false;
    double serverOffset = 0, lastServerTime = 0;
    NetworkSimulation simulation;
    std::mt19937 random{11};

    // The simulated loss of one state stream in that direction.
    bool SimulatedLoss(const SimulatedLink& link) {
        return simulation.enabled && link.lossPercent > 0 && std::uniform_int_distribution<int>(0, 99)(random) < link.lossPercent;
    }

    [[nodiscard]] Time Now() const { return options.clock->Now(); }

    // ---- callbacks ----

    template <class F>
    void Fire(F&& f) {
        callbacks.Fire(std::forward<F>(f));
    }

    // ---- sending ----

    /// Encodes `op` and sends it after the injected delay (streams may also be dropped).
    template <class R>
    void Queue(const R& op, bool stream = false) {
        QueueBytes(ops::Write(op), stream);
    }
    void QueueBytes(base::Bytes bytes, bool stream);

    void SendDue(Time now);

    // ---- state changes ----

    void ClearRoom();

    void Teardown();

    void Disconnected(DisconnectCause cause, std::string_view detail);

    bool OpenTransport(std::shared_ptr<Transport> t);

    void SendHello();

    /// The greeting of a room connection (no chat id) to `inRegion`.
    [[nodiscard]] ops::Hello HelloFor(const std::string& inRegion) const {
        return ops::Hello{settings.appId, settings.appVersion, inRegion, settings.token, nickname, ""};
    }

    ClientState Settled() const { return state == ClientState::JoinedLobby ? state : ClientState::ConnectedToMaster; }

    void BeginLevelLoad(const std::string& level);

    [[nodiscard]] bool Paused() const { return manualPause || loadingLevel; }

    [[nodiscard]] bool Controls(ActorNumber owner) const {
        return owner == ActorNumber{} ? (master != ActorNumber{} && master == localActor) : owner == localActor;
    }

    [[nodiscard]] bool OwnedHere(ViewId viewId) const {
        auto it = views.find(viewId);
        if (it != views.end()) return Controls(it->second.owner);
        return Controls(ViewRangeActor(viewId));
    }

    Player PlayerFromRow(const Value& row) const;

    void MarkRoles();

    Player PlayerOrStub(ActorNumber actor) const;

    // ---- incoming ----

    void ProcessIncoming();

    void Receive(Incoming item);

    void DeliverHeld();

    void Dispatch(const Frame& frame);

    /// The record `frame` holds; a frame that does not fit is logged and dropped.
    template <class R>
    std::optional<R> Read(const Frame& frame) {
        std::string error;
        return connection.Read<R>(frame, error);
    }

    /// Decodes the record `handler` takes and runs it; a frame that does not fit is logged and
    /// dropped.
    template <class R>
    void Handle(const Frame& frame, void (Impl::*handler)(const R&)) {
        if (const std::optional<R> m = Read<R>(frame)) (this->*handler)(*m);
    }

    void OnWelcome(const ops::Welcome& m);
    void OnRejected(const ops::Rejected& m);
    void OnPong(const ops::Pong& m);
    void OnRefusal(const ops::Refusal& m);
    void OnNotCached(const ops::NotCached& m);
    void OnLobbyJoined();
    void OnLobbyLeft();
    void OnRoomList(const ops::RoomList& m);
    void OnRoomCreated();
    void Failed(Op op, std::int16_t code, const std::string& message);
    template <Op O>
    void OnFailure(const ops::JoinFailure<O>& failure) {
        Failed(O, static_cast<std::int16_t>(failure.code), failure.message);
    }
    void OnJoined(const ops::Joined& m);
    void OnLeft(const ops::Left& m);
    void OnPlayerEntered(const ops::PlayerEntered& m);
    void OnPlayerLeft(const ops::PlayerLeft& m);
    void OnMasterSwitched(const ops::MasterSwitched& m);
    void OnRoomPropertiesChanged(const ops::RoomPropertiesChanged& m);
    void OnPlayerPropertiesChanged(const ops::PlayerPropertiesChanged& m);
    void OnRoomFlagsChanged(const ops::RoomFlagsChanged& m);
    void OnLevelChanged(const ops::LevelChanged& m);
    void OnInstantiated(const ops::Instantiated& m);
    void OnDestroyed(const ops::Destroyed& m);
    void OnRpcCall(const ops::RpcCall& m);
    void OnEventRaised(const ops::EventRaised& m);
    void OnStreamUpdate(const ops::StreamUpdate& m);
    void OnOwnershipChanged(const ops::OwnershipChanged& m);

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

    void StartProbes();

    void HandleProbe(Incoming item);

    /// Once every region answered (or the time is up): connect to the fastest and remember it.
    void FinishProbes(Time now);

    void RunTimers(Time now);

    void WriteStreams(Time now);

    bool SendStream(ViewId viewId, ObjectArray values);

    double ServerTime();

    bool CanStartRoomOp(std::string_view what);

    bool InRoom(std::string_view what);

    [[nodiscard]] bool IsConnectedState() const {
        return state != ClientState::Disconnected && state != ClientState::Connecting;
    }

    Dictionary LocalPropertiesForJoin() const { return ToDictionaryEntries(localProperties); }

    void StartJoin(Op failure);
};

}  // namespace net::room
