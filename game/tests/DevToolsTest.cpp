/*
 * Checks two developer aids: an object that shows or hides itself with the developer switch, and
 * the on-screen text with the device id. The first test flips GameManager::isDeveloper back and
 * forth and reads the object's active state after each flip. The second follows the id from
 * KeyChainDeviceId through the Demo component's fields to the overlay items.
 */
#include <game/core/GameManager.h>
#include <game/server/Demo.h>
#include <game/server/DevTestObject.h>
#include <game/server/KeyChainDeviceId.h>

#include <engine/platform/App.h>
#include <engine/core/Client.h>
#include <engine/core/DebugOverlay.h>
#include <engine/platform/Device.h>
#include <engine/core/SceneObject.h>

#include "TestClient.h"

#include <gtest/gtest.h>

#include <thread>

using game::DevTestObject;
using game::GameManager;
namespace gt = game::test;

namespace {

// Joining before the return means that whatever the body captures outlives the thread.
void OnOwnThread(const std::function<void()>& body) {
    std::thread thread(body);
    thread.join();
}

TEST(DevTestObject, FollowsTheDeveloperSwitchAlsoWhileHidden) {
    struct Case {
        bool enableWhenIsDeveloper;
        bool shownOutsideDeveloperMode;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.enableWhenIsDeveloper ? "shown in developer mode" : "shown outside developer mode");
        OnOwnThread([c] {
            engine::Client client;
            GameManager::isDeveloper(false);
            engine::Ref<engine::SceneObject> object = engine::SceneObject::Create("DevButton");
            // The object stays inactive while the component is added, so that
            // enableWhenIsDeveloper is already set when activation first brings the component to
            // life.
            object->SetActive(false);
            object->AddComponent<DevTestObject>()->enableWhenIsDeveloper = c.enableWhenIsDeveloper;
            object->SetActive(true);  // created now, with the switch off
            EXPECT_EQ(object->IsActiveSelf(), c.shownOutsideDeveloperMode);
            GameManager::isDeveloper(true);
            // In the first case the object is inactive at this point, so the change of the switch
            // has to reach a hidden object too.
            EXPECT_EQ(object->IsActiveSelf(), !c.shownOutsideDeveloperMode);
            GameManager::isDeveloper(false);
            EXPECT_EQ(object->IsActiveSelf(), c.shownOutsideDeveloperMode);
            client.Advance(0.1);
            GameManager::isDeveloper(true);
            EXPECT_EQ(object->IsActiveSelf(), !c.shownOutsideDeveloperMode);
        });
    }
}

TEST(KeyChainDeviceId, IsTheEnginesDeviceIdentifierAndDemoShowsIt) {
    gt::TempFolder data;
    gt::TempFolder content;
    gt::RunClient(data.Path(), content.Path(), [] {
        engine::Client client;
        const std::string id = game::KeyChainDeviceId::GetDeviceId();
        EXPECT_FALSE(id.empty());
        EXPECT_EQ(id, engine::Device::UniqueId());
        engine::Ref<engine::SceneObject> object = engine::SceneObject::Create("Demo");
        engine::Ref<game::Demo> demo = object->AddComponent<game::Demo>();
        client.Advance(0.1);
        EXPECT_EQ(demo->currentUUID, id);
        EXPECT_EQ(demo->lastUUID, id);
        const engine::DebugOverlay& overlay = client.RunDebugOverlay();
        // ASSERT rather than EXPECT, because the lines below index both items.
        ASSERT_EQ(overlay.Items().size(), 2U);
        EXPECT_EQ(overlay.Items()[0].text, "Current : " + id);
        EXPECT_EQ(overlay.Items()[1].text, "Last : " + id);
        // The second line sits one font size plus one gap below the top.
        EXPECT_FLOAT_EQ(overlay.Items()[1].rect.y, game::Demo::kFontSize + game::Demo::kSpace);
    });
}

}  // namespace
