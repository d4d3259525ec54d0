/*
 * Pins down how JSON text is parsed, written, read field by field and carried as Base64. Parsing
 * has two entries that must agree: Parse answers null and may log, while TryParse answers an
 * optional, so that a valid null differs from a failure. The field readers are checked against one
 * object holding a value of nearly every kind, with defaults chosen to show when a value was
 * refused. Log lines are caught by a capture that lives only as long as the check around it.
 */
#include <base/Json.h>
#include <base/Log.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

using base::Json;

TEST(JsonParse, AnswersNullForEmptyAndInvalidTextWithoutThrowing) {
    struct Case {
        std::string text;
        // Empty and blank text count as "no value" and stay silent; other unparsable text must
        // leave a warning.
        bool logged;
        const char* why;
    };
    const Case cases[] = {
        {"", false, "empty"},
        {" \n\t", false, "blank"},
        {"{", true, "unterminated object"},
        {"{\"a\":1,}", true, "trailing comma"},
        {"{} {}", true, "trailing data"},
        {"{'a':1}", true, "single quotes"},
        {"[1] // note", true, "comment"},
        {"\"\xff\xfe\"", true, "invalid UTF-8 in a string"},
        {"NaN", true, "bare word"},
        {std::string(100000, '['), true, "nesting deep enough to exhaust a stack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh capture for each case keeps the warning of one case from satisfying the next.
        base::LogCapture capture;
        const Json value = base::json::Parse(c.text);
        EXPECT_TRUE(value.is_null());
        EXPECT_EQ(capture.Contains("invalid JSON text", base::LogLevel::Warning), c.logged);
        EXPECT_FALSE(base::json::TryParse(c.text).has_value());
    }
}

TEST(JsonParse, AcceptsNestingUpToTheLimit) {
    // The limit itself is still accepted and one more bracket is refused, so an off-by-one in the
    // depth count fails one of the two checks below.
    const int depth = base::json::kMaxDepth;
    const std::string deepest = std::string(depth, '[') + std::string(depth, ']');
    const std::string tooDeep = "[" + deepest + "]";
    EXPECT_TRUE(base::json::TryParse(deepest).has_value());
    EXPECT_FALSE(base::json::TryParse(tooDeep).has_value());
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(base::json::TryParse("[\"" + std::string(2000, '[') + "\\\"\"]").has_value());
}

TEST(JsonParse, KeepsKeyOrderAndTextAsUtf8) {
    const std::string text = R"({"z":1,"a":"Zoë 💬","m":[true,null,0.5],"b":{"y":2,"x":3}})";
    const auto value = base::json::TryParse(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(base::json::Dump(*value), text);
    // The keys run z, a, m, b, so a map that sorted them would put "a" first and also change the
    // dumped text.
    EXPECT_EQ(value->begin().key(), "z");
    EXPECT_EQ(base::json::TryParse("null"), Json(nullptr)) << "the text null is not a failure";

    const auto escaped = base::json::TryParse(R"({"a":"Zo\u00eb \ud83d\udcac"})");
    ASSERT_TRUE(escaped.has_value());
    EXPECT_EQ(base::json::GetText(*escaped, "a"), "Zoë 💬");
    // The emoji is U+1F4AC, above U+FFFF, so its escape needs the surrogate pair d83d dcac, while
    // ë fits in the single escape 00eb.
    EXPECT_EQ(base::json::Dump(*escaped, base::JsonAscii::Escape),
              R"({"a":"Zo\u00eb \ud83d\udcac"})");
}

TEST(JsonDump, ReplacesInvalidUtf8InsteadOfThrowing) {
    const Json value = {{"name", std::string("bad \xff byte")}};
    // The lone byte ff becomes U+FFFD, written as the three bytes ef bf bd; the text on both sides
    // of it survives.
    EXPECT_EQ(base::json::Dump(value), "{\"name\":\"bad \xef\xbf\xbd byte\"}");
}

TEST(JsonFields, ReadWithDefaultsAndNeverAssert) {
    const Json object = base::json::Parse(R"({
        "text": "hello", "int": 42, "negative": -7, "big": 9007199254740993,
        "float": 3.0, "fraction": 2.5, "numericText": "123", "paddedText": " 123",
        "floatText": "4.0", "huge": 1e300, "flag": true, "flagText": "False",
        "nothing": null, "object": {"k": 1}, "array": [1, 2]})");
    ASSERT_TRUE(object.is_object());
    using namespace base::json;

    // The default passed below is -1, so -1 in a column means the reader refused the value. The
    // key "big" is 2^53 + 1, which a double cannot hold: reading it through a double would give
    // another number. It is also too wide for 32 bits, hence -1 in the second column only.
    struct IntCase {
        const char* key;
        std::int64_t asInt64;
        std::int32_t asInt;
    };
    constexpr IntCase ints[] = {
        {"int", 42, 42},        {"negative", -7, -7},  {"big", 9007199254740993, -1},
        {"float", 3, 3},        {"fraction", -1, -1},  {"numericText", 123, 123},
        {"paddedText", -1, -1}, {"floatText", -1, -1}, {"huge", -1, -1},
        {"flag", -1, -1},       {"nothing", -1, -1},   {"object", -1, -1},
        {"missing", -1, -1},    {"text", -1, -1},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GetInt64(object, c.key, -1), c.asInt64);
        EXPECT_EQ(GetInt(object, c.key, -1), c.asInt);
    }

    EXPECT_EQ(GetText(object, "text"), "hello");
    EXPECT_EQ(GetText(object, "int", "dflt"), "dflt");
    EXPECT_EQ(GetText(object, "missing", "dflt"), "dflt");
    EXPECT_EQ(GetDouble(object, "fraction"), 2.5);
    // Numeric text with a fraction part is good enough for a double, though the integer readers
    // above refuse the same field.
    EXPECT_EQ(GetDouble(object, "floatText"), 4.0);
    EXPECT_EQ(GetDouble(object, "int"), 42.0);
    EXPECT_EQ(GetDouble(object, "text", -1.0), -1.0);
    EXPECT_TRUE(GetBool(object, "flag"));
    // The default is true, so false can only come from reading the text "False".
    EXPECT_FALSE(GetBool(object, "flagText", true));
    EXPECT_TRUE(GetBool(object, "int", true)) << "numbers are not booleans";
    EXPECT_EQ(GetObject(object, "object"), Json({{"k", 1}}));
    // A value of the wrong kind gives an empty object instead of the array itself, so callers can
    // go on reading fields from the answer.
    EXPECT_TRUE(GetObject(object, "array").is_object());
    EXPECT_TRUE(GetObject(object, "array").empty());
    EXPECT_EQ(GetArray(object, "array").size(), 2u);
    EXPECT_TRUE(GetArray(object, "missing").is_array());
    // A key holding null is present; only a key that is not there counts as missing.
    EXPECT_TRUE(Has(object, "nothing"));
    EXPECT_FALSE(Has(object, "missing"));

    // Reads on values that are not objects answer defaults too.
    for (const Json& notObject : {Json(nullptr), Json(5), Json("text"), Json::array({1})}) {
        EXPECT_EQ(Find(notObject, "k"), nullptr);
        EXPECT_EQ(GetInt(notObject, "k", 9), 9);
        EXPECT_EQ(GetText(notObject, "k", "d"), "d");
    }
}

