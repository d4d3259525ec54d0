#include <game/core/GameManager.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/server/DevTestObject.h>

#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>

#include "TestClient.h"

#include <gtest/gtest.h>

using game::GameManager;
namespace gt = game::test;

namespace {

// A hub that records what the switch said when it was refreshed.
class RecordingHub final : public game::HomeScene {
public:
    // One entry per refresh, so the length also shows how often the hub was called.
    std::vector<bool> seen;
    void UpdateUI() override { seen.push_back(GameManager::isDeveloper()); }
};

}  // namespace

TEST(DeveloperSwitch, ShowsDeveloperObjectsAndRefreshesTheOpenHub) {
    gt::TempFolder data;
    gt::TestContent content;
    gt::RunClient(data.Path(), content.Path(), [] {
        engine::Client client;
        auto devOnly = engine::SceneObject::Create("DevOnly");
        devOnly->AddComponent<game::DevTestObject>();
        devOnly->SetActive(false);  // hidden at start while the switch is off
        auto playerOnly = engine::SceneObject::Create("PlayersOnly");
        playerOnly->AddComponent<game::DevTestObject>()->enableWhenIsDeveloper = false;

        GameManager::isDeveloper(true);  // no hub open: nothing else to refresh
        EXPECT_TRUE(devOnly->IsActiveSelf());
        EXPECT_FALSE(playerOnly->IsActiveSelf());

        auto hub = engine::SceneObject::Create("Hub")->AddComponent<RecordingHub>();
        game::HomeScene::instance = hub;
        GameManager::isDeveloper(false);
        EXPECT_FALSE(devOnly->IsActiveSelf());
        EXPECT_TRUE(playerOnly->IsActiveSelf());
        // A single false proves one refresh, made after the switch had changed. The earlier flip
        // to true left no entry because no hub was registered then.
        EXPECT_EQ(hub->seen, std::vector<bool>{false});
        // Clears the shared instance so that it does not keep referring to this test's hub.
        game::HomeScene::instance = {};
    });
}
