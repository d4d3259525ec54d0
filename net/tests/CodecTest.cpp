/*
 * Pins down the text formats of the Engine.IO and Socket.IO codecs without any network. Tables of
 * wire texts are decoded, compared field by field and encoded again, so reader and writer have to
 * agree to the byte. Malformed input must be refused with an error text instead of an exception.
 * The project's own JSON reader and the packet writers are held against the general JSON library,
 * which serves as the yardstick for accepted input, value types and escaping.
 */
#include <net/EngineIoCodec.h>
#include <net/SocketIoCodec.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using net::sio::Json;
using net::sio::PacketType;

// Runs each row both ways: the packet must encode to the text, and the text must decode to an
// equal packet. The first character is the type and the rest is the data, so "3probe" is a Pong
// that carries "probe".
TEST(EngineIoCodecTest, EncodesAndDecodesEveryTextType) {
    const std::vector<std::pair<net::eio::Packet, std::string>> table = {
        {{net::eio::PacketType::Open, R"({"sid":"a"})", false}, R"(0{"sid":"a"})"},
        {{net::eio::PacketType::Close, "", false}, "1"},
        {{net::eio::PacketType::Ping, "", false}, "2"},
        {{net::eio::PacketType::Pong, "probe", false}, "3probe"},
        {{net::eio::PacketType::Message, "42[\"a\"]", false}, "442[\"a\"]"},
        {{net::eio::PacketType::Upgrade, "", false}, "5"},
        {{net::eio::PacketType::Noop, "", false}, "6"},
    };
    for (const auto& [packet, text] : table) {
        EXPECT_EQ(net::eio::Encode(packet), text);
        const auto decoded = net::eio::Decode(text, false);
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(*decoded, packet) << text;
    }
}

