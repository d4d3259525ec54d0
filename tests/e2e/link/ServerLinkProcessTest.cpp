// The game's own server link against the real squadfall-server: web requests, start-up
// documents, the socket session with its login, purchases, grants, log-out and maintenance.
#include "LinkDevice.h"

#include <game/core/LevelScript/GameData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>

namespace {
using namespace link_test;

// Drives the game's session code on a device against a server process that each test starts anew.
// Device::Run plays the body, and Pump runs frames until a reply has changed the static
// GameManager state, the session or the log. Results are then compared with the server's database
// or with captured log lines, so a capture has to be opened before the step whose lines it should
// hold. Several tests stop the server and start it again on the same port, which the device still
// uses.
class ServerLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start()) << server_.Process().Output();
    }
    // Devices of one test share the data folder, so a second one starts with what the first has
    // stored.
    Device NewDevice() { return Device(data_.Path(), server_.Url(), server_.ApiKey()); }

    e2e::ServerProcess server_;
    sf_test::TempFolder data_{"sf-link"};
};

}  // namespace

// Covers one request from its creation to the decoded reply. The capture is opened first, so lines
// written while the request is built are searched for the key as well.
TEST_F(ServerLinkTest, WebRequestIsOneFormFieldAndDecodesWithoutSecretsInTheLog) {
    NewDevice().Run([&](Device& device) {
        base::LogCapture capture;
        const engine::Ref<game::WebRequest> request = game::WebRequest::Create(
            game::APIName::SettingsURL, base::Json{{"DeviceType", 0}, {"AppVersion", "1.0"}, {"RequiredAssets", false}});
        ASSERT_EQ(request->sendJson.size(), 1u);
        // The fields given to Create travel together inside "Data", which is why the size is 1
        // although three were passed.
        ASSERT_TRUE(request->sendJson.contains("Data"));
        // Starting the routine does not finish it; the request moves on while Pump runs frames.
        engine::StartRoutine(request->Send());
        ASSERT_TRUE(device.Pump([&] { return request->isDone(); }));
        ASSERT_FALSE(request->isNetworkError()) << request->error();
        ASSERT_FALSE(request->isHttpError()) << request->error();
        // The decoded reply carries a status code of its own, checked in addition to the two
        // transport errors above.
        const game::ServiceResponse reply = request->responseJson();
        EXPECT_EQ(reply.StatusCode(), 200);
        EXPECT_TRUE(base::json::Has(reply.Content(), "DeathMatchTimeInSeconds"));
        EXPECT_TRUE(capture.Contains("API : settings"));
        EXPECT_FALSE(capture.Contains(server_.ApiKey()));
    });
}

TEST_F(ServerLinkTest, StartUpFetchesTheDocumentsAndTheAssetsOnlyWhenTheirDateChanged) {
    NewDevice().Run([&](Device& device) {
        auto session = device.Session();
        // All three must hold: no update running, none still wanted and a dated price list in
        // place. The second device depends on that stored date.
        ASSERT_TRUE(device.Pump([&] { return !session->isUpdateingSetting && !session->needUpdateSettings &&
                                             base::json::Has(GameManager::assetsJson(), "LastUpdatedAt"); }));
        EXPECT_TRUE(base::json::Has(GameManager::settingJson(), "DeathMatchLevelOptions"));
        // The fallback of -1 makes a missing field show up as a mismatch instead of passing for a
        // time of zero.
        EXPECT_EQ(GameManager::DeathMatchTimeInSeconds,
                  base::json::GetInt64(GameManager::settingJson(), "DeathMatchTimeInSeconds", -1));
    });
    // The next start keeps the stored price list: the dates are equal.
    NewDevice().Run([&](Device& device) {
        // Opened before the session starts, so an early request for the assets could not slip past
        // the check below.
        base::LogCapture capture;
        auto session = device.Session();
        ASSERT_TRUE(device.Pump([&] { return capture.Contains("Assets not updated"); }));
        EXPECT_FALSE(capture.Contains("API : assets"));
    });
}

