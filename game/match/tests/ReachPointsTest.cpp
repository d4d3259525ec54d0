// A story level's chain of reach points walked by a scripted player on real frames: each point
// in turn, its messages, and the end of the fighting at the last one.
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/AI/Enemy/EnemyManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/GameScene/LevelSceneDetails.h>
#include <game/match/Indicator/ReachPoint.h>
#include <game/match/Indicator/ReachPointManager.h>
#include <game/match/LevelScript/Level.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/HealthController.h>

#include <character/CharacterTypes.h>
#include <engine/content/Builtin.h>
#include <engine/physics/Collider.h>
#include <engine/physics/RigidBody.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

Ref<ReachPoint> Point(const std::string& name, glm::vec3 at) {
    const Ref<SceneObject> o = SceneObject::Create(name);
    o->GetTransform().SetPosition(at);
    const Ref<engine::BoxCollider> box = o->AddComponent<engine::BoxCollider>();
    box->SetSize(glm::vec3(2.0f, 2.0f, 2.0f));
    box->SetTrigger(true);
    const Ref<ReachPoint> point = o->AddComponent<ReachPoint>();
    point->objectTransform = SceneObject::Create(name + "_Marker", o);
    point->objectTransformGreen = SceneObject::Create(name + "_Green", o);
    return point;
}

TEST(ReachPoints, AChainOfThreeIsWalkedInOrderAndItsLastPointEndsTheFighting) {
    RunGameClient([](engine::Client& client) {
        kit::RegisterCharacterTypes();
        // The current story level and its scene entry: the chain starts at point 0.
        GameData::intance().humanLevels = {engine::Builtin::Load<Level>("Levels/Level_1")};
        GameManager::StoryModeHumanLevelIndex = 0;
        const Ref<LevelSceneDetails> details = SceneObject::Create("Details")->AddComponent<LevelSceneDetails>();
        details->humanLevels.resize(1);
        details->humanLevels[0].levelObjectPath = "Levels/Level_1";
        details->humanLevels[0].FirstReachPointIndex = 0;
        // The HUD's reach message, read back as text.
        const Ref<LevelUI> ui = SceneObject::Create("HUD")->AddComponent<LevelUI>();
        ui->lastMessageObj = SceneObject::Create("ReachMessage");
        const Ref<ui::Label> message = SceneObject::Create("Text", ui->lastMessageObj)->AddComponent<ui::Label>();
        // The local player and one enemy still alive.
        const Ref<SceneObject> body = SceneObject::Create("Player");
        body->SetTag("Player");
        const Ref<HealthController> health = body->AddComponent<HealthController>();
        const Ref<MyPlayerController> player = body->AddComponent<MyPlayerController>();
        player->healthController = health;
        (void)body->AddComponent<engine::SphereCollider>();
        body->AddComponent<engine::RigidBody>()->SetKinematic(true);
        // The level manager only as the holder of the local player: its own set-up stays off.
        const Ref<LevelManager> level = SceneObject::Create("Level")->AddComponent<LevelManager>();
        level->SetEnabled(false);
        const Ref<EnemyManager> enemies = SceneObject::Create("Enemies")->AddComponent<EnemyManager>();
        const Ref<SceneObject> enemy = SceneObject::Create("Enemy_1");
        enemies->AliveEnemyList = {enemy};

        const Ref<ReachPointManager> chain = SceneObject::Create("Reach")->AddComponent<ReachPointManager>();
        const std::vector<glm::vec3> spots{{0, 0, 10}, {10, 0, 10}, {10, 0, 20}};
        for (std::size_t i = 0; i < spots.size(); ++i) chain->reachPoints.push_back(Point("ReachPoint_" + std::to_string(i), spots[i]));
        // Every point but the last moves the chain on, as the scenes bind it.
        for (std::size_t i = 0; i + 1 < spots.size(); ++i) {
            chain->reachPoints[i]->onReach.AddListener([chain] { chain->ActivateNextReachPoint(); });
        }
        std::vector<std::string> reached;
        for (const Ref<ReachPoint>& p : chain->reachPoints) p->onReach.AddListener([&reached, p] { reached.push_back(p->Owner()->Name()); });
        Play(client, 0.1);
        level->localPlayerController = player;
        chain->setupReachPoint();
        for (const Ref<ReachPoint>& p : chain->reachPoints) EXPECT_FALSE(p->Owner()->IsActiveInHierarchy());
        chain->ActivateFirstReachPoint();
        EXPECT_TRUE(chain->reachPoints[0]->isActive);
        EXPECT_TRUE(chain->reachPoints[0]->objectTransform->IsActiveInHierarchy());
        EXPECT_TRUE(chain->reachPoints[2]->isLastReachPoint);
        EXPECT_EQ(message->Text(), "To begin your adventure, please reach the Reachpoint..");

        // The scripted player walks to each point in turn at 6 m/s.
        const std::vector<std::string> messages{"Please reach the next Reachpoint to continue your journey.",
                                                "Head to the next reach point to complete your mission!"};
        for (std::size_t i = 0; i < spots.size(); ++i) {
            for (int step = 0; step < 400 && !chain->reachPoints[i]->isReached; ++step) {
                const glm::vec3 at = body->GetTransform().Position();
                const glm::vec3 to = spots[i] - at;
                const float d = glm::length(to);
                body->GetTransform().SetPosition(d < 0.12f ? spots[i] : at + to / d * 0.12f);
                Play(client, 0.02);
            }
            ASSERT_TRUE(chain->reachPoints[i]->isReached) << i;
            EXPECT_FALSE(chain->reachPoints[i]->Owner()->IsActiveInHierarchy());
            if (i + 1 < spots.size()) {
                Play(client, 0.3);  // the chain moves on 0.25 s after the reach
                EXPECT_EQ(chain->currentReachPointIndex, static_cast<int>(i + 1));
                EXPECT_TRUE(chain->reachPoints[i + 1]->isActive);
                EXPECT_EQ(message->Text(), messages[i]);
                EXPECT_FALSE(player->healthController->isImmortal);
            }
        }
        EXPECT_EQ(reached, (std::vector<std::string>{"ReachPoint_0", "ReachPoint_1", "ReachPoint_2"}));
        EXPECT_TRUE(chain->reachPoints[2]->objectTransformGreen != nullptr);
        EXPECT_TRUE(player->healthController->isImmortal) << "the last point ends the fighting";
        EXPECT_FALSE(enemy->IsActiveInHierarchy());
        // Moving past the last point does nothing.
        chain->ActivateNextReachPoint();
        Play(client, 0.3);
        EXPECT_EQ(chain->currentReachPointIndex, 2);
        EXPECT_EQ(reached.size(), 3u);
    });
}

}  // namespace
}  // namespace game::test
