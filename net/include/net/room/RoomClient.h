#pragma once

#include <base/MonotonicClock.h>
#include <net/room/Protocol.h>
#include <net/room/Transport.h>
#include <net/room/Value.h>

#include <base/Executor.h>
#include <base/Log.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace net::room {

/// Where and who to connect as. Clients meet only clients with the same app id, version and region.
struct RoomSettings {
    std::string appId;
    std::string appVersion;
    /// Empty: the first region of the client's options.
    std::string region;
    /// The game server's session: "<UserId>:<DeviceId>" of the signed-in device, accepted while
    /// that device has its socket session open; the relay takes the user id from it.
    std::string token;
    std::string nickname;
    /// The least level of the lines about the traffic itself (frames the client ignores); lower
    /// ones are not written. Errors are always written.
    base::LogLevel networkLogging = base::LogLevel::Log;
};

struct RoomOptions {
    std::int32_t maxPlayers = 0;  // 0: no limit
    bool visible = true;
    bool open = true;
    bool publishUserIds = false;
    /// A leaver's objects are destroyed everywhere and its buffered calls and sender-cached events removed.
    bool cleanupOnLeave = true;
    /// How long the room lives on after its last member leaves; a rejoin by name works meanwhile.
    std::int32_t emptyRoomTtlMs = 0;
    /// How long a member who left as inactive keeps its seat.
    std::int32_t playerTtlMs = 0;
    Properties customProperties;
    std::vector<std::string> lobbyPropertyNames;
};

struct Player {
    ActorNumber actorNumber{};
    std::string nickname;
    /// Empty for others unless the room publishes user ids.
    std::string userId;
    Properties properties;
    bool isMaster = false;
    bool isLocal = false;
    bool inactive = false;
};

/// A room as the lobby lists it. "PW" and other unlisted keys never appear here.
struct RoomInfo {
    std::string name;
    std::int32_t playerCount = 0;
    std::int32_t maxPlayers = 0;
    bool open = true;
    bool visible = true;
    bool removed = false;
    Properties lobbyProperties;
};

struct RoomState {
    std::string name;
    std::int32_t maxPlayers = 0;
    bool open = true;
    bool visible = true;
    bool publishUserIds = false;
    Properties properties;
    std::string level;
    std::int32_t playerCount = 0;
};

struct EventData {
    std::uint8_t code = 0;
    Value payload;
    ActorNumber sender{};
};

struct RemoteCall {
    ActorNumber sender{};
    ViewId viewId{};
    std::string method;
    Target target = Target::All;
    ObjectArray args;
    double sentServerTime = 0;
};

struct InstantiateData {
    ViewId viewId{};
    ActorNumber owner{};  // 0: a room object, controlled by the master
    ActorNumber creator{};
    std::string path;
    Vector3 position;
    Quaternion rotation;
    std::uint8_t group = 0;
    Value data;  // object[] or null
};

struct StreamData {
    ActorNumber sender{};
    ViewId viewId{};
    ObjectArray values;
    double sentServerTime = 0;
};

struct ViewInfo {
    ViewId viewId{};
    ActorNumber owner{};  // 0: the room
    ActorNumber creator{};
    std::uint8_t group = 0;
    bool synchronization = true;
    [[nodiscard]] bool IsRoomObject() const noexcept { return owner == ActorNumber{}; }
};

enum class ClientState { Disconnected, Connecting, ConnectedToMaster, JoinedLobby, Joining, Joined, Leaving };
[[nodiscard]] std::string_view ClientStateName(ClientState state) noexcept;

