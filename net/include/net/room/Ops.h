#pragma once

// Every operation of the room and chat protocol as a record with named, typed fields. The
// record's field list is the operation's schema: Protocol.cpp builds its table from these, and
// Encode / Decode below are the only code that maps a record to a frame's fields and back.
#include <net/room/Codec.h>
#include <net/room/Protocol.h>
#include <net/room/Value.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace net::room::ops {

// The fields in wire order, as references, for the codec below.
#define SF_ROOM_OP_FIELDS(...)                                            \
    auto Fields() noexcept { return std::tie(__VA_ARGS__); }              \
    auto Fields() const noexcept { return std::tie(__VA_ARGS__); }
#define SF_ROOM_OP_NO_FIELDS                                              \
    std::tuple<> Fields() const noexcept { return {}; }

/// An operation with no fields.
template <Op O>
struct Signal {
    static constexpr Op kOp = O;
    SF_ROOM_OP_NO_FIELDS
};

/// A room to create (CreateRoom), or to join and create when it does not exist (JoinOrCreateRoom).
template <Op O>
struct RoomCreation {
    static constexpr Op kOp = O;
    std::string name;
    Dictionary options;
    std::string secret;
    Dictionary playerProps;
    std::string nickname;
    SF_ROOM_OP_FIELDS(name, options, secret, playerProps, nickname)
};

/// Property changes of the room or the local player; a null value deletes its key.
template <Op O>
struct PropertyChanges {
    static constexpr Op kOp = O;
    Dictionary changes;
    SF_ROOM_OP_FIELDS(changes)
};

/// Channels asked to leave (ChatUnsubscribe), or left (ChatUnsubscribed).
template <Op O>
struct Channels {
    static constexpr Op kOp = O;
    TextArray channels;
    SF_ROOM_OP_FIELDS(channels)
};

/// A create or join that failed, with a `ReturnCode`.
template <Op O>
struct JoinFailure {
    static constexpr Op kOp = O;
    std::int32_t code = 0;
    std::string message;
    SF_ROOM_OP_FIELDS(code, message)
};

/// A user who joined or left a channel.
template <Op O>
struct ChannelUser {
    static constexpr Op kOp = O;
    std::string channel, user;
    SF_ROOM_OP_FIELDS(channel, user)
};

// ---- client to relay ----

using JoinLobby = Signal<Op::JoinLobby>;
using LeaveLobby = Signal<Op::LeaveLobby>;
using CreateRoom = RoomCreation<Op::CreateRoom>;
using JoinOrCreateRoom = RoomCreation<Op::JoinOrCreateRoom>;
using SetRoomProperties = PropertyChanges<Op::SetRoomProperties>;
using SetPlayerProperties = PropertyChanges<Op::SetPlayerProperties>;
using ChatUnsubscribe = Channels<Op::ChatUnsubscribe>;

