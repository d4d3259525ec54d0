/*
 * Holds the text cipher to fixed vectors, so that texts written elsewhere with the same key stay
 * readable. The pass text is hashed to a key, the plain text is encrypted and written as Base64,
 * and decryption goes the same way back. Decrypt reports failure as an empty optional and logs
 * nothing; DecryptOr adds the fallback and the logging. Log captures are opened just before the
 * calls whose silence or output is checked.
 */
#include <base/Crypto.h>
#include <base/Log.h>
#include <base/TextCipher.h>

#include "GoldenVectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

base::TextCipher GoldenCipher() {
    return base::TextCipher(base::json::GetText(test::EnvelopeVectors(), "key_text"));
}

}  // namespace

TEST(TextCipher, KeyIsTheSha256OfThePassText) {
    const base::Json& vectors = test::EnvelopeVectors();
    const std::string keyText = base::json::GetText(vectors, "key_text");
    EXPECT_EQ(base::Sha256Hex(keyText), base::json::GetText(vectors, "key_sha256_hex"));

    base::TextCipher::Key key{};
    const auto keyBytes = test::FromHex(base::json::GetText(vectors, "key_sha256_hex"));
    // This must stop the test on a wrong length, since the copy below writes into an array of
    // fixed size.
    ASSERT_EQ(keyBytes.size(), key.size());
    std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
    const auto fromKey = base::TextCipher::FromKey(key);
    // Equal cipher texts stand in for equal keys, which works because encryption is deterministic.
    EXPECT_EQ(fromKey.Encrypt("_Int_isLogin"), GoldenCipher().Encrypt("_Int_isLogin"));
}

TEST(TextCipher, MatchesTheGoldenCipherTextsBothWays) {
    const base::TextCipher cipher = GoldenCipher();
    const base::Json& texts = base::json::GetArray(test::EnvelopeVectors(), "texts");
    // Without this, an unreadable vector file would give an empty array and the loop would pass
    // without checking a thing.
    ASSERT_GE(texts.size(), 5u);
    for (const base::Json& entry : texts) {
        const std::string plain = base::json::GetText(entry, "plain");
        const std::string expected = base::json::GetText(entry, "cipher");
        SCOPED_TRACE(plain);
        EXPECT_EQ(cipher.Encrypt(plain), expected);
        EXPECT_EQ(cipher.Decrypt(expected), plain);
        EXPECT_EQ(cipher.DecryptOr(expected, "fallback"), plain);
    }
}

TEST(TextCipher, EmptyTextIsOnePaddingBlockAndEncryptionIsDeterministic) {
    const base::TextCipher cipher("any pass text");
    const std::string empty = cipher.Encrypt("");
    // Padding turns the empty text into one block of 16 bytes, and Base64 writes 16 bytes as 24
    // characters.
    EXPECT_EQ(empty.size(), 24u);
    EXPECT_EQ(cipher.Decrypt(empty), "");
    EXPECT_EQ(cipher.Encrypt("same"), base::TextCipher("any pass text").Encrypt("same"));
    EXPECT_NE(cipher.Encrypt("same"), base::TextCipher("other pass text").Encrypt("same"));

    base::TextCipher::Iv iv{};
    // One changed bit in the initial vector is enough to change the cipher text; the same cipher
    // still reads it back.
    iv[15] = 1;
    const base::TextCipher withIv("any pass text", iv);
    EXPECT_NE(withIv.Encrypt("same"), cipher.Encrypt("same"));
    EXPECT_EQ(withIv.Decrypt(withIv.Encrypt("same")), "same");
}

TEST(TextCipher, DecryptIgnoresWhiteSpaceInsideTheBase64) {
    const base::TextCipher cipher = GoldenCipher();
    const std::string text = cipher.Encrypt("José Müller, Ñandú");
    // The line break comes after 10 characters, in the middle of a Base64 group of four, so white
    // space has to be removed before the groups are decoded.
    const std::string spaced = ' ' + text.substr(0, 10) + "\r\n" + text.substr(10) + " ";
    EXPECT_EQ(cipher.Decrypt(spaced), "José Müller, Ñandú");
}

TEST(TextCipher, BlankTextAnswersTheFallbackWithoutLogging) {
    const base::TextCipher cipher = GoldenCipher();
    base::LogCapture capture;
    for (const char* blank : {"", " ", "\t\r\n  "}) {
        SCOPED_TRACE(blank);
        // Blank text means that nothing was stored, so the fallback is an ordinary answer and not
        // worth a log line.
        EXPECT_EQ(cipher.DecryptOr(blank, "fallback"), "fallback");
        EXPECT_FALSE(cipher.Decrypt(blank).has_value());
    }
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(TextCipher, UndecipherableTextLogsWhyAndTheTextThenAnswersTheFallback) {
    const base::TextCipher cipher = GoldenCipher();
    for (const base::Json& bad : base::json::GetArray(test::EnvelopeVectors(), "undecipherable")) {
        const std::string data = base::json::GetText(bad, "data");
        SCOPED_TRACE(base::json::GetText(bad, "name"));
        base::LogCapture capture;
        EXPECT_FALSE(cipher.Decrypt(data).has_value());
        EXPECT_TRUE(capture.Lines().empty()) << "Decrypt itself logs nothing";

        EXPECT_EQ(cipher.DecryptOr(data, ""), "");
        // The first line gives the reason and the second the text itself. The fallback here is
        // empty, so the log is what tells a failure from a text that was really empty.
        ASSERT_EQ(capture.Lines().size(), 2u);
        EXPECT_EQ(capture.Lines()[0].level, base::LogLevel::Error);
        EXPECT_NE(capture.Lines()[0].text.find("Decryption failed"), std::string::npos);
        EXPECT_EQ(capture.Lines()[1].text, data);
    }
}

TEST(TextCipher, LogsOnlyTheHeadOfAHugeUndecipherableText) {
    const base::TextCipher cipher = GoldenCipher();
    const std::string huge(100000, '!');
    base::LogCapture capture;
    EXPECT_EQ(cipher.DecryptOr(huge, "x"), "x");
    ASSERT_EQ(capture.Lines().size(), 2u);
    // The logged line is cut to roughly its first thousand characters and states the full length,
    // so a huge reply cannot flood the log.
    EXPECT_LT(capture.Lines()[1].text.size(), 1100u);
    EXPECT_NE(capture.Lines()[1].text.find("100000 characters"), std::string::npos);
}

TEST(TextCipher, RawBytesRoundTripUtf8TextAndEmptyText) {
    // The pass text has 50 characters, more than the 32 bytes of the key; hashing makes any length
    // usable.
    const base::TextCipher cipher("0123456789abcdef0123456789abcdef0123456789abcdef01");
    for (const char* text : {"", "plain ASCII key", "clé secrète ✓"}) {
        SCOPED_TRACE(text);
        const base::Bytes bytes = cipher.EncryptBytes(base::AsBytes(text));
        // Padding adds between 1 and 16 bytes, so the size is a multiple of 16 and never zero,
        // even for an empty text.
        EXPECT_EQ(bytes.size() % 16, 0u);
        EXPECT_GE(bytes.size(), 16u);
        const auto back = cipher.DecryptBytes(bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(base::ToText(*back), text);
    }
    // Fifteen bytes are no whole block, so they are refused before any padding is looked at.
    EXPECT_FALSE(cipher.DecryptBytes(base::Bytes(15, 0)).has_value());
}
