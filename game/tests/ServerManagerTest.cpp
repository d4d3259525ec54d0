/*
 * Checks how server entries are read from the settings and how their stored keys are encrypted and
 * opened with a salt. ServerDetail covers a single entry and its key handling, and ServerManager
 * holds the list and picks the current one. Tests that go through ServerManager::serverManager()
 * run in a client with its own content folder, because the settings are read from there; the rest
 * call the static functions directly. Bad input is expected to show up as a logged error and a
 * usable fallback, not as a crash.
 */
#include <game/server/ServerManager/ServerManager.h>

#include <base/Log.h>
#include <engine/platform/Files.h>

#include "TestClient.h"

#include <gtest/gtest.h>

#include <string>

using game::ServerDetail;
using game::ServerManager;
namespace gt = game::test;

TEST(ServerDetail, StoredKeysRoundTripForAnyUtf8Text) {
    // The samples cover the empty text, plain ASCII, characters of several bytes and a text longer
    // than one block. 100 bytes are padded to 112, the next multiple of 16.
    const std::string texts[] = {"", "SquadfallDevServerKey2026", "Zoë 💬 ¡Hola!", std::string(100, 'k')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const base::Bytes stored = ServerDetail::EncryptStringToBytes(text, gt::kTestSalt);
        EXPECT_EQ(stored.size() % 16, 0u);
        EXPECT_GT(stored.size(), text.size());  // PKCS7 always adds padding: the empty text is one block
        EXPECT_EQ(ServerDetail::DecryptStringFromBytes(stored, gt::kTestSalt), text);
    }
}

TEST(ServerDetail, KeyFromSaltIsItsSha256) {
    // printf %s 00112233445566778899aabbccddeeff001122334455667788 | sha256sum
    const auto key = ServerDetail::GenerateKeyFromSalt(gt::kTestSalt);
    // The expected digest was worked out with a separate tool, so it pins the derivation itself. A
    // change there would still pass the round trip above but would leave keys that are already
    // stored unreadable.
    EXPECT_EQ(base::ToHex(key), "d9ece4c6f9e48c0ba39e832c656d226839afa3fdbaf595766ea28630be64ddc1");
}

TEST(ServerDetail, KeyUnderAnotherSaltAnswersEmptyWithAnError) {
    const base::Bytes stored = ServerDetail::EncryptStringToBytes("secret key text", gt::kTestSalt);
    base::LogCapture capture;
    const std::string opened = ServerDetail::DecryptStringFromBytes(stored, "ffffffffffffffffffffffffffffffffffffffffffffffffff");
    // A wrong key yields garbage that almost never ends in valid padding; either way it is not the key.
    EXPECT_NE(opened, "secret key text");
    // Three bytes are not a whole 16-byte block, so this input is refused whatever the key. It
    // also makes sure the error below is logged even if the wrong key happens to give valid
    // padding.
    EXPECT_EQ(ServerDetail::DecryptStringFromBytes(base::Bytes{1, 2, 3}, gt::kTestSalt), "");
    EXPECT_TRUE(capture.Contains("does not open", base::LogLevel::Error));
}

