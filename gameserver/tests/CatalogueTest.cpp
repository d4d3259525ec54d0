/*
 * Checks that the content folder, the server's defaults and the client's shipped data agree with
 * one another. The seed documents are compared with the item catalogue, the client's server entry
 * with the default ServerSettings, and the test fixture's item list with the real one. Two tests
 * damage the data on purpose, in memory or in a temporary copy, to see that the problem is named
 * precisely.
 */
#include "documents/Documents.h"
#include "transport/BundleStore.h"
#include "transport/WebService.h"

#include <catalogue/Catalogue.h>
#include <gameserver/Settings.h>

#include <base/Base64.h>
#include <base/Crypto.h>
#include <base/Json.h>

#include <sf_test/JsonFile.h>
#include <sf_test/TempFolder.h>

#include "ServerFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace gameserver::test {
namespace {

using base::Json;

// SF_SOURCE_DIR is set by the build, so the tests find these folders whatever directory they are
// started from.
const std::string kContent = std::string(SF_SOURCE_DIR) + "/content";
const std::string kFixture = std::string(SF_SOURCE_DIR) + "/gameserver/tests/data/content";

Json ReadJson(const std::string& path) { return sf_test::ReadJsonObject(path); }

// Returns null after recording the reader's error. EXPECT_TRUE does not stop the caller, so each
// test has to assert the pointer before using it.
std::unique_ptr<catalogue::Catalogue> Load(const std::string& contentDir) {
    auto catalogue = catalogue::LoadCatalogue(contentDir);
    EXPECT_TRUE(catalogue) << catalogue.Error();
    return catalogue ? std::move(catalogue).Value() : nullptr;
}

/// The seed documents of the content folder name only items and maps of the client's
/// catalogue, and the asset rows publish the prices the client ships, so a fresh server and a
/// fresh client agree before any operator changes a price.
TEST(Catalogue, SeedDocumentsMatchTheClientCatalogue) {
    // The fixture folder is held to the same rules as the real content, since other tests start
    // servers from it.
    for (const std::string& folder : {kContent, kFixture}) {
        SCOPED_TRACE(folder);
        const auto catalogue = Load(folder);
        ASSERT_TRUE(catalogue);
        const Json settings = ReadJson(folder + "/" + std::string(documents::kSettingsSeed));
        const Json assets = ReadJson(folder + "/" + std::string(documents::kAssetsSeed));
        for (const std::string& problem : documents::CheckSeedIds(settings, assets, *catalogue)) ADD_FAILURE() << problem;
        EXPECT_EQ(documents::ValidateSettingsDocument(settings), "");
        for (const Json& row : assets["Assets"]) {
            const catalogue::CatalogueItem* item = catalogue->Find(base::json::GetText(row, "AssetId"));
            // A row with an unknown id was already reported by CheckSeedIds above. Skipping it
            // avoids a null pointer and a second failure for the same mistake.
            if (item == nullptr) continue;
            SCOPED_TRACE(item->AssetId);
            EXPECT_EQ(base::json::GetInt64(row, "PriceInGoldCoins"), item->PriceInGoldCoins);
            EXPECT_EQ(base::json::GetInt64(row, "PriceInSpaceCoins"), item->PriceInSpaceCoins);
            EXPECT_EQ(base::json::GetInt64(row, "AdsToWatchForReward"), item->AdsToWatchForReward);
            EXPECT_EQ(base::json::GetInt64(row, "GoldCoinsRewardForDuplicate"), item->GoldCoinsRewardForDuplicate);
            EXPECT_EQ(base::json::GetInt64(row, "BuyThrough"), static_cast<int>(item->BuyThrough));
            // The seed rows write flags as 0 or 1 while the catalogue holds booleans, hence the
            // comparison with 1 first.
            EXPECT_EQ(base::json::GetInt64(row, "IsFree") == 1, item->IsFree);
            EXPECT_EQ(base::json::GetInt64(row, "IsActive") == 1, item->IsActive);
        }
    }
}

// Plants five mistakes in otherwise good documents and expects six messages: renaming the first
// asset row produces an unknown id and also leaves the original item without a row.
TEST(Catalogue, SeedIdsThatDoNotFitAreNamed) {
    const auto catalogue = Load(kContent);
    ASSERT_TRUE(catalogue);
    Json settings = ReadJson(kContent + "/" + std::string(documents::kSettingsSeed));
    Json assets = ReadJson(kContent + "/" + std::string(documents::kAssetsSeed));
    settings["AssetPacks"]["Long"][0]["PackAssets"][1] = "Head_4";
    settings["DailyRewards"]["Rewards"][0]["AssetIds"] = Json::array({"Gone_1"});
    // Index 0 is a valid map and 7 is not, so only the second element, [1], may be reported.
    settings["CustomRoom"]["DeathMatchLevelOptions"] = Json::array({0, 7});
    assets["Assets"][0]["AssetId"] = "Unknown_1";
    assets["Assets"][1]["AssetType"] = 9;
    const std::vector<std::string> problems = documents::CheckSeedIds(settings, assets, *catalogue);
    // The id is read from disk again because the copy in memory has just been overwritten.
    const std::string first = base::json::GetText(ReadJson(kContent + "/" + std::string(documents::kAssetsSeed))["Assets"][0], "AssetId");
    const std::vector<std::string> expected = {
        "server/assets.json: Assets[0].AssetId: Unknown_1 is not an item of the catalogue",
        "server/assets.json: Assets[1].AssetType: ",
        "server/assets.json: Assets: no row for the catalogue item " + first,
        "server/settings.json: AssetPacks.Long[0].PackAssets[1]: \"Head_4\" is not an item of the catalogue",
        "server/settings.json: DailyRewards.Rewards[0].AssetIds[0]: \"Gone_1\" is not an item of the catalogue",
        "server/settings.json: CustomRoom.DeathMatchLevelOptions[1]: 7 is not a team map index",
    };
    ASSERT_EQ(problems.size(), expected.size()) << (problems.empty() ? "" : problems.back());
    // Only the start of each message is compared, which lets the AssetType entry leave the rest of
    // its text open. The order counts too: problems in the assets come before those in the
    // settings.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(problems[i].rfind(expected[i], 0), 0u) << problems[i];
}

// Decrypts a key as stored in the client's settings: Base64 first, then AES in CBC mode with the
// SHA-256 of the salt as a 32-byte key and a zero initialisation vector. Returns an empty string
// if either the decoding or the decryption fails.
std::string OpenClientKey(const std::string& base64, const std::string& salt) {
    const auto cipher = base::Base64Decode(base64);
    if (!cipher) return {};
    const base::Bytes key = base::Sha256(salt);
    const std::array<std::uint8_t, base::kAesBlockSize> iv{};
    const auto plain = base::AesCbcDecrypt(key, iv, *cipher);
    return plain ? std::string(plain->begin(), plain->end()) : std::string();
}

/// The client's built-in server entry reaches a server started with the default settings:
/// same port, the paths the listener serves, and the same two keys.
TEST(Catalogue, ClientServerEntryMatchesTheDefaultSettings) {
    const Json servers = ReadJson(kContent + "/Resources/ServerSetting.json");
    const std::string salt = base::json::GetText(ReadJson(kContent + "/Resources/BuildSettings.json"), "encryptionSalt");
    ASSERT_EQ(salt.size(), 50u);
    const Json& list = base::json::GetArray(servers, "serverList");
    // The cast turns a negative index into a huge one, so the single comparison below catches both
    // ends of the range before the list is accessed.
    const auto current = static_cast<std::size_t>(base::json::GetInt(servers, "_currentServerIndex"));
    ASSERT_LT(current, list.size());
    const Json& entry = list[current];
    const ServerSettings defaults;
    const std::string origin = "http://" + defaults.listenAddress + ":" + std::to_string(defaults.port);
    EXPECT_EQ(base::json::GetText(entry, "serverBaseUrl"), origin + std::string(transport::kWebPrefix));
    EXPECT_EQ(base::json::GetText(entry, "socketServerURL"), origin + "/");
    // The client glues "asset-bundle-versions/download/" onto its bundle base.
    EXPECT_EQ(base::json::GetText(entry, "assetBundleUploadBaseURL") + "asset-bundle-versions/download/",
              origin + std::string(transport::kBundlePrefix));
    EXPECT_TRUE(base::json::GetBool(entry, "isEncrepted", true));
    EXPECT_EQ(OpenClientKey(base::json::GetText(entry, "encryptionKeyData"), salt), defaults.apiKey);
    EXPECT_EQ(OpenClientKey(base::json::GetText(entry, "assetBundleAPIKeyData"), salt), defaults.bundleApiKey);
}

// Compares the folders themselves, not their spelling, so a relative and an absolute path to the
// same place match. With the error code, a missing folder makes the check fail instead of
// throwing.
TEST(Catalogue, DefaultContentFolderIsTheSourceTreesContent) {
    const ServerSettings defaults;
    std::error_code error;
    EXPECT_TRUE(std::filesystem::equivalent(defaults.contentDir, kContent, error)) << defaults.contentDir;
}

// The server reads the kit's item list with the catalogue library's reader and will not start on
// one it cannot read, naming the file and the JSON path.
TEST(Catalogue, ServerRefusesAnItemListItCannotRead) {
    sf_test::TempFolder data("sf-server-data");
    sf_test::TempFolder content("sf-server-content");
    // Works on a copy, so that removing and rewriting the item list never touches the source tree.
    std::filesystem::copy(kFixture, content.Path(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(content / "Resources/ItemListData.asset.json");
    ServerSettings settings = TestSettings(data.Path().string());
    settings.contentDir = content.Path().string();
    // Tries to create a server from whatever the content folder holds at that moment, with a new
    // logic queue each time. The reason for a failure ends up in error.
    const auto start = [&settings](std::string& error) {
        GameServer::Options options;
        options.settings = settings;
        options.logic = std::make_shared<base::QueueExecutor>();
        return GameServer::Create(options, error);
    };
    std::string error;
    EXPECT_FALSE(start(error));
    EXPECT_NE(error.find("ItemListData.asset.json: cannot read"), std::string::npos) << error;
    // This is well-formed JSON with an item type that the reader does not accept. The error must
    // therefore point to the field itself, not just to the file.
    std::ofstream(content / "Resources/ItemListData.asset.json")
        << R"({"format": "asset/1", "type": "ItemListData", "fields": {"items": [{"id": 0, "name": "Pistol", "type": 12}]}})";
    EXPECT_FALSE(start(error));
    EXPECT_NE(error.find("ItemListData.asset.json: $.fields.items[0].type"), std::string::npos) << error;
    // The broken file is still in place, and copy_file would refuse to replace it without this
    // option. The successful start that follows shows that the item list was the only obstacle.
    std::filesystem::copy_file(kFixture + "/Resources/ItemListData.asset.json", content / "Resources/ItemListData.asset.json",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(start(error)) << error;
}

// Both files are compared as parsed JSON, so differences in layout don't matter but any change of
// a value does. The message tells the maintainer which copy to refresh.
TEST(Catalogue, FixtureItemListIsTheShippedOne) {
    EXPECT_EQ(ReadJson(kFixture + "/Resources/ItemListData.asset.json"), ReadJson(kContent + "/Resources/ItemListData.asset.json"))
        << "copy content/Resources/ItemListData.asset.json to gameserver/tests/data/content/Resources/";
}

}  // namespace
}  // namespace gameserver::test