TEST(JsonFields, IntegerLimitsAreRespected) {
    using namespace base::json;
    // Each value sits on a limit or just past it: 1 << 31 is 2147483648, one more than the largest
    // 32-bit integer, and "two63" is one more than the largest 64-bit one. Converting such a
    // double to an integer is undefined in C++, so the range has to be tested before the cast.
    const Json object = {{"max32", std::numeric_limits<std::int32_t>::max()},
                         {"over32", std::int64_t{1} << 31},
                         {"maxU64", std::numeric_limits<std::uint64_t>::max()},
                         {"min64", std::numeric_limits<std::int64_t>::min()},
                         {"two63", 9223372036854775808.0}};
    EXPECT_EQ(GetInt(object, "max32"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(GetInt(object, "over32", -1), -1);
    EXPECT_EQ(GetInt64(object, "over32"), std::int64_t{1} << 31);
    EXPECT_EQ(GetInt64(object, "maxU64", -1), -1);
    EXPECT_EQ(GetInt64(object, "min64"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(GetInt64(object, "two63", -1), -1);
}

TEST(JsonValueText, GivesTheTextOfEveryKind) {
    struct Case {
        const char* json;
        const char* text;
    };
    // Whole doubles lose their fraction and the sign of zero, exponents have at least two digits,
    // booleans are capitalised, and objects and arrays come out as compact JSON. A CR LF pair
    // inside a text becomes a single LF.
    constexpr Case cases[] = {
        {R"("plain")", "plain"},
        {R"("line\r\nbreak")", "line\nbreak"},
        {R"("quote \" and slash \/")", "quote \" and slash /"},
        {R"("Léa \u00e9")", "Léa é"},
        {"1", "1"},
        {"1.0", "1"},
        {"-0.0", "0"},
        {"123456789", "123456789"},
        {"9007199254740992.0", "9007199254740992"},
        {"9007199254740993", "9007199254740993"},
        {"18446744073709551615", "18446744073709551615"},
        {"0.1", "0.1"},
        {"2.5", "2.5"},
        {"-1.25", "-1.25"},
        {"1e300", "1e+300"},
        {"1.5e-7", "1.5e-07"},
        {"true", "True"},
        {"false", "False"},
        {"null", "null"},
        {R"({"b":1,"a":[1,"x"]})", R"({"b":1,"a":[1,"x"]})"},
        {"[]", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto value = base::json::TryParse(c.json);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(base::json::ValueText(*value), c.text);
    }
    const Json record = {{"RoomId", 123456789}, {"Name", "Léa"}, {"IsBot", false}};
    EXPECT_EQ(base::json::GetValueText(record, "RoomId"), "123456789");
    EXPECT_EQ(base::json::GetValueText(record, "IsBot"), "False");
    EXPECT_EQ(base::json::GetValueText(record, "Missing", "-1"), "-1");
    // Every non-integral double reads back to itself from its text.
    for (double d : {0.1, 1.0 / 3.0, 123456.789, 1e-300, 2.0e53 + 0.5, 9007199254740994.0 * 3}) {
        // The comparison is exact on purpose: a third cut to 0.333333 would read back as a
        // different double.
        EXPECT_EQ(std::stod(base::json::NumberText(d)), d);
    }
}

TEST(JsonBase64, RoundTripsAValueAndRefusesBadText) {
    const Json value = {{"Name", "Zoë"}, {"Coins", 5}};
    const std::string text = base::json::ToBase64(value);
    // The JSON is 25 bytes because ë takes two; eight groups of three leave one byte over, hence
    // the two padding signs.
    EXPECT_EQ(text, "eyJOYW1lIjoiWm/DqyIsIkNvaW5zIjo1fQ==");
    EXPECT_EQ(base::json::FromBase64(text), value);

    base::LogCapture capture;
    // Text that is not Base64 also answers null, but logs an error where invalid JSON logs a
    // warning.
    EXPECT_TRUE(base::json::FromBase64("not base64!").is_null());
    EXPECT_TRUE(capture.Contains("not Base64", base::LogLevel::Error));
}
