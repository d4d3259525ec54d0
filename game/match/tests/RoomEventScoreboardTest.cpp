// The room-event scoreboard over the lockstep relay: clients entering one after another alternate
// teams, the master keeps and broadcasts the rows, a kill event counts only the sender's own
// death, and the team that reaches the target ends the match for everybody with the win and lose
// pictures.
#include "../../multiplayer/tests/RoomWorld.h"

#include <game/GameTypes.h>
#include <game/match/DeathMatchManager.h>

#include <engine/content/AssetViews.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr std::size_t kClients = 3;

/// Rows under `parent`, leaving out those already on their way out.
std::size_t Rows(const Ref<SceneObject>& parent) {
    std::size_t n = 0;
    for (const auto& child : parent->GetTransform().Children()) n += !child->IsPendingDestroy();
    return n;
}

void WriteScoreboardScene(const std::filesystem::path& root) {
    std::ofstream(root / "scenes/Arena.scene.json") << R"({"format": "scene/1", "objects": [
        {"id": "timer", "name": "Timer", "components": [{"type": "Label"}]},
        {"id": "blueTotal", "name": "BlueTotal", "components": [{"type": "Label"}]},
        {"id": "redTotal", "name": "RedTotal", "components": [{"type": "Label"}]},
        {"id": "blue", "name": "BlueTeam"}, {"id": "red", "name": "RedTeam"},
        {"id": "row", "name": "Row", "active": false, "components": [{"type": "PlayerKillPrefab",
            "fields": {"playerName": "#rowName/Label", "playerKills": "#rowKills/Label", "PlayerKd": "#rowKd/Label"}}],
            "children": [{"id": "rowName", "name": "Name", "components": [{"type": "Label"}]},
                         {"id": "rowKills", "name": "Kills", "components": [{"type": "Label"}]},
                         {"id": "rowKd", "name": "Kd", "components": [{"type": "Label"}]}]},
        {"id": "popup", "name": "GameComplete", "active": false, "children": [
            {"id": "blueC", "name": "BlueTeamC"}, {"id": "redC", "name": "RedTeamC"},
            {"id": "winner", "name": "Winner", "components": [{"type": "Image"}]}]},
        {"id": "board", "name": "Scoreboard", "components": [{"type": "DeathMatchManager", "fields": {
            "totalWinKills": 2, "ui_timer": "#timer/Label", "TotalBlueKillsText": "#blueTotal/Label",
            "TotalRedKillsText": "#redTotal/Label", "KillStatusPrefab": "#row", "BlueTeamParent": "#blue",
            "RedTeamParent": "#red", "KillStatusPrefab_C": "#row", "GameCompletePopup": "#popup",
            "BlueTeamParent_C": "#blueC", "RedTeamParent_C": "#redC", "WinnerImage": "#winner/Image"}}]}]})";
}

class RoomEventScoreboard : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameTypes();
        world.SettleRegionSearch();
    }
    static Ref<DeathMatchManager> Board() { return DeathMatchManager::Instance; }
    std::int32_t Actor(std::size_t c) {
        return world.On(c, [] { return static_cast<std::int32_t>(RoomWorld::Room().LocalPlayer().actorNumber); });
    }
    RoomWorld world{kClients, {}, [](const std::filesystem::path& root) { WriteScoreboardScene(root); }};
};

