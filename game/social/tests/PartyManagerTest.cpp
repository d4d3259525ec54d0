// The party manager's match records, status pushes, kill feed and game-over wait, and the
// match wait popup with its versus screen, on one client with the shipped content.
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/GameRequestPopup.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include "../../tests/TestClient.h"

namespace game {
namespace {

using engine::Ref;
using engine::SceneObject;

// A death match level whose set-up, end check and end screen are replaced by counters, so a test
// can see how often the party manager calls them without the real level reacting.
class RecordedLevel final : public LevelManagerDeathMatch {
public:
    int gameOverChecks = 0;
    int shown = 0;
    // The last push handed over; the tests read its "RoomId" to see that the message arrived
    // whole.
    base::Json shownData;
    // Counting instead of checking keeps a score merge from ending the match in the middle of a
    // test.
    void CheckGameOver() override { ++gameOverChecks; }
    // The records and the feed are under test, not the level's own set-up.
    engine::Routine SetupingLevel() override { co_return; }
    // A coroutine that finishes at once. It takes the data by value, so it owns its copy and can
    // move it into shownData.
    engine::Routine ShowingGameOver(base::Json data) override {
        ++shown;
        shownData = std::move(data);
        co_return;
    }
};

// Adds nothing to its base; MakeLevel fills in the id, name and team by hand.
class TestPlayer final : public PlayerControllerParent {};

/// One client with the party manager, the wait popup (from the session template) and,
/// on demand, a level with players and a HUD.
struct Fixture {
    // Makes the local user "A" the host of its own party. GameManager's values are static and not
    // tied to the fixture, so a test sets those it depends on itself.
    explicit Fixture(engine::Client& c) : client(c) {
        const Ref<SceneObject> holder = SceneObject::Create("Party");
        party = holder->AddComponent<PartyManager>();
        const auto session = engine::Builtin::Load<SceneObject>("UI/GeneralFunction");
        const Ref<SceneObject> prototype = session ? session->GetTransform().FindChild("MatchWaitPopup") : Ref<SceneObject>();
        // If the template or its child is absent, popup stays empty. The popup tests therefore
        // assert it before use, while the other tests run without it.
        if (prototype) popup = engine::Clone(prototype)->Get<GameRequestPopup>();
        GameManager::UserId("A");
        GameManager::PartyHostUserId("A");
    }

    // Advances the client in steps of 0.02 s, so 50 frames make one second; the waits below are
    // worked out from that.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) client.Advance(0.02);
    }

    // Calls the handler directly with a made-up event, so no socket is involved and the message is
    // handled before Push returns, apart from work that goes on over later frames.
    void Push(const base::Json& data) {
        SocketEvent event{"ON_MATCH_MATCHING_STATUS_CHANGE", data};
        party->OnMatchMatchingStatusChange(event);
    }

    // Builds a level with one controller for each tuple of user id, name and team, then a HUD. The
    // controllers keep the order of the list, which is why tests can address them as
    // playerControllers[0] and so on.
    Ref<RecordedLevel> MakeLevel(const std::vector<std::tuple<std::string, std::string, int>>& players) {
        const Ref<SceneObject> object = SceneObject::Create("Level");
        // The team manager keeps itself only in a team match.
        GameManager::currentGameMode(GameMode::DeathMatch);
        level = object->AddComponent<RecordedLevel>();
        for (const auto& [id, name, team] : players) {
            const auto player = SceneObject::Create(name)->AddComponent<TestPlayer>();
            player->userId = id;
            player->playerName = name;
            player->playerTeamId = team;
            level->playerControllers.push_back(player);
        }
        const Ref<SceneObject> hudObject = SceneObject::Create("HUD");
        hud = hudObject->AddComponent<LevelUI>();
        // The three feeds share one entry prefab, so Entries can read them in the same way; only
        // the kill shot has its own banner.
        hud->CommonKillMsgPrefab = "UI/KillFeedEntry";
        hud->MyKillPrefabPath = "UI/KillFeedEntry";
        hud->xpMsgPrefab = "UI/KillFeedEntry";
        hud->killShotPrefab = "UI/KillShotBanner";
        // Each feed gets a separate parent object, so its lines can be counted without those of
        // the others.
        hud->CommonKillmsgContent = SceneObject::Create("CommonFeed");
        hud->killMsgAreaContent = SceneObject::Create("OwnFeed");
        hud->XpMsgAreaContent = SceneObject::Create("XpTexts");
        hud->KillShotContent = SceneObject::Create("Banners");
        return level;
    }

