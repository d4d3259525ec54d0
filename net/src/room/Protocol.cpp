#include <net/room/Protocol.h>

#include <array>
#include <utility>

namespace net::room {
namespace {

/// Field types by letter: b bool, y byte, i int32, d double, s text, v Vector3, q Quaternion,
/// Y byte[], S text[], O object[], D dictionary, * any; a '?' before a letter also allows null.
struct Schema {
    Op op;
    std::string_view name;
    std::string_view fields;
};

constexpr std::array kSchemas{
    Schema{Op::Hello, "Hello", "ssssss"},
    Schema{Op::Ping, "Ping", "d"},
    Schema{Op::JoinLobby, "JoinLobby", ""},
    Schema{Op::LeaveLobby, "LeaveLobby", ""},
    Schema{Op::CreateRoom, "CreateRoom", "sDsDs"},
    Schema{Op::JoinRoom, "JoinRoom", "ssDs"},
    Schema{Op::JoinRandomRoom, "JoinRandomRoom", "DiDs"},
    Schema{Op::JoinOrCreateRoom, "JoinOrCreateRoom", "sDsDs"},
    Schema{Op::LeaveRoom, "LeaveRoom", "b"},
    Schema{Op::SetRoomProperties, "SetRoomProperties", "D"},
    Schema{Op::SetPlayerProperties, "SetPlayerProperties", "D"},
    Schema{Op::SetNickname, "SetNickname", "s"},
    Schema{Op::SetRoomFlags, "SetRoomFlags", "?b?b"},
    Schema{Op::Kick, "Kick", "i"},
    Schema{Op::LoadLevel, "LoadLevel", "s"},
    Schema{Op::Instantiate, "Instantiate", "isvqy?Ob"},
    Schema{Op::Destroy, "Destroy", "i"},
    Schema{Op::Rpc, "Rpc", "isyOd"},
    Schema{Op::RemoveBufferedCalls, "RemoveBufferedCalls", "is"},
    Schema{Op::RaiseEvent, "RaiseEvent", "y*yyb"},
    Schema{Op::Stream, "Stream", "iyOd"},
    Schema{Op::TransferOwnership, "TransferOwnership", "ii"},
    Schema{Op::SetInterestGroups, "SetInterestGroups", "YY"},
    Schema{Op::ChatSubscribe, "ChatSubscribe", "Sib"},
    Schema{Op::ChatUnsubscribe, "ChatUnsubscribe", "S"},
    Schema{Op::ChatPublish, "ChatPublish", "s*"},
    Schema{Op::Welcome, "Welcome", "sds"},
    Schema{Op::Rejected, "Rejected", "ys"},
    Schema{Op::Pong, "Pong", "dd"},
    Schema{Op::Refusal, "Refusal", "is"},
    Schema{Op::LobbyJoined, "LobbyJoined", ""},
    Schema{Op::LobbyLeft, "LobbyLeft", ""},
    Schema{Op::RoomList, "RoomList", "O"},
    Schema{Op::RoomCreated, "RoomCreated", ""},
    Schema{Op::CreateFailed, "CreateFailed", "is"},
    Schema{Op::JoinFailed, "JoinFailed", "is"},
    Schema{Op::RandomJoinFailed, "RandomJoinFailed", "is"},
    Schema{Op::Joined, "Joined", "Oi"},
    Schema{Op::Left, "Left", "s"},
    Schema{Op::PlayerEntered, "PlayerEntered", "O"},
    Schema{Op::PlayerLeft, "PlayerLeft", "ib"},
    Schema{Op::MasterSwitched, "MasterSwitched", "i"},
    Schema{Op::RoomPropertiesChanged, "RoomPropertiesChanged", "Di"},
    Schema{Op::PlayerPropertiesChanged, "PlayerPropertiesChanged", "iDs"},
    Schema{Op::RoomFlagsChanged, "RoomFlagsChanged", "bb"},
    Schema{Op::LevelChanged, "LevelChanged", "si"},
    Schema{Op::Instantiated, "Instantiated", "iiisvqy?O"},
    Schema{Op::Destroyed, "Destroyed", "ii"},
    Schema{Op::RpcCall, "RpcCall", "iisyOd"},
    Schema{Op::EventRaised, "EventRaised", "iy*"},
    Schema{Op::StreamUpdate, "StreamUpdate", "iiOd"},
    Schema{Op::OwnershipChanged, "OwnershipChanged", "iii"},
    Schema{Op::ChatSubscribed, "ChatSubscribed", "SOO"},
    Schema{Op::ChatUnsubscribed, "ChatUnsubscribed", "S"},
    Schema{Op::ChatMessages, "ChatMessages", "sSObS"},
    Schema{Op::ChatUserSubscribed, "ChatUserSubscribed", "ss"},
    Schema{Op::ChatUserUnsubscribed, "ChatUserUnsubscribed", "ss"},
};

const Schema* FindSchema(std::uint16_t op) {
    for (const Schema& s : kSchemas) {
        if (static_cast<std::uint16_t>(s.op) == op) return &s;
    }
    return nullptr;
}

bool Matches(char letter, const Value& v) {
    switch (letter) {
        case 'b': return v.Is<bool>();
        case 'y': return v.Is<std::uint8_t>();
        case 'i': return v.Is<std::int32_t>();
        case 'd': return v.Is<double>();
        case 's': return v.Is<std::string>();
        case 'v': return v.Is<Vector3>();
        case 'q': return v.Is<Quaternion>();
        case 'Y': return v.Is<ByteArray>();
        case 'S': return v.Is<TextArray>();
        case 'O': return v.Is<ObjectArray>();
        case 'D': return v.Is<Dictionary>();
        case '*': return true;
        default: return false;
    }
}

}  // namespace

std::string_view OpName(Op op) noexcept {
    const Schema* s = FindSchema(static_cast<std::uint16_t>(op));
    return s != nullptr ? s->name : "unknown";
}

bool CheckSchema(const Frame& frame, std::string* error) {
    const Schema* s = FindSchema(frame.op);
    auto fail = [error](std::string what) {
        if (error != nullptr) *error = std::move(what);
        return false;
    };
    if (s == nullptr) return fail("unknown operation " + std::to_string(frame.op));
    std::size_t field = 0;
    for (std::size_t i = 0; i < s->fields.size(); ++i, ++field) {
        bool nullable = false;
        if (s->fields[i] == '?') {
            nullable = true;
            ++i;
        }
        if (field >= frame.fields.size()) return fail(std::string(s->name) + ": too few fields");
        const Value& v = frame.fields[field];
        if (nullable && v.IsNull()) continue;
        if (!Matches(s->fields[i], v)) {
            return fail(std::string(s->name) + ": field " + std::to_string(field) + " is " +
                        std::string(ValueTypeName(v.Type())));
        }
    }
    if (field != frame.fields.size()) return fail(std::string(s->name) + ": too many fields");
    return true;
}

std::optional<Frame> ReadFrame(base::ByteView bytes, const DecodeLimits& limits, std::string* error) {
    std::optional<Frame> frame = DecodeFrame(bytes, limits, error);
    if (!frame) return std::nullopt;
    if (!CheckSchema(*frame, error)) return std::nullopt;
    return frame;
}

base::Bytes WriteFrame(Op op, ObjectArray fields) {
    return EncodeFrame(Frame{static_cast<std::uint16_t>(op), std::move(fields)});
}

std::string_view DisconnectCauseName(DisconnectCause cause) noexcept {
    switch (cause) {
        case DisconnectCause::None: return "None";
        case DisconnectCause::ClientLogic: return "ClientLogic";
        case DisconnectCause::ServerTimeout: return "ServerTimeout";
        case DisconnectCause::ClientTimeout: return "ClientTimeout";
        case DisconnectCause::ConnectFailed: return "ConnectFailed";
        case DisconnectCause::TransportError: return "TransportError";
        case DisconnectCause::AuthRejected: return "AuthRejected";
        case DisconnectCause::ServerFull: return "ServerFull";
        case DisconnectCause::BadRegion: return "BadRegion";
        case DisconnectCause::ServerClosed: return "ServerClosed";
    }
    return "Unknown";
}

}  // namespace net::room
