/*
 * Tests the operator commands, called both as functions and through the command-line entry point,
 * against the database folder of a fixture server. Direct grants change the database at once,
 * whereas grants through the server and edited settings are picked up by the server on a later
 * Tick. Such tests therefore tick, let storage finish and drain logic_ before they look at
 * balances or pushes. Refused commands are checked to leave no trace.
 */
#include "ServerFixture.h"

#include <gameserver/Admin.h>

#include <fstream>

namespace gameserver::test {
namespace {

class Admin : public ServerFixture {};

TEST_F(Admin, GrantWritesLedgerRowsAndRefusesUnknownTargets) {
    const std::string userId = RegisterGuest("dev_A");
    // A new account starts with 100 gold, so a grant of 50 must give 150. That total is checked
    // again at the end to show that the refused grants changed nothing.
    const auto result = admin::Grant(dir_.Path(), userId, 50, 7, {"Glove_0", "Head_1"}, "Compensation");
    ASSERT_TRUE(result.ok) << result.output;
    EXPECT_EQ(GoldOf(userId), 150);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM grant_ledger WHERE reason = 'Compensation'"), "1");  // Head_1 owned
    EXPECT_FALSE(admin::Grant(dir_.Path(), "0000000000", 5, 0, {}, "x").ok);
    EXPECT_FALSE(admin::Grant(dir_.Path(), userId, 5, 0, {"nothing"}, "x").ok);
    EXPECT_FALSE(admin::Grant(dir_.Path(), userId, -5, 0, {}, "x").ok);
    EXPECT_EQ(GoldOf(userId), 150);
}

TEST_F(Admin, GrantToAnOnlinePlayerIsAppliedAndPushedByTheServer) {
    const std::string userId = RegisterGuest("dev_G");
    const ConnectionId connection{5};
    ASSERT_EQ(Login(connection, userId, "dev_G").statusCode, 200);
    EXPECT_FALSE(admin::ServerIsRunning(dir_.Path()));  // no tick yet
    server_->Tick();
    // The command looks for signs of a running server in the database folder. What the tick writes
    // there does not have to be visible at once, so the test drives the server until it is.
    Drive([&] { return admin::ServerIsRunning(dir_.Path()); });
    // Queued: nothing happens until the server's next tick applies it.
    const auto queued = admin::GrantThroughServer(dir_.Path(), userId, 250, 3, {"Glove_0"}, "Compensation",
                                                  std::chrono::milliseconds(0));
    // With a waiting time of zero the command returns before the server can apply the grant, so
    // its output says queued and the balance is still 100.
    ASSERT_TRUE(queued.ok) << queued.output;
    EXPECT_NE(queued.output.find("queued"), std::string::npos);
    EXPECT_EQ(GoldOf(userId), 100);
    EXPECT_TRUE(pushes_->To(connection, "ON_UPDATE_PROFILE").empty());
    server_->Tick();
    Drive([&] { return !pushes_->To(connection, "ON_UPDATE_PROFILE").empty(); });
    // The 100 gold from registration plus the 250 granted.
    EXPECT_EQ(GoldOf(userId), 350);
    const auto pushed = pushes_->To(connection, "ON_UPDATE_PROFILE");
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].data["GoldCoins"], 350);
    EXPECT_EQ(pushed[0].data["SpaceCoins"], 3);
    // Applied once: later ticks change nothing.
    server_->Tick();
    // Storage is waited for first and logic_ drained second, so that work which storage hands back
    // has run before the checks. The other way round, a second push could still be pending and go
    // unnoticed.
    server_->WaitForStorage();
    logic_->Drain();
    EXPECT_EQ(GoldOf(userId), 350);
    EXPECT_EQ(pushes_->To(connection, "ON_UPDATE_PROFILE").size(), 1u);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT result FROM admin_grants"),
              "granted to " + userId + ": gold 350, space 3 (applied by the running server)");
    // Refused before queuing, as the direct grant.
    EXPECT_FALSE(admin::GrantThroughServer(dir_.Path(), "0000000000", 5, 0, {}, "x", std::chrono::milliseconds(0)).ok);
    EXPECT_FALSE(admin::GrantThroughServer(dir_.Path(), userId, -5, 0, {}, "x", std::chrono::milliseconds(0)).ok);
}

