#pragma once

// A signed-in game player on its own device thread, with the room layer on the server's relay,
// for the link tests that play between several players.
#include "LinkDevice.h"

#include <game/multiplayer/Network/MyRealtimeManager.h>

#include <base/Log.h>
#include <net/room/RoomClient.h>
#include <net/room/WebSocketTransport.h>
#include <netplay/Network.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace link_test {

using engine::Ref;
using engine::SceneObject;

/// The shipped scenes and a bare team map scene for the match room's level.
inline std::vector<std::pair<std::string, std::string>> MatchContent() {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SF_SOURCE_DIR) / "content/scenes")) {
        if (entry.path().extension() != ".json" || entry.path().filename() == "index.json") continue;
        std::ifstream in(entry.path());
        files.emplace_back("scenes/" + entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    files.emplace_back("scenes/DM_Warehouse.scene.json",
                       R"({"format": "scene/1", "name": "DM_Warehouse", "objects": [{"id": "g", "name": "Ground", "components": []}]})");
    files.emplace_back("scenes/index.json",
                       R"({"scenes": ["Splash", "Login", "HomeScene", "EmptyScene", "TutorialLevel", "DM_Warehouse"]})");
    return files;
}

/// One player's device thread: signed in, with the room layer on the server's relay (or on
/// `relayUrl`), its log kept for a failing test.
class Player {
public:
    Player(std::string name, const e2e::ServerProcess& server, net::IoThread& io, std::string relayUrl = {})
        : name_(std::move(name)), server_(server), io_(io),
          relayUrl_(relayUrl.empty() ? "ws://127.0.0.1:" + std::to_string(server.Port()) + "/relay" : std::move(relayUrl)) {}

    /// Runs `body` on the device after sign-in; false when the sign-in failed.
    void Run(const std::function<void(Device&)>& body) {
        thread_ = std::thread([this, body] {
            Device device(data_.Path(), server_.Url(), server_.ApiKey(), MatchContent());
            device.Run([&](Device& d) {
                base::ScopedLogTap tap([this](const base::LogLine& line) {
                    std::lock_guard lock(mutex_);
                    log_.push_back(line.text);
                });
                const auto session = d.Session();
                net::room::RoomClientOptions room;
                const std::string url = relayUrl_;
                room.transports = net::room::WebSocketTransports(io_, [url](const std::string&) { return url; });
                room.regions = {"eu"};
                netplay::Network::Install(room);
                game::MyRealtimeManager::roomWaitTimeoutSeconds = 4;
                // The room layer's game version, as the shipped connection settings would give it.
                game::MyRealtimeManager::roomServiceAppSetting().appVersion = "1.0";
                const Ref<SceneObject> rooms = SceneObject::Create("RealtimeManager");
                engine::KeepAcrossScenes(rooms);
                (void)rooms->AddComponent<game::MyRealtimeManager>();
                userId = d.RegisterGuest(name_);
                // Signed in, the device arrives at the hub (whose start closes the wait popup)
                // before it plays.
                signedIn = !userId.empty() && d.SignIn(session) &&
                           d.Pump([this] { return Logged("ContinueToHomeScene"); }, 60s) &&
                           d.Pump([] { return !game::MyRealtimeManager::IsFindingBestRegion(); }, 60s);
                if (signedIn) body(d);
                done = true;
            });
        });
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
        if (::testing::Test::HasFailure()) {
            std::lock_guard lock(mutex_);
            for (const auto& line : log_) std::fprintf(stderr, "%s: %s\n", name_.c_str(), line.c_str());
        }
    }
    bool Logged(const std::string& fragment) {
        std::lock_guard lock(mutex_);
        return std::any_of(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
    }

    std::string userId;
    std::atomic<bool> signedIn{false};
    std::atomic<bool> done{false};

private:
    std::string name_;
    const e2e::ServerProcess& server_;
    net::IoThread& io_;
    std::string relayUrl_;
    sf_test::TempFolder data_{"sf-link"};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> log_;
};

/// Waits (real time) for another thread's step.
inline bool Await(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace link_test