TEST(ServerManager, ReadsTheCurrentServerAndOpensItsKeysWithTheSaltSetting) {
    gt::TempFolder data;
    gt::TestServer server;
    // The fields must be filled in before TestContent is built from the server, since that is
    // where the settings for the client come from.
    server.keyText = "the key text";
    server.bundleKeyText = "the bundle key";
    server.isEncrepted = false;
    server.enableAnalytics = true;
    server.baseUrl = "http://example.test/api";
    gt::TestContent content(server);
    gt::RunClient(data.Path(), content.Path(), [] {
        const ServerManager& settings = ServerManager::serverManager();
        // Both calls must give the same object, so references into it, like the current server
        // below, stay good between calls.
        EXPECT_EQ(&settings, &ServerManager::serverManager());
        ASSERT_EQ(settings.serverList.size(), 1u);
        EXPECT_TRUE(settings.logSendData && settings.logResponceData && settings.logStateData && settings.logImageData);
        const ServerDetail& current = settings.currentServer();
        EXPECT_EQ(current.serverName, "Test");
        EXPECT_FALSE(current.isEncrepted);
        EXPECT_TRUE(current.enableAnalytics);
        EXPECT_EQ(ServerDetail::encryptionSalt(), gt::kTestSalt);
        EXPECT_EQ(current.GetEncryptionKey(), "the key text");
        EXPECT_EQ(current.GetAssetBundleAPIKey(), "the bundle key");
        // A path is glued on as it is: a base without "/" runs into it.
        EXPECT_EQ(current.serverBaseUrl + "auth/login", "http://example.test/apiauth/login");
    });
}

TEST(ServerManager, EntryDefaultsAndBadSettingsAreLoggedNotFatal) {
    const ServerDetail defaults = ServerDetail::FromJson(base::Json::object());
    // An entry that says nothing about encryption is treated as encrypted, so leaving the field
    // out cannot switch it off.
    EXPECT_TRUE(defaults.isEncrepted);
    EXPECT_FALSE(defaults.enableAnalytics);
    EXPECT_TRUE(defaults.encryptionKeyData.empty());

    base::LogCapture capture;
    // Index 3 is outside a list of one. The settings still load, the error names the list size,
    // and currentServer() can still be called.
    const ServerManager outside = ServerManager::FromJson(
        base::Json{{"_currentServerIndex", 3}, {"serverList", base::Json::array({base::Json::object()})}});
    EXPECT_TRUE(capture.Contains("outside its 1 servers", base::LogLevel::Error));
    EXPECT_EQ(outside.currentServer().serverBaseUrl, "");

    capture.Clear();
    // Text that is not base64 leaves the key data empty and logs the field's name. The flag is
    // sent as the number 1 and ends up true, which is also its default.
    const ServerDetail bad = ServerDetail::FromJson(base::Json{{"encryptionKeyData", "not base64!"}, {"isEncrepted", 1}});
    EXPECT_TRUE(bad.encryptionKeyData.empty());
    EXPECT_TRUE(bad.isEncrepted);
    EXPECT_TRUE(capture.Contains("encryptionKeyData", base::LogLevel::Error));
}

TEST(ServerManager, MissingSettingsFileGivesNoServer) {
    gt::TempFolder data;
    // An empty folder serves as the content, so there is no settings file to find.
    gt::TempFolder content;
    gt::RunClient(data.Path(), content.Path(), [] {
        // The capture has to exist before the first serverManager() call, because that call reads
        // the file and logs the error.
        base::LogCapture capture;
        const ServerManager& settings = ServerManager::serverManager();
        EXPECT_TRUE(settings.serverList.empty());
        EXPECT_TRUE(capture.Contains("cannot read the server settings", base::LogLevel::Error));
        EXPECT_EQ(settings.currentServer().GetEncryptionKey(), "");
    });
}

TEST(ServerManager, ShippedSettingsOpenWithTheShippedSalt) {
    gt::TempFolder data;
    gt::RunClient(data.Path(), std::string(SF_SOURCE_DIR) + "/content", [] {
        base::LogCapture capture;
        const ServerManager& settings = ServerManager::serverManager();
        ASSERT_FALSE(settings.serverList.empty());
        const ServerDetail& current = settings.currentServer();
        EXPECT_FALSE(current.GetEncryptionKey().empty());
        EXPECT_FALSE(current.GetAssetBundleAPIKey().empty());
        // Paths are appended to the base as they are, so without the closing "/" the shipped
        // address would run into the first path segment.
        EXPECT_TRUE(current.serverBaseUrl.ends_with("/"));
        EXPECT_FALSE(capture.Contains("", base::LogLevel::Error));
    });
}
