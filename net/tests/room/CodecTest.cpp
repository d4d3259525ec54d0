/*
 * Checks the room codec in both directions: tagged values and whole frames are encoded and decoded
 * again, a few encodings are compared with fixed MessagePack bytes, and malformed input has to
 * come back as an empty optional with a reason. A value other than null is written as [tag,
 * payload] and a frame as [operation, fields...], so types that MessagePack alone would merge stay
 * apart. WriteFrame does not check the fields it is given, which lets the tests use it for schema
 * errors, while hand-written bytes cover damage below that level. The tests share no state.
 */
#include <net/room/Codec.h>
#include <net/room/Protocol.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace net::room {
namespace {

TEST(RoomCodec, EveryTypeArrivesAsTheTypeItWasSentAs) {
    // The expected type is listed apart from the value, so a Value constructor that picked another
    // type for a literal would show as well.
    struct Case {
        std::string name;
        Value value;
        ValueType type;
    };
    const Case cases[] = {
        {"bool", Value(true), ValueType::Bool},
        {"byte 1", Value(std::uint8_t{1}), ValueType::Byte},
        {"int16 1", Value(std::int16_t{1}), ValueType::Int16},
        {"int32 1", Value(std::int32_t{1}), ValueType::Int32},
        {"int64 1", Value(std::int64_t{1}), ValueType::Int64},
        {"float 1", Value(1.0f), ValueType::Float},
        {"double 1", Value(1.0), ValueType::Double},
        {"int16 min", Value(std::numeric_limits<std::int16_t>::min()), ValueType::Int16},
        {"int64 max", Value(std::numeric_limits<std::int64_t>::max()), ValueType::Int64},
        {"int64 min", Value(std::numeric_limits<std::int64_t>::min()), ValueType::Int64},
        {"double time", Value(1234567.125), ValueType::Double},
        {"text", Value("Wen ü"), ValueType::Text},
        {"empty text", Value(""), ValueType::Text},
        {"Vector3", Value(Vector3{1, -2, 3.5f}), ValueType::Vector3},
        {"Quaternion", Value(Quaternion{0, 0.5f, 0, 0.5f}), ValueType::Quaternion},
        {"byte[]", Value(ByteArray{0, 255}), ValueType::ByteArray},
        {"int[]", Value(IntArray{1, -2, 3}), ValueType::IntArray},
        {"empty int[]", Value(IntArray{}), ValueType::IntArray},
        {"float[]", Value(FloatArray{1.5f}), ValueType::FloatArray},
        {"string[]", Value(TextArray{"a", "b"}), ValueType::TextArray},
        {"object[]{null}", Value(ObjectArray{Value()}), ValueType::ObjectArray},
        {"nested object[]", Value(ObjectArray{Value("r"), Value(ObjectArray{Value(std::int16_t{2}), Value(true)})}),
         ValueType::ObjectArray},
        {"dictionary", Value(Dictionary{{"k", Value("v")}, {"n", Value()}}), ValueType::Dictionary},
        {"null", Value(), ValueType::Null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const base::Bytes bytes = EncodeValue(c.value);
        std::string error;
        const std::optional<Value> back = DecodeValue(bytes, {}, &error);
        // A failed ASSERT ends the whole test, because *back must not be read when it is empty.
        // The EXPECT lines below let the remaining cases run.
        ASSERT_TRUE(back.has_value()) << error;
        EXPECT_EQ(back->Type(), c.type);
        EXPECT_EQ(*back, c.value) << Describe(*back);
    }
}

TEST(RoomCodec, OneAndOneAreDifferentTypesOnTheWire) {
    // byte 1, int16 1 and int32 1 would be one MessagePack number without the tag
    EXPECT_NE(EncodeValue(Value(std::uint8_t{1})), EncodeValue(Value(std::int16_t{1})));
    EXPECT_NE(EncodeValue(Value(std::int16_t{1})), EncodeValue(Value(std::int32_t{1})));
    EXPECT_NE(EncodeValue(Value(1.0f)), EncodeValue(Value(1.0)));
}

// Fixed bytes catch what a round trip cannot: a change made alike in encoder and decoder would
// still round-trip, but the bytes on the wire would differ.
TEST(RoomCodec, GoldenBytesOfATaggedValue) {
    // int16 -2: fixarray(2) 0x92, tag 3, then -2 as a negative fixint 0xfe
    EXPECT_EQ(EncodeValue(Value(std::int16_t{-2})), (base::Bytes{0x92, 0x03, 0xfe}));
    // null: a bare nil
    EXPECT_EQ(EncodeValue(Value()), (base::Bytes{0xc0}));
    // frame Ping(double 0.5): fixarray(2), op 2, then [7, float64 0.5]
    EXPECT_EQ(WriteFrame(Op::Ping, {Value(0.5)}),
              (base::Bytes{0x92, 0x02, 0x92, 0x07, 0xcb, 0x3f, 0xe0, 0, 0, 0, 0, 0, 0}));
}

TEST(RoomCodec, FramesRoundTripAndPassTheirSchema) {
    const base::Bytes bytes =
        WriteFrame(Op::Instantiate, {Value(1001), Value("Players/Hero"), Value(Vector3{1, 2, 3}), Value(Quaternion{}),
                                     Value(std::uint8_t{0}), Value(ObjectArray{Value("user-1")}), Value(false)});
    std::string error;
    const std::optional<Frame> frame = ReadFrame(bytes, {}, &error);
    ASSERT_TRUE(frame.has_value()) << error;
    EXPECT_EQ(frame->op, static_cast<std::uint16_t>(Op::Instantiate));
    // The operation number is kept in op and not in fields, so index 1 is the second value given
    // to WriteFrame.
    EXPECT_EQ(frame->fields[1], Value("Players/Hero"));
    // the nullable data field also accepts null
    EXPECT_TRUE(ReadFrame(WriteFrame(Op::Instantiate, {Value(1001), Value("p"), Value(Vector3{}), Value(Quaternion{}),
                                                       Value(std::uint8_t{0}), Value(), Value(false)}))
                    .has_value());
}

TEST(RoomCodec, BadInputIsRefusedWithAReason) {
    struct Case {
        std::string name;
        base::Bytes bytes;
        std::string fragment;
    };
    base::Bytes deep;
    // Each round opens two arrays, the [tag, payload] pair and the one-element array inside it, so
    // 40 rounds nest 80 arrays around the final nil.
    for (int i = 0; i < 40; ++i) {
        deep.push_back(0x92);  // [15, [ ...
        deep.push_back(0x0f);
        deep.push_back(0x91);
    }
    deep.push_back(0xc0);
    // The frame array adds one more level and holds operation 18 with deep as its single field.
    // The input is complete, so it is the depth that has to make the parse fail.
    base::Bytes deepFrame{0x92, 0x12};
    deepFrame.insert(deepFrame.end(), deep.begin(), deep.end());
    // The range rows sit one past the limit: 0xcd 0x01 0x00 is 256 for a byte and 0xcd 0x80 0x00
    // is 32768 for an int16. In the UTF-8 row 0xc3 opens a two-byte sequence, which 0x28 cannot
    // continue. The huge array row claims 0x7fffffff elements with no bytes behind them, so
    // believing the count would mean reserving room for about two billion values.
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"not msgpack", {0xc1}, "MessagePack"},
        {"truncated", {0x92, 0x02, 0x92, 0x07, 0xcb, 0x3f}, "MessagePack"},
        {"trailing", {0x91, 0x03, 0x00}, "trailing"},
        {"not an array", {0x03}, "frame"},
        {"unknown op", WriteFrame(static_cast<Op>(999), {}), "unknown operation"},
        {"unknown tag", {0x92, 0x02, 0x92, 0x30, 0x00}, "tag"},
        {"byte out of range", {0x92, 0x02, 0x92, 0x02, 0xcd, 0x01, 0x00}, "byte"},
        {"int16 out of range", {0x92, 0x02, 0x92, 0x03, 0xcd, 0x80, 0x00}, "int16"},
        {"wrong field type", WriteFrame(Op::Ping, {Value("soon")}), "field 0"},
        {"too few fields", WriteFrame(Op::Ping, {}), "too few"},
        {"too many fields", WriteFrame(Op::Ping, {Value(1.0), Value(1.0)}), "too many"},
        {"bad utf-8", {0x92, 0x0c, 0x92, 0x08, 0xa2, 0xc3, 0x28}, "UTF-8"},
        {"vector of two", {0x92, 0x02, 0x92, 0x09, 0x92, 0xca, 0, 0, 0, 0, 0xca, 0, 0, 0, 0}, "Vector3"},
        {"deep nesting", deepFrame, "MessagePack"},
        {"duplicate key", {0x92, 0x0a, 0x92, 0x10, 0x82, 0xa1, 'k', 0xc0, 0xa1, 'k', 0xc0}, "duplicate"},
        {"huge array claim", {0x92, 0x02, 0x92, 0x0c, 0xdd, 0x7f, 0xff, 0xff, 0xff}, "MessagePack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(ReadFrame(c.bytes, {}, &error).has_value());
        // Only a fragment is matched, so the wording around it may change. A reason left empty
        // fails here too, since find() then returns npos.
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

// The frame is well formed, but its 100-character name alone is longer than the 64-byte limit. The
// reason must name the limit, which tells a size refusal from a parse error.
TEST(RoomCodec, OversizeFrameIsRefusedBeforeParsing) {
    DecodeLimits limits;
    limits.maxFrameBytes = 64;
    std::string error;
    EXPECT_FALSE(ReadFrame(WriteFrame(Op::SetNickname, {Value(std::string(100, 'x'))}), limits, &error));
    EXPECT_NE(error.find("over the limit"), std::string::npos) << error;
}

}  // namespace
}  // namespace net::room
