// Matchmaking as players see it, on the real server process: several game clients queue through
// the party manager, watch the wait popup and the versus screen, play a match whose births,
// deaths and end travel over the socket, and fall back to the hub when the match room fails.
#include "LinkPlayer.h"

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/LevelScript/ClothInfo.h>
#include <game/core/LevelScript/DBPlayerInfo.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/ClothSelection/ClothManager.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/GameRequestPopup.h>

#include <base/Log.h>
#include <engine/content/Builtin.h>
#include <engine/content/Scenes.h>
#include <engine/ui/Controls.h>
#include <net/room/RoomClient.h>
#include <net/room/WebSocketTransport.h>
#include <netplay/Network.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::GameManager;
using game::GameMode;
using game::MatchMatchingStatus;
using game::PartyManager;
using link_test::Await;
using link_test::Device;
using link_test::Player;
using namespace std::chrono_literals;

/// A level as far as the party manager needs one: its players, a HUD with the feed templates,
/// and a set-up flag the test flips; it records the end the server pushed.
class ScriptedLevel final : public game::LevelManagerDeathMatch {
public:
    // A count, not a flag, so the tests can tell no end (0) from one end (1) and would notice the
    // end being shown twice.
    int shown = 0;
    base::Json shownData;
    // The test flips the set-up flag itself.
    engine::Routine SetupingLevel() override { co_return; }
    // Records the call and finishes at once, so no game-over screen runs. The payload is moved in
    // whole, and the tests read `WinTeam` from it once `shown` has reached 1.
    engine::Routine ShowingGameOver(base::Json data) override {
        ++shown;
        shownData = std::move(data);
        co_return;
    }
};

// Adds nothing to its parent. It gives the tests a component to attach, and `makeLevel` fills in
// the id, name and team that lookups and reports rely on.
class ScriptedPlayer final : public game::PlayerControllerParent {};

