#pragma once

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>

#include <base/Json.h>
#include <base/Log.h>
#include <engine/content/Builtin.h>
#include <engine/content/Scenes.h>
#include <engine/core/Client.h>
#include <engine/platform/App.h>
#include <netplay/Network.h>

#include <sf_test/LockstepRelay.h>

#include <gtest/gtest.h>

#include "../../tests/TestClient.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace game::test {

using TokenAuthenticator = sf_test::TokenAuthenticator;

/// What matchmaking heard from one client's room connection manager.
struct MatchReports {
    std::vector<std::string> lines;
    [[nodiscard]] int Count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
};

/// Game clients in lockstep on one manual clock, each with its own data folder, a room client
/// on one loopback relay (or the transports given) and a kept object with `MyRealtimeManager`,
/// signed in as "user<i>" with a death-match catalogue whose map scene is "Arena".
class RoomWorld : public sf_test::LockstepRelayWorld {
public:
    /// `addContent` writes further content files under the content root before the clients start.
    explicit RoomWorld(std::size_t count, net::room::TransportFactory transports = {},
                       const std::function<void(const std::filesystem::path&)>& addContent = {})
        : LockstepRelayWorld(count), reports(count), storedSummary(count), data_(count) {
        realTime_ = static_cast<bool>(transports);
        const std::filesystem::path root = content_.Path();
        std::filesystem::create_directories(root / "scenes");
        std::ofstream(root / "scenes/Arena.scene.json") << R"({"format": "scene/1", "objects": [{"id": "g", "name": "Ground", "components": []}]})";
        std::ofstream(root / "scenes/Home.scene.json") << R"({"format": "scene/1", "objects": []})";
        std::ofstream(root / "scenes/index.json") << R"({"scenes": ["Home", "Arena"]})";
        if (addContent) addContent(root);
        clients.RunOnEach([this, root, &transports](engine::Client&, std::size_t i) {
            engine::AppOptions options;
            options.dataFolder = data_[i].Path();
            options.contentFolder = root;
            EXPECT_TRUE(engine::App::Start(options).Ok());
            engine::SetContentRoot(root.string());
            CaptureLog(i);
            net::room::RoomClientOptions room;
            room.transports = Transports(transports);
            room.transports = [this, i, inner = room.transports](const std::string& region) {
                std::shared_ptr<net::room::Transport> made = inner(region);
                return made && wrapTransport ? wrapTransport(i, std::move(made)) : made;
            };
            // Over real sockets the room client keeps real time, so its time-outs stay fair.
            if (!realTime_) room.clock = clock;
            // Over real sockets every region reaches the one relay, whose rooms are kept per
            // region: two regions would split the clients whenever their measured round trips differ.
            room.regions = realTime_ ? std::vector<std::string>{"eu"} : std::vector<std::string>{"eu", "us"};
            room.loadBestRegion = [this, i] { return storedSummary[i]; };
            room.storeBestRegion = [this, i](const std::string& s) { storedSummary[i] = s; };
            netplay::Network::Install(room);
            auto data = std::make_shared<GameData>();
            DeathMatchMap map;
            map.mapScene = "Arena";
            data->deathMatchMaps = {map};
            GameData::Register(data);
            GameManager::currentGameMode(GameMode::DeathMatch);
            GameManager::isLogin(true);
            const std::string user = "user" + std::to_string(i);
            auto& settings = MyRealtimeManager::roomServiceAppSetting();
            settings = {"squadfall", "1.0", "", "token-" + user, user};
            MyRealtimeManager::matchHooks = {
                [this, i](bool created) { reports[i].lines.push_back(created ? "status true" : "status false"); },
                [this, i](const std::string& m) { reports[i].lines.push_back("join failed: " + m); },
                [this, i] { reports[i].lines.push_back("lost during play"); }};
            engine::Ref<engine::SceneObject> holder = engine::SceneObject::Create("RealtimeManager");
            engine::KeepAcrossScenes(holder);
            (void)holder->AddComponent<MyRealtimeManager>();
        });
    }

    ~RoomWorld() override {
        clients.RunOnEach([this](engine::Client&, std::size_t i) {
            MyRealtimeManager::matchHooks = {};
            MyRealtimeManager::wallClock = {};
            if (MyRealtimeManager::instance) engine::DestroyNow(MyRealtimeManager::instance->Owner());
            // A failing test shows what each client logged.
            if (::testing::Test::HasFailure()) {
                for (const base::LogLine& line : CapturedLog(i)->Lines()) std::fprintf(stderr, "client %zu: %s\n", i, line.text.c_str());
            }
            ReleaseLog(i);
            engine::App::Stop();
        });
    }

    /// Steps until `done` holds (checked between frames); false after `maxFrames`.
    bool Until(const std::function<bool()>& done, int maxFrames = 400) {
        if (realTime_) maxFrames *= 2;
        return LockstepRelayWorld::Until(done, maxFrames);
    }

