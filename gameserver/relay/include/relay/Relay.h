#pragma once

#include <relay/Authenticator.h>

#include <base/MonotonicClock.h>
#include <net/room/Codec.h>

#include <base/Bytes.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <map>
#include <set>
#include <string>

namespace relay {

/// The relay's side of one client connection.
class PeerLink {
public:
    virtual ~PeerLink() = default;
    /// Queues a frame; a fan-out shares one encoded buffer among its receivers.
    virtual void Send(std::shared_ptr<const base::Bytes> frame) = 0;
    /// Closes the connection; the relay has already forgotten the peer.
    virtual void Close() = 0;
    /// Bytes queued and not yet written. Above the stream backlog, state streams wait and are
    /// coalesced (latest per view wins) so a slow receiver cannot stall its room.
    [[nodiscard]] virtual std::size_t Backlog() const { return 0; }
    /// The peer entered a room whose home is `home` (below `RelaySettings::homes`); called
    /// while the relay handles that peer's own frame.
    virtual void EnterHome(std::size_t /*home*/) {}
};

struct RelaySettings {
    net::room::DecodeLimits limits{};
    /// A connection that has not said hello by then is closed.
    std::chrono::milliseconds helloTimeout{10'000};
    /// A connection silent for this long (clients ping every second) is treated as gone.
    std::chrono::milliseconds idleTimeout{20'000};
    /// Caps on the room cache: the encoded bytes of one view's buffered calls, and all entries.
    /// Buffered calls each carry a change (a hit, a child shown), so none is dropped to make
    /// room: one the cache cannot take still goes out live, and its sender and the view's
    /// controller are told it was not cached (the controller then sends its state call).
    std::size_t maxBufferedBytesPerView = 256 * 1024;
    std::size_t maxCacheEntriesPerRoom = 8192;
    /// Encoded bytes a room's cache may hold in all, and the part of it one sender may fill, so
    /// no member can make the late joiners' replay larger than they can take.
    std::size_t maxCacheBytesPerRoom = 8 * 1024 * 1024;
    std::size_t maxCacheBytesPerSender = 2 * 1024 * 1024;
    /// A late joiner's replay goes out while its link's backlog is below this; live frames of
    /// the room wait behind it.
    std::size_t replayBacklogBytes = 1024 * 1024;
    /// Frames one connection may send: a burst of this many, refilled at this rate. Frames over
    /// it are dropped with one refusal per overrun.
    std::size_t frameBurst = 1000;
    std::size_t framesPerSecond = 500;
    /// Refusal log lines per connection and second; the rest are counted in one summary line.
    std::size_t refusalLogsPerSecond = 5;
    std::size_t maxPropertiesPerSet = 256;
    /// Keys a room, or a player, may hold in all.
    std::size_t maxPropertiesKept = 1024;
    std::size_t maxPlayersPerRoom = 64;
    /// Upper bounds on the times to live a creator may ask for, so rooms cannot pile up.
    std::chrono::milliseconds maxEmptyRoomTtl{300'000};
    std::chrono::milliseconds maxPlayerTtl{300'000};
    /// Channels one connection may be subscribed to at once.
    std::size_t maxChannelsPerPeer = 64;
    /// Messages kept per chat channel for later subscribers.
    std::size_t chatHistory = 100;
    std::size_t streamBacklogBytes = 256 * 1024;
    /// Over WebSocket, the frames for one connection are held this long from the first and
    /// leave together: a room's tick reaches each member in one write instead of one per
    /// sender. Zero sends every frame at once.
    std::chrono::microseconds deliveryHold{500};
    /// Places a transport runs rooms on (its I/O threads): each new room gets the one with the
    /// fewest rooms, and a peer that enters a room hears of its home (`PeerLink::EnterHome`).
    std::size_t homes = 1;
    /// Remote calls that any member may send on a view it does not control.
    std::set<std::string, std::less<>> callsFromAnyMember{
        "NetworkDestroySelf", "NetworkCollect", "NetworkPlayerPlayAnimation", "Rpc_CaptureMe",
        "Rpc_StartCollectingMineral", "Rpc_StopCollectingMineral", "Rpc_MineralCollected", "SyncTriggerEnter",
        "SyncTriggerExit", "InvokeNoInputEvent", "GameObjectInvoke", "FloatInvoke", "SendNetworkBreakObject",
        "SendToScene", "AnimatorActionState", "NetworkOnReceiveDamage", "RPC_ForceUpdateOtherPlayerDatas",
        "RPC_PressBlock"};
    /// State calls: a buffered one from the view's controller replaces that view's buffered
    /// calls of the methods listed (itself included), so a late joiner gets the latest state
    /// instead of every change that led to it.
    std::map<std::string, std::set<std::string, std::less<>>, std::less<>> stateCalls{
        {"NetworkSyncHealth", {"NetworkOnReceiveDamage", "NetworkSyncHealth"}}};
    /// Room events only the master may raise.
    std::set<std::uint8_t> masterOnlyEvents{3, 13, 51, 54, 101, 102};
    /// Room properties only the master may set.
    std::set<std::string, std::less<>> masterOnlyRoomKeys{"SYNC_TIME", "SYNC_TIMER_STARTED"};
    /// A lobby-visible property that is matched on but never listed.
    std::set<std::string, std::less<>> unlistedLobbyKeys{"PW"};
};

struct RelayStats {
    std::uint64_t framesIn = 0;
    std::uint64_t framesOut = 0;  // per receiver
    std::uint64_t refusals = 0;
    std::uint64_t streamsCoalesced = 0;
    std::uint64_t framesOverBudget = 0;
    /// Buffered calls and cached events the room cache could not take (delivered live only).
    std::uint64_t notCached = 0;
};

/// The room and chat relay's rules, without a transport: the caller feeds it frames and
/// connection events and it answers through each peer's link. Not thread-safe: one strand or
/// one lock serialises every call. Time comes from the clock; `Step` runs the timers.
class Relay final {
public:
    /// A connection's id, never reused while the relay runs; the zero value is no connection.
    enum class PeerId : std::uint64_t {};

    Relay(RelaySettings settings, std::shared_ptr<Authenticator> authenticator,
          std::shared_ptr<const base::MonotonicClock> clock);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    /// A new connection; it must say hello first.
    PeerId Attach(std::shared_ptr<PeerLink> link);
    /// One frame from a peer. Bad frames and refused operations get a refusal to that peer only.
    void Receive(PeerId peer, base::ByteView frame);
    /// The connection closed: the peer leaves its room (as inactive when the room keeps players).
    void Detach(PeerId peer);
    /// Time-outs, time-to-live expiry and waiting streams; call it regularly (tests: directly).
    void Step();

    [[nodiscard]] RelayStats Stats() const noexcept;
    [[nodiscard]] std::size_t RoomCount() const noexcept;
    [[nodiscard]] std::size_t PeerCount() const noexcept;
    /// Whether a room of that name exists in any app scope (for tests and operators).
    [[nodiscard]] bool HasRoom(std::string_view name) const;
    /// Entries in a room's cache (instantiations, buffered calls, cached events); 0 when absent.
    [[nodiscard]] std::size_t CacheSize(std::string_view roomName) const;
    /// Closes every connection of the user (its session ended), as if each had been cut.
    void DropUser(std::string_view userId);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace relay
