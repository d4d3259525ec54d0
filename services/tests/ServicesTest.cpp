/*
 * Exercises the local services through their public accessors and checks both the callbacks and
 * the files they leave. Each test runs one or more clients against a temporary data folder. As
 * services belong to a thread and each client has a new one, a second client on the same folder
 * behaves like a restart: memory is gone and the files remain.
 */
#include <services/Records.h>
#include <services/Services.h>

#include <base/Executor.h>
#include <base/Log.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>
#include <engine/core/MainLoopExecutor.h>

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using TempFolder = sf_test::TempFolder;

// One client on a thread of its own, with a main loop the test drains by hand.
template <typename Body>
void RunClient(const std::filesystem::path& data, Body body) {
    // The body may capture the test's locals by reference, because join below waits for the thread
    // to finish.
    std::thread client([&] {
        engine::AppOptions options;
        options.dataFolder = data;
        // A non-fatal check, so the body still runs after a failed start and reports its own
        // failures as well.
        EXPECT_TRUE(engine::App::Start(options).Ok());
        auto loop = std::make_shared<base::QueueExecutor>();
        // Set before the body so that completions wait in the queue; without it they would run
        // inside the calls that request them.
        engine::SetMainLoopExecutor(loop);
        body(*loop);
        // Removed while the application is still running, before the thread and its services end.
        engine::SetMainLoopExecutor(nullptr);
        engine::App::Stop();
    });
    client.join();
}

}  // namespace

using services::Records;
using services::Services;

TEST(Services, AnalyticsCallsAreJsonLinesInTheDataFolder) {
    TempFolder data;
    RunClient(data.Path(), [](base::QueueExecutor&) {
        Services::Product().Track("Level_Start", {{"Level_Start", "1"}});
        Services::Game().DesignEvent("Level_Start", base::Json{{"Level_Start", "1"}});
        // The quotes inside the second value check that escaping survives the trip to the file and
        // back.
        Services::Cloud().LogEvent("Level_Start", {{"a", "1"}, {"b", "\"x\""}});
        Services::Recorder().CustomEvent("Level_Start", "1");
        Services::Crash().SetCustomKey("BGMusic", "True");
        const auto cloud = Records::Read(services::LocalCloudAnalytics::kRecords);
        // A failing ASSERT returns from this lambda alone, so RunClient still clears the executor
        // and stops the application.
        ASSERT_EQ(cloud.size(), 1u);
        EXPECT_EQ(base::json::Dump(cloud[0]),
                  R"({"call":"LogEvent","event":"Level_Start","parameters":{"a":"1","b":"\"x\""}})");
        EXPECT_EQ(Records::Read(services::LocalProductAnalytics::kRecords).size(), 1u);
        EXPECT_EQ(Records::Read(services::LocalGameAnalytics::kRecords).size(), 1u);
        EXPECT_EQ(Records::Read(services::LocalSessionRecorder::kRecords).size(), 1u);
        EXPECT_EQ(Services::Crash().CustomKeys().at("BGMusic"), "True");
        EXPECT_TRUE(std::filesystem::exists(engine::App::DataFolder() / "services" / "crash-keys.jsonl"));
    });
}

TEST(Services, CompletionsComeThroughTheMainLoop) {
    TempFolder data;
    RunClient(data.Path(), [](base::QueueExecutor& loop) {
        std::vector<std::string> seen;
        Services::Dependencies().CheckAndFixDependencies(
            [&](services::DependencyStatus s) { seen.push_back(std::string(services::DependencyStatusName(s))); });
        Services::Push().Register([&](const std::string& token) { seen.push_back("token:" + token.substr(0, 6)); },
                                  nullptr);
        Services::Push().SubscribeToTopic("News and Updates", [&](const std::string& error) {
            seen.push_back("subscribed:" + error);
        });
        // Proves that none of the three calls completes before the loop is drained.
        EXPECT_TRUE(seen.empty());
        loop.Drain();
        // Completions arrive in the order of the calls. The first six characters of the token are
        // its fixed prefix, and nothing follows "subscribed:" because success passes an empty
        // error.
        EXPECT_EQ(seen, (std::vector<std::string>{"Available", "token:local-", "subscribed:"}));
        EXPECT_EQ(Services::Push().Topics(), (std::vector<std::string>{"News and Updates"}));
    });
}

TEST(Services, NotificationScheduleIsKeptAcrossRunsAndDamageReadsEmpty) {
    TempFolder data;
    int firstId = 0;
    RunClient(data.Path(), [&](base::QueueExecutor& loop) {
        auto& notifications = Services::Notifications();
        notifications.Initialize({"default", "Notifications", "Main notifications"});
        services::NotificationPermission answer = services::NotificationPermission::RequestPending;
        notifications.RequestPermission([&](services::NotificationPermission p) { answer = p; });
        loop.Drain();
        EXPECT_EQ(answer, services::NotificationPermission::Granted);
        services::LocalNotification n;
        n.title = "Daily reward";
        n.text = "Come back";
        n.data = "DailyRewardNotification";
        // A whole number of hours loses nothing when stored as milliseconds, so the second run can
        // compare the time exactly.
        n.fireTime = std::chrono::system_clock::time_point(std::chrono::hours(500000));
        firstId = notifications.Schedule(n);
        // Scheduling the same content twice must give two entries. In the fresh folder the ids are
        // 1 and 2, which leaves the stored counter at 3.
        const int second = notifications.Schedule(n);
        EXPECT_NE(firstId, second);
        notifications.Cancel(second);
    });
    // The new thread builds a new notification service, so whatever it finds came from the
    // document written by the first client.
    RunClient(data.Path(), [&](base::QueueExecutor&) {
        auto& notifications = Services::Notifications();
        const auto scheduled = notifications.Scheduled();
        ASSERT_EQ(scheduled.size(), 1u);
        EXPECT_EQ(scheduled[0].id, firstId);
        EXPECT_EQ(scheduled[0].data, "DailyRewardNotification");
        EXPECT_EQ(scheduled[0].fireTime, std::chrono::system_clock::time_point(std::chrono::hours(500000)));
        ASSERT_EQ(notifications.Channels().size(), 1u);
        EXPECT_EQ(notifications.Channels()[0].description, "Main notifications");
        // The cancelled id was firstId + 1, so a greater one shows that cancelling did not return
        // it to use.
        EXPECT_GT(notifications.Schedule({}), firstId + 1);  // ids are never reused
        notifications.CancelAllScheduled();
        EXPECT_TRUE(notifications.Scheduled().empty());

        (void)engine::Files::WriteAllText(Records::PathOf(services::LocalDeviceNotifications::kState), "{broken");
        base::LogCapture capture;
        EXPECT_TRUE(notifications.Scheduled().empty());
        // Reading left the damaged document in place, so Schedule meets it too, starts from the
        // empty state and gives out id 1 again.
        EXPECT_EQ(notifications.Schedule({}), 1);
    });
}

TEST(Services, SocialSdkInitialisesAndStaysSignedOut) {
    TempFolder data;
    RunClient(data.Path(), [](base::QueueExecutor& loop) {
        bool called = false;
        Services::Social().Init([&] { called = true; }, nullptr);
        // The completion is queued by Init, so called becomes true here and not before.
        loop.Drain();
        EXPECT_TRUE(called);
        EXPECT_TRUE(Services::Social().IsInitialized());
        EXPECT_FALSE(Services::Social().IsLoggedIn());
        // The single record is the one from Init; asking for the state writes nothing.
        EXPECT_EQ(Records::Read(services::LocalSocialSdk::kRecords).size(), 1u);
    });
}
