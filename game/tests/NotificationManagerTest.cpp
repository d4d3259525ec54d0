/*
 * Checks how the notification manager sends cloud events that were held back during the service
 * check, and how it plans two series of local notifications. Each test adds the component to a
 * scene object in an engine client on its own thread and steps the frames by hand, because the
 * check, the sending and the planning advance with the frames. Results are read back from
 * GameManager's static state and from what the local services recorded. What a test sets up, such
 * as the score and the clock, must be in place before the first frame.
 */
#include <game/core/GameManager.h>
#include <game/core/NotificationManager.h>

#include <base/Log.h>
#include <engine/core/Client.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/core/SceneObject.h>
#include <services/Records.h>
#include <services/Services.h>

#include "TestClient.h"

#include <gtest/gtest.h>

#include <chrono>

using game::GameManager;
using game::NotificationManager;
namespace gt = game::test;

namespace {

// One engine client on its own thread, its dispatcher as the main loop of the services.
void AsEngineClient(const std::filesystem::path& data, const std::function<void(engine::Client&)>& body) {
    // The client reads its content from this temporary folder, so the notification texts are
    // copied in before the client starts.
    gt::TestContent content;
    // The shipped notification texts, so the series have something to schedule.
    std::filesystem::copy_file(std::string(SF_SOURCE_DIR) + "/content/Resources/LocalNotificationData.json",
                               content.Path() / "Resources/LocalNotificationData.json");
    gt::RunClient(data, content.Path(), [&] {
        engine::Client client;
        engine::SetMainLoopExecutor(client.GetDispatcher());
        body(client);
        // The dispatcher belongs to the client, which is destroyed at the end of this block, so
        // the services must let go of it first.
        engine::SetMainLoopExecutor(nullptr);
    });
}

std::size_t CloudEvents() { return services::Records::Read(services::LocalCloudAnalytics::kRecords).size(); }

}  // namespace

TEST(NotificationManager, ReplaysDeferredCloudCallsOnePerFrame) {
    gt::TempFolder data;
    AsEngineClient(data.Path(), [](engine::Client& client) {
        auto object = engine::SceneObject::Create("Startup");
        auto manager = object->AddComponent<NotificationManager>();
        // The manager registers itself while it is being added, before any frame has run.
        EXPECT_EQ(NotificationManager::instance.Get(), manager.Get());
        EXPECT_TRUE(GameManager::IsServiceDependenciesChecking);
        GameManager::ReportEvent("A", "1");
        GameManager::ReportEvent("B", "2");
        GameManager::ReportEvent("C", "3");
        // Only the cloud calls wait for the check. The product analytics already have all three
        // events.
        EXPECT_EQ(CloudEvents(), 0u);
        EXPECT_EQ(services::Records::Read(services::LocalProductAnalytics::kRecords).size(), 3u);

        client.Advance(0.016);  // the check completes: the first call goes out in this frame
        EXPECT_EQ(CloudEvents(), 1u);
        client.Advance(0.016);
        EXPECT_EQ(CloudEvents(), 2u);
        client.Advance(0.016);
        EXPECT_EQ(CloudEvents(), 3u);
        EXPECT_TRUE(GameManager::IsServiceDependenciesChecking);
        client.Advance(0.016);  // the queue is found empty on the frame after the last call
        EXPECT_FALSE(GameManager::IsServiceDependenciesChecking);
        // The records keep the order of the calls, so the first reported event stands at index 0
        // and the third at index 2.
        const auto cloud = services::Records::Read(services::LocalCloudAnalytics::kRecords);
        EXPECT_EQ(cloud[0]["event"], "A");
        EXPECT_EQ(cloud[2]["event"], "C");

        // Push messaging: the token is stored and the news topic subscribed.
        EXPECT_EQ(GameManager::NotificationToken().rfind("local-", 0), 0u);
        EXPECT_EQ(services::Services::Push().Topics(), std::vector<std::string>{"News and Updates"});

        // A second manager disables itself.
        auto second = engine::SceneObject::Create("Second")->AddComponent<NotificationManager>();
        // The later manager switches itself off and leaves the first one registered.
        EXPECT_FALSE(second->IsEnabled());
        EXPECT_EQ(NotificationManager::instance.Get(), manager.Get());
    });
}