TEST(EngineIoCodecTest, BinaryFrameIsAMessageAndBadTextIsRefused) {
    // The explicit length is needed because the data begins with a NUL byte; built from the
    // literal alone, the string would be empty.
    const auto binary = net::eio::Decode(std::string("\x00\x01", 2), true);
    ASSERT_TRUE(binary);
    EXPECT_TRUE(binary->binary);
    EXPECT_EQ(binary->type, net::eio::PacketType::Message);
    EXPECT_EQ(binary->data.size(), 2u);
    // Covers an empty frame, the digit after the last type (6), the character just before "0", a
    // letter and a byte above 127, which is negative where char is signed.
    for (const std::string bad : {"", "7", "x", "/", "\xff"}) {
        std::string error;
        EXPECT_FALSE(net::eio::Decode(bad, false, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

// Checks the handshake as exact text and as a round trip, then the default for a missing field,
// then the refusals.
TEST(EngineIoCodecTest, HandshakeRoundTripsAndRejectsMissingFields) {
    net::eio::Handshake handshake{"abc", {}, std::chrono::milliseconds(300), std::chrono::milliseconds(200), 1000};
    const std::string text = net::eio::EncodeHandshake(handshake);
    // Compares the whole text, so the order of the keys is part of what is fixed here.
    EXPECT_EQ(text, R"({"maxPayload":1000,"pingInterval":300,"pingTimeout":200,"sid":"abc","upgrades":[]})");
    const auto decoded = net::eio::DecodeHandshake(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, handshake);

    const auto noMax = net::eio::DecodeHandshake(R"({"sid":"x","upgrades":["websocket"],"pingInterval":1,"pingTimeout":2})");
    ASSERT_TRUE(noMax);
    // maxPayload is the one field that may be left out; it then reads as 1000000. The sender's
    // upgrades are kept as listed.
    EXPECT_EQ(noMax->maxPayload, 1000000u);
    EXPECT_EQ(noMax->upgrades, std::vector<std::string>{"websocket"});

    // Each row breaks one thing: a field that is missing, empty, of the wrong type or out of
    // range. Zero is refused for pingTimeout and maxPayload, and a negative value for
    // pingInterval.
    for (const std::string bad : {
             "", "[]", "{", R"({"upgrades":[],"pingInterval":1,"pingTimeout":1})",
             R"({"sid":"","upgrades":[],"pingInterval":1,"pingTimeout":1})",
             R"({"sid":"x","pingInterval":1,"pingTimeout":1})",
             R"({"sid":"x","upgrades":[1],"pingInterval":1,"pingTimeout":1})",
             R"({"sid":"x","upgrades":[],"pingInterval":-1,"pingTimeout":1})",
             R"({"sid":"x","upgrades":[],"pingInterval":"1","pingTimeout":1})",
             R"({"sid":"x","upgrades":[],"pingInterval":1,"pingTimeout":0})",
             R"({"sid":"x","upgrades":[],"pingInterval":1,"pingTimeout":1,"maxPayload":0})",
             R"({"sid":7,"upgrades":[],"pingInterval":1,"pingTimeout":1})"}) {
        std::string error;
        EXPECT_FALSE(net::eio::DecodeHandshake(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// One wire text and the fields it must decode to.
struct SioCase {
    std::string text;
    PacketType type;
    std::string nsp;
    // Optional because 0 is a valid id: "30[...]" is an ack with id 0, while "0" has none.
    std::optional<std::uint64_t> id;
    std::string data;  // JSON text, empty when absent
    int attachments = 0;
};

// Reads the parts in their fixed order of type, attachment count, namespace, id and data. For
// example, 62-/n,4[...] is type 6 with 2 attachments, namespace /n and id 4, and 212[...] is type
// 2 with id 12.
TEST(SocketIoCodecTest, DecodesAndReencodesTheTable) {
    const std::vector<SioCase> table = {
        {"0", PacketType::Connect, "/", {}, ""},
        {R"(0{"token":"t"})", PacketType::Connect, "/", {}, R"({"token":"t"})"},
        {R"(0/admin,{"sid":"x"})", PacketType::Connect, "/admin", {}, R"({"sid":"x"})"},
        {"0/admin,", PacketType::Connect, "/admin", {}, ""},
        {"1", PacketType::Disconnect, "/", {}, ""},
        {"1/admin,", PacketType::Disconnect, "/admin", {}, ""},
        {R"(2["hello",1,{"a":"b"}])", PacketType::Event, "/", {}, R"(["hello",1,{"a":"b"}])"},
        {R"(212["REQUEST_GAME",{"Data":"x=="}])", PacketType::Event, "/", 12, R"(["REQUEST_GAME",{"Data":"x=="}])"},
        {R"(2/chat,3["m"])", PacketType::Event, "/chat", 3, R"(["m"])"},
        {R"(30[{"Data":"y"}])", PacketType::Ack, "/", 0, R"([{"Data":"y"}])"},
        {"3/chat,9[]", PacketType::Ack, "/chat", 9, "[]"},
        {R"(4{"message":"Invalid namespace"})", PacketType::ConnectError, "/", {}, R"({"message":"Invalid namespace"})"},
        {R"(4/x,"nope")", PacketType::ConnectError, "/x", {}, R"("nope")"},
        {R"(51-["up",{"_placeholder":true,"num":0}])", PacketType::BinaryEvent, "/", {},
         R"(["up",{"_placeholder":true,"num":0}])", 1},
        {R"(62-/n,4[{"_placeholder":true,"num":0}])", PacketType::BinaryAck, "/n", 4,
         R"([{"_placeholder":true,"num":0}])", 2},
    };
    for (const auto& row : table) {
        std::string error;
        const auto packet = net::sio::Decode(row.text, &error);
        ASSERT_TRUE(packet) << row.text << ": " << error;
        EXPECT_EQ(packet->type, row.type) << row.text;
        EXPECT_EQ(packet->nsp, row.nsp) << row.text;
        EXPECT_EQ(packet->id, row.id) << row.text;
        EXPECT_EQ(packet->attachments, row.attachments) << row.text;
        // Rows without data are checked through HasData(), since parsing an empty text as JSON
        // would throw.
        if (row.data.empty()) {
            EXPECT_FALSE(packet->HasData()) << row.text;
        } else {
            EXPECT_EQ(packet->data, Json::parse(row.data)) << row.text;
        }
        // Must give back the same bytes, so the default namespace "/" is left out again and object
        // keys keep the order in which they were read.
        EXPECT_EQ(net::sio::Encode(*packet), row.text);
    }
}

TEST(SocketIoCodecTest, EncodesTheWireExamples) {
    // Id 0 still has to be written: "20" is type 2 followed by id 0.
    EXPECT_EQ(net::sio::EncodeEvent("/", "REQUEST_GAME", Json::array({{{"Data", "3q"}}}), 0),
              R"(20["REQUEST_GAME",{"Data":"3q"}])");
    EXPECT_EQ(net::sio::EncodeAck("/", 0, Json::array({{{"Data", "o9"}}})), R"(30[{"Data":"o9"}])");
    // A lone object becomes the only argument after the name; the null values below add no
    // argument at all, which leaves ["m"] for an event and [] for an ack.
    EXPECT_EQ(net::sio::EncodeEvent("/", "ON_X", Json{{"Data", "Zx"}}), R"(2["ON_X",{"Data":"Zx"}])");
    EXPECT_EQ(net::sio::EncodeEvent("/chat", "m", Json()), R"(2/chat,["m"])");
    EXPECT_EQ(net::sio::EncodeAck("/", 5, Json()), "35[]");
    // the Engine.IO type of the frame written before the packet
    EXPECT_EQ(net::sio::EncodeAck("/n", 12, Json::array({1, "a"}), "4"), R"(43/n,12[1,"a"])");
    // In "427" the 4 is the prefix passed in, 2 is the event type and 7 is the id.
    EXPECT_EQ(net::sio::EncodeEvent("/", "e", Json("x"), 7, "4"), R"(427["e","x"])");
    net::sio::Packet connect;
    connect.type = PacketType::Connect;
    connect.data = Json{{"sid", "abc"}};
    EXPECT_EQ(net::sio::Encode(connect), R"(0{"sid":"abc"})");
    // Invalid UTF-8 supplied by a caller is replaced, not thrown.
    EXPECT_NO_THROW((void)net::sio::EncodeEvent("/", "e", Json::array({std::string("\xff\xfe")})));
}

// Compares the packet writers with the general serializer over many values, with invalid UTF-8
// replaced on both sides.
TEST(SocketIoCodecTest, PacketsCarryTheTextTheGeneralSerializerWrites) {
    std::vector<Json> values = {
        Json(), true, false, 0, -1, 42, std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(), 1.5, -0.0, 1e300, 0.1,
        "", "plain text", "quote \" backslash \\ slash /", "tab\tnew\nline\x01\x1f del\x7f",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", std::string("\xff\xfe ok \xc3"), std::string("nul\0in", 6),
        Json::array(), Json::object(), Json::array({Json::array({Json::array()})}),
        Json{{"Data", std::string(300, 'Q')}, {"n", 7}, {"list", {1, "a", nullptr, 2.25, {{"k", "v"}}}}},
        Json{{"key \"quoted\"", 1}, {"caf\xc3\xa9", "x"}, {std::string("\xff"), false}},
    };
    // every kind of byte a string cannot carry as it is, at each place of a long run; each
    // also reads back (the lone continuation byte excepted: it is not UTF-8)
    for (const std::string special : {"\"", "\\", "\x1f", "\x7f", "\xc3\xa9", "\x80"}) {
        // (40 places: two sixteen-byte steps, an eight-byte one and single bytes)
        for (std::size_t at = 0; at < 40; ++at) {
            const Json text = std::string(at, 'a') + special + std::string(39 - at, 'b');
            values.push_back(text);
            // The lone 0x80 is left out here also because a plain dump() throws on invalid UTF-8.
            if (special != "\x80") {
                EXPECT_EQ(net::sio::ParseJson(text.dump()), std::optional<Json>(text)) << text.dump();
            }
        }
    }
    // the forms that write into a buffer of the caller's, which still holds the last packet
    std::string reused = "an earlier packet, longer than most of these";
    for (const auto& value : values) {
        const std::string expected = value.dump(-1, ' ', false, Json::error_handler_t::replace);
        SCOPED_TRACE(expected);
        // An ack takes a list of arguments, so an array is passed as it is and anything else is
        // wrapped: 7 gives "33[7]". The event below wraps every value, so an empty array gives
        // 42["e",[]].
        const Json args = value.is_array() ? value : Json::array({value});
        const std::string ack = "33" + args.dump(-1, ' ', false, Json::error_handler_t::replace);
        const std::string event = "42[\"e\"," + expected + "]";
        EXPECT_EQ(net::sio::EncodeAck("/", 3, args), ack);
        EXPECT_EQ(net::sio::EncodeEvent("/", "e", Json::array({value}), std::nullopt, "4"), event);
        // The buffer still holds the text of the previous round, so this fails if the function
        // appends or leaves a tail of a longer packet behind.
        net::sio::EncodeAckInto(reused, "/", 3, args);
        EXPECT_EQ(reused, ack);
        net::sio::EncodeEventInto(reused, "/", "e", Json::array({value}), std::nullopt, "4");
        EXPECT_EQ(reused, event);
    }
}

// Each text must be refused with a reason. The rows go from bad types through wrong payload shapes
// to limits on ids, nesting and encoding.
TEST(SocketIoCodecTest, RefusesMalformedPackets) {
    const std::vector<std::string> bad = {
        "",
        "7",
        "9[]",
        "x",
        "-1",
        "2",                                   // event without a name is refused
        "2{}",                                 // event payload not an array
        "2[]",                                 // no event name
        "2[1]",                                // numeric event name
        R"(2["connect"])",                     // reserved names
        R"(2["disconnect",1])",
        R"(2["removeListener"])",
        R"(2["a")",                            // bad JSON
        R"(2["a"]x)",
        "3{}",                                 // ack payload not an array
        R"(0[])",                              // connect payload not an object
        R"(0"x")",
        R"(1{})",                              // disconnect carries nothing
        "4[]",                                 // connect error neither object nor text
        "5[\"a\"]",                            // binary without attachment count
        "5x-[\"a\"]",
        "51[\"a\"]",
        "1234567890-[\"a\"]",
        "299999999999999999999[\"a\"]",        // ack id overflow
        "29007199254740992[\"a\"]",            // above 2^53-1
        "2" + std::string(100, '[') + std::string(100, ']'),
        "2[\"a\",\"\xff\"]",                    // invalid UTF-8
    };
    for (const auto& text : bad) {
        std::string error;
        EXPECT_FALSE(net::sio::Decode(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // The largest id allowed, 2^53-1, next to the refused 9007199254740992 above; the leading 2 is
    // the packet type.
    EXPECT_TRUE(net::sio::Decode("29007199254740991[\"a\"]"));
}

TEST(SocketIoCodecTest, ParseJsonRefusesDeepNestingButNotDeepStrings) {
    // Far deeper than a reader that recurses without a limit could follow on a normal stack, so
    // the refusal has to come early.
    EXPECT_FALSE(net::sio::ParseJson(std::string(100000, '[')));
    // Brackets inside a string are plain characters and do not count towards the depth, which is 1
    // here.
    EXPECT_TRUE(net::sio::ParseJson("[\"" + std::string(1000, '[') + "\"]"));
    // Fixes the limit on both sides: 32 nested arrays are read and 33 are refused.
    EXPECT_TRUE(net::sio::ParseJson(std::string(32, '[') + std::string(32, ']')));
    EXPECT_FALSE(net::sio::ParseJson(std::string(33, '[') + std::string(33, ']')));
}

/// Same value, and the same types all the way down (1, 1u and 1.0 compare equal otherwise).
bool SameJson(const Json& a, const Json& b) {
    // Once this passes, both sides have the same number of elements, so the walks below can use
    // one length or end for both without running past the other.
    if (a.type() != b.type() || a != b) {
        return false;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!SameJson(a[i], b[i])) return false;
        }
    } else if (a.is_object()) {
        auto x = a.begin();
        auto y = b.begin();
        for (; x != a.end(); ++x, ++y) {
            if (x.key() != y.key() || !SameJson(x.value(), y.value())) return false;
        }
    }
    return true;
}

// Gives each text to both parsers and demands the same verdict, and for accepted texts the same
// value with the same number types.
TEST(SocketIoCodecTest, ParseJsonReadsWhatTheGeneralParserReadsAndRefusesTheRest) {
    struct Case {
        std::string text;
        bool accepted;
    };
    const std::vector<Case> cases = {
        // values and their types
        {"0", true}, {"-0", true}, {"7", true}, {"-7", true}, {"1.5", true}, {"-1.25e-3", true}, {"2E+2", true},
        {"1e-400", true},                                     // below the smallest double: zero
        {"18446744073709551615", true},                       // the largest unsigned
        {"18446744073709551616", true},                       // above it: a double
        {"-9223372036854775808", true}, {"-9223372036854775809", true},
        {"true", true}, {"false", true}, {"null", true}, {R"("")", true}, {" \t\r\n[ 1 , 2 ]\n", true},
        {R"({"a":1,"b":[true,null],"c":{"d":"e"}})", true},
        {R"({"k":1,"j":2,"k":3})", true},                     // a repeated key: first place, last value
        // a repeated key whose last value has another type or shape replaces the first whole
        {R"({"k":[1,{"a":2}],"j":0,"k":{"b":"x"}})", true}, {R"({"k":")" + std::string(40, 'L') + R"(","k":7})", true},
        {R"({"k":{"a":1,"b":[2]},"k":"s"})", true}, {R"({"k":"s","k":{"a":[]}})", true},
        {R"([[],[[1,"x"]],{"a":[]},{}])", true},
        {R"(["a\"\\\/\b\f\n\r\t"])", true},
        {R"(["\u0041\u00e9\u20AC\ud83d\ude00\u0000"])", true},
        {"[\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xed\x9f\xbf \xf4\x8f\xbf\xbf\x7f\"]", true},
        {"\xef\xbb\xbf[1]", true},                            // a byte-order mark first
        {R"(["x",{"Data":")" + std::string(300, 'Q') + R"("}])", true},
        // refused
        {"", false}, {"   ", false}, {"[", false}, {"]", false}, {"[1,]", false}, {"[,1]", false}, {"{,}", false},
        {R"({"a"})", false}, {R"({"a":})", false}, {R"({"a":1,})", false}, {"{1:2}", false}, {"[1 2]", false},
        {"01", false}, {"+1", false}, {".5", false}, {"1.", false}, {"1e", false}, {"1e+", false}, {"-", false},
        {"1e400", false}, {"-1e400", false},                  // doubles out of range
        {"0x1", false}, {"NaN", false}, {"Infinity", false}, {"tru", false}, {"nul", false}, {"truex", false},
        {"[1]x", false}, {"[1][2]", false}, {R"("abc)", false}, {"\"a\nb\"", false}, {"\"\x01\"", false},
        {R"(["\x"])", false}, {R"(["\u12"])", false}, {R"(["\u12G4"])", false},
        {R"(["\ud83d"])", false},                             // a high surrogate alone
        {R"(["\ud83dx"])", false}, {R"(["\ud83d\u0041"])", false},
        {R"(["\ude00"])", false},                             // a low surrogate alone
        {"[\"\xff\"]", false}, {"[\"\xc0\xaf\"]", false},     // invalid and overlong UTF-8
        {"[\"\xc3\"]", false}, {"[\"\xe0\x80\x80\"]", false}, {"[\"\xed\xa0\x80\"]", false},
        {"[\"\xf4\x90\x80\x80\"]", false}, {"[\"\xf5\x80\x80\x80\"]", false}, {"[\"\x80\"]", false},
        {"\xef\xbb[1]", false}, {std::string("[1,\0]", 5), false}, {std::string("\"a\0\"", 4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto ours = net::sio::ParseJson(c.text);
        // The last argument turns exceptions off, so a bad text yields a discarded value that the
        // checks below can test for.
        const Json general = Json::parse(c.text.begin(), c.text.end(), nullptr, false);
        EXPECT_EQ(ours.has_value(), c.accepted);
        EXPECT_EQ(!general.is_discarded(), c.accepted);  // the table itself agrees with the general parser
        if (ours && !general.is_discarded()) {
            EXPECT_TRUE(SameJson(*ours, general)) << ours->dump() << " vs " << general.dump();
        }
    }
    // The general parser ends the text at a NUL byte and ignores what follows; a payload with
    // anything after its value is refused, as the peers' own parser refuses it.
    EXPECT_FALSE(Json::parse(std::string("[1]\0x", 5), nullptr, false).is_discarded());
    // The length of 5 keeps the NUL and the "x" after [1]; without it the literal would end at the
    // NUL and be valid.
    EXPECT_FALSE(net::sio::ParseJson(std::string("[1]\0x", 5)));
    EXPECT_FALSE(net::sio::Decode(std::string("2[\"a\"]\0junk", 11)));
    const auto repeated = net::sio::ParseJson(R"({"k":1,"j":2,"k":3})");
    ASSERT_TRUE(repeated);
    // The repeated key keeps its first position but takes the last value, so "k" stays ahead of
    // "j".
    EXPECT_EQ(repeated->dump(), R"({"k":3,"j":2})");
    // is_number_integer() also holds for unsigned values, so the exact type of a negative number
    // is settled by SameJson in the table above.
    EXPECT_TRUE(net::sio::ParseJson("-5")->is_number_integer());
    EXPECT_TRUE(net::sio::ParseJson("5")->is_number_unsigned());
    EXPECT_TRUE(net::sio::ParseJson("18446744073709551616")->is_number_float());
}

}  // namespace