/// `chatUserId` empty: a room client.
struct Hello {
    static constexpr Op kOp = Op::Hello;
    std::string appId, appVersion, region, token, nickname, chatUserId;
    SF_ROOM_OP_FIELDS(appId, appVersion, region, token, nickname, chatUserId)
};
struct Ping {
    static constexpr Op kOp = Op::Ping;
    double clientTime = 0;
    SF_ROOM_OP_FIELDS(clientTime)
};
struct JoinRoom {
    static constexpr Op kOp = Op::JoinRoom;
    std::string name, secret;
    Dictionary playerProps;
    std::string nickname;
    SF_ROOM_OP_FIELDS(name, secret, playerProps, nickname)
};
struct JoinRandomRoom {
    static constexpr Op kOp = Op::JoinRandomRoom;
    Dictionary expected;
    std::int32_t maxPlayers = 0;
    Dictionary playerProps;
    std::string nickname;
    SF_ROOM_OP_FIELDS(expected, maxPlayers, playerProps, nickname)
};
struct LeaveRoom {
    static constexpr Op kOp = Op::LeaveRoom;
    bool becomeInactive = false;
    SF_ROOM_OP_FIELDS(becomeInactive)
};
struct SetNickname {
    static constexpr Op kOp = Op::SetNickname;
    std::string nickname;
    SF_ROOM_OP_FIELDS(nickname)
};
/// A flag left empty stays as it is.
struct SetRoomFlags {
    static constexpr Op kOp = Op::SetRoomFlags;
    std::optional<bool> open, visible;
    SF_ROOM_OP_FIELDS(open, visible)
};
struct Kick {
    static constexpr Op kOp = Op::Kick;
    ActorNumber actor{};
    SF_ROOM_OP_FIELDS(actor)
};
struct LoadLevel {
    static constexpr Op kOp = Op::LoadLevel;
    std::string level;
    SF_ROOM_OP_FIELDS(level)
};
struct Instantiate {
    static constexpr Op kOp = Op::Instantiate;
    ViewId viewId{};
    std::string path;
    Vector3 position;
    Quaternion rotation;
    std::uint8_t group = 0;
    std::optional<ObjectArray> data;
    bool roomObject = false;
    SF_ROOM_OP_FIELDS(viewId, path, position, rotation, group, data, roomObject)
};
struct Destroy {
    static constexpr Op kOp = Op::Destroy;
    ViewId viewId{};
    SF_ROOM_OP_FIELDS(viewId)
};
/// `target` is a `Target` as sent; the relay checks its range.
struct Rpc {
    static constexpr Op kOp = Op::Rpc;
    ViewId viewId{};
    std::string method;
    std::uint8_t target = 0;
    ObjectArray args;
    double sentTime = 0;
    SF_ROOM_OP_FIELDS(viewId, method, target, args, sentTime)
};
struct RemoveBufferedCalls {
    static constexpr Op kOp = Op::RemoveBufferedCalls;
    ViewId viewId{};
    std::string method;
    SF_ROOM_OP_FIELDS(viewId, method)
};
/// `receivers` and `cache` are a `Receivers` and an `EventCache` as sent.
struct RaiseEvent {
    static constexpr Op kOp = Op::RaiseEvent;
    std::uint8_t code = 0;
    Value payload;
    std::uint8_t receivers = 0, cache = 0;
    bool reliable = true;
    SF_ROOM_OP_FIELDS(code, payload, receivers, cache, reliable)
};
struct Stream {
    static constexpr Op kOp = Op::Stream;
    ViewId viewId{};
    std::uint8_t group = 0;
    ObjectArray values;
    double sentTime = 0;
    SF_ROOM_OP_FIELDS(viewId, group, values, sentTime)
};
struct TransferOwnership {
    static constexpr Op kOp = Op::TransferOwnership;
    ViewId viewId{};
    ActorNumber actor{};
    SF_ROOM_OP_FIELDS(viewId, actor)
};
struct SetInterestGroups {
    static constexpr Op kOp = Op::SetInterestGroups;
    ByteArray add, remove;
    SF_ROOM_OP_FIELDS(add, remove)
};
struct ChatSubscribe {
    static constexpr Op kOp = Op::ChatSubscribe;
    TextArray channels;
    std::int32_t historyCount = 0;
    bool publishSubscribers = false;
    SF_ROOM_OP_FIELDS(channels, historyCount, publishSubscribers)
};
/// `message` is a text or a dictionary; the relay checks which.
struct ChatPublish {
    static constexpr Op kOp = Op::ChatPublish;
    std::string channel;
    Value message;
    SF_ROOM_OP_FIELDS(channel, message)
};

// ---- relay to client ----

using LobbyJoined = Signal<Op::LobbyJoined>;
using LobbyLeft = Signal<Op::LobbyLeft>;
using RoomCreated = Signal<Op::RoomCreated>;
using CreateFailed = JoinFailure<Op::CreateFailed>;
using JoinFailed = JoinFailure<Op::JoinFailed>;
using RandomJoinFailed = JoinFailure<Op::RandomJoinFailed>;
using ChatUnsubscribed = Channels<Op::ChatUnsubscribed>;
using ChatUserSubscribed = ChannelUser<Op::ChatUserSubscribed>;
using ChatUserUnsubscribed = ChannelUser<Op::ChatUserUnsubscribed>;