TEST(NotificationManager, SchedulesBothSeriesAfreshAtEachStart) {
    gt::TempFolder data;
    using namespace std::chrono;
    // At 20:00 on 26 December the next midnight is four hours away, and both series run over the
    // end of the year.
    const system_clock::time_point start = sys_days{2026y / December / 26} + hours(20);
    // Both rounds use one data folder, so notifications left from the first would push the count
    // in the second above 24.
    for (int run = 0; run < 2; ++run) {
        AsEngineClient(data.Path(), [&](engine::Client& client) {
            GameManager::HighestEnemyKill(17);
            auto object = engine::SceneObject::Create("Startup");
            auto manager = object->AddComponent<NotificationManager>();
            // The clock is replaced before the first frame, because the planning done in the
            // frames below reads the time from it.
            manager->now = [start] { return start; };
            base::LogCapture capture;
            for (int i = 0; i < 3; ++i) client.Advance(0.016);
            EXPECT_TRUE(manager->isLocalNotificaitonInit);
            EXPECT_TRUE(capture.Contains("[NM] Notification Permission result: Granted"));
            const auto scheduled = services::Services::Notifications().Scheduled();
            ASSERT_EQ(scheduled.size(), 24u) << "run " << run;  // 14 daily + 10 high score, nothing left over
            for (int i = 0; i < 14; ++i) {
                // The daily series fires at midnight and not at the hour of the start: i = 0 gives
                // 27 December 2026 and i = 13 gives 9 January 2027.
                EXPECT_EQ(scheduled[static_cast<std::size_t>(i)].fireTime, sys_days{2026y / December / 26} + days(i + 1));
                EXPECT_EQ(scheduled[static_cast<std::size_t>(i)].data, "DailyRewardNotification");
                EXPECT_EQ(scheduled[static_cast<std::size_t>(i)].channelId, "default");
                EXPECT_EQ(scheduled[static_cast<std::size_t>(i)].smallIcon, "ic_notification");
            }
            // These offsets count from the start itself. The first falls at 08:00 on 27 December,
            // the rest at 20:00 one day apart, up to 4 January 2027.
            const system_clock::duration expected[] = {hours(12), hours(24), days(2), days(3), days(4),
                                                       days(5),   days(6),   days(7), days(8), days(9)};
            for (int i = 0; i < 10; ++i) {
                // The high score entries follow the 14 daily ones in the list, hence the shift by
                // 14.
                const auto& n = scheduled[static_cast<std::size_t>(14 + i)];
                EXPECT_EQ(n.fireTime, start + expected[i]) << i;
                EXPECT_NE(n.text.find("17"), std::string::npos) << n.text;
                EXPECT_EQ(n.text.find("{highest_kill_count}"), std::string::npos);
            }
            EXPECT_EQ(manager->highScoreNotificationIds.size(), 10u);

            // A new best replaces the series.
            GameManager::HighestEnemyKill(30);
            manager->UpdateHighScoreNotification();
            // The ten old entries go and ten new ones come. Adding without removing would give 34.
            EXPECT_EQ(services::Services::Notifications().Scheduled().size(), 24u);
            EXPECT_NE(services::Services::Notifications().Scheduled().back().text.find("30"), std::string::npos);
        });
    }
}

TEST(NotificationManager, SkipsTheHighScoreSeriesWithoutAScoreAndRefusesEarlySchedules) {
    gt::TempFolder data;
    AsEngineClient(data.Path(), [](engine::Client& client) {
        auto manager = engine::SceneObject::Create("Startup")->AddComponent<NotificationManager>();
        base::LogCapture capture;
        // No frame has run yet, so the manager is not initialised: the call returns -1 in place of
        // an id and schedules nothing.
        EXPECT_EQ(manager->ScheduleLocalNotification("t", "b", std::chrono::system_clock::now(), "d"), -1);
        EXPECT_TRUE(capture.Contains("[NM] LocalNotification not init!"));
        for (int i = 0; i < 3; ++i) client.Advance(0.016);
        // The data folder is new and no score was reported, so the best is 0 and the series is
        // skipped although the initialisation succeeded.
        EXPECT_TRUE(capture.Contains("[NM] UpdateHighScoreNotification Skiped isLocalNotificaitonInit: True HighestEnemyKill : 0"));
        // Only the 14 daily entries are there, which also shows that the refused call above left
        // nothing behind.
        EXPECT_EQ(services::Services::Notifications().Scheduled().size(), 14u);
    });
}