TEST_F(ServerLinkTest, SettingsArriveOnceTheServiceComesBackAfterOutages) {
    // Nothing listens on this port yet, so the device's first requests fail until a server is
    // started there.
    const int port = FreePort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    Device device(data_.Path(), url, server_.ApiKey());
    device.Run([&](Device& d) {
        base::LogCapture capture;
        auto session = d.Session();
        int outages = 0;
        ASSERT_TRUE(d.Pump([&] {
            // Each poll counts the whole log again, so the sum starts from zero. Without the reset
            // a single failure line seen by two polls would already count as 2.
            outages = 0;
            for (const auto& line : capture.Lines()) outages += line.text.find("Is Network : True") != std::string::npos;
            return outages >= 2;
        }));
        e2e::ServerProcess late;
        // Takes the device's port and also its key, since the device was built with the key of the
        // fixture's server.
        ASSERT_TRUE(late.Start({"--port", std::to_string(port)}, server_.ApiKey())) << late.Process().Output();
        // The test asks for nothing itself here: the session that has been failing must try again
        // on its own.
        ASSERT_TRUE(d.Pump([&] { return base::json::Has(GameManager::settingJson(), "DeathMatchTimeInSeconds"); }, 30s));
    });
}

TEST_F(ServerLinkTest, LoginAppliesTheSnapshotAndPurchasesAndGrantsTakeTheServersBalances) {
    NewDevice().Run([&](Device& device) {
        auto session = device.Session();
        const std::string userId = device.RegisterGuest("LinkTester");
        ASSERT_FALSE(userId.empty());
        // Granted before the sign-in, so the coins reach the device with the login and not through
        // a later push.
        const auto [status, output] = server_.Admin({"grant", userId, "--gold", "5000", "--space", "300"});
        ASSERT_EQ(status, 0) << output;
        ASSERT_TRUE(device.SignIn(session));
        const std::int64_t gold = GameManager::GoldCoins.Value();
        EXPECT_EQ(std::to_string(gold), server_.Scalar("SELECT gold FROM accounts WHERE user_id = '" + userId + "'"));
        // A lower bound, because the account may hold coins besides the 5000 granted.
        EXPECT_GE(gold, 5000);

        bool bought = false;
        session->BuyAsset("AKM", game::AssetPriceOption::GoldCoins, [&] { bought = true; });
        ASSERT_TRUE(device.Pump([&] { return bought; }));
        // The price is not written into the test. It is enough that the balance fell and that it
        // equals the server's.
        EXPECT_LT(GameManager::GoldCoins.Value(), gold);
        EXPECT_EQ(std::to_string(GameManager::GoldCoins.Value()),
                  server_.Scalar("SELECT gold FROM accounts WHERE user_id = '" + userId + "'"));

        // A purchase the server refuses leaves the balances alone and calls nothing.
        base::LogCapture capture;
        bool wrongly = false;
        const std::int64_t before = GameManager::GoldCoins.Value();
        session->BuyAsset("NoSuchItem", game::AssetPriceOption::GoldCoins, [&] { wrongly = true; });
        // The toast marks the moment the refusal has been handled; before it, an unset flag would
        // prove nothing. The capture was opened after the first purchase, so a toast from that one
        // cannot end the wait.
        ASSERT_TRUE(device.Pump([&] { return capture.Contains("Toast : "); }));
        EXPECT_FALSE(wrongly);
        EXPECT_EQ(GameManager::GoldCoins.Value(), before);
    });
}

// Starts its own server because it needs developer mode, which the fixture does not turn on.
TEST(ServerLinkGrantTest, GrantsUnlockTheItemsAndTakeTheServersBalances) {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start({"--developer-mode", "true"})) << server.Process().Output();
    sf_test::TempFolder data{"sf-link"};
    Device(data.Path(), server.Url(), server.ApiKey()).Run([&](Device& device) {
        auto session = device.Session();
        const std::string userId = device.RegisterGuest("Granted");
        ASSERT_FALSE(userId.empty());
        ASSERT_TRUE(device.SignIn(session));
        // The start-up price list is applied first, so it cannot land over the grant's changes.
        ASSERT_TRUE(device.Pump([&] {
            return !session->isUpdateingSetting && base::json::Has(GameManager::assetsJson(), "LastUpdatedAt");
        }));
        const auto item = game::GameData::intance().GetAssetItemInfo("profileImage2");
        ASSERT_TRUE(item);
        // Put into the locked state by hand, with 3 ads to watch, so that the unlocked item and
        // the 0 below can come from the grant alone.
        item->IsUnlock = false;
        item->AdsToWatchForReward = 3;
        bool granted = false;
        // Starts out as null, so the check for an array fails if the callback hands over nothing.
        base::Json duplicates;
        session->GiveRewards("ForTesting", [&](const base::Json& d) { granted = true; duplicates = d; },
                             {"profileImage2"}, 0, 5000);
        ASSERT_TRUE(device.Pump([&] { return granted; }));
        EXPECT_TRUE(item->IsUnlock);
        EXPECT_EQ(item->AdsToWatchForReward, 0);
        EXPECT_TRUE(duplicates.is_array());
        EXPECT_EQ(std::to_string(GameManager::GoldCoins.Value()),
                  server.Scalar("SELECT gold FROM accounts WHERE user_id = '" + userId + "'"));
    });
}