struct Welcome {
    static constexpr Op kOp = Op::Welcome;
    std::string userId;
    double serverTime = 0;
    std::string region;
    SF_ROOM_OP_FIELDS(userId, serverTime, region)
};
/// `cause` is a `DisconnectCause`; the relay closes after it.
struct Rejected {
    static constexpr Op kOp = Op::Rejected;
    std::uint8_t cause = 0;
    std::string message;
    SF_ROOM_OP_FIELDS(cause, message)
};
struct Pong {
    static constexpr Op kOp = Op::Pong;
    double clientTime = 0, serverTime = 0;
    SF_ROOM_OP_FIELDS(clientTime, serverTime)
};
/// `op` is the refused operation's code (0: no operation in particular).
struct Refusal {
    static constexpr Op kOp = Op::Refusal;
    std::int32_t op = 0;
    std::string reason;
    SF_ROOM_OP_FIELDS(op, reason)
};
/// Rows of [name, playerCount, maxPlayers, open, visible, removed, lobbyProperties].
struct RoomList {
    static constexpr Op kOp = Op::RoomList;
    ObjectArray rooms;
    SF_ROOM_OP_FIELDS(rooms)
};
/// `room` is the snapshot row the relay describes a room with.
struct Joined {
    static constexpr Op kOp = Op::Joined;
    ObjectArray room;
    ActorNumber localActor{};
    SF_ROOM_OP_FIELDS(room, localActor)
};
struct Left {
    static constexpr Op kOp = Op::Left;
    std::string reason;
    SF_ROOM_OP_FIELDS(reason)
};
struct PlayerEntered {
    static constexpr Op kOp = Op::PlayerEntered;
    ObjectArray player;
    SF_ROOM_OP_FIELDS(player)
};
struct PlayerLeft {
    static constexpr Op kOp = Op::PlayerLeft;
    ActorNumber actor{};
    bool inactive = false;
    SF_ROOM_OP_FIELDS(actor, inactive)
};
struct MasterSwitched {
    static constexpr Op kOp = Op::MasterSwitched;
    ActorNumber actor{};
    SF_ROOM_OP_FIELDS(actor)
};
struct RoomPropertiesChanged {
    static constexpr Op kOp = Op::RoomPropertiesChanged;
    Dictionary changes;
    ActorNumber sender{};
    SF_ROOM_OP_FIELDS(changes, sender)
};
struct PlayerPropertiesChanged {
    static constexpr Op kOp = Op::PlayerPropertiesChanged;
    ActorNumber actor{};
    Dictionary changes;
    std::string nickname;
    SF_ROOM_OP_FIELDS(actor, changes, nickname)
};
struct RoomFlagsChanged {
    static constexpr Op kOp = Op::RoomFlagsChanged;
    bool open = true, visible = true;
    SF_ROOM_OP_FIELDS(open, visible)
};
struct LevelChanged {
    static constexpr Op kOp = Op::LevelChanged;
    std::string level;
    ActorNumber sender{};
    SF_ROOM_OP_FIELDS(level, sender)
};
/// `owner` 0: the room.
struct Instantiated {
    static constexpr Op kOp = Op::Instantiated;
    ViewId viewId{};
    ActorNumber owner{}, creator{};
    std::string path;
    Vector3 position;
    Quaternion rotation;
    std::uint8_t group = 0;
    std::optional<ObjectArray> data;
    SF_ROOM_OP_FIELDS(viewId, owner, creator, path, position, rotation, group, data)
};
struct Destroyed {
    static constexpr Op kOp = Op::Destroyed;
    ViewId viewId{};
    ActorNumber sender{};
    SF_ROOM_OP_FIELDS(viewId, sender)
};
struct RpcCall {
    static constexpr Op kOp = Op::RpcCall;
    ActorNumber sender{};
    ViewId viewId{};
    std::string method;
    std::uint8_t target = 0;
    ObjectArray args;
    double sentTime = 0;
    SF_ROOM_OP_FIELDS(sender, viewId, method, target, args, sentTime)
};
struct EventRaised {
    static constexpr Op kOp = Op::EventRaised;
    ActorNumber sender{};
    std::uint8_t code = 0;
    Value payload;
    SF_ROOM_OP_FIELDS(sender, code, payload)
};
struct StreamUpdate {
    static constexpr Op kOp = Op::StreamUpdate;
    ActorNumber sender{};
    ViewId viewId{};
    ObjectArray values;
    double sentTime = 0;
    SF_ROOM_OP_FIELDS(sender, viewId, values, sentTime)
};
/// Owners 0: the room.
struct OwnershipChanged {
    static constexpr Op kOp = Op::OwnershipChanged;
    ViewId viewId{};
    ActorNumber owner{}, previousOwner{};
    SF_ROOM_OP_FIELDS(viewId, owner, previousOwner)
};
/// A buffered call or a cached event the room's cache could not take: it went to the room
/// live, but a later joiner will not get it. For a call, `viewId` and `method` name it (code
/// 0); for an event, `code` does (view 0, no method). Sent to the sender and, for a call on a
/// view another member controls, to that member too, so the owner can send its state again.
struct NotCached {
    static constexpr Op kOp = Op::NotCached;
    std::int32_t op = 0;
    ViewId viewId{};
    std::string method;
    std::uint8_t code = 0;
    std::string reason;
    SF_ROOM_OP_FIELDS(op, viewId, method, code, reason)
};
/// Per channel, in the order asked: whether it was subscribed, and its subscribers (text[]).
struct ChatSubscribed {
    static constexpr Op kOp = Op::ChatSubscribed;
    TextArray channels;
    ObjectArray results, subscribers;
    SF_ROOM_OP_FIELDS(channels, results, subscribers)
};
/// One entry per message in `senders`, `messages` and `userIds`.
struct ChatMessages {
    static constexpr Op kOp = Op::ChatMessages;
    std::string channel;
    TextArray senders;
    ObjectArray messages;
    bool history = false;
    TextArray userIds;
    SF_ROOM_OP_FIELDS(channel, senders, messages, history, userIds)
};

