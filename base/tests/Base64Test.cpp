/*
 * Checks the Base64 encoder and decoder against known pairs, all 256 byte values and malformed
 * texts. The decoder is strict by default and refuses even a line break; the Skip option passes
 * over white space but still refuses other foreign characters. Table rows run under a trace, so a
 * failure names its case.
 */
#include <base/Base64.h>

#include <gtest/gtest.h>

#include <string>

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    constexpr Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(base::Base64Encode(std::string_view(c.plain)), c.encoded);
        EXPECT_EQ(base::Base64DecodeText(c.encoded), c.plain);
    }
}

TEST(Base64, RoundTripsEveryByteValue) {
    base::Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    const std::string text = base::Base64Encode(all);
    // 256 bytes are 85 groups of three and one byte over, so the text ends in padding and "="
    // belongs to the allowed set.
    EXPECT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
        std::string::npos);
    EXPECT_EQ(base::Base64Decode(text), all);
    // These two bytes split into the six-bit values 62, 63 and 60, so both symbols that the
    // URL-safe alphabet replaces appear.
    EXPECT_EQ(base::Base64Encode(base::Bytes{0xfb, 0xff}), "+/8=");
}

TEST(Base64, RejectsMalformedText) {
    struct Case {
        // A std::string, since a char pointer would end at the NUL byte in one of the rows.
        std::string text;
        const char* why;
    };
    // Where the fault is not the length, many rows keep a multiple of four so that the length
    // check cannot refuse them first. The NUL row is cut from nine bytes to eight for this.
    const Case cases[] = {
        {"Zg", "length not a multiple of four"},
        {"Zg=", "length not a multiple of four"},
        {"Zm9vY", "length not a multiple of four"},
        {"Zg===", "three padding characters"},
        {"Z===", "padding where a symbol must be"},
        {"====", "padding only"},
        {"=Zg=", "padding at the start"},
        {"Zg==Zm8=", "padding inside the text"},
        {"Zm9v!A==", "character outside the alphabet"},
        {"-_8=", "URL-safe alphabet"},
        {"Zm9v\n", "line break"},
        {"Zm 9v", "blank inside"},
        {std::string("Zm9v\0Zm9v", 9).substr(0, 8), "NUL byte"},
        {"Zm\xc3\xa9", "non-ASCII byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(base::Base64Decode(c.text).has_value());
    }
}

TEST(Base64, SkipsWhiteSpaceOnlyWhenAskedTo) {
    struct Case {
        const char* text;
        const char* plain;
    };
    constexpr Case cases[] = {
        {" Zm9v ", "foo"}, {"Zm9v\r\nYmFy", "foobar"}, {"Zm 8=", "fo"}, {"\tZg=\t=", "f"},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same text must fail without the option, which shows that the white space alone makes
        // the difference.
        EXPECT_FALSE(base::Base64Decode(c.text).has_value());
        EXPECT_EQ(base::Base64DecodeText(c.text, base::Base64Spaces::Skip), c.plain);
    }
    EXPECT_FALSE(base::Base64Decode(" Zm9v! ", base::Base64Spaces::Skip).has_value());
}