    static net::room::RoomClient& Room() { return *netplay::Network::Room(); }
    static MyRealtimeManager& Manager() { return *MyRealtimeManager::instance; }

    /// Waits for every client's start-up region search to end.
    void SettleRegionSearch() {
        Step(2);  // the search starts with the managers' start hooks
        for (std::size_t i = 0; i < clients.Count(); ++i) {
            ASSERT_TRUE(Until([&] { return On(i, [] { return !MyRealtimeManager::IsFindingBestRegion(); }); }))
                << "client " << i;
        }
    }

    std::string ActiveScene(std::size_t index) {
        return On(index, [] {
            const auto scene = engine::Scenes::Active();
            return scene ? scene->Name() : std::string();
        });
    }

    /// Brings the first `count` clients into one match room named `roomId`: client 0 creates
    /// it, the others join once it is up; true when every one of them is in the room with its
    /// level ("Arena") active.
    bool EnterOneGameRoom(std::size_t count, const std::string& roomId) {
        for (std::size_t i = 0; i < count; ++i) {
            On(i, [&] {
                GameManager::RoomId(roomId);
                GameManager::RoomPwd = "pw";
            });
        }
        const auto inArena = [&](std::size_t i) {
            return On(i, [] { return Room().InRoom(); }) && ActiveScene(i) == "Arena";
        };
        On(0, [] { Manager().CreateGameRoom(false); });
        if (!Until([&] { return inArena(0); })) return false;
        for (std::size_t i = 1; i < count; ++i) On(i, [] { Manager().JoinGameRoom(); });
        return Until([&] {
            for (std::size_t i = 0; i < count; ++i) {
                if (!inArena(i)) return false;
            }
            return true;
        });
    }

    /// Runs after every frame of `Step`: the timers of a relay the clients reach over sockets.
    std::function<void()> afterStep;
    /// Wraps each room transport client `i` makes from then on (a counter of its traffic).
    std::function<std::shared_ptr<net::room::Transport>(std::size_t i, std::shared_ptr<net::room::Transport>)> wrapTransport;
    std::vector<MatchReports> reports;
    std::vector<std::string> storedSummary;

protected:
    void AfterFrame() override {
        if (afterStep) afterStep();
        // Over real sockets the clients' game time must not run ahead of the wall clock:
        // their bounds (a room create's 15 s) are game time, the relay's answers real time.
        if (realTime_) {
            gameElapsed_ += std::chrono::duration<double>(kFrame);
            std::this_thread::sleep_until(
                started_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(gameElapsed_));
        }
    }

private:
    TestContent content_;
    bool realTime_ = false;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::duration<double> gameElapsed_{0};
    std::vector<TempFolder> data_;
};

/// The character kit's content (templates, meshes, rigs, animators, ...) beside a room world's
/// own test content, for worlds whose players are the kit's real characters.
inline void AddCharacterContent(const std::filesystem::path& root) {
    const std::filesystem::path source = std::filesystem::path(SF_SOURCE_DIR) / "content";
    const auto copy = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    for (const char* part : {"Animators", "Behaviours", "Camera", "Effects", "Meshes", "Rigs", "Shaders", "Templates", "UI"}) {
        std::filesystem::copy(source / "Resources" / part, root / "Resources" / part, copy);
    }
    std::filesystem::copy(source / "Resources/ItemListData.asset.json", root / "Resources/ItemListData.asset.json", copy);
    std::filesystem::copy(source / "tags-and-layers.json", root / "tags-and-layers.json", copy);
}

/// The shipped resources, tags and layers and placeholder types, with the shipped level `scene`
/// and its navigation mesh as the world's "Arena" (a `RoomWorld`'s `addContent`).
inline void CopyShippedLevel(const std::filesystem::path& root, const std::string& scene) {
    const std::filesystem::path source = std::filesystem::path(SF_SOURCE_DIR) / "content";
    const auto copy = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy(source / "Resources", root / "Resources", copy);
    std::filesystem::copy(source / "tags-and-layers.json", root / "tags-and-layers.json", copy);
    std::filesystem::copy(source / "placeholder-types.json", root / "placeholder-types.json", copy);
    std::filesystem::copy_file(source / "scenes" / (scene + ".scene.json"), root / "scenes/Arena.scene.json", copy);
    std::filesystem::copy_file(source / "scenes" / (scene + ".nav"), root / "scenes/Arena.nav", copy);
}

/// The match records of `count` human players as the server sends them: "user<i>", named
/// "P<i>", alone on team i, on the "agent" character.
inline base::Json MatchRecords(std::size_t count) {
    base::Json records = base::Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back({{"UserId", "user" + std::to_string(i)}, {"IsBot", false}, {"Name", "P" + std::to_string(i)},
                           {"TeamId", static_cast<std::int64_t>(i)}, {"PlayerIndex", 0},
                           {"PlayerData", {{"currentPlayerId", "agent"}}}, {"EnemyKill", 0}, {"DeathCount", 0}});
    }
    return records;
}

}  // namespace game::test
