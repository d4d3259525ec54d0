// The real squadfall client process on a fresh data folder.
#include "E2eSupport.h"

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace e2e {
namespace {

namespace fs = std::filesystem;

/// Rows of the client's preferences file, or -1 when there is none.
int PreferenceRows(const fs::path& dataDir) {
    const fs::path file = dataDir / "preferences.db";
    if (!fs::exists(file)) return -1;
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM preferences", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            rows = sqlite3_column_int(statement, 0);
        } else {
            rows = 0;  // no table: nothing was ever stored
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

class ClientProcess : public ::testing::Test {
protected:
    /// Runs `squadfall --frames N` with the given extra environment; answers its exit status.
    std::optional<int> RunClient(const std::vector<std::string>& environment, int frames = 30) {
        std::vector<std::string> argv{"env"};
        for (const std::string& entry : environment) argv.push_back(entry);
        argv.insert(argv.end(), {SF_CLIENT_BIN, "--frames", std::to_string(frames), "--data-dir", data_.string(),
                                 "--content", std::string(SF_SOURCE_DIR) + "/content"});
        if (!process_.Start(argv)) return std::nullopt;
        return process_.WaitExit(120s);
    }

    sf_test::TempFolder folder_{"sf-client-e2e"};
    const fs::path data_ = folder_.Path();
    ChildProcess process_;
};

TEST_F(ClientProcess, AWrongSaltStopsStartUpAndStoresNothing) {
    const std::optional<int> status =
        RunClient({"SQUADFALL_ENCRYPTION_SALT=0000000000000000000000000000000000000000000000000"});
    ASSERT_TRUE(status.has_value()) << process_.Output();
    EXPECT_EQ(*status, 1) << process_.Output();
    EXPECT_NE(process_.Output().find("start-up error"), std::string::npos) << process_.Output();
    EXPECT_LE(PreferenceRows(data_), 0);
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ClientProcess, AFreshRunStartsNotificationsPushAndAnalytics) {
    const std::optional<int> status = RunClient({}, 120);
    ASSERT_TRUE(status.has_value()) << process_.Output();
    EXPECT_EQ(*status, 0) << process_.Output();
    const fs::path services = data_ / "services";
    // The notification channel, and the reminders scheduled on it.
    const Json notifications = base::json::Parse(ReadText(services / "local-notifications.json"));
    const Json& channels = base::json::GetArray(notifications, "channels");
    ASSERT_EQ(channels.size(), 1u) << notifications.dump();
    EXPECT_EQ(base::json::GetText(channels[0], "id"), "default");
    EXPECT_FALSE(base::json::GetArray(notifications, "scheduled").empty());
    // Push messaging: a token of this device (not the built-in one) and the news topic.
    const Json push = base::json::Parse(ReadText(services / "push-messaging.json"));
    EXPECT_NE(base::json::GetText(push, "token"), "");
    EXPECT_NE(base::json::GetText(push, "token"), "7hq2wkx9m");
    const Json& topics = base::json::GetArray(push, "topics");
    ASSERT_EQ(topics.size(), 1u) << push.dump();
    EXPECT_EQ(topics[0], "News and Updates");
    // The analytics and social start-up.
    EXPECT_NE(ReadText(services / "game-analytics.jsonl").find("\"Initialize\""), std::string::npos);
    EXPECT_NE(ReadText(services / "social-sdk.jsonl").find("\"Init\""), std::string::npos);
}

}  // namespace
}  // namespace e2e