    /// The texts of the feed entries under `area`, oldest first.
    static std::vector<std::string> Entries(const Ref<SceneObject>& area) {
        // Joins the labels of one entry with "|". An entry with the labels "You killed Ben!" and
        // "3" reads "You killed Ben!|3"; with an empty second label it ends in a bare "|". The
        // expected strings below rely on that bar.
        std::vector<std::string> texts;
        for (const auto& child : area->GetTransform().Children()) {
            const auto labels = child->FindAllInChildren<ui::Label>(true);
            std::string text;
            for (const auto& label : labels) text += (text.empty() ? "" : "|") + label->Text();
            texts.push_back(text);
        }
        return texts;
    }

    engine::Client& client;
    Ref<PartyManager> party;
    Ref<GameRequestPopup> popup;
    Ref<RecordedLevel> level;
    Ref<LevelUI> hud;
};

// A full player record with zeroed counts and the player dead. Without a name the id doubles as
// the name, so "B" is called "B".
base::Json Record(const std::string& id, int team, const std::string& name = "") {
    return base::Json{{"UserId", id}, {"TeamId", team}, {"IsBot", false}, {"Name", name.empty() ? id : name},
                      {"IsAlive", false}, {"EnemyKill", 0}, {"DeathCount", 0}};
}

// The push that opens a match, with Status 1 and both team scores at 0. The default creator "Z" is
// neither the local user nor one of the players used here.
base::Json SetupPush(const base::Json& players, int mode = 1, const std::string& creator = "Z") {
    return base::Json{{"Status", 1},          {"CurrentGameMode", mode}, {"RoomId", "R1"},         {"Password", "p"},
                      {"HasBotPlayer", false}, {"Level", 1},             {"CreatorUserId", creator}, {"Players", players},
                      {"TeamScores", {{"0", 0}, {"1", 0}}}};
}

// Reads the indices in list order; -1 marks a record that was given none, which no expected list
// contains.
std::vector<std::int64_t> Indices(const base::Json& records) {
    std::vector<std::int64_t> out;
    for (const auto& r : records) out.push_back(base::json::GetInt64(r, "PlayerIndex", -1));
    return out;
}

// Sorting by user id gives A (team 1), B (team 0), C (team 1), D (team 0). Counted per team, A and
// B are each first and C and D each second, hence 0, 0, 1, 1; counted over the whole list they are
// 0, 1, 2, 3.
TEST(PartyManager, PlayerIndicesNumberEachTeamInUserIdOrderAndTheWholeListOutsideTeamModes) {
    test::RunGameClient([](engine::Client& client) {
        Fixture f(client);
        const base::Json players = base::Json::array({Record("D", 0), Record("B", 0), Record("C", 1), Record("A", 1)});
        for (const auto& [mode, expected] : std::vector<std::pair<GameMode, std::vector<std::int64_t>>>{
                 {GameMode::DeathMatch, {0, 0, 1, 1}}, {GameMode::SurvivalMode, {0, 1, 2, 3}}}) {
            GameManager::currentGameMode(mode);
            // The unsorted list is put back for each mode, because the call under test reorders it
            // and adds the indices in place.
            f.party->currentPlayerData = players;
            f.party->SetupPlayerIndexInPlayerData();
            EXPECT_EQ(base::json::GetText(f.party->currentPlayerData[0], "UserId"), "A");
            EXPECT_EQ(base::json::GetText(f.party->currentPlayerData[3], "UserId"), "D");
            EXPECT_EQ(Indices(f.party->currentPlayerData), expected) << static_cast<int>(mode);
        }
    });
}

// Follows one match through four pushes: the set-up, a partial update, one for another room and
// one with an unknown status. Each step builds on the state the one before left behind.
TEST(PartyManager, SetupStoresTheMatchAndAPushMergesOnlyTheKeysItCarries) {
    test::RunGameClient([](engine::Client& client) {
        Fixture f(client);
        // Both values are chosen to show a difference afterwards: the team must survive as 1,
        // while the 500 XP must fall back to 0.
        GameManager::MyTeamId = 1;
        GameManager::currentGameRewaredXP = 500;
        f.Push(SetupPush(base::Json::array({Record("B", 0), Record("C", 1)})));
        EXPECT_EQ(GameManager::currentMatchMatchingStatus, MatchMatchingStatus::Setup);
        EXPECT_EQ(GameManager::RoomId(), "R1");
        EXPECT_EQ(GameManager::RoomPwd.value_or(""), "p");
        EXPECT_EQ(GameManager::DeathMatchMapIndex, 1);
        EXPECT_EQ(GameManager::TotalActualPlayerCount, 2);
        EXPECT_EQ(GameManager::currentGameRewaredXP, 0);
        // The local user "A" has no record: a spectator, its team kept.
        EXPECT_TRUE(GameManager::useSpectatorMode);
        EXPECT_EQ(GameManager::MyTeamId, 1);

        const auto level = f.MakeLevel({{"B", "Ben", 0}, {"C", "Cid", 1}});
        // Cleared first, so that PlayingOnline can only come from the push that follows.
        GameManager::currentGamePlayingStatus = GamePlayingStatus::None;
        // Here the mode comes as a name and not as a number. B's record carries just its kills, to
        // show that a merge leaves the other keys alone, and Q is a full record of somebody
        // outside the match.
        f.Push(base::Json{{"Status", 2},
                          {"CurrentGameMode", "DeathMatch"},
                          {"RoomId", "R1"},
                          {"CreatorUserId", "A"},
                          {"TeamScores", {{"0", 2}, {"1", 5}}},
                          {"Players", base::Json::array({{{"UserId", "B"}, {"EnemyKill", 4}}, Record("Q", 0)})}});
        EXPECT_EQ(GameManager::currentGamePlayingStatus, GamePlayingStatus::PlayingOnline);
        ASSERT_EQ(f.party->currentPlayerData.size(), 2U) << "a record of nobody in the match is dropped";
        const base::Json& ben = f.party->currentPlayerData[0];
        EXPECT_EQ(base::json::GetInt64(ben, "EnemyKill"), 4);
        EXPECT_EQ(base::json::GetText(ben, "Name"), "B") << "keys the push lacks keep their values";
        // The merge reaches the live controller too, not only the stored JSON.
        EXPECT_EQ(level->playerControllers[0]->enemyKill, 4);
        EXPECT_EQ(level->team0Score, 2);
        EXPECT_EQ(level->team1Score, 5);
        EXPECT_EQ(level->gameOverChecks, 1) << "one check per merge";

        // Another room's push changes the status and nothing else.
        f.Push(base::Json{{"Status", 2}, {"CurrentGameMode", 1}, {"RoomId", "OTHER"}, {"TeamScores", {{"0", 9}, {"1", 9}}}});
        EXPECT_EQ(level->team0Score, 2);
        // A status that names no member ends the handling.
        f.Push(base::Json{{"Status", "Sideways"}, {"CurrentGameMode", 1}});
        // Still the Starting that Status 2 set in the push before, so the unknown text did not
        // overwrite it.
        EXPECT_EQ(GameManager::currentMatchMatchingStatus, MatchMatchingStatus::Starting);
    });
}

// Covers the lines of the common feed, the personal messages and the XP for kills in a row. Ben's
// name contains markup on purpose, to prove that it is shown as typed.
TEST(PartyManager, KillFeedLinesMessagesAndStreakXp) {
    test::RunGameClient([](engine::Client& client) {
        Fixture f(client);
        GameManager::currentGameMode(GameMode::DeathMatch);
        GameManager::MyTeamId = 0;
        GameManager::currentGameRewaredXP = 0;
        GameManager::currentGameEnemyKillStreak = 0;
        f.MakeLevel({{"A", "Ann", 0}, {"B", "<b>Ben</b>", 1}, {"C", "Cid", 1}});
        f.Frames(1);
        for (int kill = 1; kill <= 3; ++kill) {
            // The kill count is raised before the message, because the personal line shows it: the
            // third one ends in "|3".
            f.level->playerControllers[0]->enemyKill = kill;
            f.party->ShowDeathPlayerMessages(base::Json{{"LastPlayerDeathUserId", "B"}, {"KilledByUserId", "A"}, {"WeaponId", "AKM"}});
        }
        // Each further kill of the streak pays 20 more than the last: 100, 120 and 140, which
        // makes 360 from a start of 0.
        EXPECT_EQ(GameManager::currentGameRewaredXP, 100 + 120 + 140);
        f.Frames(2);
        const auto common = Fixture::Entries(f.hud->CommonKillmsgContent);
        ASSERT_EQ(common.size(), 3U);
        // Ann has the local team 0 and gets the first colour, Ben has team 1 and gets the second.
        // The noparse tags sit inside the colour tags, so the colour works while the <b> in the
        // name stays plain text.
        EXPECT_EQ(common[0], "<color=#00FFFF><noparse>Ann</noparse></color> <sprite name=AKM> <color=#FF1D00><noparse><b>Ben</b></noparse></color>|");
        const auto own = Fixture::Entries(f.hud->killMsgAreaContent);
        ASSERT_EQ(own.size(), 3U);
        EXPECT_EQ(own[2], "You killed <noparse><b>Ben</b></noparse>!|3");
        EXPECT_EQ(Fixture::Entries(f.hud->XpMsgAreaContent).back(), "+140 XP|");

        // The local player killed: a message without count; a death without killer shows nothing.
        f.party->ShowDeathPlayerMessages(base::Json{{"LastPlayerDeathUserId", "A"}, {"KilledByUserId", "C"}, {"WeaponId", "M416"}});
        f.party->ShowDeathPlayerMessages(base::Json{{"LastPlayerDeathUserId", "C"}, {"KilledByUserId", "-1"}, {"WeaponId", "M416"}});
        f.Frames(2);
        // The entry ends in a bare bar, since a death of the local player carries no kill count.
        EXPECT_EQ(Fixture::Entries(f.hud->killMsgAreaContent).back(), "<noparse>Cid</noparse> killed you!|");
        // Three kills by Ann and one by Cid make 4; the death with the killer "-1" added no line.
        EXPECT_EQ(Fixture::Entries(f.hud->CommonKillmsgContent).size(), 4U);

        // Survival: no "killed you!", a plain feed line.
        GameManager::currentGameMode(GameMode::SurvivalMode);
        f.party->ShowDeathPlayerMessages(base::Json{{"LastPlayerDeathUserId", "A"}, {"KilledByUserId", "C"}, {"WeaponId", "M416"}});
        f.Frames(2);
        // Unchanged at 4, so the local player's death in survival left no personal message,
        // although the same push produced one in the death match.
        EXPECT_EQ(Fixture::Entries(f.hud->killMsgAreaContent).size(), 4U);
        EXPECT_EQ(Fixture::Entries(f.hud->CommonKillmsgContent).back(), "<noparse>Cid</noparse> <sprite name=M416> <noparse>Ann</noparse>|");
        // Feed entries go after their hold.
        f.Frames(300);
        EXPECT_TRUE(Fixture::Entries(f.hud->CommonKillmsgContent).empty());
    });
}

// Checks that the end of a match is held back while the level is not ready, is passed on one time
// per push, and is limited both by room and by a longest wait.
TEST(PartyManager, GameOverWaitsForTheLevelThenHandsItThePushOnceAndDropsAnotherRoom) {
    test::RunGameClient([](engine::Client& client) {
        Fixture f(client);
        GameManager::RoomId("R7");
        const auto level = f.MakeLevel({{"A", "Ann", 0}});
        int raised = 0;
        // The listener keeps a reference to the local counter, so the level's event must not fire
        // after this test's body has ended.
        level->OnGameOverEvent.AddListener([&raised] { ++raised; });
        // Set after MakeLevel and before the push, so the handler meets a level that is not ready
        // and has to wait.
        level->isGameLevelSetupCompleted = false;
        f.Push(base::Json{{"Status", 4}, {"CurrentGameMode", 1}, {"RoomId", "R7"}, {"WinTeam", 0}, {"WinType", 0}});
        f.Frames(100);  // 2 s
        EXPECT_EQ(level->shown, 0) << "the level is still setting up";
        level->isGameLevelSetupCompleted = true;
        // 0.2 s is enough for the wait to notice the flag; the end does not sit out the full
        // limit.
        f.Frames(10);
        EXPECT_EQ(level->shown, 1);
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(base::json::GetText(level->shownData, "RoomId"), "R7");

        // The level is ready at this point, so only the differing room id can be the reason that
        // nothing is shown.
        f.Push(base::Json{{"Status", 4}, {"CurrentGameMode", 1}, {"RoomId", "OLD"}});
        f.Frames(10);
        EXPECT_EQ(level->shown, 1) << "another room's game over is dropped";

        // A level that never finishes its set-up still shows the end after 15 s.
        level->isGameLevelSetupCompleted = false;
        f.Push(base::Json{{"Status", 4}, {"CurrentGameMode", 1}, {"RoomId", "R7"}});
        f.Frames(600);  // 12 s
        EXPECT_EQ(level->shown, 1);
        // 400 more frames are 8 s, 20 s in all since the push. The two checks at 12 s and 20 s
        // bracket the limit of 15 s.
        f.Frames(400);
        EXPECT_EQ(level->shown, 2);
    });
}

// Walks one popup through four modes and compares its texts for a normal queue and for a custom
// room.
TEST(GameRequestPopup, TextsByModeAndTheQueueLine) {
    test::RunGameClient([](engine::Client& client) {
        Fixture f(client);
        ASSERT_TRUE(f.popup);
        // Selects the map whose name, Harbour, appears in the expected level lines.
        GameManager::DeathMatchMapIndex = 1;
        // queue is the text expected for an ordinary search, customQueue the one after the call
        // with true as second argument.
        struct Case {
            GameMode mode;
            std::string title, header, level, queue, customQueue;
        };
        const std::string queued = "You are in queue. Please wait while we find the best match for you...";
        // The order matters, because all cases share one popup. Survival expects an empty level
        // line only because the story case before it cleared that line; placed after Mineral Hunt
        // it would still read "Battleground : Harbour".
        const std::vector<Case> cases = {
            {GameMode::DeathMatch, "Death Match", "Finding Your Best Match !!!", "Battleground : Harbour", queued, "Game starting soon..."},
            {GameMode::MineralHuntMode, "Mineral Hunt", "Finding Your Best Match !!!", "Battleground : Harbour", queued, "Game starting soon..."},
            {GameMode::StoryMode, "Orvalen First Battle", "Hold tight!", "", "Mission is loading...", "Mission is loading..."},
            // Survival keeps the previous level line and never shows the custom-room text.
            {GameMode::SurvivalMode, "SURVIVAL MODE", "Finding Your Best Match !!!", "", queued, queued},
        };
        for (const Case& c : cases) {
            GameManager::currentGameMode(c.mode);
            // The third argument is false for the story alone, and the cancel button checked
            // further down is hidden in just that case.
            f.popup->SetRequestGamePopup(true, "Finding Game . . .", c.mode != GameMode::StoryMode, true);
            f.popup->UpdatePlayerCountUI(3, false);
            EXPECT_EQ(f.popup->GameModeTxt->Text(), c.title);
            EXPECT_EQ(f.popup->headerText->Text(), c.header);
            EXPECT_EQ(f.popup->levelText->Text(), c.level) << c.title;
            EXPECT_EQ(f.popup->infoText->Text(), c.queue);
            f.popup->UpdatePlayerCountUI(0, true);
            EXPECT_EQ(f.popup->infoText->Text(), c.customQueue);
            EXPECT_EQ(f.popup->gameRequestCancel->Owner()->IsActiveSelf(), c.mode != GameMode::StoryMode);
            EXPECT_TRUE(f.popup->MatchMakingLoading->IsActiveSelf());
        }
        // The group update goes through the event handler, not through UpdatePlayerCountUI. A
        // count of 7 does not show in the text, which returns from the custom-room line to the
        // queue line.
        SocketEvent group{"ON_UPDATE_GAME_REQUEST_GROUP", base::Json{{"UserCount", 7}}};
        GameManager::currentGameMode(GameMode::DeathMatch);
        f.popup->OnUpdateGameRequestGroup(group);
        EXPECT_EQ(f.popup->infoText->Text(), queued);
        f.popup->SetRequestGamePopup(false, "Please Wait...");
        // Gives the popup 0.6 s to close before its state is read.
        f.Frames(30);
        EXPECT_FALSE(f.popup->gameRequestPopup->isOpen);
    });
}

// Runs the versus screen once for each team of the local user. The local team must stand in the
// team1 objects both times, while the sprites follow the real team id.
TEST(GameRequestPopup, VersusScreenPlacesBothTeamsByTheirSizeAndMirrorsByTeam) {
    test::RunGameClient([](engine::Client& client) {
        Fixture f(client);
        ASSERT_TRUE(f.popup);
        // The two sprites differ by name, which is how the checks below tell which team's picture
        // an object carries.
        const auto spriteA = engine::MakeRef<engine::SpriteAsset>("Blue", 8, 8);
        const auto spriteB = engine::MakeRef<engine::SpriteAsset>("Red", 8, 8);
        f.popup->team1Sprite = spriteA;
        f.popup->team2Sprite = spriteB;
        GameManager::currentGameMode(GameMode::DeathMatch);
        // The target ends up in the welcome text as "gets 3 kills".
        GameManager::DeathMatchTargetKill = 3;
        for (const int myTeam : {0, 1}) {
            const int other = 1 - myTeam;
            // A, C and E are on the local team and B and D on the other, so the sides have 3 and 2
            // players. Unequal sizes show that each side picks its layout by its own count.
            f.party->currentPlayerData = base::Json::array({Record("A", myTeam, "Ann"), Record("B", other), Record("C", myTeam),
                                                            Record("D", other), Record("E", myTeam)});
            GameManager::MyTeamId = myTeam;
            f.popup->SetRequestGamePopup(true, "", true, false);
            f.popup->ShowMatchfoundScreen("");
            EXPECT_TRUE(f.popup->welcomScreen->IsActiveSelf());
            EXPECT_FALSE(f.popup->MatchMakingLoading->IsActiveSelf());
            // The background is authored for team 1 at scale 1; for team 0 it is flipped by a
            // negative x scale.
            EXPECT_EQ(f.popup->bgImageObject->GetTransform().LocalScale().x, myTeam == 1 ? 1.0f : -1.0f);
            EXPECT_EQ(f.popup->welcomeWriteup->Text(),
                      "The Team who gets 3 kills in the first or the one who has the most kills when the time runs out wins.");
            // Three players stand as one in the middle and two at -300, 160 above and below; two
            // players stand at 160 and -160 without a middle one. The order is that of the
            // records.
            const std::vector<glm::vec2> ownAt = {{0, 0}, {-300, 160}, {-300, -160}};
            const std::vector<glm::vec2> oppAt = {{0, 160}, {0, -160}};
            // Each side has five places. Those beyond the team's size must be switched off, which
            // also proves that nothing is left over from the first round in the second.
            for (std::size_t i = 0; i < 5; ++i) {
                const auto& own = f.popup->team1Objects[i];
                const auto& opp = f.popup->team2Objects[i];
                EXPECT_EQ(own->IsActiveSelf(), i < 3) << i;
                EXPECT_EQ(opp->IsActiveSelf(), i < 2) << i;
                if (i < 3) {
                    EXPECT_EQ(own->Get<ui::Rect>()->AnchoredPosition(), ownAt[i]) << i;
                    // With myTeam 0 the own side is "Blue", with 1 it is "Red": the sprite belongs
                    // to the team id and not to the side of the screen.
                    EXPECT_EQ(own->Get<ui::Image>()->GetSprite()->name, myTeam == 0 ? "Blue" : "Red");
                }
                if (i < 2) {
                    EXPECT_EQ(opp->Get<ui::Rect>()->AnchoredPosition(), oppAt[i]) << i;
                    EXPECT_EQ(opp->Get<ui::Image>()->GetSprite()->name, myTeam == 0 ? "Red" : "Blue");
                }
            }
            // A comes first among the local team's records and so takes the first place, with the
            // record's "Name" as label.
            EXPECT_EQ(f.popup->team1Objects[0]->FindInChildren<ui::Label>(true)->Text(), "Ann");
            // After 0.4 s the entrance must have settled: the "vs" image at full scale and the
            // content of team 1 at its origin.
            f.Frames(20);
            EXPECT_EQ(f.popup->vsImg->GetTransform().LocalScale(), glm::vec3(1));
            EXPECT_EQ(f.popup->team1Content->GetTransform().LocalPosition(), glm::vec3(0));
        }
    });
}

}  // namespace
}  // namespace game
