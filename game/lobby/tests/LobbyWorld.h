/*
 * Builds the common starting point of the lobby tests. The constructor passes AddLobbyContent to
 * the room world as its content step, then creates a session core and a lobby controller on each
 * client through world.On. Logic and Core reach these objects through the static
 * NetworkManager::networkManager, so tests call them inside world.On for the client they mean. The
 * controller's events are turned into short text lines that Heard can search, and OneRoom uses the
 * same controller calls to bring several clients into one room.
 */
#pragma once

#include "../../multiplayer/tests/RoomWorld.h"

#include <game/GameTypes.h>
#include <game/core/GameManager.h>
#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/multiplayer/Core/NetworkManager.h>

#include <base/Json.h>
#include <engine/content/Builtin.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <string>
#include <vector>

namespace game::test {

/// Clients of a room world, each with a session core whose object carries the lobby
/// controller (named "Player<i>"), writing what the controller reported into `trail[i]`.
struct LobbyWorld {
    // The trail gets one list per client up front, so `trail[i]` exists before a listener can
    // write to it.
    explicit LobbyWorld(std::size_t count, net::room::TransportFactory transports = {})
        : world(count, std::move(transports), AddLobbyContent), trail(count) {
        game::RegisterGameTypes();  // the lobby's templates and scenes name its components
        world.SettleRegionSearch();
        for (std::size_t i = 0; i < count; ++i) {
            world.On(i, [this, i] {
                GameManager::PlayerName("Player" + std::to_string(i));
                engine::Ref<engine::SceneObject> holder = engine::SceneObject::Create("NetworkManager");
                auto core = holder->AddComponent<NetworkManager>();
                core->maxPlayerPerRoom = 8;
                // The controller's object must sit below the core's object, because Logic()
                // searches the core's children for it.
                engine::Ref<engine::SceneObject> child = engine::SceneObject::Create("Lobby", holder);
                auto logic = child->AddComponent<UICoreLogic>();
                logic->sceneList = {SceneOption("Desert", {}), SceneOption("Jungle", {}), SceneOption("Arctic", {})};
                // Each listener keeps its own copy of this lambda, and the copy holds `this`; the
                // fixture must therefore stay at one address and not be copied or moved.
                auto add = [this, i](std::string line) { trail[i].push_back(std::move(line)); };
                logic->OnNameEnterFailed.AddListener([add](const std::string& m) { add("name failed: " + m); });
                logic->OnCreateRoomFailed.AddListener([add](const std::string& m) { add("create failed: " + m); });
                // The cast drops the fraction, so 4.9 seconds is written as "countdown 4".
                logic->OnCountdownStarted.AddListener([add](float s) { add("countdown " + std::to_string(static_cast<int>(s))); });
                logic->OnCountdownStopped.AddListener([add] { add("countdown stopped"); });
                logic->OnReceiveRoundTime.AddListener([add](float s) { add("round " + std::to_string(static_cast<int>(s))); });
                logic->OnStartSession.AddListener([add] { add("start session"); });
                logic->OnNetworkError.AddListener([add](const std::string& m) { add("error: " + m); });
                logic->voiceViewUpdated.AddListener([add] { add("voice view"); });
                logic->teamsUpdated.AddListener([add] { add("teams"); });
            });
        }
        // Tests may use the controllers as soon as the constructor returns, so their start has to
        // be over by then.
        world.Step(2);  // the controllers' start steps
    }

    /// The lobby's own templates (room button, player card) beside the world's test content.
    static void AddLobbyContent(const std::filesystem::path& root) {
        const std::filesystem::path ui = std::filesystem::path(SF_SOURCE_DIR) / "content/Resources/UI";
        std::filesystem::create_directories(root / "Resources/UI");
        // Overwriting lets the copy succeed when the target folder already holds these files;
        // copy_file would otherwise report an error.
        const auto over = std::filesystem::copy_options::overwrite_existing;
        for (const char* name : {"LobbyRoomButton.template.json", "LobbyPlayerCard.template.json"}) {
            std::filesystem::copy_file(ui / name, root / "Resources/UI" / name, over);
        }
        // The lobby's two test scenes, as the game ships them.
        const std::filesystem::path scenes = std::filesystem::path(SF_SOURCE_DIR) / "content/scenes";
        // copy_file makes no folders: `root / "scenes"` must already exist when this step runs.
        for (const char* name : {"ExampleLobby.scene.json", "NetworkTestRoom.scene.json"}) {
            std::filesystem::copy_file(scenes / name, root / "scenes" / name, over);
        }
        // This replaces the whole index, so Home and Arena have to be listed again beside the two
        // lobby scenes.
        std::ofstream(root / "scenes/index.json") << R"({"scenes": ["Home", "Arena", "ExampleLobby", "NetworkTestRoom"]})";
        std::filesystem::copy_file(std::filesystem::path(SF_SOURCE_DIR) / "content/tags-and-layers.json", root / "tags-and-layers.json", over);
        // A player card with a network view, for lists that hand out voice views.
        std::ifstream card(ui / "LobbyPlayerCard.template.json");
        // The card is changed in memory and written under a new name, which leaves the source
        // template and its plain copy as they are.
        base::Json document = base::json::Parse(std::string(std::istreambuf_iterator<char>(card), {}));
        document["root"]["components"].push_back({{"type", "NetView"}});
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the function returns.
        std::ofstream(root / "Resources/UI/TestVoiceCard.template.json") << base::json::Dump(document);
    }
    /// A copy of one of those templates' root, kept inactive as a widget's entry template.
    static engine::Ref<engine::SceneObject> Template(std::string_view path) { return engine::Builtin::LoadTemplate(path); }

    // Both accessors dereference without a check: the current client must have its session core,
    // and for Logic() a lobby controller below it.
    static UICoreLogic& Logic() { return *NetworkManager::networkManager->FindInChildren<UICoreLogic>(true); }
    static NetworkManager& Core() { return *NetworkManager::networkManager; }
    bool InRoom(std::size_t i) { return world.On(i, [] { return RoomWorld::Room().InRoom(); }); }
    bool InLobby(std::size_t i) { return world.On(i, [] { return RoomWorld::Room().InLobby(); }); }
    bool Heard(std::size_t i, const std::string& line) {
        // Compares whole lines, prefix included: "countdown 5" is found, "countdown" alone is not.
        return std::find(trail[i].begin(), trail[i].end(), line) != trail[i].end();
    }
    /// Client 0 creates the public room `name`; clients 1..count-1 join it by name.
    bool OneRoom(const std::string& name, std::size_t count) {
        world.On(0, [&] {
            Logic().SaveRoomName(name);
            Logic().CreateSessionWithSavedRoomName(false);
        });
        // The others join by name, so the room must exist before they try; a failed creation ends
        // the call with false.
        if (!world.Until([&] { return InRoom(0); })) return false;
        for (std::size_t i = 1; i < count; ++i) world.On(i, [&] { Logic().JoinRoom(name); });
        return world.Until([&] {
            // Two views have to agree: each client sees itself in the room, and client 0 counts
            // exactly `count` players. The count can lag behind the joins, and an extra player
            // makes it fail too.
            for (std::size_t i = 0; i < count; ++i) {
                if (!InRoom(i)) return false;
            }
            return world.On(0, [&] { return static_cast<std::size_t>(RoomWorld::Room().Players().size()) == count; });
        });
    }

    // One client's lines are `trail[i]`, in the order in which its controller raised the events.
    RoomWorld world;
    std::vector<std::vector<std::string>> trail;
};

}  // namespace game::test