/// Receives the room client's reports. Override what you need; every call runs inside
/// `RoomClient::Service()` (or a job on the client's executor), never on another thread.
class RoomCallbacks {
public:
    virtual ~RoomCallbacks() = default;
    virtual void OnConnected() {}
    virtual void OnConnectedToMaster() {}
    virtual void OnDisconnected(DisconnectCause) {}
    virtual void OnJoinedLobby() {}
    virtual void OnLeftLobby() {}
    virtual void OnRoomListUpdate(const std::vector<RoomInfo>&) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(std::int16_t, const std::string&) {}
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(std::int16_t, const std::string&) {}
    virtual void OnJoinRandomFailed(std::int16_t, const std::string&) {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEntered(const Player&) {}
    virtual void OnPlayerLeft(const Player&) {}
    virtual void OnMasterClientSwitched(const Player&) {}
    virtual void OnRoomPropertiesUpdate(const Properties&) {}
    virtual void OnPlayerPropertiesUpdate(const Player&, const Properties&) {}
    virtual void OnEvent(const EventData&) {}
    /// Also called inside `Rpc` for the sender's own share of an All call.
    virtual void OnRemoteCall(const RemoteCall&) {}
    virtual void OnInstantiate(const InstantiateData&) {}
    virtual void OnDestroy(ViewId) {}
    virtual void OnStream(const StreamData&) {}
    /// Control of a view moved (a transfer, or a room object following a new master).
    virtual void OnOwnershipTransferred(ViewId, ActorNumber /*previous*/, ActorNumber /*owner*/) {}
    virtual void OnOwnershipTransferFailed(ViewId, const std::string&) {}
    /// Load this level as the room's level; report progress with `SetLevelLoadProgress`.
    virtual void OnLoadLevel(const std::string&) {}
    /// The relay refused an operation of ours (already logged).
    virtual void OnRefused(Op, const std::string&) {}
    /// A buffered call (`view`, `method`) or cached event (`code`) of this client's, or on a
    /// view it controls, went to the room live but is not kept for later joiners.
    virtual void OnNotCached(Op, ViewId /*view*/, const std::string& /*method*/, std::uint8_t /*code*/) {}
};

/// One direction of a simulated network: a fixed delay, a random extra delay up to `jitter`
/// (which delays, never reorders), and the share of state streams lost (everything else is
/// reliable). Negative values count as 0; the loss is at most 100.
struct SimulatedLink {
    std::chrono::milliseconds lag{0};
    std::chrono::milliseconds jitter{0};
    int lossPercent = 0;
};

/// Network conditions the client applies to its own traffic, for tests and developer tools.
struct NetworkSimulation {
    bool enabled = false;
    SimulatedLink incoming;
    SimulatedLink outgoing;
};

struct RoomClientOptions {
    TransportFactory transports;
    std::shared_ptr<const base::MonotonicClock> clock;  // default: the steady clock
    /// When set, incoming reports are handled by jobs posted here instead of in `Service()`.
    std::shared_ptr<base::Executor> executor;
    /// Regions to choose from when the settings name none: the remembered best one, or else
    /// each is measured (one round trip) and the fastest is used and remembered.
    std::vector<std::string> regions{"eu"};
    /// Where the best-region summary ("best;code=ms;...") is kept between runs; empty: not kept.
    std::function<std::string()> loadBestRegion;
    std::function<void(const std::string&)> storeBestRegion;
    /// How long region measuring may take before the regions that answered are compared.
    std::chrono::milliseconds regionProbeTimeout{3000};
    int sendRate = 20;           // outgoing flushes per second
    int serializationRate = 10;  // stream writes per second
    std::chrono::milliseconds pingInterval{1000};
    /// A create, join or connect unanswered for this long fails.
    std::chrono::milliseconds operationTimeout{10'000};
    /// No frame from the relay for this long ends the connection (ServerTimeout).
    std::chrono::milliseconds serverTimeout{10'000};
    DecodeLimits limits{};
};

/// The room service as the game sees it, without engine objects. One owner thread calls
/// everything and `Service()` once a frame; results and reports arrive only there.
/// Operations return false (with a log line) when they cannot be sent in the current state.
class RoomClient final {
public:
    explicit RoomClient(RoomClientOptions options);
    ~RoomClient();
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    /// Callback targets are held weakly; any number may be added. Adding twice adds once.
    void AddCallbackTarget(const std::shared_ptr<RoomCallbacks>& target);
    void RemoveCallbackTarget(const std::shared_ptr<RoomCallbacks>& target);

    // connection
    bool Connect(const RoomSettings& settings);
    /// Ends with OnDisconnected(ClientLogic). In offline mode it only leaves the room.
    void Disconnect();
    /// On: only while disconnected; the client is connected at once, with no server. Off: drops
    /// the offline room quietly (no disconnected report).
    bool SetOfflineMode(bool on);
    [[nodiscard]] bool OfflineMode() const noexcept;
    [[nodiscard]] ClientState State() const noexcept;
    [[nodiscard]] bool IsConnected() const noexcept;
    [[nodiscard]] bool IsConnectedAndReady() const noexcept;
    [[nodiscard]] bool InLobby() const noexcept;
    [[nodiscard]] bool InRoom() const noexcept;
    [[nodiscard]] bool IsMasterClient() const noexcept;
    [[nodiscard]] std::string CurrentRegion() const;
    /// "best;code=ms;..." from the last measuring (or as loaded); empty when none.
    [[nodiscard]] std::string BestRegionSummary() const;
    /// Forgets the remembered best region, so the next connect measures again.
    void ForgetBestRegion();
    [[nodiscard]] int RoundTripMs() const noexcept;
    [[nodiscard]] int RoundTripVarianceMs() const noexcept;
    /// The room clock in seconds, smoothed; never decreases on this client.
    [[nodiscard]] double ServerTime();
    /// Applies from the next frame sent or received; off (the default) is the plain network.
    void SetNetworkSimulation(NetworkSimulation simulation);
    [[nodiscard]] const NetworkSimulation& GetNetworkSimulation() const noexcept;
    /// The least level of the client's own lines (connected, joined, failures, refusals); lower
    /// ones are not written. Errors are always written.
    void SetLogLevel(base::LogLevel level) noexcept;
    [[nodiscard]] base::LogLevel LogLevel() const noexcept;
    /// Sends what is queued now instead of at the next regular send.
    void FlushOutgoing();
    /// Handles what arrived, runs timers, writes due streams, sends due frames. Once a frame.
    void Service();

    // lobby and rooms
    bool JoinLobby();
    bool LeaveLobby();
    [[nodiscard]] const std::vector<RoomInfo>& RoomList() const noexcept;
    bool CreateRoom(const std::string& name, const RoomOptions& options, const std::string& joinSecret = {});
    bool JoinRoom(const std::string& name, const std::string& joinSecret = {});
    bool JoinRandomRoom(const Properties& expected, std::int32_t expectedMaxPlayers);
    bool JoinOrCreateRoom(const std::string& name, const RoomOptions& options, const std::string& joinSecret = {});
    bool LeaveRoom(bool becomeInactive = false);
    bool SetRoomOpen(bool open);
    bool SetRoomVisible(bool visible);
    /// A null value deletes the key. Every member, the setter included, is told.
    bool SetRoomProperties(const Properties& changes);
    /// Before a join the properties travel with it; in a room they are sent at once.
    bool SetLocalPlayerProperties(const Properties& changes);
    void SetNickname(const std::string& nickname);
    [[nodiscard]] const RoomState* CurrentRoom() const noexcept;
    [[nodiscard]] Player LocalPlayer() const;
    /// Sorted by actor number, the same on every client.
    [[nodiscard]] std::vector<Player> Players() const;
    [[nodiscard]] std::optional<Player> FindPlayer(ActorNumber actor) const;
    /// Kicks a member; master only.
    bool CloseConnection(ActorNumber actor);

    // scene synchronisation and dispatch
    void SetAutoSceneSync(bool on);
    [[nodiscard]] bool AutoSceneSync() const noexcept;
    /// Master only: makes `level` the room's level and asks this client to load it.
    bool LoadRoomLevel(const std::string& level);
    /// 0..1; reaching 1 ends the load and resumes dispatch.
    void SetLevelLoadProgress(float progress);
    [[nodiscard]] float LevelLoadProgress() const noexcept;
    /// While paused (or loading a room level) room traffic waits, then arrives in order.
    void SetDispatchPaused(bool paused);
    [[nodiscard]] bool DispatchPaused() const noexcept;

    // views
    /// A free view id in this player's range; ViewId{} when not in a room or the range is full.
    [[nodiscard]] ViewId AllocateViewId();
    /// A free view id in `actor`'s range: this player's own, or, for the master client only,
    /// another member's (handed out from the top of that range down, so it never meets the ids
    /// the member takes for itself from the bottom up). ViewId{}, with a logged error, outside a
    /// room, for a client that is not the master asking for someone else, or for a non-member.
    [[nodiscard]] ViewId AllocateViewId(ActorNumber actor);
    /// Creates a view on every other member. A room object may only be created by the master.
    bool Instantiate(const InstantiateData& view, bool roomObject);
    bool Destroy(ViewId viewId);
    bool TransferOwnership(ViewId viewId, ActorNumber actor);
    [[nodiscard]] std::optional<ViewInfo> View(ViewId viewId) const;
    /// This client controls the view: it owns it, or it is a room object and this client is master.
    [[nodiscard]] bool OwnedHere(ViewId viewId) const;
    /// Makes a view that no networked creation announced known here (a scene's view, controlled
    /// by the master, or one whose id was set by hand, owned by the actor of its id's range), so
    /// it streams and takes switches like an instantiated view; forgotten again on leaving the
    /// room. False outside a room, for an id of no range, or for an id already known.
    bool AddLocalView(ViewId viewId);
    /// Forgets a view made known by `AddLocalView`; views of networked creations stay.
    void RemoveLocalView(ViewId viewId);
    void SetViewSynchronization(ViewId viewId, bool on);
    void SetViewGroup(ViewId viewId, std::uint8_t group);

    // calls, events, streams
    /// The call is queued for the room first; then, for All and AllBuffered, the sender's own
    /// share runs inside this call, so whatever that share sends or does (leaving the room
    /// included) reaches the room after the call.
    bool Rpc(ViewId viewId, const std::string& method, Target target, ObjectArray args);
    bool RemoveBufferedCalls(ViewId viewId, const std::string& method);
    bool RaiseEvent(std::uint8_t code, Value payload, Receivers receivers, EventCache cache, bool reliable = true);
    /// Asked at the serialisation rate for each view this client controls with synchronisation
    /// on; nothing means nothing to send this time.
    void SetStreamSource(std::function<std::optional<ObjectArray>(ViewId viewId)> source);
    bool SendStream(ViewId viewId, ObjectArray values);
    void SubscribeGroups(const std::vector<std::uint8_t>& add, const std::vector<std::uint8_t>& remove = {});
    void SetSendingToGroup(std::uint8_t group, bool enabled);
    void SetSendRate(int perSecond);
    void SetSerializationRate(int perSecond);

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net::room
