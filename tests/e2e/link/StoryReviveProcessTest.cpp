// A story death on a signed-in device against the real server process: the revive offer at the
// server's price, taken and paid, refused by the server for a balance the device had wrong,
// not offered when it cannot be paid, and declined; each road that is not a revive loses the
// mission.
#include "LinkDevice.h"

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <base/Log.h>
#include <character/Damage.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Pointer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::GameManager;
using game::GeneralFunction;
using link_test::Device;
using namespace std::chrono_literals;

constexpr std::string_view kStatusPush = "[Socket] Server Emit ON_MATCH_MATCHING_STATUS_CHANGE : ";

class StoryReviveProcess : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string prices =
            R"({"StorymodePlayerRevivePrices": {"1": {"CoinType": 2, "Coins": 50}, "2": {"CoinType": 2, "Coins": 100}}})";
        ASSERT_TRUE(server_.Start({"--settings-overrides", prices, "--socket-requests-per-second", "1000"}))
            << server_.Process().Output();
    }
    void TearDown() override {
        if (!HasFailure()) return;
        std::lock_guard lock(mutex_);
        for (const std::string& line : log_) std::fprintf(stderr, "device: %s\n", line.c_str());
    }

    /// One request through the game's own socket session; its reply, or status 0 when none came.
    game::ServiceResponse Ask(Device& d, std::string_view event, const base::Json& payload) {
        bool done = false;
        game::ServiceResponse reply;
        GeneralFunction::intance->EmitSocketEvent(event, payload, [&](const game::ServiceResponse& r) {
            reply = r;
            done = true;
        });
        EXPECT_TRUE(d.Pump([&] { return done; })) << event;
        return reply;
    }
    int Logged(std::string_view fragment) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(log_.begin(), log_.end(),
                                              [&](const std::string& l) { return l.find(fragment) != std::string::npos; }));
    }
    /// The room of the last "matched" push the device decoded.
    std::string MatchedRoom() {
        std::lock_guard lock(mutex_);
        for (auto line = log_.rbegin(); line != log_.rend(); ++line) {
            if (line->rfind(kStatusPush, 0) != 0) continue;
            const auto push = base::json::TryParse(line->substr(kStatusPush.size()));
            if (push && base::json::GetInt64(*push, "Status", -1) == 1) return base::json::GetText(*push, "RoomId");
        }
        return {};
    }
    static void Tap(const Ref<ui::Button>& button) {
        ASSERT_TRUE(button);
        const auto rect = button->Owner()->Get<ui::Rect>();
        ASSERT_TRUE(rect);
        (void)ui::Pointer::Click(rect->WorldBox().Center());
    }

    e2e::ServerProcess server_;
    sf_test::TempFolder data_{"sf-link"};
    std::mutex mutex_;
    std::vector<std::string> log_;
};