TEST_F(ServerLinkTest, AnUnauthorisedReplyLogsOutAndTellsTheService) {
    NewDevice().Run([&](Device& device) {
        auto session = device.Session();
        ASSERT_FALSE(device.RegisterGuest("Impostor").empty());
        ASSERT_TRUE(device.SignIn(session));
        base::LogCapture capture;
        bool answered = false;
        // The sign-in was made with the earlier device id. Changing it now makes the next request
        // one that the server refuses as unauthorised.
        GameManager::DeviceId("another-device");
        session->EmitSocketEvent(game::EventName::GET_PROFILE, base::Json::object(),
                                 [&](const game::ServiceResponse&) { answered = true; });
        ASSERT_TRUE(device.Pump([&] { return !GameManager::isLogin(); }));
        // The refusal is dealt with by the session itself, and the caller's callback is left out.
        EXPECT_FALSE(answered);
        EXPECT_EQ(GameManager::UserId(), "-1");
        // A wait of its own, as the local login is cleared before the log-out request need have
        // been logged.
        ASSERT_TRUE(device.Pump([&] { return capture.Contains("API : auth/logout"); }));
    });
}

TEST_F(ServerLinkTest, AnAccountIsForgottenOnlyOnceTheServiceHasDeletedIt) {
    // Kept from before the kill: the restarted server has to listen where the device expects it.
    const int port = server_.Port();
    NewDevice().Run([&](Device& device) {
        auto session = device.Session();
        const std::string userId = device.RegisterGuest("Leaver");
        ASSERT_FALSE(userId.empty());
        ASSERT_TRUE(device.SignIn(session));
        base::LogCapture capture;
        // With the service gone the deletion fails: the player stays signed in and is told.
        server_.Process().Signal(SIGKILL);
        // Waits for the process to end, so the deletion below cannot still be answered by it.
        ASSERT_TRUE(server_.Process().WaitExit(10s).has_value());
        session->DeleteAccount();
        ASSERT_TRUE(device.Pump([&] { return capture.Contains("the account was not deleted"); }));
        EXPECT_TRUE(GameManager::isLogin());
        EXPECT_EQ(GameManager::UserId(), userId);

        ASSERT_TRUE(server_.Start({"--port", std::to_string(port)})) << server_.Process().Output();
        session->DeleteAccount();
        ASSERT_TRUE(device.Pump([&] { return !GameManager::isLogin(); }));
        EXPECT_EQ(GameManager::UserId(), "-1");
        // The account's row stays and gets a deletion time, so the query gives "1" and not an
        // empty result.
        EXPECT_EQ(server_.Scalar("SELECT deleted_at IS NOT NULL FROM accounts WHERE user_id = '" + userId + "'"), "1");
    });
}

