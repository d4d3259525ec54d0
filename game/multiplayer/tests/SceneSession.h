#pragma once

// Clients of one session for the scene-record and travel checks: a session core, a chat
// window and a death-announcement list on each, and a level with spawn and entrance points,
// a breakable crate and networked pick-up templates.
#include "RoomWorld.h"

#include <game/multiplayer/Core/ChatBox.h>
#include <game/multiplayer/Core/NetworkManager.h>
#include <game/multiplayer/Core/SceneDatabase.h>
#include <game/multiplayer/UI/BroadcastReceiver.h>

#include <engine/content/Archive.h>
#include <engine/content/ComponentRegistry.h>
#include <engine/core/Methods.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/ui/Graphic.h>

#include <mutex>

namespace game::test {

inline constexpr std::string_view kObjectAction = "Wendrik.Core.ObjectAction";

/// The least a breakable crate needs: it counts the breaks it was sent.
class CrateProbe final : public engine::Component {
public:
    int breaks = 0;
    void SceneBreak() { ++breaks; }
    void Serialize(engine::Archive&) {}
};

inline void RegisterProbes() {
    static std::once_flag once;
    std::call_once(once, [] {
        netplay::RegisterTypes();
        engine::ComponentRegistry::Register<CrateProbe>("CrateProbe");
        engine::Methods::Register<CrateProbe>("SceneBreak", &CrateProbe::SceneBreak);
    });
}

inline void WriteLevel(const std::filesystem::path& root) {
    std::ofstream(root / "scenes/index.json") << R"({"scenes": ["Home", "Arena", "Level"]})";
    std::ofstream(root / "scenes/Level.scene.json") << R"({"format": "scene/1", "objects": [
        {"id": "s", "name": "Spawn", "tag": "SpawnPoint", "position": [0, 0, -8]},
        {"id": "d1", "name": "Door1", "tag": "LoadPoint", "position": [5, 0, 5]},
        {"id": "d2", "name": "Door2", "tag": "LoadPoint", "position": [9, 0, 9]},
        {"id": "c", "name": "Crate", "position": [1, 0, 1], "components": [{"type": "CrateProbe"}]}]})";
    std::filesystem::create_directories(root / "Resources/Templates");
    std::ofstream(root / "Resources/Templates/Player.template.json")
        << R"({"format": "template/1", "root": {"id": "p", "name": "Player", "components": [{"type": "NetView"}]}})";
    std::ofstream(root / "Resources/Templates/Pickup.template.json")
        << R"({"format": "template/1", "root": {"id": "k", "name": "Pickup", "components": [{"type": "NetView"}]}})";
    std::ofstream(root / "Resources/Templates/Bomb.template.json")
        << R"({"format": "template/1", "root": {"id": "b", "name": "Bomb", "components": [{"type": "NetView"}]}})";
}

inline ChatBox& Box() { return *engine::FindObjectOfType<ChatBox>(); }
inline NetworkManager& Core() { return *NetworkManager::networkManager; }

