/*
 * Pins the wire format of the typed operation records and checks that they agree with the untyped
 * frame codec. A record is filled, written with ops::Write, read as a generic Frame by ReadFrame
 * and turned back by ops::Decode, so a round trip passes through both layers. The tuple ops::All
 * supplies the records for the round trips, and its size is compared with the schema table. Frames
 * built by hand then check the reasons that Decode gives.
 */
#include <net/room/Ops.h>

#include <net/room/Codec.h>
#include <net/room/Protocol.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>

namespace net::room {
namespace {

// The left side is computed from the record type and the right side is written by hand, so a
// retyped field shows as a changed string. Two swapped fields of one type leave the string as it
// is. A question mark makes the letter after it nullable: SetRoomFlags is ?b?b, and a test below
// sends null for its first flag.
TEST(RoomOps, EveryRecordKeepsItsWireFields) {
    // the field types each operation has always had on the wire; a record edit that changes
    // them changes the protocol
    const std::pair<std::string_view, std::string_view> cases[] = {
        {ops::kSchema<ops::Hello>, "ssssss"},
        {ops::kSchema<ops::Ping>, "d"},
        {ops::kSchema<ops::JoinLobby>, ""},
        {ops::kSchema<ops::LeaveLobby>, ""},
        {ops::kSchema<ops::CreateRoom>, "sDsDs"},
        {ops::kSchema<ops::JoinRoom>, "ssDs"},
        {ops::kSchema<ops::JoinRandomRoom>, "DiDs"},
        {ops::kSchema<ops::JoinOrCreateRoom>, "sDsDs"},
        {ops::kSchema<ops::LeaveRoom>, "b"},
        {ops::kSchema<ops::SetRoomProperties>, "D"},
        {ops::kSchema<ops::SetPlayerProperties>, "D"},
        {ops::kSchema<ops::SetNickname>, "s"},
        {ops::kSchema<ops::SetRoomFlags>, "?b?b"},
        {ops::kSchema<ops::Kick>, "i"},
        {ops::kSchema<ops::LoadLevel>, "s"},
        {ops::kSchema<ops::Instantiate>, "isvqy?Ob"},
        {ops::kSchema<ops::Destroy>, "i"},
        {ops::kSchema<ops::Rpc>, "isyOd"},
        {ops::kSchema<ops::RemoveBufferedCalls>, "is"},
        {ops::kSchema<ops::RaiseEvent>, "y*yyb"},
        {ops::kSchema<ops::Stream>, "iyOd"},
        {ops::kSchema<ops::TransferOwnership>, "ii"},
        {ops::kSchema<ops::SetInterestGroups>, "YY"},
        {ops::kSchema<ops::ChatSubscribe>, "Sib"},
        {ops::kSchema<ops::ChatUnsubscribe>, "S"},
        {ops::kSchema<ops::ChatPublish>, "s*"},
        {ops::kSchema<ops::Welcome>, "sds"},
        {ops::kSchema<ops::Rejected>, "ys"},
        {ops::kSchema<ops::Pong>, "dd"},
        {ops::kSchema<ops::Refusal>, "is"},
        {ops::kSchema<ops::LobbyJoined>, ""},
        {ops::kSchema<ops::LobbyLeft>, ""},
        {ops::kSchema<ops::RoomList>, "O"},
        {ops::kSchema<ops::RoomCreated>, ""},
        {ops::kSchema<ops::CreateFailed>, "is"},
        {ops::kSchema<ops::JoinFailed>, "is"},
        {ops::kSchema<ops::RandomJoinFailed>, "is"},
        {ops::kSchema<ops::Joined>, "Oi"},
        {ops::kSchema<ops::Left>, "s"},
        {ops::kSchema<ops::PlayerEntered>, "O"},
        {ops::kSchema<ops::PlayerLeft>, "ib"},
        {ops::kSchema<ops::MasterSwitched>, "i"},
        {ops::kSchema<ops::RoomPropertiesChanged>, "Di"},
        {ops::kSchema<ops::PlayerPropertiesChanged>, "iDs"},
        {ops::kSchema<ops::RoomFlagsChanged>, "bb"},
        {ops::kSchema<ops::LevelChanged>, "si"},
        {ops::kSchema<ops::Instantiated>, "iiisvqy?O"},
        {ops::kSchema<ops::Destroyed>, "ii"},
        {ops::kSchema<ops::RpcCall>, "iisyOd"},
        {ops::kSchema<ops::EventRaised>, "iy*"},
        {ops::kSchema<ops::StreamUpdate>, "iiOd"},
        {ops::kSchema<ops::OwnershipChanged>, "iii"},
        {ops::kSchema<ops::NotCached>, "iisys"},
        {ops::kSchema<ops::ChatSubscribed>, "SOO"},
        {ops::kSchema<ops::ChatUnsubscribed>, "S"},
        {ops::kSchema<ops::ChatMessages>, "sSObS"},
        {ops::kSchema<ops::ChatUserSubscribed>, "ss"},
        {ops::kSchema<ops::ChatUserUnsubscribed>, "ss"},
    };
    // A record added to ops::All without a row here makes the counts differ, so the table cannot
    // silently fall behind.
    EXPECT_EQ(std::size(cases), std::tuple_size_v<ops::All>);
    for (const auto& [letters, wire] : cases) EXPECT_EQ(letters, wire);
}

// A value of each field type unlike its default, so a field the codec drops or swaps shows.
void Fill(bool& v, int) { v = true; }
// Seeds start at 1 and grow by one per field, so two int32 fields at seeds 1 and 2 become -1001
// and -1002 and a swap shows. The parameters are non-const references, so no conversion can pick
// another overload, and a field type without a Fill of its own does not compile.
void Fill(std::uint8_t& v, int seed) { v = static_cast<std::uint8_t>(seed + 3); }
void Fill(std::int32_t& v, int seed) { v = -1000 - seed; }
void Fill(double& v, int seed) { v = 0.25 + seed; }
void Fill(std::string& v, int seed) { v = "field " + std::to_string(seed); }
void Fill(Vector3& v, int seed) { v = {1, 2, static_cast<float>(seed)}; }
void Fill(Quaternion& v, int seed) { v = {0, 0.5f, 0, static_cast<float>(seed)}; }
// The leading zero shows a codec that treats the bytes as a zero-terminated string.
void Fill(ByteArray& v, int seed) { v = {0, static_cast<std::uint8_t>(seed)}; }
void Fill(TextArray& v, int seed) { v = {"a", std::to_string(seed)}; }
// The inner int16 would come back as another type if elements lost their own tags.
void Fill(ObjectArray& v, int seed) { v = {Value(std::int16_t{2}), Value(std::to_string(seed))}; }
// A char plus a std::string joins the two, so seed 1 gives the key k1. Its null value has to
// survive as an entry and not vanish.
void Fill(Dictionary& v, int seed) { v = {{'k' + std::to_string(seed), Value()}, {"b", Value(1.5f)}}; }
void Fill(ActorNumber& v, int seed) { v = ActorNumber{7 + seed}; }
void Fill(ViewId& v, int seed) { v = ViewId{7001 + seed}; }
void Fill(Value& v, int seed) { v = Value(Dictionary{{"p", Value(std::int64_t{seed})}}); }
template <class T>
void Fill(std::optional<T>& v, int seed) {
    // Filling an inner value first leaves the optional set. The empty state is tested on its own
    // in the round-trip test.
    T inner{};
    Fill(inner, seed);
    v = std::move(inner);
}

template <class R>
R Filled() {
    R r;
    int seed = 0;
    // Fields() hands out references into r, so Fill writes to the record itself. The comma fold
    // runs from left to right, which gives the first field seed 1, the second seed 2 and so on.
    std::apply([&seed](auto&... field) { (Fill(field, ++seed), ...); }, r.Fields());
    return r;
}

// An ASSERT leaves only this function, so one broken record does not stop the others, and the
// trace names its operation in the output. Writing the decoded record again must give the same
// bytes, which also catches a difference that comparing the fields would miss.
template <class R>
void ExpectRoundTrip(R record) {
    SCOPED_TRACE(std::string(OpName(R::kOp)));
    const base::Bytes bytes = ops::Write(record);
    std::string error;
    const std::optional<Frame> frame = ReadFrame(bytes, {}, &error);
    ASSERT_TRUE(frame.has_value()) << error;
    const std::optional<R> back = ops::Decode<R>(*frame, &error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(back->Fields(), record.Fields());
    EXPECT_EQ(ops::Write(*back), bytes);
}

TEST(RoomOps, EveryRecordRoundTripsThroughItsFrame) {
    // The tuple of default records serves only for its types; Filled() builds the record that is
    // really sent.
    std::apply([](auto... record) { (ExpectRoundTrip(Filled<decltype(record)>()), ...); }, ops::All{});
    // a nullable field left empty travels as null
    ExpectRoundTrip(ops::SetRoomFlags{});
    ExpectRoundTrip(ops::Instantiate{});
}

TEST(RoomOps, RecordsWriteTheBytesOfThePositionalFrame) {
    EXPECT_EQ(ops::Write(ops::Ping{0.5}), WriteFrame(Op::Ping, {Value(0.5)}));
    ops::SetRoomFlags flags;
    // Only the second flag is set. The first travels as null, so an unset flag stays distinct from
    // false.
    flags.visible = false;
    EXPECT_EQ(ops::Write(flags), WriteFrame(Op::SetRoomFlags, {Value(), Value(false)}));
}

// These frames go straight to Decode without passing ReadFrame, so the refusals come from Decode's
// own checks.
TEST(RoomOps, AFrameThatDoesNotFitIsRefusedWithAReason) {
    struct Case {
        std::string name;
        Frame frame;
        std::string error;
    };
    const auto kick = static_cast<std::uint16_t>(Op::Kick);
    // Kick takes one int32. The int16 4 is refused and not widened, although the number would fit,
    // and field positions in the reasons count from 0.
    const Case cases[] = {
        {"another operation", Frame{static_cast<std::uint16_t>(Op::Destroy), {Value(std::int32_t{4})}},
         "expected Kick, got Destroy"},
        {"missing field", Frame{kick, {}}, "Kick: too few fields"},
        {"extra field", Frame{kick, {Value(std::int32_t{4}), Value(true)}}, "Kick: too many fields"},
        {"mistyped field", Frame{kick, {Value(std::int16_t{4})}}, "Kick: field 0 is int16"},
        {"null where none is allowed", Frame{kick, {Value()}}, "Kick: field 0 is null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(ops::Decode<ops::Kick>(c.frame, &error).has_value());
        // The whole text is compared, so a change of wording in Decode needs the same change in
        // this table.
        EXPECT_EQ(error, c.error);
    }
    // the second field of a flag change is checked too, not only the first
    std::string error;
    const Frame flags{static_cast<std::uint16_t>(Op::SetRoomFlags), {Value(true), Value("yes")}};
    EXPECT_FALSE(ops::Decode<ops::SetRoomFlags>(flags, &error).has_value());
    EXPECT_EQ(error, "SetRoomFlags: field 1 is text");
}

}  // namespace
}  // namespace net::room
