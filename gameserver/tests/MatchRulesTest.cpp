// The match's rules on their own: what each report does in each state.
#include "match/MatchCore.h"

#include <gtest/gtest.h>

namespace gameserver::match {
namespace {

// A fixed instant that serves as the current time in these tests, so elapsed times are exact sums
// from it and no real clock is read.
base::UtcTime T0() { return base::UtcTime{} + std::chrono::hours(1000); }

// Builds a match of two teams of two in the given mode and state, with the players not yet born.
// The limits are small, so a test reaches them in a few steps. startingAt stays unset in Setup.
// The survival and story tests reshape the result after the call.
Match TeamMatch(int mode, Phase state) {
    Match m;
    m.roomId = "M0123456789ABCDE";
    m.mode = mode;
    m.state = state;
    m.createdAt = T0();
    if (state != Phase::Setup) m.startingAt = T0();
    m.teamScores = {0, 0};
    m.rules.targetKills = 2;
    m.totalMinerals = 3;
    if (mode == static_cast<int>(Mode::MineralHunt)) {
        for (const char* id : {"MP1", "MP2", "MP3"}) m.minerals[id] = Json{{"MineralPointId", id}, {"IsPlaced", false}, {"Position", nullptr}};
    }
    for (const auto& [id, team] : std::vector<std::pair<std::string, int>>{{"1000000001", 0}, {"1000000002", 0},
                                                                           {"1000000003", 1}, {"1000000004", 1}}) {
        Participant p;
        p.userId = id;
        p.team = team;
        // With IsAlive false a hit or a death is refused, so a test that needs either must call
        // Birth first.
        p.record = Json{{"UserId", id}, {"TeamId", team}, {"IsAlive", false}, {"EnemyKill", 0}, {"DeathCount", 0}};
        if (mode == static_cast<int>(Mode::MineralHunt)) p.record["MineralPointIds"] = Json::array();
        m.players.push_back(std::move(p));
    }
    return m;
}

// A and A2 are team-mates in team 0 and C is an opponent in team 1, matching the ids TeamMatch
// gives out.
const std::string A = "1000000001", A2 = "1000000002", C = "1000000003";

TEST(MatchRules, EachReportInEachState) {
    // One report in one state. event prepares the match where needed and returns whether its last
    // call was accepted; changes is the answer expected.
    struct Row {
        const char* what;
        Phase state;
        std::function<bool(Match&)> event;
        bool changes;
    };
    auto born = [](Match& m) {
        for (const std::string& id : {A, A2, C, std::string("1000000004")}) Birth(m, id, 120);
    };
    // Rows that call born first make the players alive, and the rows about the dead skip it. In
    // the healing rows a hit of 50 leaves 120 - 50 = 70, so a report of 100 is accepted and one of
    // 60 is refused, because healing may not lower health.
    const std::vector<Row> table = {
        {"birth in setup", Phase::Setup, [](Match& m) { return Birth(m, A, 120); }, false},
        {"birth while starting", Phase::Starting, [](Match& m) { return Birth(m, A, 120); }, true},
        {"birth after game over", Phase::GameOver, [](Match& m) { return Birth(m, A, 120); }, false},
        {"birth of a stranger", Phase::Starting, [](Match& m) { return Birth(m, "1999999999", 120); }, false},
        {"death of a live player", Phase::Starting, [&](Match& m) { born(m); return Death(m, A, C, "AKM", Json(), T0()).counted; }, true},
        {"death of a dead player", Phase::Starting, [](Match& m) { return Death(m, A, C, "AKM", Json(), T0()).counted; }, false},
        {"death in setup", Phase::Setup, [&](Match& m) { return Death(m, A, C, "AKM", Json(), T0()).counted; }, false},
        {"death after game over", Phase::GameOver, [&](Match& m) { return Death(m, A, C, "AKM", Json(), T0()).counted; }, false},
        {"a hit within the cap", Phase::Starting, [&](Match& m) { born(m); return Damage(m, C, A, 30, T0()); }, true},
        {"a hit above the cap", Phase::Starting, [&](Match& m) { born(m); return Damage(m, C, A, 201, T0()); }, false},
        {"a hit of nothing", Phase::Starting, [&](Match& m) { born(m); return Damage(m, C, A, 0, T0()); }, false},
        {"a negative hit", Phase::Starting, [&](Match& m) { born(m); return Damage(m, C, A, -50, T0()); }, false},
        {"a hit on the dead", Phase::Starting, [&](Match& m) { return Damage(m, C, A, 30, T0()); }, false},
        {"a hit in setup", Phase::Setup, [&](Match& m) { return Damage(m, C, A, 30, T0()); }, false},
        {"healing above the last health", Phase::Starting, [&](Match& m) { born(m); Damage(m, C, A, 50, T0()); return Heal(m, A, 100); }, true},
        {"healing below it", Phase::Starting, [&](Match& m) { born(m); Damage(m, C, A, 50, T0()); return Heal(m, A, 60); }, false},
        {"a leave", Phase::Starting, [](Match& m) { return Leave(m, A); }, true},
        {"a second leave", Phase::Starting, [](Match& m) { Leave(m, A); return Leave(m, A); }, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        Match m = TeamMatch(1, row.state);
        EXPECT_EQ(row.event(m), row.changes);
    }
}

TEST(MatchRules, KillsCountOnlyForOpponentsWhoHitThisLife) {
    Match m = TeamMatch(1, Phase::Starting);
    // Overrides the 2 from TeamMatch, so the first two deaths leave the match running and the
    // third ends it.
    m.rules.targetKills = 3;
    for (const auto& p : std::vector<std::string>{A, A2, C, "1000000004"}) Birth(m, p, 120);
    // No hit: nobody is credited, the opponents still score.
    auto first = Death(m, A, C, "AKM; DROP TABLE", Json(), T0());
    // The claimed killer C never hit A, so the record names nobody, written as -1. The weapon id
    // loses its semicolon and spaces.
    EXPECT_EQ(first.lastDeath["KilledByUserId"], "-1");
    EXPECT_EQ(first.lastDeath["WeaponId"], "AKMDROPTABLE");
    EXPECT_EQ(m.teamScores[1], 1);
    // A team-mate's hit does not credit it either.
    Birth(m, A, 120);
    Damage(m, A2, A, 40, T0());
    EXPECT_EQ(Death(m, A, A2, "AKM", Json(), T0()).lastDeath["KilledByUserId"], "-1");
    // An opponent who hit: credited, and the third team point ends the match at target 3.
    Birth(m, A, 120);
    Damage(m, C, A, 40, T0());
    const auto third = Death(m, A, C, "AKM", Json(), T0());
    ASSERT_TRUE(third.counted);
    EXPECT_EQ(third.lastDeath["KilledByUserId"], C);
    // Three deaths gave team 1 three points, but C gets one kill, as the first two were not
    // credited to it.
    EXPECT_EQ(m.Find(C)->record["EnemyKill"], 1);
    EXPECT_TRUE(third.ends);
    // Once the target is reached further deaths are not counted.
    Birth(m, A2, 120);
    // A2 is alive, so the refusal comes from the score: team 1 is already at the target of 3, and
    // another death would take it past that.
    EXPECT_FALSE(Death(m, A2, C, "AKM", Json(), T0()).counted);
    Finish(m, std::nullopt, Json::object());
    EXPECT_EQ(m.result["WinType"], 0);
    EXPECT_EQ(m.result["WinTeam"], 1);
}

TEST(MatchRules, MineralsReturnToTheTableAtTheDeathPosition) {
    Match m = TeamMatch(3, Phase::Starting);
    for (const auto& p : std::vector<std::string>{A, A2, C, "1000000004"}) Birth(m, p, 120);
    EXPECT_EQ(Collect(m, A, "MP1"), CollectOutcome::NotAllowed) << "not on the map before the master placed it";
    PlaceMinerals(m, Json{{"MP1", {{"MineralPointId", "MP1"}, {"IsPlaced", true}}}, {"MP2", {{"MineralPointId", "MP2"}, {"IsPlaced", true}}}});
    EXPECT_EQ(Collect(m, A, "MP1"), CollectOutcome::Collected);
    EXPECT_EQ(Collect(m, A, "MP2"), CollectOutcome::Collected);
    EXPECT_EQ(Collect(m, C, "MP1"), CollectOutcome::AlreadyCollected);
    EXPECT_EQ(Collect(m, C, "MP9"), CollectOutcome::NotAllowed);
    EXPECT_EQ(m.teamScores[0], 2);
    const Json where = Json{{"x", 1.5}, {"y", 0}, {"z", -3}};
    // Dying costs A the two points its minerals were worth, so the team falls from 2 to 0. They go
    // back to the table at the place of death with IsPlaced false, so the master has to place them
    // again.
    Death(m, A, C, "AKM", where, T0());
    EXPECT_EQ(m.teamScores[0], 0);
    EXPECT_EQ(m.Find(A)->record["MineralPointIds"].size(), 0u);
    EXPECT_EQ(m.minerals["MP1"]["Position"], where);
    EXPECT_EQ(m.minerals["MP1"]["IsPlaced"], false);
    PlaceMinerals(m, Json{{"MP1", {{"MineralPointId", "MP1"}, {"IsPlaced", true}, {"Position", where}}},
                          {"MP7", {{"MineralPointId", "MP7"}, {"IsPlaced", true}}}});
    EXPECT_EQ(m.minerals["MP1"]["IsPlaced"], true);
    EXPECT_FALSE(m.minerals.contains("MP7"));  // collected or unknown ids are never revived
}

TEST(MatchRules, GameOverVerdicts) {
    struct Row {
        const char* what;
        int secondsPlayed;
        bool technical;
        bool opponentsConnected;
        EndVerdict verdict;
    };
    // The match lasts 300 seconds, yet 296 is accepted, so a small lead is tolerated; 60 is not. A
    // technical end does not wait for the time but needs the other team to be gone.
    const std::vector<Row> table = {
        {"too early", 60, false, true, EndVerdict::Refused},
        {"time is up", 296, false, true, EndVerdict::Accepted},
        {"technical with the other team still there", 60, true, true, EndVerdict::Refused},
        {"technical with the other team gone", 60, true, false, EndVerdict::Technical},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        Match m = TeamMatch(1, Phase::Starting);
        m.rules.matchSeconds = 300;
        const base::UtcTime now = T0() + std::chrono::seconds(row.secondsPlayed);
        // MayEnd learns about connections through this callback. It ignores the user id, so both
        // opponents share the row's answer.
        EXPECT_EQ(MayEnd(m, A, row.technical, now, [&](const std::string&) { return row.opponentsConnected; }), row.verdict);
    }
    Match m = TeamMatch(1, Phase::Starting);
    // Naming a user as the technical winner gives the win to that user's team even at 0 to 0,
    // where the same score without one is a draw.
    Finish(m, A, Json::object());
    EXPECT_EQ(m.result["WinType"], 2);
    EXPECT_EQ(m.result["WinTeam"], 0);
    Match draw = TeamMatch(1, Phase::Starting);
    Finish(draw, std::nullopt, Json::object());
    EXPECT_EQ(draw.result["WinType"], 1);
    EXPECT_EQ(draw.result["WinTeam"], 0);  // a draw names a real team
}

TEST(MatchRules, SurvivalRanksByEliminationOrder) {
    Match m = TeamMatch(2, Phase::Starting);
    // In survival each player gets a team number of its own, equal to its index, so the scores of
    // the two teams are cleared. WinTeam 2 below is therefore the third player.
    m.teamScores.clear();
    for (std::size_t i = 0; i < m.players.size(); ++i) {
        m.players[i].team = static_cast<int>(i);
        Birth(m, m.players[i].userId, 120);
    }
    EXPECT_FALSE(Death(m, "1000000002", "-1", "", Json(), T0()).ends);
    // A leave counts as an elimination. The order out is 1000000002, 1000000004, 1000000001, which
    // gives ranks 4, 3 and 2, and the last one standing gets 1.
    Leave(m, "1000000004");
    EXPECT_TRUE(Death(m, "1000000001", "-1", "", Json(), T0()).ends);
    Finish(m, std::nullopt, Json::object());
    EXPECT_EQ(m.result["WinTeam"], 2);
    std::map<std::string, int> ranks;
    for (const auto& r : m.result["Players"]) ranks[r["UserId"]] = r["Rank"];
    EXPECT_EQ(ranks["1000000003"], 1);
    EXPECT_EQ(ranks["1000000001"], 2);
    EXPECT_EQ(ranks["1000000004"], 3);
    EXPECT_EQ(ranks["1000000002"], 4);
}

TEST(MatchRules, BotAndStoryReportsAreBoundedNotTrusted) {
    Match bots = TeamMatch(1, Phase::Starting);
    bots.hasBots = true;
    // Scores are cut to between 0 and the target of 2. 1e300 fits no integer type, so it has to be
    // bounded before it is converted, and the deaths arrive as a string.
    Finish(bots, std::nullopt, Json::parse(R"({"TeamScores":{"0":99999999999,"1":-4},
        "UsersState":{"1000000001":{"EnemyKill":1e300,"DeathCount":"3"}}})"));
    EXPECT_EQ(bots.result["TeamScores"]["0"], 2);
    EXPECT_EQ(bots.result["TeamScores"]["1"], 0);
    // a record's kills stay within its team's clamped score, its deaths within the opponents'
    EXPECT_EQ(bots.Find(A)->record["EnemyKill"], 2);
    EXPECT_EQ(bots.Find(A)->record["DeathCount"], 0);
    struct Case {
        const char* what;
        const char* report;
        std::int64_t kills, deaths;
    };
    // In the first row the scores are 1 and 2, so 100000 kills become 1, the own team's score, and
    // 100000 deaths become 2, the opponents' score.
    const Case cases[] = {
        {"a hundred thousand kills", R"({"TeamScores":{"0":1,"1":2},"UsersState":{"1000000001":{"EnemyKill":100000,"DeathCount":100000}}})", 1, 2},
        {"within the scores", R"({"TeamScores":{"0":2,"1":1},"UsersState":{"1000000001":{"EnemyKill":1,"DeathCount":1}}})", 1, 1},
        {"negative", R"({"TeamScores":{"0":2,"1":2},"UsersState":{"1000000001":{"EnemyKill":-5,"DeathCount":-1}}})", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Match again = TeamMatch(1, Phase::Starting);
        again.hasBots = true;
        Finish(again, std::nullopt, Json::parse(c.report));
        EXPECT_EQ(again.Find(A)->record["EnemyKill"], c.kills);
        EXPECT_EQ(again.Find(A)->record["DeathCount"], c.deaths);
    }
    // mineral hunt: the target kills bound every count
    Match hunt = TeamMatch(3, Phase::Starting);
    hunt.hasBots = true;
    // A hunt's team score counts minerals, so it cannot bound kills; 50 kills and 50 deaths both
    // become 2, although the opponents' score is 0.
    Finish(hunt, std::nullopt, Json::parse(R"({"TeamScores":{"0":3,"1":0},"UsersState":{"1000000001":{"EnemyKill":50,"DeathCount":50}}})"));
    EXPECT_EQ(hunt.Find(A)->record["EnemyKill"], 2);
    EXPECT_EQ(hunt.Find(A)->record["DeathCount"], 2);

    Match story = TeamMatch(0, Phase::Starting);
    story.players.resize(1);
    story.rules.storyGoldMax = 500;
    story.rules.creatureSlugs = {"Crab"};
    // Of the minerals, type 2 is kept while 9 and x are dropped; of the creatures, Crab is kept
    // while the entry without a slug and the unlisted Ghost are dropped. The gold falls to the 500
    // set above.
    Finish(story, std::nullopt, Json::parse(R"({"IsLevelCompleted":true,"UsersState":{"1000000001":{
        "GoldCoins":900000,"Minerals":{"2":7,"9":5,"x":1},"Creatures":[{"Kill":2,"Capture":1,"CreatureSlug":"Crab"},{"Kill":1},
        {"Kill":9,"Capture":0,"CreatureSlug":"Ghost"}]}}})"));
    const Json& rewards = story.players[0].record["Rewards"];
    EXPECT_EQ(rewards["GoldCoins"], 500);
    EXPECT_EQ(rewards["Minerals"], Json::parse(R"({"2":7})"));
    EXPECT_EQ(story.players[0].record["Creatures"].size(), 1u);
    EXPECT_EQ(story.result["IsLevelCompleted"], true);
}

}  // namespace
}  // namespace gameserver::match