#undef SF_ROOM_OP_FIELDS
#undef SF_ROOM_OP_NO_FIELDS

/// Every record, in the order of the schema table.
using All = std::tuple<Hello, Ping, JoinLobby, LeaveLobby, CreateRoom, JoinRoom, JoinRandomRoom, JoinOrCreateRoom,
                       LeaveRoom, SetRoomProperties, SetPlayerProperties, SetNickname, SetRoomFlags, Kick, LoadLevel,
                       Instantiate, Destroy, Rpc, RemoveBufferedCalls, RaiseEvent, Stream, TransferOwnership,
                       SetInterestGroups, ChatSubscribe, ChatUnsubscribe, ChatPublish, Welcome, Rejected, Pong,
                       Refusal, LobbyJoined, LobbyLeft, RoomList, RoomCreated, CreateFailed, JoinFailed,
                       RandomJoinFailed, Joined, Left, PlayerEntered, PlayerLeft, MasterSwitched,
                       RoomPropertiesChanged, PlayerPropertiesChanged, RoomFlagsChanged, LevelChanged, Instantiated,
                       Destroyed, RpcCall, EventRaised, StreamUpdate, OwnershipChanged, NotCached, ChatSubscribed,
                       ChatUnsubscribed, ChatMessages, ChatUserSubscribed, ChatUserUnsubscribed>;