TEST_F(RoomEventScoreboard, TeamsAlternateRowsFollowTheMasterAndTheTargetEndsTheMatchForEverybody) {
    // One after another, so each sees the room's count when its scene starts.
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [] {
            GameManager::RoomId("board-room");
            GameManager::RoomPwd = "pw";
        });
        if (c == 0) {
            world.On(0, [] { RoomWorld::Manager().CreateGameRoom(false); });
        } else {
            world.On(c, [] { RoomWorld::Manager().JoinGameRoom(); });
        }
        ASSERT_TRUE(world.Until([&] { return world.On(c, [] { return Board() && Board()->playerInfo.size() >= 1; }); }, 600)) << c;
    }
    const bool started = world.Until([&] {
        for (std::size_t c = 0; c < kClients; ++c) {
            if (!world.On(c, [] { return Board()->state == DeathMatchManager::GameState::Starting; })) return false;
        }
        return true;
    }, 400);
    ASSERT_TRUE(started);
    world.Step(30);  // the master's clock has ticked at least once
    const bool blueOf[kClients] = {true, false, true};
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [&, c] {
            EXPECT_EQ(Board()->isMyBlueTeam, blueOf[c]) << c;
            ASSERT_EQ(Board()->playerInfo.size(), kClients);
            // Each client sees its own team under the blue parent.
            const std::size_t own = c == 1 ? 1 : 2;
            EXPECT_EQ(Rows(Board()->BlueTeamParent), own) << c;
            EXPECT_EQ(Rows(Board()->RedTeamParent), kClients - own) << c;
            EXPECT_EQ(Board()->ui_timer->Text().substr(0, 4), "02:5") << "the master's clock counts down from 03:00";
        });
    }

    // A forged kill naming another player's death changes nothing.
    const std::int32_t a0 = Actor(0), a1 = Actor(1), a2 = Actor(2);
    world.On(2, [&] { Board()->OnPlayerDeath_S(a2, a1, 1); });
    world.Step(5);
    EXPECT_EQ(world.On(0, [] { return Board()->totalBlueKills; }), 0);
    EXPECT_TRUE(world.Logged(0, "names another player's death"));

    // Red kills once (1 on 0), blue once (0 on 1): one each, no end.
    world.On(0, [&] { Board()->OnPlayerDeath_S(a1, a0, 1); });
    world.On(1, [&] { Board()->OnPlayerDeath_S(a0, a1, 1); });
    world.Step(5);
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [&] {
            EXPECT_EQ(Board()->totalBlueKills, 1);
            EXPECT_EQ(Board()->totalRedKills, 1);
            EXPECT_NE(Board()->state, DeathMatchManager::GameState::Ending);
        });
    }
    world.On(2, [] { EXPECT_EQ(Board()->TotalRedKillsText->Text(), "1"); });
    // A death by one's own hand counts on both columns of that row.
    world.On(2, [&] { Board()->OnPlayerDeath_S(a2, a2, 1); });
    world.Step(5);
    world.On(0, [&] {
        for (const PlayerInfo& row : Board()->playerInfo) {
            if (row.actId == a2) {
                EXPECT_EQ((std::pair(row.totalKill, row.totalDeath)), (std::pair<std::int16_t, std::int16_t>(1, 1)));
            }
        }
    });
    // That brought blue to 2, the target: the master ends the match for everybody.
    ASSERT_TRUE(world.Until([&] {
        for (std::size_t c = 0; c < kClients; ++c) {
            if (!world.On(c, [] { return Board()->GameCompletePopup->IsActiveSelf(); })) return false;
        }
        return true;
    }, 200));
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [&, c] {
            EXPECT_EQ(Board()->ui_timer->Text(), "00:00") << "the clock shows 00:00 even when kills ended it";
            EXPECT_EQ(Rows(Board()->BlueTeamParent_C) + Rows(Board()->RedTeamParent_C), kClients);
            const bool won = blueOf[c];
            EXPECT_EQ(Board()->WinnerImage->GetSprite() == engine::SpriteOf(won ? Board()->winnerImg : Board()->LooseImg), true) << c;
        });
    }
}

TEST(RoomEventScoreboardRatio, KillsAloneWithoutDeathsElseTheShortestRatio) {
    EXPECT_EQ(DeathMatchManager::getKD(3, 0), "3");
    EXPECT_EQ(DeathMatchManager::getKD(3, 2), "1.5");
    EXPECT_EQ(DeathMatchManager::getKD(1, 3), "0.3333333");
    EXPECT_EQ(DeathMatchManager::getKD(0, -1), "0");
}

}  // namespace
}  // namespace game::test
