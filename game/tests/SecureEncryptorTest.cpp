/*
 * Checks the cipher that hides the names and values of stored preferences, first on its own and
 * then through a running client and its preference file. An entry is found by encrypting its type
 * tag and key together, so encryption has to give the same text every time, in every run with the
 * same server key. Reading tells two situations apart: an entry that does not exist gives the
 * caller's default, while one that exists but cannot be read gives zero or an empty text. Tests
 * that need GameManager's cipher run inside RunClient, with a temporary data folder and content
 * that carries the server's key.
 */
#include <game/core/GameManager.h>
#include <game/core/SecureEncryptor.h>

#include <base/Log.h>
#include <engine/platform/App.h>
#include <engine/platform/Preferences.h>

#include "TestClient.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using game::GameManager;
using game::SecureEncryptor;
namespace gt = game::test;

namespace {

// Needs no client. The last test opens entries written through GameManager with it, so both must
// use the same key and starting vector.
SecureEncryptor GoldenEncryptor() { return SecureEncryptor(gt::GoldenKeyText(), SecureEncryptor::Iv{}); }

// Counts lines of level Error only; warnings and notes do not affect the expected two.
std::size_t ErrorCount(const base::LogCapture& capture) {
    std::size_t count = 0;
    for (const base::LogLine& line : capture.Lines()) count += line.level == base::LogLevel::Error ? 1 : 0;
    return count;
}

// Every (key, value) of the preference file, read with SQLite itself.
std::vector<std::pair<std::string, std::string>> StoredEntries(const std::filesystem::path& file) {
    std::vector<std::pair<std::string, std::string>> entries;
    sqlite3* db = nullptr;
    // Read-only mode does not create a missing file, so a run that stored nothing fails here.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file;
        // SQLite can hand out a connection even when opening fails, and it has to be closed too;
        // closing a null one does nothing.
        sqlite3_close(db);
        return entries;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM preferences", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
            // SQLite owns the column texts and they last only until the next step, so they are
            // copied at once. A NULL column becomes an empty text.
            entries.emplace_back(key ? key : "", value ? value : "");
        }
    } else {
        // The message belongs to the connection, so it has to be read before the close below.
        ADD_FAILURE() << sqlite3_errmsg(db);
    }
    // Comes before the close, because SQLite refuses to close a connection that still has an open
    // statement.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return entries;
}

}  // namespace

TEST(SecureEncryptor, GlobalCipherIsKeyedFromTheCurrentServerAndMatchesTheGoldenVector) {
    gt::TempFolder data;
    gt::TestContent content;
    gt::RunClient(data.Path(), content.Path(), [] {
        const SecureEncryptor& cipher = GameManager::MyEncryptor();
        // Two calls answer the same object, so a reference to it can be kept while the client
        // runs.
        EXPECT_EQ(&cipher, &GameManager::MyEncryptor());
        for (const base::Json& entry : base::json::GetArray(gt::EnvelopeVectors(), "texts")) {
            const std::string plain = base::json::GetText(entry, "plain");
            SCOPED_TRACE(plain);
            EXPECT_EQ(cipher.Encrypt(plain), base::json::GetText(entry, "cipher"));
        }
        EXPECT_EQ(cipher.Encrypt("_Int_isLogin"), "NokkmBBc6sQ/B/PxuhheSw==");
        // The entry name is the tag followed by the key, encrypted as one text: "_Int_" and
        // "isLogin" give the line above.
        EXPECT_EQ(cipher.EntryName(SecureEncryptor::kIntTag, "isLogin"), "NokkmBBc6sQ/B/PxuhheSw==");
    });
}

TEST(SecureEncryptor, EmptyTextIsOneBlockAndEncryptionIsDeterministic) {
    const SecureEncryptor cipher = GoldenEncryptor();
    const std::string empty = cipher.Encrypt("");
    // Padding turns the empty text into one full block of 16 bytes, which Base64 writes as 24
    // characters.
    EXPECT_EQ(empty.size(), 24u);
    EXPECT_EQ(cipher.Decrypt(empty, "fallback"), "");
    // Two separately built ciphers must agree, or stored entries could not be found again by name.
    EXPECT_EQ(cipher.Encrypt("same text"), GoldenEncryptor().Encrypt("same text"));
    // Integers are encrypted as their decimal text, so a number and its text are interchangeable
    // in storage.
    EXPECT_EQ(cipher.Encrypt(std::int32_t{-42}), cipher.Encrypt("-42"));
    EXPECT_EQ(cipher.Encrypt(std::int64_t{12345678901}), cipher.Encrypt("12345678901"));
}

