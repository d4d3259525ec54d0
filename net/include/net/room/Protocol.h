#pragma once

#include <net/room/Codec.h>
#include <net/room/Value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net::room {

/// Operation codes of the room and chat protocol. Fields are listed in order; the schema
/// table in Protocol.cpp is the authority both sides validate against. Never renumber.
enum class Op : std::uint16_t {
    // client to relay
    Hello = 1,                 // appId, appVersion, region, token, nickname, chatUserId (empty: a room client)
    Ping = 2,                  // clientTime double
    JoinLobby = 3,             //
    LeaveLobby = 4,            //
    CreateRoom = 5,            // name, options dict, secret, playerProps dict, nickname
    JoinRoom = 6,              // name, secret, playerProps dict, nickname
    JoinRandomRoom = 7,        // expected dict, maxPlayers int32, playerProps dict, nickname
    JoinOrCreateRoom = 8,      // name, options dict, secret, playerProps dict, nickname
    LeaveRoom = 9,             // becomeInactive bool
    SetRoomProperties = 10,    // changes dict (null deletes)
    SetPlayerProperties = 11,  // changes dict (null deletes)
    SetNickname = 12,          // nickname
    SetRoomFlags = 13,         // open bool|null, visible bool|null
    Kick = 14,                 // actor int32
    LoadLevel = 15,            // level text
    Instantiate = 16,          // viewId, path, position, rotation, group byte, data object[]|null, roomObject bool
    Destroy = 17,              // viewId
    Rpc = 18,                  // viewId, method, target byte, args object[], sentTime double
    RemoveBufferedCalls = 19,  // viewId, method
    RaiseEvent = 20,           // code byte, payload (any), receivers byte, cache byte, reliable bool
    Stream = 21,               // viewId, group byte, values object[], sentTime double
    TransferOwnership = 22,    // viewId, actor int32
    SetInterestGroups = 23,    // add byte[], remove byte[]
    ChatSubscribe = 30,        // channels text[], historyCount int32, publishSubscribers bool
    ChatUnsubscribe = 31,      // channels text[]
    ChatPublish = 32,          // channel, message (text or dictionary)

    // relay to client
    Welcome = 100,                  // userId, serverTime double, region
    Rejected = 101,                 // cause byte, message (the relay closes after it)
    Pong = 102,                     // clientTime double, serverTime double
    Refusal = 103,                  // op int32, reason
    LobbyJoined = 104,              //
    LobbyLeft = 105,                //
    RoomList = 106,                 // rooms object[] of RoomInfo rows
    RoomCreated = 107,              //
    CreateFailed = 108,             // code int32, message
    JoinFailed = 109,               // code int32, message
    RandomJoinFailed = 110,         // code int32, message
    Joined = 111,                   // room object[] (see RoomSnapshot), localActor int32
    Left = 112,                     // reason
    PlayerEntered = 113,            // player object[]
    PlayerLeft = 114,               // actor int32, inactive bool
    MasterSwitched = 115,           // actor int32
    RoomPropertiesChanged = 116,    // changes dict, sender int32
    PlayerPropertiesChanged = 117,  // actor int32, changes dict, nickname
    RoomFlagsChanged = 118,         // open bool, visible bool
    LevelChanged = 119,             // level text, sender int32
    Instantiated = 120,             // viewId, owner int32 (0: the room), creator int32, path, position, rotation,
                                    // group byte, data object[]|null
    Destroyed = 121,                // viewId, sender int32
    RpcCall = 122,                  // sender int32, viewId, method, target byte, args object[], sentTime double
    EventRaised = 123,              // sender int32, code byte, payload (any)
    StreamUpdate = 124,             // sender int32, viewId, values object[], sentTime double
    OwnershipChanged = 125,         // viewId, owner int32, previousOwner int32
    NotCached = 126,                // op int32, viewId, method, code byte, reason: delivered live only
    ChatSubscribed = 130,           // channels text[], results object[] of bool, subscribers object[] of text[]
    ChatUnsubscribed = 131,         // channels text[]
    ChatMessages = 132,             // channel, senders text[], messages object[], history bool, user ids text[]
    ChatUserSubscribed = 133,       // channel, user
    ChatUserUnsubscribed = 134,     // channel, user
};

[[nodiscard]] std::string_view OpName(Op op) noexcept;

/// Checks a decoded frame against its operation's schema (known code, field count, field types).
/// On failure returns false and sets `error`.
[[nodiscard]] bool CheckSchema(const Frame& frame, std::string* error = nullptr);

/// Decode and schema check in one step, for the receiving edge.
[[nodiscard]] std::optional<Frame> ReadFrame(base::ByteView bytes, const DecodeLimits& limits = {},
                                             std::string* error = nullptr);