namespace detail {

/// How one field type travels: its schema letters, and the value it is written as and read from.
template <class T>
struct Field;

template <class T, char Letter>
struct PlainField {
    static constexpr std::array<char, 1> kLetters{Letter};
    static Value Write(const T& v) { return Value(v); }
    static bool Read(const Value& v, T& out) {
        const T* p = v.As<T>();
        if (p == nullptr) return false;
        out = *p;
        return true;
    }
};

template <> struct Field<bool> : PlainField<bool, 'b'> {};
template <> struct Field<std::uint8_t> : PlainField<std::uint8_t, 'y'> {};
template <> struct Field<std::int32_t> : PlainField<std::int32_t, 'i'> {};
template <> struct Field<double> : PlainField<double, 'd'> {};
template <> struct Field<std::string> : PlainField<std::string, 's'> {};
template <> struct Field<Vector3> : PlainField<Vector3, 'v'> {};
template <> struct Field<Quaternion> : PlainField<Quaternion, 'q'> {};
template <> struct Field<ByteArray> : PlainField<ByteArray, 'Y'> {};
template <> struct Field<TextArray> : PlainField<TextArray, 'S'> {};
template <> struct Field<ObjectArray> : PlainField<ObjectArray, 'O'> {};
template <> struct Field<Dictionary> : PlainField<Dictionary, 'D'> {};

/// Ids that travel as int32.
template <class Id>
struct IdField {
    static constexpr std::array<char, 1> kLetters{'i'};
    static Value Write(Id v) { return Value(Number(v)); }
    static bool Read(const Value& v, Id& out) {
        const std::int32_t* p = v.As<std::int32_t>();
        if (p == nullptr) return false;
        out = Id{*p};
        return true;
    }
};
template <> struct Field<ActorNumber> : IdField<ActorNumber> {};
template <> struct Field<ViewId> : IdField<ViewId> {};

/// Any value, as it came.
template <>
struct Field<Value> {
    static constexpr std::array<char, 1> kLetters{'*'};
    static Value Write(const Value& v) { return v; }
    static bool Read(const Value& v, Value& out) {
        out = v;
        return true;
    }
};

/// Null or a T.
template <class T>
struct Field<std::optional<T>> {
    static constexpr std::array<char, 2> kLetters{'?', Field<T>::kLetters[0]};
    static Value Write(const std::optional<T>& v) { return v ? Field<T>::Write(*v) : Value(); }
    static bool Read(const Value& v, std::optional<T>& out) {
        if (v.IsNull()) {
            out.reset();
            return true;
        }
        T inner{};
        if (!Field<T>::Read(v, inner)) return false;
        out = std::move(inner);
        return true;
    }
};

template <class Tuple>
struct SchemaOf;
template <class... T>
struct SchemaOf<std::tuple<T&...>> {
    static constexpr std::size_t kSize = (std::size_t{0} + ... + Field<std::remove_const_t<T>>::kLetters.size());
    static constexpr std::array<char, kSize + 1> kText = [] {
        std::array<char, kSize + 1> text{};
        std::size_t at = 0;
        ((void)[&] {
            for (char c : Field<std::remove_const_t<T>>::kLetters) text[at++] = c;
        }(), ...);
        return text;
    }();
};
template <>
struct SchemaOf<std::tuple<>> {
    static constexpr std::size_t kSize = 0;
    static constexpr std::array<char, 1> kText{};
};

template <class R>
using FieldsOf = decltype(std::declval<const R&>().Fields());

/// Says what is wrong with a frame that does not fit a record.
[[nodiscard]] bool Misfit(Op expected, const Frame& frame, std::size_t fieldCount, std::size_t badField,
                          std::string* error);

}  // namespace detail

/// The record's schema letters (see Protocol.cpp): one per field, '?' before a nullable one.
template <class R>
inline constexpr std::string_view kSchema{detail::SchemaOf<detail::FieldsOf<R>>::kText.data(),
                                          detail::SchemaOf<detail::FieldsOf<R>>::kSize};

/// The frame of a record.
template <class R>
[[nodiscard]] Frame Encode(const R& record) {
    Frame frame{static_cast<std::uint16_t>(R::kOp), {}};
    std::apply(
        [&frame](const auto&... field) {
            frame.fields.reserve(sizeof...(field));
            (frame.fields.push_back(detail::Field<std::remove_cvref_t<decltype(field)>>::Write(field)), ...);
        },
        record.Fields());
    return frame;
}

/// The wire bytes of a record.
template <class R>
[[nodiscard]] base::Bytes Write(const R& record) {
    return EncodeFrame(Encode(record));
}

/// The record a frame holds. A frame of another operation, with a field missing, extra or of
/// the wrong type gives nothing and sets `error`; nothing is read past the frame's fields.
template <class R>
[[nodiscard]] std::optional<R> Decode(const Frame& frame, std::string* error = nullptr) {
    R record;
    constexpr std::size_t count = std::tuple_size_v<detail::FieldsOf<R>>;
    if (frame.op != static_cast<std::uint16_t>(R::kOp) || frame.fields.size() != count) {
        (void)detail::Misfit(R::kOp, frame, count, 0, error);
        return std::nullopt;
    }
    std::size_t at = 0;
    bool ok = true;
    auto read = [&](auto& field) {
        if (!ok) return;
        ok = detail::Field<std::remove_cvref_t<decltype(field)>>::Read(frame.fields[at], field);
        if (ok) ++at;
    };
    std::apply([&read](auto&... field) { (read(field), ...); }, record.Fields());
    if (!ok) {
        (void)detail::Misfit(R::kOp, frame, count, at, error);
        return std::nullopt;
    }
    return record;
}

}  // namespace net::room::ops
