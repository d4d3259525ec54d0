/*
 * Checks the digests, AES-CBC and the hex writer against published vectors, and decryption against
 * encryption. The AES tests also pin down two kinds of failure: a wrong key, IV or input size
 * passed by the caller gives no result and a log line, while cipher text that cannot be decrypted
 * gives no result and stays silent. LogCapture is what tells the two apart.
 */
#include <base/Crypto.h>
#include <base/Log.h>

#include "GoldenVectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using test::FromHex;

TEST(Sha256, MatchesPublishedDigests) {
    struct Case {
        // A std::string, because one row is built at run time from a million letters.
        std::string input;
        const char* hex;
    };
    // FIPS 180-2 / NIST examples, and the empty message.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters so that the million-letter row does not fill the failure message.
        SCOPED_TRACE(c.input.substr(0, 60));
        EXPECT_EQ(base::Sha256Hex(c.input), c.hex);
        // Compares the raw bytes too, since the check above also depends on how the digest is
        // written as hex.
        EXPECT_EQ(base::Sha256(c.input), FromHex(c.hex));
    }
    EXPECT_EQ(base::Sha256Hex("abc", base::HexCase::Upper),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST(Md5, MatchesTheReferenceSuiteInUpperCase) {
    struct Case {
        const char* input;
        const char* hex;
    };
    // The test suite of the MD5 definition.
    constexpr Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(base::Md5HexUpper(c.input), c.hex);
        // An MD5 digest is 128 bits, so it has 16 bytes whatever the length of the input, the
        // empty one included.
        EXPECT_EQ(base::Md5(std::string_view(c.input)).size(), 16u);
    }
}

TEST(AesCbc, MatchesTheNistCbcAes256Example) {
    // NIST SP 800-38A, F.2.5 / F.2.6 (CBC-AES256), four blocks, no padding.
    const auto key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const auto iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const auto plain = FromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const auto cipher = FromHex(
        "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
        "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");

    // Padding is switched off because the default would add a fifth block, and the result would no
    // longer equal the 64 published bytes.
    EXPECT_EQ(base::AesCbcEncrypt(key, iv, plain, base::AesPadding::None), cipher);
    EXPECT_EQ(base::AesCbcDecrypt(key, iv, cipher, base::AesPadding::None), plain);

    // With PKCS7 the same blocks come first, followed by one whole padding block.
    const auto padded = base::AesCbcEncrypt(key, iv, plain);
    // Fatal checks here and on the next line: the code below dereferences the result and reads 64
    // bytes from it, which must exist.
    ASSERT_TRUE(padded.has_value());
    ASSERT_EQ(padded->size(), cipher.size() + 16);
    // Each CBC block depends only on itself and the blocks before it, so a padding block at the
    // end leaves the first four unchanged.
    EXPECT_TRUE(std::equal(cipher.begin(), cipher.end(), padded->begin()));
    EXPECT_EQ(base::AesCbcDecrypt(key, iv, *padded), plain);
}

TEST(AesCbc, PadsEveryLengthToTheNextWholeBlock) {
    const base::Bytes key(32, 7);
    const base::Bytes iv(16, 0);
    // The sizes lie on and next to the block edges, where the amount of padding jumps.
    for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 100u}) {
        SCOPED_TRACE(size);
        const base::Bytes plain(size, 0xAB);
        const auto cipher = base::AesCbcEncrypt(key, iv, plain);
        ASSERT_TRUE(cipher.has_value());
        // PKCS7 adds 1 to 16 bytes, so a text that already fills its last block gets one more: 0
        // and 15 give 16, 16 and 17 give 32, and 100 gives 112.
        EXPECT_EQ(cipher->size(), (size / 16 + 1) * 16);
        EXPECT_EQ(base::AesCbcDecrypt(key, iv, *cipher), plain);
    }
}

TEST(AesCbc, RefusesBadSizesAndBadInputWithoutThrowing) {
    // The first key and IV have the right sizes, 32 and 16 bytes, so each refused call below has
    // one wrong size only.
    const base::Bytes key(32, 1), shortKey(16, 1), iv(16, 0), shortIv(8, 0);
    const base::Bytes block(16, 2);
    // Created before the calls, so that their log lines are counted.
    base::LogCapture capture;

    EXPECT_FALSE(base::AesCbcEncrypt(shortKey, iv, block).has_value());
    EXPECT_FALSE(base::AesCbcEncrypt(key, shortIv, block).has_value());
    EXPECT_FALSE(base::AesCbcDecrypt(shortKey, iv, block).has_value());
    // Without padding nothing fills up the missing byte, so 15 bytes cannot be encrypted.
    EXPECT_FALSE(base::AesCbcEncrypt(key, iv, base::Bytes(15, 0), base::AesPadding::None));
    EXPECT_EQ(capture.Lines().size(), 4u) << "misuse is logged";

    // Drops the four lines counted above, so that the last check covers only the calls from here
    // on.
    capture.Clear();
    // Outside input that fails is only answered; the caller decides how to report it.
    EXPECT_FALSE(base::AesCbcDecrypt(key, iv, base::Bytes{}).has_value());
    EXPECT_FALSE(base::AesCbcDecrypt(key, iv, base::Bytes(15, 0)).has_value());
    // Encrypted without padding, so decryption with padding finds 0x41 as the last byte. That is
    // 65, above the largest PKCS7 value of 16, and must be refused.
    const auto raw = base::AesCbcEncrypt(key, iv, base::Bytes(16, 'A'), base::AesPadding::None);
    ASSERT_TRUE(raw.has_value());
    EXPECT_FALSE(base::AesCbcDecrypt(key, iv, *raw).has_value()) << "0x41 is no PKCS7 padding";
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(Hex, WritesTwoDigitsPerByteInEitherCase) {
    // The first two bytes show that leading zeros are kept, the last two that the letters follow
    // the chosen case.
    const base::Bytes bytes{0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(base::ToHex(bytes), "000fa5ff");
    EXPECT_EQ(base::ToHex(bytes, base::HexCase::Upper), "000FA5FF");
    EXPECT_EQ(base::ToHex(base::Bytes{}), "");
}