[[nodiscard]] base::Bytes WriteFrame(Op op, ObjectArray fields);

/// Return codes of failed creates and joins (16-bit values, passed to the game as they are).
namespace ReturnCode {
inline constexpr std::int32_t Ok = 0;
inline constexpr std::int32_t RoomDoesNotExist = 32758;  // also for a room whose time to live has passed
inline constexpr std::int32_t RoomAlreadyExists = 32001;
inline constexpr std::int32_t RoomFull = 32002;
inline constexpr std::int32_t RoomClosed = 32003;
inline constexpr std::int32_t NoMatchingRoom = 32004;
inline constexpr std::int32_t BadJoinSecret = 32005;
inline constexpr std::int32_t NotInMatch = 32006;
inline constexpr std::int32_t InvalidRequest = 32007;
inline constexpr std::int32_t TimedOut = 32008;
inline constexpr std::int32_t NotConnected = 32009;
inline constexpr std::int32_t Busy = 32010;  // another create or join is running, or already in a room
}  // namespace ReturnCode

/// Who runs a remote call. Buffered targets are also kept for clients that join later.
enum class Target : std::uint8_t {
    All = 0,                   // the sender at once, inside the send; the others on receipt
    Others = 1,
    MasterClient = 2,          // resolved by the relay when it delivers
    AllBuffered = 3,
    OthersBuffered = 4,
    AllViaServer = 5,          // every member including the sender, in the relay's order
    AllBufferedViaServer = 6,
};
inline constexpr std::uint8_t kTargetCount = 7;
[[nodiscard]] constexpr bool IsBuffered(Target t) noexcept {
    return t == Target::AllBuffered || t == Target::OthersBuffered || t == Target::AllBufferedViaServer;
}

enum class Receivers : std::uint8_t { All = 0, Others = 1, MasterClient = 2 };
enum class EventCache : std::uint8_t { None = 0, Sender = 1, Global = 2 };

/// Why a client is no longer connected.
enum class DisconnectCause : std::uint8_t {
    None = 0,
    ClientLogic = 1,
    ServerTimeout = 2,
    ClientTimeout = 3,
    ConnectFailed = 4,
    TransportError = 5,
    AuthRejected = 6,
    ServerFull = 7,
    BadRegion = 8,
    ServerClosed = 9,
};
[[nodiscard]] std::string_view DisconnectCauseName(DisconnectCause cause) noexcept;

/// Views live in per-actor ranges: actor * kViewIdsPerActor + 1 .. + kViewIdsPerActor - 1.
/// Range 0 is the scene's own views, controlled by the master.
inline constexpr std::int32_t kViewIdsPerActor = 1000;
[[nodiscard]] constexpr std::int32_t ViewRangeActor(std::int32_t viewId) noexcept { return viewId / kViewIdsPerActor; }

/// A member's number in its room, from 1; zero is nobody, or the room itself as a view's owner.
/// On the wire an int32, as in the integer-typed calls of the room client.
enum class ActorNumber : std::int32_t {};
/// A networked view's id, in the range of the actor that made it (see kViewIdsPerActor).
enum class ViewId : std::int32_t {};
[[nodiscard]] constexpr std::int32_t Number(ActorNumber actor) noexcept { return static_cast<std::int32_t>(actor); }
[[nodiscard]] constexpr std::int32_t Number(ViewId view) noexcept { return static_cast<std::int32_t>(view); }
[[nodiscard]] constexpr ActorNumber ViewRangeActor(ViewId view) noexcept {
    return ActorNumber{ViewRangeActor(Number(view))};
}

/// Keys of room options in the CreateRoom options dictionary.
namespace OptionKey {
inline constexpr std::string_view MaxPlayers = "maxPlayers";          // int32, 0: no limit
inline constexpr std::string_view Visible = "visible";                // bool
inline constexpr std::string_view Open = "open";                      // bool
inline constexpr std::string_view PublishUserIds = "publishUserIds";  // bool
inline constexpr std::string_view CleanupOnLeave = "cleanupOnLeave";  // bool
inline constexpr std::string_view EmptyRoomTtlMs = "emptyRoomTtlMs";  // int32
inline constexpr std::string_view PlayerTtlMs = "playerTtlMs";        // int32
inline constexpr std::string_view Properties = "properties";          // dictionary
inline constexpr std::string_view LobbyProperties = "lobbyProperties";  // text[]
inline constexpr std::string_view ExpectedUsers = "expectedUsers";    // text[]
}  // namespace OptionKey

}  // namespace net::room