TEST_F(Admin, CommandLineRunsEachCommand) {
    const std::string userId = RegisterGuest("dev_C");
    // Runs a command as the command line would, with a fixed time so that results don't depend on
    // the day of the run.
    const auto run = [&](std::vector<std::string> args) { return admin::Run(settings_, args, 1'800'000'000); };
    EXPECT_TRUE(run({"grant", userId, "--gold", "10", "--asset", "Glove_0"}).ok);
    EXPECT_FALSE(run({"grant", userId, "--gold", "ten"}).ok);
    EXPECT_TRUE(run({"maintenance", "on", "--message", "Later"}).ok);
    EXPECT_FALSE(run({"maintenance", "maybe"}).ok);
    EXPECT_TRUE(run({"maintenance", "off"}).ok);
    EXPECT_TRUE(run({"add-news", "--title", "T", "--body", "B", "--starts", "2026-01-01T00:00:00Z"}).ok);
    EXPECT_FALSE(run({"add-news", "--title", "T"}).ok);
    EXPECT_TRUE(run({"add-news", "--user", userId, "--title", "T", "--body", "B", "--extra", "{}"}).ok);
    // The only account is a guest and no mail was requested, so the listing succeeds and says that
    // the outbox is empty.
    const auto outbox = run({"list-outbox"});
    EXPECT_TRUE(outbox.ok);
    EXPECT_NE(outbox.output.find("empty"), std::string::npos);
    EXPECT_FALSE(run({"unknown"}).ok);
    // The folder does not exist, and the command has to fail rather than report an empty outbox.
    EXPECT_FALSE(admin::Run(TestSettings(dir_.Path() + "/none"), {"list-outbox"}, 0).ok);
}

TEST_F(Admin, EditedSettingsAreValidatedAndAnnouncedAtTheNextTick) {
    const std::string userId = RegisterGuest("dev_S");
    ASSERT_EQ(Login(ConnectionId{1}, userId, "dev_S").statusCode, 200);
    Json document = Web("settings", Json::object()).content;
    // The published settings carry this key in addition, so it is taken out before the reply is
    // used as an edited document.
    document.erase("AssetLastUpdatedAt");
    // Each broken variant starts from a fresh copy of the good document, so it contains a single
    // mistake.
    Json broken = document;
    broken.erase("Lobbies");
    EXPECT_FALSE(admin::EditSettings(dir_.Path(), broken, 1).ok);
    broken = document;
    broken["DailyRewards"]["Rewards"] = Json::array({Json{{"ChestType", 0}}});
    EXPECT_FALSE(admin::EditSettings(dir_.Path(), broken, 1).ok);
    broken = document;
    broken["AssetPacks"]["Short"][0]["PackAssets"] = Json::array({"Gone_1"});
    const std::string brokenPath = dir_.Path() + "/broken.json";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the command reads it.
    std::ofstream(brokenPath) << broken.dump();
    const admin::Result refused = admin::Run(settings_, {"edit-settings", brokenPath}, 1);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.output, "admin edit-settings: " + brokenPath +
                                  ": AssetPacks.Short[0].PackAssets[0]: \"Gone_1\" is not an item of the catalogue");
    // An empty list of pushes proves something only after a full tick has been worked through,
    // storage and logic included.
    server_->Tick();
    Drive([] { return true; });
    server_->WaitForStorage();
    logic_->Drain();
    EXPECT_TRUE(pushes_->To(ConnectionId{1}, "ON_UPDATE_SETTING").empty());

    document["DeathMatchTargetKill"] = 15;
    const std::string path = dir_.Path() + "/edited.json";
    std::ofstream(path) << document.dump();
    ASSERT_TRUE(admin::Run(settings_, {"edit-settings", path}, 1).ok);
    server_->Tick();
    server_->WaitForStorage();
    logic_->Drain();
    EXPECT_EQ(pushes_->To(ConnectionId{1}, "ON_UPDATE_SETTING").size(), 1u);
    EXPECT_EQ(Web("settings", Json::object()).content["DeathMatchTargetKill"], 15);
    EXPECT_EQ(Web("settings", Json::object()).content["MaxDamagePerHit"], settings_.maxDamagePerHit);
    // A further tick without a new edit must not announce the same change again.
    server_->Tick();
    server_->WaitForStorage();
    logic_->Drain();
    EXPECT_EQ(pushes_->To(ConnectionId{1}, "ON_UPDATE_SETTING").size(), 1u);  // once per change
}

}  // namespace
}  // namespace gameserver::test
