/*
 * Guards the boundary between raw frames and typed records by checking each decoded frame against
 * a constant table of field letters. ReadFrame decodes the bytes first and then runs CheckSchema,
 * so a frame it returns has a known operation and fields of the right number and types. Both steps
 * report through the same optional error text. The table also supplies the operation names used in
 * those messages, while WriteFrame covers the outgoing direction.
 */
#include <net/room/Protocol.h>

#include <net/room/Ops.h>

#include <array>
#include <utility>

namespace net::room {
namespace {

/// Field types by letter: b bool, y byte, i int32, d double, s text, v Vector3, q Quaternion,
/// Y byte[], S text[], O object[], D dictionary, * any; a '?' before a letter also allows null.
/// Each operation's letters come from its record's fields (Ops.h).
struct Schema {
    Op op;
    std::string_view name;
    std::string_view fields;
};

// Takes the number and the letters from the same record type, so a row cannot pair one operation
// with another's fields; only the name is written by hand.
template <class R>
constexpr Schema Row(std::string_view name) {
    return Schema{R::kOp, name, ops::kSchema<R>};
}

// A new operation needs a row here, or CheckSchema turns its frames away as unknown. Row order
// carries no meaning as long as operation numbers are distinct, since the lookup returns the first
// match.
constexpr std::array kSchemas{
    Row<ops::Hello>("Hello"),
    Row<ops::Ping>("Ping"),
    Row<ops::JoinLobby>("JoinLobby"),
    Row<ops::LeaveLobby>("LeaveLobby"),
    Row<ops::CreateRoom>("CreateRoom"),
    Row<ops::JoinRoom>("JoinRoom"),
    Row<ops::JoinRandomRoom>("JoinRandomRoom"),
    Row<ops::JoinOrCreateRoom>("JoinOrCreateRoom"),
    Row<ops::LeaveRoom>("LeaveRoom"),
    Row<ops::SetRoomProperties>("SetRoomProperties"),
    Row<ops::SetPlayerProperties>("SetPlayerProperties"),
    Row<ops::SetNickname>("SetNickname"),
    Row<ops::SetRoomFlags>("SetRoomFlags"),
    Row<ops::Kick>("Kick"),
    Row<ops::LoadLevel>("LoadLevel"),
    Row<ops::Instantiate>("Instantiate"),
    Row<ops::Destroy>("Destroy"),
    Row<ops::Rpc>("Rpc"),
    Row<ops::RemoveBufferedCalls>("RemoveBufferedCalls"),
    Row<ops::RaiseEvent>("RaiseEvent"),
    Row<ops::Stream>("Stream"),
    Row<ops::TransferOwnership>("TransferOwnership"),
    Row<ops::SetInterestGroups>("SetInterestGroups"),
    Row<ops::ChatSubscribe>("ChatSubscribe"),
    Row<ops::ChatUnsubscribe>("ChatUnsubscribe"),
    Row<ops::ChatPublish>("ChatPublish"),
    Row<ops::Welcome>("Welcome"),
    Row<ops::Rejected>("Rejected"),
    Row<ops::Pong>("Pong"),
    Row<ops::Refusal>("Refusal"),
    Row<ops::LobbyJoined>("LobbyJoined"),
    Row<ops::LobbyLeft>("LobbyLeft"),
    Row<ops::RoomList>("RoomList"),
    Row<ops::RoomCreated>("RoomCreated"),
    Row<ops::CreateFailed>("CreateFailed"),
    Row<ops::JoinFailed>("JoinFailed"),
    Row<ops::RandomJoinFailed>("RandomJoinFailed"),
    Row<ops::Joined>("Joined"),
    Row<ops::Left>("Left"),
    Row<ops::PlayerEntered>("PlayerEntered"),
    Row<ops::PlayerLeft>("PlayerLeft"),
    Row<ops::MasterSwitched>("MasterSwitched"),
    Row<ops::RoomPropertiesChanged>("RoomPropertiesChanged"),
    Row<ops::PlayerPropertiesChanged>("PlayerPropertiesChanged"),
    Row<ops::RoomFlagsChanged>("RoomFlagsChanged"),
    Row<ops::LevelChanged>("LevelChanged"),
    Row<ops::Instantiated>("Instantiated"),
    Row<ops::Destroyed>("Destroyed"),
    Row<ops::RpcCall>("RpcCall"),
    Row<ops::EventRaised>("EventRaised"),
    Row<ops::StreamUpdate>("StreamUpdate"),
    Row<ops::OwnershipChanged>("OwnershipChanged"),
    Row<ops::NotCached>("NotCached"),
    Row<ops::ChatSubscribed>("ChatSubscribed"),
    Row<ops::ChatUnsubscribed>("ChatUnsubscribed"),
    Row<ops::ChatMessages>("ChatMessages"),
    Row<ops::ChatUserSubscribed>("ChatUserSubscribed"),
    Row<ops::ChatUserUnsubscribed>("ChatUserUnsubscribed"),
};

// Takes the raw number because it may come off the wire and match no Op. The pointer refers to the
// constant table and stays valid for the whole run; null means unknown.
const Schema* FindSchema(std::uint16_t op) {
    for (const Schema& s : kSchemas) {
        if (static_cast<std::uint16_t>(s.op) == op) return &s;
    }
    return nullptr;
}

// The '*' letter accepts null even without a '?' before it. An unrecognised letter matches
// nothing, so a mistake in a schema rejects frames instead of letting them through.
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

// The view points at a string literal, so it can be kept without copying.
std::string_view OpName(Op op) noexcept {
    const Schema* s = FindSchema(static_cast<std::uint16_t>(op));
    return s != nullptr ? s->name : "unknown";
}

// Walks letters and values with separate indexes, since '?' takes a place in the schema but not in
// the frame. For "i?s" and the values [7, null], 'i' accepts 7, then '?' moves i to 's' and null
// is accepted, ending with field = 2, which equals the frame size. With [7] alone the second round
// reports too few fields, and with a third value the check after the loop reports too many.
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
            // Relies on a letter following each '?', because fields[i] is read again below without
            // another bounds check.
            ++i;
        }
        // Must come before the access to frame.fields[field], which a short frame would otherwise
        // overrun.
        if (field >= frame.fields.size()) return fail(std::string(s->name) + ": too few fields");
        const Value& v = frame.fields[field];
        if (nullable && v.IsNull()) continue;
        if (!Matches(s->fields[i], v)) {
            return fail(std::string(s->name) + ": field " + std::to_string(field) + " is " +
                        std::string(ValueTypeName(v.Type())));
        }
    }
    // Here field equals the number of values the schema asks for, so a difference can only mean
    // extra ones.
    if (field != frame.fields.size()) return fail(std::string(s->name) + ": too many fields");
    return true;
}

