#pragma once
// Clients in one story room over the loopback relay, on a floor with its navigation mesh, with
// the story templates and a catalogue naming them.
#include "../../multiplayer/tests/KitPlayers.h"

#include <game/GameTypes.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>

#include <character/CharacterTypes.h>
#include <engine/content/Scenes.h>
#include <engine/core/Random.h>
#include <engine/navigation/NavMesh.h>
#include <engine/navigation/NavSceneBake.h>
#include <engine/physics/Collider.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace game::test {

/// The room world's content with the story templates (enemies, creatures, minerals, weapons)
/// and the types content may name before they are built.
inline void WriteStoryContent(const std::filesystem::path& root) {
    AddCharacterContent(root);
    const std::filesystem::path source = std::filesystem::path(SF_SOURCE_DIR) / "content";
    const auto copy = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    for (const char* part : {"Enemies", "Creatures", "Minerals", "Weapons", "Audio"}) {
        std::filesystem::copy(source / "Resources" / part, root / "Resources" / part, copy);
    }
    std::filesystem::copy(source / "placeholder-types.json", root / "placeholder-types.json", copy);
}

/// A generator's spawn area at `at`: a 4 m square trigger box an enemy spawns inside.
inline engine::Ref<engine::SceneObject> SpawnArea(const std::string& name, glm::vec3 at) {
    const engine::Ref<engine::SceneObject> area = engine::SceneObject::Create(name);
    area->GetTransform().SetPosition(at);
    const engine::Ref<engine::BoxCollider> box = area->AddComponent<engine::BoxCollider>();
    box->SetSize(glm::vec3(4.0f, 1.0f, 4.0f));
    box->SetTrigger(true);
    return area;
}

/// Clients in one room on a floor with its navigation mesh.
class StoryRoom {
public:
    explicit StoryRoom(std::size_t clients) : world(clients, {}, WriteStoryContent) {
        world.clients.RunOnEach([](engine::Client&, std::size_t i) {
            kit::RegisterCharacterTypes();
            RegisterGameTypes();
            engine::Random::Shared().Seed(7 + i);
            GameManager::TotalActualPlayerCount = 1;
        });
        world.SettleRegionSearch();
        EXPECT_TRUE(world.EnterOneGameRoom(clients, "story-room"));
        world.Step(10);  // the room's level load has finished activating
        for (std::size_t c = 0; c < clients; ++c) {
            world.On(c, [&] {
                (void)AddLevelFloor();
                if (!nav_) {
                    std::string error;
                    nav_ = engine::NavMeshData::Bake(engine::CollectNavGeometry(engine::Scenes::Active(), engine::NavSceneBakeSettings{}),
                                                     engine::NavBakeSettings{}, error);
                    EXPECT_TRUE(nav_) << error;
                }
                if (nav_) {
                    EXPECT_TRUE(engine::NavMesh::Load(*nav_));
                }
                GameData& data = GameData::intance();
                data.enemyList = {EnemyInfo{"Enemy_0", "Enemies/Enemy_0"}};
                data.creatureList = {CreatureInfo{"Raptor", "Raptor", "Creatures/Raptor"}};
                data.mineralList = {MineralInfo{MineralType::Uranium, "Minerals/Uranium", ""}};
            });
        }
    }

    RoomWorld world;

private:
    std::optional<engine::NavMeshData> nav_;
};

}  // namespace game::test