TEST_F(StoryReviveProcess, TheReviveOfferIsPaidRefusedByTheServerNotOfferedAndDeclined) {
    Device device(data_.Path(), server_.Url(), server_.ApiKey());
    device.Run([&](Device& d) {
        base::ScopedLogTap tap([this](const base::LogLine& line) {
            std::lock_guard lock(mutex_);
            log_.push_back(line.text);
        });
        const Ref<GeneralFunction> session = d.Session();
        ASSERT_TRUE(session);
        const std::string userId = d.RegisterGuest("Reviver");
        ASSERT_FALSE(userId.empty());
        ASSERT_TRUE(d.SignIn(session));
        ASSERT_EQ(GameManager::GoldCoins.Value(), 100) << "the welcome reward";
        // The server's settings, which the app downloads after the sign-in, hold the price table.
        ASSERT_TRUE(d.Pump([] { return base::json::Has(GameManager::settingJson(), "StorymodePlayerRevivePrices"); }));

        // A story mission on the server, its room up. The device plays no mission scene: the
        // session's party manager, which would set one up, goes first.
        ASSERT_TRUE(game::PartyManager::instance);
        engine::Destroy(Ref<engine::Component>(game::PartyManager::instance));
        game::PartyManager::instance = {};
        d.Frames(0.1);
        ASSERT_EQ(Ask(d, "UPDATE_PARTY_DATA", {{"CurrentGameMode", 0}, {"StorymodeHumanLevel", 0}, {"DeathMatchMapIndex", 1},
                                               {"SurvivalModeMapIndex", 0}}).StatusCode(), 200);
        ASSERT_EQ(Ask(d, "REQUEST_GAME", {{"IsUseAssetBundle", false}, {"CurrentLevel", 0}, {"LastPlayedRoomId", "NONE"},
                                          {"RoomBestRegion", "eu"}, {"AppVersion", GameManager::AppVersion()}}).StatusCode(), 200);
        ASSERT_TRUE(d.Pump([&] { return !MatchedRoom().empty(); }));
        ASSERT_EQ(Ask(d, "UPDATE_MATCH_MATCHING_STATUS", {{"RoomId", MatchedRoom()}, {"isRoomCreated", true}}).StatusCode(), 200);

        GameManager::currentGameMode(game::GameMode::StoryMode);
        GameManager::currentGamePlayingStatus = game::GamePlayingStatus::PlayingOnline;
        const Ref<SceneObject> object = SceneObject::Create("Player");
        const auto health = object->AddComponent<game::HealthController>();
        const auto player = object->AddComponent<game::MyPlayerController>();
        d.Frames(0.1);
        player->SetupPlayerData({{"UserId", userId}, {"IsBot", false}, {"Name", "Reviver"}, {"TeamId", 0},
                                 {"PlayerData", base::Json::object()}});
        const auto kill = [&] {
            GameManager::isGameOver = false;
            if (health->IsDead()) health->ResetHealth();
            kit::Damage deadly(500);
            health->TakeDamage(deadly);
        };
        const std::function<bool()> dialogOpen = [&] { return session->confirmDialog && session->confirmDialog->isOpen; };
        const auto text = [](const Ref<ui::Label>& label) { return label ? label->Text() : std::string("(none)"); };

        // 1. The first revive costs 50 gold, which the player has: offered, taken, paid.
        kill();
        ASSERT_TRUE(d.Pump(dialogOpen));
        EXPECT_EQ(text(session->CDTitleLbl), "Revive and Keep Fighting!");
        EXPECT_EQ(text(session->CDYesLbl), "Replay 50" + std::string(GameManager::GoldCoinIcon));
        EXPECT_EQ(text(session->CDNoLbl), "No Thanks!");
        d.Frames(0.5);
        ASSERT_NO_FATAL_FAILURE(Tap(session->CDYesBtn));
        ASSERT_TRUE(d.Pump([&] { return !health->IsDead(); }));
        EXPECT_EQ(GameManager::GoldCoins.Value(), 50) << "the balance the server kept";
        EXPECT_EQ(player->reviveCount, 2);
        EXPECT_EQ(Logged("ReportEvent: PLAYER_REVIVE_ACCEPT"), 1);
        EXPECT_FALSE(GameManager::isGameOver);
        // Immune for 5 s, then normal again.
        kit::Damage hit(30);
        health->TakeDamage(hit);
        EXPECT_FLOAT_EQ(health->currentHealth, 120.0f);
        d.Frames(5.2);
        kit::Damage later(30);
        health->TakeDamage(later);
        EXPECT_FLOAT_EQ(health->currentHealth, 90.0f);
        EXPECT_TRUE(d.Pump([&] { return Logged("Report Event : Player_StoryModeDeath") == 1; }, 5s));

        // 2. The device believes it holds 500 gold; the server knows 50 and refuses the second
        //    revive's 100: its message is shown and the mission is lost.
        GameManager::GoldCoins.Value(500);
        kill();
        ASSERT_TRUE(d.Pump(dialogOpen));
        EXPECT_EQ(text(session->CDYesLbl), "Replay 100" + std::string(GameManager::GoldCoinIcon));
        d.Frames(0.5);
        ASSERT_NO_FATAL_FAILURE(Tap(session->CDYesBtn));
        ASSERT_TRUE(d.Pump([] { return GameManager::isGameOver; }));
        EXPECT_TRUE(health->IsDead());
        EXPECT_EQ(player->reviveCount, 2);
        const auto toast = session->toastView ? session->toastView->Owner()->FindInChildren<ui::Label>(true) : Ref<ui::Label>();
        EXPECT_NE(text(toast).find("You don't have enough coins!"), std::string::npos) << text(toast);
        EXPECT_EQ(Logged("[Socket] Client Emit REPORT_PLAYER_REVIVE"), 2);

        // 3. With the server's balance of 50 the price of 100 is not offered: lost at once.
        GameManager::GoldCoins.Value(50);
        d.Frames(3.0);
        kill();
        ASSERT_TRUE(d.Pump([] { return GameManager::isGameOver; }));
        d.Frames(0.5);
        EXPECT_FALSE(dialogOpen());

        // 4. Offered (the device again thinks it can pay) and declined: nothing is asked of the
        //    server and the mission is lost.
        GameManager::GoldCoins.Value(500);
        kill();
        ASSERT_TRUE(d.Pump(dialogOpen));
        d.Frames(0.5);
        ASSERT_NO_FATAL_FAILURE(Tap(session->CDNoBtn));
        ASSERT_TRUE(d.Pump([] { return GameManager::isGameOver; }));
        EXPECT_EQ(Logged("ReportEvent: PLAYER_REVIVE_REJECT"), 1);
        d.Frames(1.0);
        EXPECT_EQ(Logged("[Socket] Client Emit REPORT_PLAYER_REVIVE"), 2);
        // The server still counts one paid revive: the next number it takes is 2.
        EXPECT_EQ(Ask(d, "REPORT_PLAYER_REVIVE", {{"ReviveCount", 3}}).StatusCode(), 409);
        engine::DestroyNow(object);
    });
}

}  // namespace
