/*
 * Checks how the login, analytics and session recording components start their services, using
 * local services that write their calls to records. AsEngineClient runs a test body in a client on
 * its own thread, with chosen server settings and a chosen platform. A body creates components,
 * advances the client so that their start code runs, and then reads the records or asks the
 * service for its state.
 */
#include <game/core/GameManager.h>
#include <game/core/AnalyticsInit.h>
#include <game/core/AppleLogin.h>
#include <game/core/FBManger.h>
#include <game/core/SessionRecordingListener.h>

#include <engine/core/Client.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/core/SceneObject.h>
#include <services/Records.h>
#include <services/Services.h>

#include "TestClient.h"

#include <gtest/gtest.h>

using game::GameManager;
namespace gt = game::test;

namespace {

// The folders outlive the thread, which is joined before they are removed. The platform is part of
// the options given to App::Start, so code that branches on it sees the chosen one from the
// beginning.
void AsEngineClient(const gt::TestServer& server, const std::function<void(engine::Client&)>& body,
                    engine::RuntimePlatform platform = engine::RuntimePlatform::Linux) {
    gt::TempFolder data;
    gt::TestContent content(server);
    std::thread thread([&] {
        engine::AppOptions options;
        options.dataFolder = data.Path();
        options.contentFolder = content.Path();
        options.platform = platform;
        (void)engine::App::Start(options);
        {
            engine::Client client;
            engine::SetMainLoopExecutor(client.GetDispatcher());
            body(client);
            // Cleared while the client still exists, so that later main-loop work cannot reach the
            // dispatcher of a destroyed client.
            engine::SetMainLoopExecutor(nullptr);
        }
        engine::App::Stop();
    });
    thread.join();
}

}  // namespace

TEST(ServiceStartup, OnlyTheFirstSocialManagerStartsTheSdk) {
    AsEngineClient({}, [](engine::Client& client) {
        auto first = engine::SceneObject::Create("A")->AddComponent<game::FBManger>();
        auto second = engine::SceneObject::Create("B")->AddComponent<game::FBManger>();
        // Both components exist before the client advances, so the second one gets its chance to
        // start the SDK as well.
        client.Advance(0.016);
        EXPECT_EQ(game::FBManger::intance.Get(), first.Get());
        const auto calls = services::Records::Read(services::LocalSocialSdk::kRecords);
        // A start by the second manager would add calls of its own, so exactly two records show
        // that it stayed quiet.
        ASSERT_EQ(calls.size(), 2u);  // Init, then the activation its callback reports
        EXPECT_EQ(calls[0]["call"], "Init");
        EXPECT_EQ(calls[1]["call"], "ActivateApp");
        EXPECT_FALSE(services::Services::Social().IsLoggedIn());
        EXPECT_EQ(game::FBManger::AppAccessToken, "");
    });
}

TEST(ServiceStartup, GameAnalyticsStartsAtOnceOrAfterTheTrackingAnswer) {
    // The two platforms stand for the two roads: Linux starts analytics in the first frame, while
    // on iPhone it waits for the answer to the tracking question.
    for (const auto platform : {engine::RuntimePlatform::Linux, engine::RuntimePlatform::IPhone}) {
        AsEngineClient(
            {},
            [platform](engine::Client& client) {
                engine::SceneObject::Create("A")->AddComponent<game::AnalyticsInit>();
                client.Advance(0.016);  // OnStart
                if (platform == engine::RuntimePlatform::IPhone) {
                    // After one frame the question is still open, so nothing may have started yet.
                    // The answer is delivered in the next frame.
                    EXPECT_FALSE(services::Services::Game().IsInitialized());
                    client.Advance(0.016);  // the answer arrives through the main loop
                }
                EXPECT_TRUE(services::Services::Game().IsInitialized());
            },
            platform);
    }
}

TEST(ServiceStartup, VisitorReadyRecordsTheAddressOnlyWithAnalytics) {
    // The run with analytics comes first, so the empty checks in the second run also need that
    // nothing is carried over from it.
    for (const bool analytics : {true, false}) {
        gt::TestServer server;
        server.enableAnalytics = analytics;
        AsEngineClient(server, [analytics](engine::Client&) {
            // The user id is set before the listener is called, because it is stored with the
            // crash keys next to the address.
            GameManager::UserId("42");
            game::SessionRecordingListener listener;
            listener.OnSessionReady("https://recorder/session");
            // Both calls pass an address, and the later visitor address is the one expected under
            // the key afterwards.
            listener.OnVisitorReady("https://recorder/visitor/7");
            const auto& keys = services::Services::Crash().CustomKeys();
            const auto product = services::Records::Read(services::LocalProductAnalytics::kRecords);
            if (analytics) {
                EXPECT_EQ(keys.at("SessionRecordingURL"), "https://recorder/visitor/7");
                EXPECT_EQ(keys.at("UserId"), "42");
                // There must be two records before the second is read by index; the visitor
                // address is looked for in that second one.
                ASSERT_EQ(product.size(), 2u);
                EXPECT_EQ(product[1]["properties"]["SessionRecordingURL"], "https://recorder/visitor/7");
            } else {
                EXPECT_TRUE(keys.empty());
                EXPECT_TRUE(product.empty());
            }
        });
    }
}

TEST(ServiceStartup, AppleLoginKeepsTheFirstInstanceAndDoesNothing) {
    AsEngineClient({}, [](engine::Client& client) {
        auto first = engine::SceneObject::Create("A")->AddComponent<game::AppleLogin>();
        auto second = engine::SceneObject::Create("B")->AddComponent<game::AppleLogin>();
        client.Advance(0.016);
        EXPECT_EQ(game::AppleLogin::intance.Get(), first.Get());
        // Login has no result to check here; the call just has to return without trouble.
        first->Login();
    });
}