TEST(SecureEncryptor, DecryptFallsBackSilentlyOnBlanksAndWithTwoLinesOnGarbage) {
    const SecureEncryptor cipher = GoldenEncryptor();
    {
        base::LogCapture capture;
        EXPECT_EQ(cipher.Decrypt("  \t ", "fb"), "fb");
        EXPECT_EQ(cipher.Decrypt("", "fb"), "fb");
        EXPECT_TRUE(capture.Lines().empty());
    }
    struct Case { std::string_view text, why; };
    // Each text gets one stage further than the one before. "AAAA" is valid Base64 but decodes to
    // 3 bytes; the last decodes to 16, a whole block, and fails only at the padding.
    constexpr Case cases[] = {
        {"not base64 at all!", "not Base64"},
        {"AAAA", "not whole blocks"},
        {"AAAAAAAAAAAAAAAAAAAAAA==", "bad padding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.why));
        base::LogCapture capture;
        EXPECT_EQ(cipher.Decrypt(c.text, "fb"), "fb");
        EXPECT_EQ(ErrorCount(capture), 2u);
        // The text that could not be read has to appear in the error.
        EXPECT_TRUE(capture.Contains(c.text, base::LogLevel::Error));
    }
}

TEST(SecureEncryptor, NumbersParseAsTheirTypeAndOtherwiseReadZero) {
    const SecureEncryptor cipher = GoldenEncryptor();
    struct Case { std::string_view text; std::int32_t asInt; std::int64_t asLong; double asDouble; };
    // The whole text has to fit the type, apart from surrounding blanks and a plus sign: "1.5" is
    // not cut to 1 for an integer, and 2147483648 neither wraps nor stops at the int32 maximum but
    // reads 0.
    const Case cases[] = {
        {"42", 42, 42, 42.0},
        {"-7", -7, -7, -7.0},
        {" +15 ", 15, 15, 15.0},
        {"2147483648", 0, 2147483648LL, 2147483648.0},  // beyond int32
        {"1.5", 0, 0, 1.5},
        {"abc", 0, 0, 0.0},
        {"", 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const std::string stored = cipher.Encrypt(c.text);
        EXPECT_EQ(cipher.DecryptInt(stored), c.asInt);
        EXPECT_EQ(cipher.DecryptLong(stored), c.asLong);
        EXPECT_EQ(cipher.DecryptDouble(stored), c.asDouble);
    }
    // Exact equality is intended: the number's text must parse back to the same float. "0.04" does
    // so without the extra digits the value would show as a double.
    EXPECT_EQ(cipher.DecryptFloat(cipher.Encrypt(0.04f)), 0.04f);
    EXPECT_EQ(SecureEncryptor::NumberText(0.04f), "0.04");
}

TEST(SecureEncryptor, StoredPropertiesReadDefaultsWhenMissingAndZeroWhenDamaged) {
    gt::TempFolder data;
    gt::TestContent content;
    gt::RunClient(data.Path(), content.Path(), [] {
        const SecureEncryptor& cipher = GameManager::MyEncryptor();
        EXPECT_EQ(cipher.GetInt("Camera3rdPValue", 50), 50);
        EXPECT_EQ(cipher.GetString("UserId", "-1"), "-1");

        cipher.SetInt("Camera3rdPValue", 70);
        EXPECT_EQ(cipher.GetInt("Camera3rdPValue", 50), 70);
        // Writes past the cipher, under the encrypted name it will look up, so the entry is found
        // but its value cannot be decrypted.
        engine::Preferences::SetString(cipher.EntryName(SecureEncryptor::kIntTag, "Camera3rdPValue"), "%%damaged%%");
        {
            base::LogCapture capture;
            EXPECT_EQ(cipher.GetInt("Camera3rdPValue", 50), 0);
            EXPECT_EQ(ErrorCount(capture), 2u);
        }
        // A damaged boolean (an Int entry read as == 1) reads false even when its default is true.
        engine::Preferences::SetString(cipher.EntryName(SecureEncryptor::kIntTag, "isBGMusic"), "");
        // The entry exists, so the default of 1 does not apply; its empty value reads 0, and 0 ==
        // 1 is false.
        EXPECT_EQ(cipher.GetInt("isBGMusic", 1) == 1, false);
        engine::Preferences::SetString(cipher.EntryName(SecureEncryptor::kStringTag, "PlayerName"), "!!");
        {
            base::LogCapture capture;
            // A damaged text reads empty and not "Guest", just as a damaged number reads 0 and not
            // its default.
            EXPECT_EQ(cipher.GetString("PlayerName", "Guest"), "");
        }

        // The same key under two tags is two entries.
        cipher.SetInt("Same", 5);
        // The tag is part of the encrypted name, so this does not overwrite the integer.
        cipher.SetString("Same", "five");
        EXPECT_EQ(cipher.GetInt("Same", 0), 5);
        EXPECT_EQ(cipher.GetString("Same", ""), "five");

        // Too large for 32 bits, so the value survives only if nothing on the way narrows it.
        cipher.SetLong("HighestEnemyKill", 12'345'678'901LL);
        EXPECT_EQ(cipher.GetLong("HighestEnemyKill", 0), 12'345'678'901LL);
        cipher.SetString("PlayerName", "José Müller 💬");
        EXPECT_EQ(cipher.GetString("PlayerName", ""), "José Müller 💬");  // UTF-8 survives
        cipher.SetDouble("Ratio", 0.1);
        EXPECT_EQ(cipher.GetDouble("Ratio", 0), 0.1);
        cipher.SetFloat("Speed", 0.04f);
        EXPECT_EQ(cipher.GetFloat("Speed", 0), 0.04f);
    });
}

TEST(SecureEncryptor, PreferenceFileOfOneRunIsReadByTheNextAndHoldsOnlyCipherText) {
    gt::TempFolder data;
    gt::TestContent content;
    // The first client has ended by the time the file is opened below, so its entries have to be
    // on disk by then.
    gt::RunClient(data.Path(), content.Path(), [] {
        const SecureEncryptor& cipher = GameManager::MyEncryptor();
        cipher.SetInt("isLogin", 1);
        cipher.SetString("UserId", "1234567890");
        cipher.SetLong("HighestEnemyKill", 10'000'001);
    });
    const std::vector<std::pair<std::string, std::string>> entries =
        StoredEntries(data / std::string(engine::Preferences::kFileName));
    ASSERT_EQ(entries.size(), 3u);
    const SecureEncryptor cipher = GoldenEncryptor();
    std::vector<std::string> names;
    for (const auto& [name, value] : entries) {
        EXPECT_EQ(name.find("isLogin"), std::string::npos);
        EXPECT_EQ(value.find("1234567890"), std::string::npos);
        // The inner cipher answers an optional instead of a fallback, so a failed decryption
        // shows. Both results are checked before they are dereferenced.
        const auto plainName = cipher.Cipher().Decrypt(name);
        const auto plainValue = cipher.Cipher().Decrypt(value);
        ASSERT_TRUE(plainName && plainValue) << name << " = " << value;
        names.push_back(*plainName);
    }
    // The query sets no order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"_Int_isLogin", "_Long_HighestEnemyKill", "_String_UserId"}));

    gt::RunClient(data.Path(), content.Path(), [] {
        const SecureEncryptor& next = GameManager::MyEncryptor();
        EXPECT_EQ(next.GetInt("isLogin", 0), 1);
        EXPECT_EQ(next.GetString("UserId", "-1"), "1234567890");
        EXPECT_EQ(next.GetLong("HighestEnemyKill", 0), 10'000'001);
    });

    // Another server's key names every entry differently: all read as absent.
    gt::TestServer other;
    other.keyText = "another server key";
    gt::TestContent otherContent(other);
    gt::RunClient(data.Path(), otherContent.Path(), [] {
        // The default "-1" comes back and not an empty text: the old entry is never found under
        // the new name, so it does not count as damaged.
        EXPECT_EQ(GameManager::MyEncryptor().GetString("UserId", "-1"), "-1");
    });
}
