#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/match/GameScene/MapSceneDetails.h>

#include <engine/content/Scenes.h>
#include <engine/render/RenderComponents.h>

#include <gtest/gtest.h>

#include <string>

namespace game::test {
namespace {

// Every shipped team map carries what the team modes read from it: spawn points for both
// teams, inside their team's spawn room and outside the other's, both patrol areas and the
// music on the main camera, muted by the setting.
TEST(MapSceneDetails, EveryTeamMapCarriesBothTeamsSpawnsRoomsAndPatrols) {
    for (const std::string map : {"DM_Warehouse", "DM_Harbour", "DM_Refinery"}) {
        SCOPED_TRACE(map);
        RunGameClient([&](engine::Client& client) {
            ASSERT_TRUE(engine::Scenes::Load(map).Ok());
            for (int i = 0; i < 3; ++i) client.Advance(0.02);
            const engine::Ref<MapSceneDetails> details = MapSceneDetails::instance;
            ASSERT_TRUE(details);
            EXPECT_TRUE(details->team0_WayPoint && details->team1_WayPoint);
            ASSERT_TRUE(details->team0SpawnRoomArea && details->team1SpawnRoomArea);
            for (const std::int64_t team : {0, 1}) {
                const auto& points = details->SpawnPointsOf(team);
                ASSERT_FALSE(points.empty());
                for (const auto& point : points) {
                    ASSERT_TRUE(point);
                    const glm::vec3 at = point->GetTransform().Position();
                    EXPECT_TRUE(details->SpawnRoomOf(team)->IsPointInside(at)) << point->Name();
                    EXPECT_FALSE(details->SpawnRoomOf(1 - team)->IsPointInside(at)) << point->Name();
                }
            }

            GameManager::isBGMusic(false);
            details->setupSceneDetails();
            ASSERT_TRUE(details->BGMusicSource);
            EXPECT_EQ(details->BGMusicSource->Owner(), engine::Camera::Main()->Owner());
            EXPECT_TRUE(details->BGMusicSource->IsMuted());
            GameManager::isBGMusic(true);
            details->OnSoundSettingChange();
            EXPECT_FALSE(details->BGMusicSource->IsMuted());
        });
    }
}

}  // namespace
}  // namespace game::test