/// Clients with a session core, a chat window kept across scenes and a broadcast list.
struct Session {
    /// `chat` reaches the relay the room clients use (default: the world's loopback hub).
    explicit Session(RoomWorld& w, net::room::TransportFactory chat = {}) : world(w), broadcasts(w.clients.Count()) {
        world.SettleRegionSearch();
        for (std::size_t i = 0; i < world.clients.Count(); ++i) {
            world.On(i, [this, i, &chat] {
                RegisterProbes();
                engine::Tags::Current().Define("SpawnPoint");
                engine::Tags::Current().Define("LoadPoint");
                ChatBox::chatClientOptions = {};
                if (chat) {
                    ChatBox::chatClientOptions.transports = chat;
                } else {
                    ChatBox::chatClientOptions.transports = world.hub.Factory();
                    ChatBox::chatClientOptions.clock = world.clock;
                }
                engine::Ref<engine::SceneObject> holder = engine::SceneObject::Create("NetworkManager");
                auto core = holder->AddComponent<NetworkManager>();
                core->database.networkedTemplates = {"Templates/Pickup"};
                engine::Ref<engine::SceneObject> window = engine::SceneObject::Create("ChatBox");
                engine::KeepAcrossScenes(window);
                auto box = window->AddComponent<ChatBox>();

                engine::Ref<engine::SceneObject> list = engine::SceneObject::Create("Broadcasts");
                engine::KeepAcrossScenes(list);
                auto scroll = engine::SceneObject::Create("ScrollView", list);
                auto content = engine::SceneObject::Create("Content", scroll);
                auto line = engine::SceneObject::Create("DeathLine", list);
                (void)line->AddComponent<ui::Label>();
                line->SetActive(false);
                auto receiver = list->AddComponent<game::BroadcastReceiver>();
                receiver->scrollView = scroll;
                receiver->content = content;
                receiver->deathMessage = line;
                scroll->SetActive(false);
                box->OnReceiveBroadcastMessage.AddListener([this, i, receiver](const BroadCastMessage& m) {
                    ++broadcasts[i];
                    receiver->ReceiveBroadCastMessage(m);
                });
            });
        }
    }

    bool InRoom(std::size_t i, const std::string& name) {
        return world.On(i, [&] {
            const auto* room = RoomWorld::Room().CurrentRoom();
            return room != nullptr && room->name == name && !Core().IsTravelling();
        });
    }
    /// Client 0 creates the session room `room`, then clients 1 to `count - 1` join it, one at a
    /// time; fatal at the first that does not get in.
    void Gather(std::size_t count, const std::string& room) {
        // The room is the match's, so its master loads the match level into it.
        world.On(0, [&room] {
            GameManager::RoomId(room);
            Core().CreateRoom(room);
        });
        ASSERT_TRUE(world.Until([&] { return InRoom(0, room); }));
        for (std::size_t i = 1; i < count; ++i) {
            world.On(i, [&room] { Core().JoinRoom(room); });
            ASSERT_TRUE(world.Until([&] { return InRoom(i, room); })) << i;
        }
    }
    /// Client `i` leaves its room; fatal when it is still in one.
    void Leave(std::size_t i) {
        world.On(i, [] { Core().LeaveRoom(); });
        ASSERT_TRUE(world.Until([&] { return world.On(i, [] { return !Core().IsInRoom(); }); })) << i;
    }
    /// Client `i` joins the chat's data channel; fatal when it is not connected to it.
    void JoinDataChannel(std::size_t i) {
        world.On(i, [] { Core().JoinChatDataChannel(); });
        ASSERT_TRUE(world.Until([&] { return world.On(i, [] { return Box().IsConnectedToDataChannel(); }); })) << i;
    }
    void JoinDataChannels() {
        for (std::size_t i = 0; i < world.clients.Count(); ++i) world.On(i, [] { Core().JoinChatDataChannel(); });
        for (std::size_t i = 0; i < world.clients.Count(); ++i) {
            ASSERT_TRUE(world.Until([&] { return world.On(i, [] { return Box().IsConnectedToDataChannel(); }); })) << i;
        }
    }
    void Publish(std::size_t i, const ObjectAction& record) {
        world.On(i, [&] { Box().BroadcastData(Core().GetChatDataChannel(), std::string(kObjectAction), record); });
    }
    std::vector<std::string> Lines(std::size_t i) {
        return world.On(i, [] {
            std::vector<std::string> out;
            auto content = engine::FindObject("Content", true);
            for (const auto& label : content->FindAllInChildren<ui::Label>(true)) {
                if (!label->Owner()->IsPendingDestroy()) out.push_back(label->Model().Text());
            }
            return out;
        });
    }
    bool ListShown(std::size_t i) {
        return world.On(i, [] { return engine::FindObject("ScrollView", true)->IsActiveSelf(); });
    }

    RoomWorld& world;
    std::vector<int> broadcasts;
};

}  // namespace game::test