// The limits apply to decoding only. If either step fails the result is empty, and the error, when
// wanted, says why.
std::optional<Frame> ReadFrame(base::ByteView bytes, const DecodeLimits& limits, std::string* error) {
    std::optional<Frame> frame = DecodeFrame(bytes, limits, error);
    if (!frame) return std::nullopt;
    if (!CheckSchema(*frame, error)) return std::nullopt;
    return frame;
}

// Words the reason a frame does not fit a record. It returns false on every path, so a caller can
// fail and explain in one statement. The tests run from operation to field count to field type,
// and badField is used as an index only once the count is known to equal fieldCount; it must then
// be below that count.
bool ops::detail::Misfit(Op expected, const Frame& frame, std::size_t fieldCount, std::size_t badField,
                         std::string* error) {
    if (error == nullptr) return false;
    const std::string name(OpName(expected));
    if (frame.op != static_cast<std::uint16_t>(expected)) {
        *error = "expected " + name + ", got " + std::string(OpName(static_cast<Op>(frame.op)));
    } else if (frame.fields.size() < fieldCount) {
        *error = name + ": too few fields";
    } else if (frame.fields.size() > fieldCount) {
        *error = name + ": too many fields";
    } else {
        *error = name + ": field " + std::to_string(badField) + " is " +
                 std::string(ValueTypeName(frame.fields[badField].Type()));
    }
    return false;
}

base::Bytes WriteFrame(Op op, ObjectArray fields) {
    // Nothing is checked against the table on the way out, so the caller must supply the fields in
    // schema order and with matching types.
    return EncodeFrame(Frame{static_cast<std::uint16_t>(op), std::move(fields)});
}

std::string_view DisconnectCauseName(DisconnectCause cause) noexcept {
    // Having no default lets compilers warn when a new cause is not listed; a number outside the
    // enum falls through to "Unknown".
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
