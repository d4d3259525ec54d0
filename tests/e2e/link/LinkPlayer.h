#pragma once

// One player of the link tests on its own device thread: signed in on the real server, with the
// room layer on the server's relay (or on another address), arrived at the hub; its log kept for
// a failing test.
#include "LinkDevice.h"

#include <game/home/HomeScene/HomeScene.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <base/Text.h>
#include <engine/ui/Graphic.h>
#include <net/room/RoomClient.h>
#include <net/room/WebSocketTransport.h>
#include <netplay/Network.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace link_test {

/// The shipped scenes with their scene list, as a device's content folder holds them.
inline std::vector<std::pair<std::string, std::string>> ShippedScenes() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SF_SOURCE_DIR) / "content/scenes")) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back("scenes/" + entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return files;
}

class Player {
public:
    using Content = std::vector<std::pair<std::string, std::string>>;

    /// `content`: the files the device's content folder holds beside the shipped resources.
    Player(std::string name, const e2e::ServerProcess& server, net::IoThread& io, Content content, std::string relayUrl = {})
        : name_(std::move(name)), server_(server), io_(io), content_(std::move(content)),
          relayUrl_(relayUrl.empty() ? "ws://127.0.0.1:" + std::to_string(server.Port()) + "/relay" : std::move(relayUrl)) {}

    /// Runs `body` on the device once it is signed in and at the hub.
    void Run(const std::function<void(Device&)>& body) {
        thread_ = std::thread([this, body] {
            Device device(data_.Path(), server_.Url(), server_.ApiKey(), content_);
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
                const engine::Ref<engine::SceneObject> rooms = engine::SceneObject::Create("RealtimeManager");
                engine::KeepAcrossScenes(rooms);
                (void)rooms->AddComponent<game::MyRealtimeManager>();
                userId = d.RegisterGuest(name_);
                GameManager::PlayerName(name_);  // as the sign-in screens keep it
                // Signed in, the device arrives at the hub (whose start closes the wait popup)
                // before it plays.
                signedIn = !userId.empty() && d.SignIn(session) && d.Pump([this] { return Logged("ContinueToHomeScene"); }, 60s) &&
                           d.Pump([] { return !game::MyRealtimeManager::IsFindingBestRegion(); }, 60s) &&
                           d.Pump([] { return game::HomeScene::instance && game::HomeScene::instance->mainPopup->isOpen; });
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
    /// Log lines that contain `fragment`.
    int Count(const std::string& fragment) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(
            std::count_if(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; }));
    }
    bool Logged(const std::string& fragment) { return Count(fragment) > 0; }

    std::string userId;
    std::atomic<bool> signedIn{false};
    std::atomic<bool> done{false};

private:
    std::string name_;
    const e2e::ServerProcess& server_;
    net::IoThread& io_;
    Content content_;
    std::string relayUrl_;
    sf_test::TempFolder data_{"sf-link"};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> log_;
};

/// The text of the session's toast (the last one shown).
inline std::string ToastText() {
    const auto toast = game::GeneralFunction::intance ? game::GeneralFunction::intance->toastView : engine::Ref<ui::Group>();
    const auto label = toast ? toast->FindInChildren<ui::Label>(true) : engine::Ref<ui::Label>();
    return label ? std::string(base::Trim(label->ReadableText())) : std::string();
}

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
