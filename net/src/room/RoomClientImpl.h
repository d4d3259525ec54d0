#pragma once

// The room client's inner state, shared by the files that implement it by responsibility:
// connection and room operations (RoomClient.cpp), what the relay sends (RoomClientIncoming.cpp)
// and the regions with their round trips (RoomClientRegions.cpp). Owner thread only.
#include <net/room/RoomClient.h>

#include <net/room/Ops.h>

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
namespace client_detail {

inline constexpr std::string_view kLog = "net.room";
using Time = std::chrono::nanoseconds;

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

}  // namespace client_detail

using client_detail::Time;
using client_detail::kLog;
using client_detail::Seconds;
using client_detail::ToProperties;
using client_detail::ToDictionaryEntries;
using client_detail::ApplyChanges;
using client_detail::Incoming;
using client_detail::Inbox;
using client_detail::Listener;

class RoomClient::Impl : public std::enable_shared_from_this<RoomClient::Impl> {
public:
    explicit Impl(RoomClientOptions o) : options(std::move(o)) {
        if (!options.clock) options.clock = std::make_shared<SteadyClock>();
        inbox->clock = options.clock;
        options.sendRate = std::max(1, options.sendRate);
        options.serializationRate = std::max(1, options.serializationRate);
    }

    void InstallWake();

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

    ClientState Settled() const { return state == ClientState::JoinedLobby ? state : ClientState::ConnectedToMaster; }

    void BeginLevelLoad(const std::string& level);

    [[nodiscard]] bool Paused() const { return manualPause || loadingLevel; }

    [[nodiscard]] bool Controls(std::int32_t owner) const {
        return owner == 0 ? (master != 0 && master == localActor) : owner == localActor;
    }

    [[nodiscard]] bool OwnedHere(std::int32_t viewId) const {
        auto it = views.find(viewId);
        if (it != views.end()) return Controls(it->second.owner);
        return Controls(ViewRangeActor(viewId));
    }

    Player PlayerFromRow(const Value& row) const;

    void MarkRoles();

    Player PlayerOrStub(std::int32_t actor) const;

    // ---- incoming ----

    void ProcessIncoming();

    void Handle(Incoming item);

    void DeliverHeld();

    void Dispatch(const Frame& frame);

    /// The record `frame` holds; a frame that does not fit is logged and dropped.
    template <class R>
    std::optional<R> Read(const Frame& frame) {
        std::string error;
        std::optional<R> record = ops::Decode<R>(frame, &error);
        if (!record) base::Log::Error(kLog, "dropped a bad frame from the relay: " + error);
        return record;
    }

    void OnPong(double clientTime, double serverTime);

    void OnRoomList(const ObjectArray& rows);

    void Failed(Op op, std::int16_t code, const std::string& message);

    template <Op O>
    void OnFailure(const std::optional<ops::JoinFailure<O>>& failure) {
        if (failure) Failed(O, static_cast<std::int16_t>(failure->code), failure->message);
    }

    void OnJoined(const ObjectArray& s, std::int32_t actor);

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

    bool SendStream(std::int32_t viewId, ObjectArray values);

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