/// The shipped scenes and a bare team map scene for the match room's level.
std::vector<std::pair<std::string, std::string>> MatchContent() {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SF_SOURCE_DIR) / "content/scenes")) {
        // The shipped index is left out because this function adds its own below, which also lists
        // the map scene. Copying both would put two entries under `scenes/index.json`.
        if (entry.path().extension() != ".json" || entry.path().filename() == "index.json") continue;
        std::ifstream in(entry.path());
        files.emplace_back("scenes/" + entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // One object without components is enough for the scene to load and become active under its
    // name. It holds no level, players or HUD, so a test that needs them builds them itself.
    files.emplace_back("scenes/DM_Warehouse.scene.json",
                       R"({"format": "scene/1", "name": "DM_Warehouse", "objects": [{"id": "g", "name": "Ground", "components": []}]})");
    files.emplace_back("scenes/index.json",
                       R"({"scenes": ["Splash", "Login", "HomeScene", "EmptyScene", "TutorialLevel", "DM_Warehouse"]})");
    return files;
}

/// A team death match request on map 0, sent after the party's choice was stored.
bool RequestTeamMatch(Device& d) {
    // Mode and map are set before the party update is emitted, and the match request waits for
    // that update's callback. True means only that the request went out; callers still have to
    // wait for the matching status. False means the update was never confirmed.
    GameManager::currentGameMode(GameMode::DeathMatch);
    GameManager::DeathMatchMapIndex = 0;
    bool stored = false;
    PartyManager::instance->EmitUpdatePartyData([&stored] { stored = true; });
    if (!d.Pump([&] { return stored; })) return false;
    PartyManager::instance->EmitRequestGame();
    return true;
}

// A null label yields "(none)", so a missing label shows up as a readable text mismatch instead of
// a null dereference.
std::string PopupText(const Ref<ui::Label>& label) { return label ? label->Text() : std::string("(none)"); }

// Each test gets a fresh fixture, and so its own server process and io thread. The players are
// locals of the test body and hold on to both, so they are destroyed before these members are.
class MatchmakingProcess : public ::testing::Test {
protected:
    /// The roads' test settings, matches forming after `partialAfter` seconds, bots off.
    void StartServer(const std::string& partialAfter) {
        // The adjacent raw strings join into one JSON object. The target of 3 kills is tied to the
        // rest of the file: it appears in the versus screen's text, sets the three rounds both
        // players run, and gives the final team score of 3. Change them together.
        const std::string overrides =
            R"({"DeathMatchTargetKill": 3, "DeathMatchTimeInSeconds": 90, "DeathMatchMaximumMembers": 5,)"
            R"( "DeathMatchBot": {"Status": false, "ArriveTimeInSeconds": 20, "TotalMembersInTeam": 2}})";
        // A failed ASSERT returns from this helper only, not from the test, which is why callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE. The server's own output is added to the
        // failure message.
        ASSERT_TRUE(server_.Start({"--config", std::string(SF_SOURCE_DIR) + "/content/server/test-settings.json",
                                   "--partial-match-after", partialAfter, "--settings-overrides", overrides,
                                   "--socket-requests-per-second", "1000"}))
            << server_.Process().Output();
    }

    net::IoThread io_;
    e2e::ServerProcess server_;
};

// The delay of 600 seconds keeps two queued players from being matched while the test looks at the
// popup. The players run concurrently and take turns: Ann queues alone (step 1), Ben joins and
// raises `benQueued`, Ann cancels (step 2), and Ben then checks that he is still waiting.
TEST_F(MatchmakingProcess, TheWaitPopupShowsModeMapAndQueueCountsTheGroupAndTheHostCancels) {
    ASSERT_NO_FATAL_FAILURE(StartServer("600"));
    Player ann("Ann", server_, io_, MatchContent());
    Player ben("Ben", server_, io_, MatchContent());
    // Atomic because the two players' bodies and the test body read and write them from different
    // threads.
    std::atomic<int> annStep{0};
    std::atomic<bool> benQueued{false};
    ann.Run([&](Device& d) {
        ASSERT_TRUE(RequestTeamMatch(d));
        const auto popup = game::GameRequestPopup::instance;
        ASSERT_TRUE(popup);
        ASSERT_TRUE(d.Pump([] { return GameManager::currentMatchMatchingStatus == MatchMatchingStatus::Request; }));
        ASSERT_TRUE(d.Pump([&] { return popup->gameRequestPopup->isOpen; }));
        EXPECT_EQ(PopupText(popup->GameModeTxt), "Death Match");
        EXPECT_EQ(PopupText(popup->headerText), "Finding Your Best Match !!!");
        EXPECT_EQ(PopupText(popup->levelText), "Battleground : Warehouse");
        EXPECT_EQ(PopupText(popup->infoText), "You are in queue. Please wait while we find the best match for you...");
        EXPECT_TRUE(popup->gameRequestCancel->Owner()->IsActiveSelf()) << "the party host may cancel";
        EXPECT_TRUE(popup->gameRequestCancel->Interactable());
        // The count of 1 has to be seen before step 1 lets Ben queue. If he came earlier, the
        // group might never be reported with a single member.
        ASSERT_TRUE(d.Pump([&] { return ann.Logged("ON_UPDATE_GAME_REQUEST_GROUP : {\"UserCount\":1}"); }));
        annStep = 1;
        ASSERT_TRUE(Await([&] { return benQueued.load(); }));
        ASSERT_TRUE(d.Pump([&] { return ann.Logged("ON_UPDATE_GAME_REQUEST_GROUP : {\"UserCount\":2}"); }));
        EXPECT_EQ(PopupText(popup->infoText), "You are in queue. Please wait while we find the best match for you...")
            << "the count does not change the queue line";
        // Presses the real button, so the check covers the button's wiring as well as the cancel
        // request. The status is awaited first and the closing of the popup separately, since the
        // two need not fall in the same frame.
        popup->gameRequestCancel->Press();
        ASSERT_TRUE(d.Pump([] { return GameManager::currentMatchMatchingStatus == MatchMatchingStatus::Canceled; }));
        ASSERT_TRUE(d.Pump([&] { return !popup->gameRequestPopup->isOpen; }));
        EXPECT_TRUE(ann.Logged("ReportEvent: Match_Making_Cancle_ByUser"));
        annStep = 2;
    });
    // `ann.done` ends the wait early if Ann's body stopped on a failed assertion before step 1.
    // Otherwise the test would sit here until the timeout.
    ASSERT_TRUE(Await([&] { return annStep >= 1 || ann.done; }));
    ben.Run([&](Device& d) {
        ASSERT_TRUE(RequestTeamMatch(d));
        ASSERT_TRUE(d.Pump([&] { return ben.Logged("ON_UPDATE_GAME_REQUEST_GROUP : {\"UserCount\":2}"); }));
        // Raised only after Ben's own log shows two members, so the server has already counted him
        // when Ann starts looking for the same figure.
        benQueued = true;
        // Ann left the queue: Ben's group shrinks and Ben waits on.
        ASSERT_TRUE(d.Pump([&] { return annStep >= 2 && ben.Logged("ON_UPDATE_GAME_REQUEST_GROUP : {\"UserCount\":1}"); }, 60s));
        // Another member's cancel must not spread: Ben's status stays at Request and his popup
        // stays open.
        EXPECT_EQ(GameManager::currentMatchMatchingStatus, MatchMatchingStatus::Request);
        EXPECT_TRUE(game::GameRequestPopup::instance->gameRequestPopup->isOpen);
    });
    // The bodies capture locals of this test by reference, so both must have finished before it
    // returns.
    ann.Join();
    ben.Join();
    EXPECT_TRUE(ann.signedIn && ben.signedIn);
}

/// What each device of a match shares with the other's thread.
struct MatchBoard {
    std::mutex mutex;
    std::string roomId;
    // Holds the number of the last round in which Ben reported his birth. Ann waits for `>=
    // round`, so a value set before she starts looking is not missed.
    std::atomic<int> bensBirths{0};
    // The counterpart for Ann's hits: Ben reports his death for round 2 only once this has reached
    // 2.
    std::atomic<int> annsHits{0};
    std::atomic<int> bensDeaths{0};
};

// After both enter the match, each of three rounds runs in lockstep: Ben reports a birth, Ann sees
// him alive and sends damage, Ben reports the death, and both wait for their own counters to rise.
// Two checks differ by device: Ann's level is still setting up when the end arrives, while Ben's
// is ready from the start.
TEST_F(MatchmakingProcess, AFoundTeamMatchShowsTheVersusScreenAndItsBirthsDeathsAndEndGoOverTheSocket) {
    ASSERT_NO_FATAL_FAILURE(StartServer("1"));
    Player ann("Ann", server_, io_, MatchContent());
    Player ben("Ben", server_, io_, MatchContent());
    MatchBoard board;

    // Both: queued, matched, versus screen, in the match room with the map loaded.
    const auto enterMatch = [&](Device& d, const std::string& self, const std::string& opponent) {
        // These are EXPECTs, so a failure here does not stop the caller by itself. Both bodies
        // test `HasFailure()` straight after the call, before they build a level from the match
        // data.
        EXPECT_TRUE(RequestTeamMatch(d));
        // Both statuses are accepted because Setup may already have given way to Starting by the
        // time it is polled.
        EXPECT_TRUE(d.Pump([] { return GameManager::currentMatchMatchingStatus == MatchMatchingStatus::Setup ||
                                       GameManager::currentMatchMatchingStatus == MatchMatchingStatus::Starting; },
                           60s));
        const auto popup = game::GameRequestPopup::instance;
        EXPECT_TRUE(popup->welcomScreen->IsActiveSelf()) << "the versus screen opens on a found team match";
        // Sides are laid out from the viewer's point of view: Ann's device shows Ann in the first
        // list and Ben in the second, and Ben's device shows the reverse. With one player a side,
        // slot 1 of the own list must be hidden.
        EXPECT_EQ(popup->team1Objects[0]->FindInChildren<ui::Label>(true)->Text(), self);
        EXPECT_TRUE(popup->team2Objects[0]->IsActiveSelf());
        EXPECT_EQ(popup->team2Objects[0]->FindInChildren<ui::Label>(true)->Text(), opponent);
        EXPECT_FALSE(popup->team1Objects[1]->IsActiveSelf());
        EXPECT_EQ(PopupText(popup->welcomeWriteup),
                  "The Team who gets 3 kills in the first or the one who has the most kills when the time runs out wins.");
        EXPECT_TRUE(d.Pump([] { return GameManager::currentMatchMatchingStatus == MatchMatchingStatus::Starting; }, 60s))
            << "the creator's room report starts the match";
        EXPECT_TRUE(d.Pump([] { return netplay::Network::Room()->InRoom(); }, 60s));
        EXPECT_TRUE(d.Pump([] { return engine::Scenes::Active() && engine::Scenes::Active()->Name() == "DM_Warehouse"; }, 60s));
    };
    // The level the map would hold: both players, the HUD, set-up still running. Kept across
    // scenes: the room's level sync may load the map once more.
    const auto kept = [](const std::string& name) {
        const Ref<SceneObject> object = SceneObject::Create(name);
        engine::KeepAcrossScenes(object);
        return object;
    };
    // Call this only once the match is found, because the controllers are made from
    // `currentPlayerData`, one per record. The user ids copied here are what
    // `GetPlayerControllerByUserId` is later asked for.
    const auto makeLevel = [&]() {
        const auto level = kept("Level")->AddComponent<ScriptedLevel>();
        for (const base::Json& record : PartyManager::instance->currentPlayerData) {
            const auto player = kept(base::json::GetText(record, "Name"))->AddComponent<ScriptedPlayer>();
            player->userId = base::json::GetText(record, "UserId");
            player->playerName = base::json::GetText(record, "Name");
            player->playerTeamId = base::json::GetInt64(record, "TeamId");
            level->playerControllers.push_back(player);
        }
        const auto hud = kept("HUD")->AddComponent<game::LevelUI>();
        // One template serves all three kinds of message. The containers below are kept apart, so
        // the tests can count the own feed without picking up common messages or XP texts.
        hud->CommonKillMsgPrefab = hud->MyKillPrefabPath = hud->xpMsgPrefab = "UI/KillFeedEntry";
        hud->CommonKillmsgContent = kept("CommonFeed");
        hud->killMsgAreaContent = kept("OwnFeed");
        hud->XpMsgAreaContent = kept("XpTexts");
        return level;
    };
    const auto own = [](const Ref<ScriptedLevel>& level) { return level->GetPlayerControllerByUserId(GameManager::UserId()); };
    // Reads the entries in child order, so the front is the oldest and the back the newest.
    // Without a HUD the result is empty.
    const auto ownFeed = [] {
        std::vector<std::string> texts;
        if (!game::LevelUI::instance) return texts;
        for (const auto& child : game::LevelUI::instance->killMsgAreaContent->GetTransform().Children()) {
            texts.push_back(child->FindInChildren<ui::Label>(true)->Text());
        }
        return texts;
    };
    // Returns a copy, so the result stays valid when a server update replaces `currentPlayerData`.
    // An unknown id gives a null value.
    const auto recordOf = [](const std::string& userId) {
        for (const base::Json& record : PartyManager::instance->currentPlayerData) {
            if (base::json::GetText(record, "UserId") == userId) return record;
        }
        return base::Json();
    };

    ann.Run([&](Device& d) {
        enterMatch(d, "Ann", "Ben");
        // The failure state belongs to the whole test, so a failure on the other player's thread
        // stops this one here too.
        if (::testing::Test::HasFailure()) return;
        const auto level = makeLevel();
        PartyManager::instance->EmitReportPlayerBirth(own(level));
        for (int round = 1; round <= 3; ++round) {
            ASSERT_TRUE(Await([&] { return board.bensBirths >= round; }));
            // `bensBirths` only says that Ben sent his birth. This waits until the server's record
            // has reached Ann, so she never fires at a player her own data still holds as dead.
            ASSERT_TRUE(d.Pump([&] { return base::json::GetBool(recordOf(ben.userId), "IsAlive"); })) << round;
            bool hit = false;
            // The hit is sent as a bare event, with no weapon or projectile in the scene. The ids
            // alone tie it to the two players.
            game::GeneralFunction::intance->EmitSocketEvent(
                "REPORT_HEALTH_DAMAGE",
                base::Json{{"RoomId", GameManager::RoomId()},
                           {"DamageData", {{"DamageValue", 120}, {"DamageType", "projectile"}, {"HitPosition", base::Json::object()},
                                           {"SenderId", ann.userId}, {"ReceiverId", ben.userId}}}},
                [&hit](const game::ServiceResponse&) { hit = true; });
            ASSERT_TRUE(d.Pump([&] { return hit; }));
            // Published only after the server answered the hit, so Ben's death report cannot
            // overtake the damage that caused it.
            board.annsHits = round;
            // Exactly `round` kills are expected: a kill that was counted twice would skip the
            // awaited value and fail the wait.
            ASSERT_TRUE(d.Pump([&] { return base::json::GetInt64(recordOf(ann.userId), "EnemyKill") == round; }, 60s)) << round;
        }
        // Gives the feed half a second of frames to build its entries, since the kill count can
        // change before the last message is on screen.
        d.Frames(0.5);
        const auto feed = ownFeed();
        ASSERT_EQ(feed.size(), 3U);
        EXPECT_EQ(feed[0], "You killed <noparse>Ben</noparse>!");
        // The three kills pay 100, 120 and 140, so the total must be 360. A flat 100 for each
        // would give 300 and fail.
        EXPECT_EQ(GameManager::currentGameRewaredXP, 100 + 120 + 140);
        // Three kills end the match on the server; its end waits for the level's set-up.
        ASSERT_TRUE(d.Pump([] { return GameManager::currentMatchMatchingStatus == MatchMatchingStatus::GameOver; }, 60s));
        // Runs two seconds of frames before checking for zero. Checked at once, the count could be
        // zero just because the end had not been handled yet.
        d.Frames(2);
        EXPECT_EQ(level->shown, 0) << "the level is still setting up";
        level->isGameLevelSetupCompleted = true;
        ASSERT_TRUE(d.Pump([&] { return level->shown == 1; }));
        // The default of -1 makes a payload without `WinTeam` fail the comparison instead of
        // passing as some team.
        EXPECT_EQ(base::json::GetInt64(level->shownData, "WinTeam", -1), GameManager::MyTeamId);
        // Scores are keyed by the team id written as text, hence `to_string`.
        EXPECT_EQ(base::json::GetInt64(PartyManager::instance->currentTeamScoreData, std::to_string(GameManager::MyTeamId)), 3);
        EXPECT_GE(GameManager::HighestEnemyKill(), 3);
    });
    ben.Run([&](Device& d) {
        enterMatch(d, "Ben", "Ann");
        if (::testing::Test::HasFailure()) return;
        const auto level = makeLevel();
        level->isGameLevelSetupCompleted = true;
        for (int round = 1; round <= 3; ++round) {
            // The alive flag is checked right after the call, with no frames in between: the
            // controller's flag changes with the report itself, not with the server's answer. The
            // same holds for the death below.
            PartyManager::instance->EmitReportPlayerBirth(own(level));
            EXPECT_TRUE(own(level)->isAliveOnServer);
            // Set after the birth was emitted, so Ann never starts a round that Ben has not
            // opened.
            board.bensBirths = round;
            ASSERT_TRUE(Await([&] { return board.annsHits >= round; }));
            PartyManager::instance->EmitReportPlayerDeath(own(level), level->GetPlayerControllerByUserId(ann.userId), "AKM");
            EXPECT_FALSE(own(level)->isAliveOnServer);
            // Waiting for the counted death keeps the next round's birth from being sent before
            // this round's death is recorded.
            ASSERT_TRUE(d.Pump([&] { return base::json::GetInt64(recordOf(ben.userId), "DeathCount") == round; }, 60s)) << round;
        }
        d.Frames(0.5);
        const auto feed = ownFeed();
        ASSERT_FALSE(feed.empty());
        EXPECT_EQ(feed.back(), "<noparse>Ann</noparse> killed you!");
        ASSERT_TRUE(d.Pump([&] { return level->shown == 1; }, 60s));
        EXPECT_NE(base::json::GetInt64(level->shownData, "WinTeam", -1), GameManager::MyTeamId);
    });
    ann.Join();
    ben.Join();
    EXPECT_TRUE(ann.signedIn && ben.signedIn);
}

// Ann queues first and reaches the match while Ben's join fails. Before queueing, Ben spoils his
// local gold, XP and party host, so the final comparisons show whether the return to the hub
// really restored the server's values.
TEST_F(MatchmakingProcess, AMatchRoomThatCannotBeJoinedLeadsBackToTheHubWithWhatTheServerHolds) {
    ASSERT_NO_FATAL_FAILURE(StartServer("1"));
    Player ann("Ann", server_, io_, MatchContent());
    // Ben's room service is out of reach: joining the match room fails.
    Player ben("Ben", server_, io_, MatchContent(), "ws://127.0.0.1:" + std::to_string(link_test::FreePort()) + "/relay");
    std::atomic<bool> benBack{false};
    std::atomic<bool> annQueued{false};
    ann.Run([&](Device& d) {
        // Ann queues first: she creates the match room; Ben only joins it.
        ASSERT_TRUE(RequestTeamMatch(d));
        ASSERT_TRUE(d.Pump([] { return GameManager::currentMatchMatchingStatus == MatchMatchingStatus::Request; }));
        // Raised only once the status is Request. Ben waits for it before queueing, which fixes
        // the order in which the two enter the queue.
        annQueued = true;
        ASSERT_TRUE(d.Pump([] { return GameManager::currentMatchMatchingStatus == MatchMatchingStatus::Starting; }, 60s));
        // Ben's leave reaches the others as a record no longer alive.
        ASSERT_TRUE(Await([&] { return benBack.load() || ben.done; }, 90s));
    });
    ben.Run([&](Device& d) {
        // Gives an empty name while no scene is active, so it can be polled during a scene change.
        const auto active = [] { return engine::Scenes::Active() ? engine::Scenes::Active()->Name() : std::string(); };
        // Signed in, Ben reaches the hub, then waits on the map (outside the hub) for his match.
        ASSERT_TRUE(d.Pump([&] { return active() == "HomeScene"; }, 60s));
        // Ben has to leave the hub first. If he stayed, waiting for `HomeScene` later would
        // succeed at once and prove nothing.
        ASSERT_TRUE(engine::Scenes::Load("DM_Warehouse"));
        ASSERT_TRUE(d.Pump([&] { return active() == "DM_Warehouse"; }, 60s));
        // Taken before the values are spoiled. If gold was 500, the device then believes 4821, and
        // only a reload from the server brings 500 back.
        const std::int64_t gold = GameManager::GoldCoins.Value();
        const std::int64_t xp = GameManager::currentXP;
        // Read after the first arrival at the hub, so the later `visits + 1` means exactly one
        // return: neither none nor a repeated load.
        const int visits = GameManager::HomeSceneVisitCount();
        // What the device believes is not what the server holds.
        GameManager::GoldCoins.Value(gold + 4321);
        GameManager::currentXP = xp + 777;
        GameManager::PartyHostUserId("stale-host");
        // `ann.done` releases Ben if Ann stopped early, so he does not wait on a flag that will
        // never be raised.
        ASSERT_TRUE(Await([&] { return annQueued || ann.done; }));
        ASSERT_TRUE(RequestTeamMatch(d));
        ASSERT_TRUE(d.Pump([&] { return ben.Logged("Client Emit LEAVE_GAME"); }, 60s)) << "the match room was never tried";
        ASSERT_TRUE(d.Pump([&] { return active() == "HomeScene"; }, 60s));
        // The hub can be active before the login data is there, so the wait comes before any value
        // is compared with what the server holds.
        ASSERT_TRUE(d.Pump([] { return !game::GeneralFunction::intance->lastLoginData.is_null(); }, 30s));
        EXPECT_EQ(GameManager::GoldCoins.Value(), gold);
        EXPECT_EQ(GameManager::currentXP, xp);
        // The stale host is replaced by Ben's own id: back in the hub he leads his own party
        // again.
        EXPECT_EQ(GameManager::PartyHostUserId(), ben.userId);
        EXPECT_EQ(GameManager::RoomId(), "NONE");
        EXPECT_EQ(GameManager::currentMatchMatchingStatus, MatchMatchingStatus::None);
        EXPECT_EQ(GameManager::HomeSceneVisitCount(), visits + 1);
        EXPECT_FALSE(game::GameRequestPopup::instance->gameRequestPopup->isOpen);
        EXPECT_TRUE(ben.Logged("Client Emit LEAVE_GAME"));
        // Either message will do, because an unreachable room service can show up as a failed join
        // or as a lost connection.
        EXPECT_TRUE(ben.Logged("Toast : Failed to join Game Room...") || ben.Logged("Toast : Disconnected from Game Room"));
        EXPECT_FALSE(base::json::Has(game::GeneralFunction::intance->lastLoginData, "UnfinishedGameRoom"))
            << "the server no longer counts the match as Ben's";
        // Set last, because Ann stays in the match until then. Her body ending earlier could
        // change what Ben sees.
        benBack = true;
    });
    ann.Join();
    ben.Join();
    EXPECT_TRUE(ann.signedIn && ben.signedIn);
}

}  // namespace

