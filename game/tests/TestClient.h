#pragma once

#include <game/GameTypes.h>
#include <game/server/ServerManager/ServerDetail.h>

#include <base/Base64.h>
#include <base/Json.h>
#include <engine/core/Client.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>
#include <engine/platform/Preferences.h>

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace game::test {

using TempFolder = sf_test::TempFolder;

/// The salt of the test content folders (any 50 hexadecimal characters do).
inline constexpr std::string_view kTestSalt = "00112233445566778899aabbccddeeff001122334455667788";

/// The shared golden vectors (tests/vectors/envelope.json).
inline const base::Json& EnvelopeVectors() {
    static const base::Json vectors = [] {
        std::ifstream file(std::string(SF_SOURCE_DIR) + "/tests/vectors/envelope.json", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return base::json::Parse(text.str());
    }();
    return vectors;
}

inline std::string GoldenKeyText() { return base::json::GetText(EnvelopeVectors(), "key_text"); }

/// One server entry of a test content folder.
struct TestServer {
    std::string keyText = GoldenKeyText();
    std::string bundleKeyText = "test-bundle-key";
    bool isEncrepted = true;
    bool enableAnalytics = true;
    std::string baseUrl = "http://127.0.0.1:1/";
};

/// A content folder with Resources/ServerSetting.json (one server) and BuildSettings.json.
class TestContent final {
public:
    explicit TestContent(const TestServer& server = {}) { Write(server); }
    void Write(const TestServer& server) const {
        std::filesystem::create_directories(folder_ / "Resources");
        base::Json entry = {
            {"serverName", "Test"},
            {"serverBaseUrl", server.baseUrl},
            {"socketServerURL", server.baseUrl},
            {"isEncrepted", server.isEncrepted},
            {"assetBundleUploadBaseURL", server.baseUrl},
            {"enableAnalytics", server.enableAnalytics},
            {"encryptionKeyData", base::Base64Encode(ServerDetail::EncryptStringToBytes(server.keyText, kTestSalt))},
            {"assetBundleAPIKeyData",
             base::Base64Encode(ServerDetail::EncryptStringToBytes(server.bundleKeyText, kTestSalt))},
        };
        base::Json document = {{"_currentServerIndex", 0}, {"serverList", base::Json::array({entry})}};
        (void)engine::Files::WriteAllText(folder_ / "Resources/ServerSetting.json", base::json::Dump(document));
        (void)engine::Files::WriteAllText(folder_ / "Resources/BuildSettings.json",
                                          base::json::Dump(base::Json{{"encryptionSalt", kTestSalt}}));
    }
    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return folder_.Path(); }

private:
    TempFolder folder_;
};

/// Runs `body` as one client: on a thread of its own (so every per-client value starts
/// fresh), with the app started on `dataFolder` and `contentFolder`, stopped after.
inline void RunClient(const std::filesystem::path& dataFolder, const std::filesystem::path& contentFolder,
                      const std::function<void()>& body) {
    std::thread client([&] {
        engine::AppOptions options;
        options.dataFolder = dataFolder;
        options.contentFolder = contentFolder;
        EXPECT_TRUE(engine::App::Start(options).Ok());
        body();
        engine::App::Stop();
    });
    client.join();
}

/// Runs `body` as one game client on the shipped content and a fresh data folder: on a thread
/// of its own, with a frame client as the main loop and the game's types registered; the app
/// is stopped after, also when `body` returns early on a failed assertion.
/// Runs `seconds` of frames of 20 ms on `client`.
inline void Play(engine::Client& client, double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += 0.02) client.Advance(0.02);
}

inline void RunGameClient(const std::function<void(engine::Client&)>& body) {
    TempFolder data;
    RunClient(data.Path(), std::string(SF_SOURCE_DIR) + "/content", [&] {
        engine::Client client;
        engine::SetMainLoopExecutor(client.GetDispatcher());
        game::RegisterGameTypes();
        body(client);
        engine::SetMainLoopExecutor(nullptr);
    });
}

}  // namespace game::test