TEST_F(ServerLinkTest, ASecondSocketStartRegistersNothingTwiceAndOneOfTwoOffsLeavesTheOther) {
    NewDevice().Run([&](Device& device) {
        auto session = device.Session();
        ASSERT_FALSE(device.RegisterGuest("Twice").empty());
        ASSERT_TRUE(device.SignIn(session));
        session->StartSocket();  // a later scene starts the session again
        ASSERT_TRUE(device.Pump([&] { return session->socketIo->IsConnected(); }));
        int heard = 0;
        // Kept in a variable because On and Off have to be given the same handler. Two calls of On
        // and one of Off leave one registration.
        const game::SocketHandler mine = game::MakeSocketHandler([&](game::SocketEvent&) { ++heard; });
        session->socketIo->On("ON_UPDATE_SETTING", mine);
        session->socketIo->On("ON_UPDATE_SETTING", mine);
        session->socketIo->Off("ON_UPDATE_SETTING", mine);
        // The sign-in's settings reply may still be on its way: the edit starts from what it brings.
        ASSERT_TRUE(device.Pump([] { return base::json::Find(GameManager::settingJson(), "DeathMatchMaximumMembers") != nullptr; }));
        base::LogCapture capture;
        // The operator edits the settings: the server pushes ON_UPDATE_SETTING once.
        base::Json document = GameManager::settingJson();
        document.erase("AssetLastUpdatedAt");
        document.erase("MaxDamagePerHit");
        document["DeathMatchTargetKill"] = 12;
        const std::string path = (std::filesystem::path(data_.Path()) / "edited-settings.json").string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the command reads it.
        std::ofstream(path) << document.dump();
        const auto [status, output] = server_.Admin({"edit-settings", path});
        ASSERT_EQ(status, 0) << output;
        ASSERT_TRUE(device.Pump([&] { return heard > 0; }));
        // The first call ends the wait above at once. Another second of frames lets a second call
        // arrive, if there is one, before the count is compared with 1.
        const auto settled = std::chrono::steady_clock::now() + 1s;
        (void)device.Pump([&] { return std::chrono::steady_clock::now() > settled; });
        EXPECT_EQ(heard, 1) << "one of the two registrations is left, and it still fires";
        // Counts the session's own log line for the push, while heard counts the handler of the
        // test. The capture was opened after both socket starts, so it holds this push alone.
        const auto pushes = std::count_if(capture.Lines().begin(), capture.Lines().end(), [](const base::LogLine& l) {
            return l.text.find("[Socket] Server Emit ON_UPDATE_SETTING") != std::string::npos;
        });
        EXPECT_EQ(pushes, 1) << "the session's own handler runs once although the socket started twice";
    });
}

TEST_F(ServerLinkTest, MaintenanceShowsTheServersMessageAndKeepsTheSession) {
    NewDevice().Run([&](Device& device) {
        auto session = device.Session();
        ASSERT_FALSE(device.RegisterGuest("Patient").empty());
        const auto [status, output] = server_.Admin({"maintenance", "on", "--message", "Back soon\\nPlease wait"});
        ASSERT_EQ(status, 0) << output;
        session->StartSocket();
        ASSERT_TRUE(device.Pump([&] { return session->maintenanceView->IsActiveSelf(); }));
        const auto labels = session->maintenanceView->FindAllInChildren<ui::Label>(true);
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[1]->Text(), "Back soon\nPlease wait");
        // Maintenance must not be taken for a refused login, which would have cleared the user.
        EXPECT_TRUE(GameManager::isLogin());
    });
}

TEST_F(ServerLinkTest, AKilledServerIsRejoinedAndEveryConnectLogsInAgain) {
    const int port = server_.Port();
    NewDevice().Run([&](Device& device) {
        auto session = device.Session();
        ASSERT_FALSE(device.RegisterGuest("Returner").empty());
        ASSERT_TRUE(device.SignIn(session));
        // Opened after the first sign-in, so the OnConnect line found at the end belongs to the
        // new connection.
        base::LogCapture capture;
        server_.Process().Signal(SIGKILL);
        ASSERT_TRUE(server_.Process().WaitExit(10s).has_value());
        ASSERT_TRUE(device.Pump([&] { return capture.Contains("[Socket] OnDisconnect"); }));
        // Cleared after the disconnect and before the restart. Login data found later can then
        // come only from a login on the new connection.
        session->ClearLastLoginData();
        ASSERT_TRUE(server_.Start({"--port", std::to_string(port)})) << server_.Process().Output();
        ASSERT_TRUE(device.Pump([&] { return !session->lastLoginData.is_null(); }, 30s));
        EXPECT_TRUE(capture.Contains("[Socket] OnConnect"));
        EXPECT_TRUE(GameManager::isLogin());
    });
}