namespace {

/// Both players queue for a team match and wait until they are in its room with the map loaded.
bool EnterTeamMatch(Device& d) {
    // Returns false at the first step that does not complete; each of the two waits has its own
    // limit of 60 seconds. The room is tested for null before use because it is polled while the
    // match is still being found.
    if (!RequestTeamMatch(d)) return false;
    return d.Pump([] { return netplay::Network::Room() && netplay::Network::Room()->InRoom(); }, 60s) &&
           d.Pump([] { return engine::Scenes::Active() && engine::Scenes::Active()->Name() == "DM_Warehouse"; }, 60s);
}

}  // namespace

// Ann buys, wears and saves an agent before either player queues, so the match can only be built
// from the saved look. Ben then checks it twice: as ids in her match record, and as the head gear
// on a copy built from that record.
TEST_F(MatchmakingProcess, AnAgentBoughtAndWornIsWhatTheOtherPlayerSeesInTheMatch) {
    ASSERT_NO_FATAL_FAILURE(StartServer("1"));
    Player ann("Ann", server_, io_, MatchContent());
    Player ben("Ben", server_, io_, MatchContent());
    // Together with `benReady` this forms a handshake: Ben waits until Ann's save is confirmed,
    // then Ann waits until Ben is about to queue. Matches form after about a second, so one
    // queueing long before the other could end up without them.
    std::atomic<bool> annSaved{false};
    std::atomic<bool> benReady{false};
    constexpr const char* kAgent = "Male_1";

    ann.Run([&](Device& d) {
        const auto agent = game::GameData::intance().GetPlayerInfoById(kAgent);
        // The id is compared as well, so a lookup that answered with a different agent would fail
        // here and not as a puzzling mismatch later.
        ASSERT_TRUE(agent && agent->AssetId == kAgent);
        // The agents screen's purchase: the agent for coins, then its default clothes.
        bool bought = false;
        game::GeneralFunction::intance->BuyAsset(kAgent, game::AssetPriceOption::GoldCoins, [&bought] { bought = true; });
        ASSERT_TRUE(d.Pump([&] { return bought; }));
        std::vector<std::string> clothes;
        for (const auto& cloth : agent->GetDefaultClothList()) clothes.push_back(cloth->AssetId);
        bool granted = false;
        game::GeneralFunction::intance->GiveRewards("UnlockDefaultCloaths", [&granted](const base::Json&) { granted = true; },
                                                    clothes, 0, 0);
        ASSERT_TRUE(d.Pump([&] { return granted; }));
        // Worn and saved as the screen's close does.
        GameManager::currentPlayerId = kAgent;
        // The worn ids are set before `GetMyPlayerData` is called below, because the saved data
        // has to carry them.
        GameManager::currentHeadGearId = agent->defaultHeadGear;
        GameManager::currentSuitId = agent->defaultSuit;
        GameManager::currentShirtId = agent->defaultShirt;
        GameManager::currentPantId = agent->defaultPant;
        GameManager::currentGloveId = agent->defaultGlove;
        // Zero stands for no answer yet. A reply with any other code ends the wait, so a refused
        // save fails at once with its code instead of as a timeout.
        int status = 0;
        game::GeneralFunction::intance->EmitSocketEvent("UPDATE_USER_DATA",
                                                        base::Json{{"PlayerData", game::GameData::intance().GetMyPlayerData()}},
                                                        [&status](const game::ServiceResponse& reply) { status = reply.StatusCode(); });
        ASSERT_TRUE(d.Pump([&] { return status != 0; }));
        ASSERT_EQ(status, 200);
        annSaved = true;
        ASSERT_TRUE(Await([&] { return benReady.load(); }));  // both queue together
        EXPECT_TRUE(EnterTeamMatch(d));
    });
    ben.Run([&](Device& d) {
        ASSERT_TRUE(Await([&] { return annSaved.load(); }));
        benReady = true;
        ASSERT_TRUE(EnterTeamMatch(d));
        // Ann's record in Ben's match carries the look the server stored for her.
        base::Json record;
        for (const base::Json& r : PartyManager::instance->currentPlayerData) {
            if (base::json::GetText(r, "UserId") == ann.userId) record = r;
        }
        // `record` stays null if Ann is not in the list. The whole list is then printed, to show
        // who was there.
        ASSERT_TRUE(record.is_object()) << PartyManager::instance->currentPlayerData.dump();
        const base::Json& look = base::json::GetObject(record, "PlayerData");
        const auto agent = game::GameData::intance().GetPlayerInfoById(kAgent);
        ASSERT_TRUE(agent);
        // The expected ids come from the agent in Ben's own game data, not from Ann's thread, so
        // the match record is the only path by which her look reaches this check.
        EXPECT_EQ(base::json::GetText(look, "currentPlayerId"), kAgent);
        EXPECT_EQ(base::json::GetText(look, "currentHeadGearId"), agent->defaultHeadGear);
        EXPECT_EQ(base::json::GetText(look, "currentShirtId"), agent->defaultShirt);
        // Ben's copy of Ann, made from her agent's template and her record as a copy binds it,
        // wears her head gear.
        const auto prototype = engine::Builtin::Load<SceneObject>(agent->playerPrefabPath);
        ASSERT_TRUE(prototype) << agent->playerPrefabPath;
        // Works on a clone, so putting clothes on it leaves the loaded template unchanged.
        const Ref<SceneObject> copy = engine::Clone(prototype);
        engine::KeepAcrossScenes(copy);  // the room's level sync may load the map once more
        const auto player = copy->Get<game::PlayerControllerParent>();
        ASSERT_TRUE(player && player->clothManager);
        player->SetupPlayerData(record);
        d.Frames(0.2);
        // Checked again because the set-up and the frames since the first check could have removed
        // either one.
        ASSERT_TRUE(player && player->clothManager);
        const auto headGear = game::GameData::intance().GetAssetItemInfo(agent->defaultHeadGear);
        // The item lookup returns a general type. The cast gives null if the head gear is not
        // clothing, and the next line catches that.
        const auto cloth = std::dynamic_pointer_cast<game::ClothInfo>(headGear);
        ASSERT_TRUE(cloth);
        const auto model = game::ClothManager::cloth3DModel(*cloth);
        ASSERT_TRUE(model);
        ASSERT_TRUE(player->clothManager->headGear.currentBodyPart);
        // `rfind(name, 0) == 0` tests for a prefix: with a model named "Cap", "Cap(Clone)" passes
        // and "RedCap" does not. An exact comparison would reject a worn copy whose name has a
        // suffix.
        EXPECT_EQ(player->clothManager->headGear.currentBodyPart->Owner()->Name().rfind(model->Owner()->Name(), 0), 0u)
            << player->clothManager->headGear.currentBodyPart->Owner()->Name() << " is not " << model->Owner()->Name();
        EXPECT_EQ(player->userId, ann.userId);
    });
    ann.Join();
    ben.Join();
    EXPECT_TRUE(ann.signedIn && ben.signedIn);
}
