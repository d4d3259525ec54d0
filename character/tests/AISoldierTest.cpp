/*
 * Plays the AI soldier template with its own behaviour graph, from the search through the chase to
 * the kill. It also checks that the graph's states change only by exact name and that the template
 * and graph load without content errors. The long test samples the soldier in every frame, so
 * rules such as never targeting a teammate are checked along the whole way and not only at the
 * end.
 */
#include "AITestSupport.h"

#include <character/ShooterWeapon.h>

#include <engine/content/CheckContent.h>

#include <gtest/gtest.h>

#include <cmath>

using engine::Ref;
using engine::SceneObject;

namespace {

// Soldiers stand still with their graph stopped unless a test starts it.
void Hold(const Ref<kit::AIShooterController>& ai) { ai->Get<kit::BehaviourGraphController>()->Stop(); }

}  // namespace

// The teammate stands about 4.2 m from the soldier and the enemy about 20.4 m away beyond the
// wall. Only the team rule keeps the soldier from taking the nearer one.
TEST(AISoldier, CrossesTheLevelToAnEnemyBehindTheWallAndShootsItInSightIgnoringANearerTeammate) {
    kittest::AILevel level;
    kittest::LogCapture log;
    const Ref<kit::AIShooterController> soldier = level.Soldier("Soldier", {-4, 0, -10}, 0);
    const Ref<kit::AIShooterController> mate = level.Soldier("Mate", {-1, 0, -7}, 0, 180.0f);
    const Ref<kit::AIShooterController> enemy = level.Soldier("Enemy", {0, 0, 10}, 1, 180.0f);
    ASSERT_TRUE(soldier && mate && enemy);
    level.Run(0.1);  // objects start; their graphs start with them
    // The graphs start with their objects, so stopping them before the first frames would have no
    // lasting effect.
    Hold(mate);
    Hold(enemy);
    const Ref<kit::BehaviourGraphController> graph = soldier->Get<kit::BehaviourGraphController>();
    ASSERT_TRUE(graph->IsRunning());
    const Ref<kit::ShooterWeapon> gun = soldier->shooterManager->CurrentWeapon();
    ASSERT_TRUE(gun);
    int shotsBlind = 0;
    int shots = 0;
    const auto counter = gun->shotFired.AddListener([&](glm::vec3) {
        ++shots;
        // Sight is tested at the moment of each shot, since it may be lost or regained between
        // frames.
        if (!soldier->CanSeeTarget()) ++shotsBlind;
    });
    float farthestFromStraightLine = 0.0f;
    const Ref<kit::CharacterController> enemyBody = enemy->controller;
    const bool hit = level.RunUntil(60.0, [&] {
        EXPECT_NE(soldier->CurrentTarget(), mate->Owner()) << "a teammate is never a target";
        // Keeps the largest sideways distance from x = 0. The soldier starts at x = -4 and the
        // enemy stands at x = 0, so a direct way would stay within 4 m, while the detour has to
        // exceed 9 m.
        farthestFromStraightLine = std::max(farthestFromStraightLine, std::abs(soldier->GetTransform().Position().x));
        return enemyBody->currentHealth < static_cast<float>(enemyBody->maxHealth);
    });
    ASSERT_TRUE(hit) << "the enemy was never hit; soldier at " << soldier->GetTransform().Position().x << ", "
                     << soldier->GetTransform().Position().z << " in state " << graph->CurrentStateName();
    EXPECT_EQ(graph->CurrentStateName(), "ChaseAndShoot");
    EXPECT_EQ(soldier->CurrentTarget(), enemy->Owner());
    EXPECT_GT(soldier->GetTransform().Position().z, 0.0f) << "it went round the wall";
    EXPECT_GT(farthestFromStraightLine, 9.0f) << "round an end of the wall, not through it";
    EXPECT_GT(shots, 0);
    EXPECT_EQ(shotsBlind, 0) << "it shoots only what it sees";
    // The teammate must not be hurt by stray shots either.
    EXPECT_FLOAT_EQ(mate->controller->currentHealth, static_cast<float>(mate->controller->maxHealth));
    // It keeps fighting until the enemy is down, then looks for another one.
    EXPECT_TRUE(level.RunUntil(60.0, [&] { return enemyBody->IsDead(); }));
    EXPECT_TRUE(level.RunUntil(5.0, [&] { return graph->CurrentStateName() == "FindTarget"; }));
    EXPECT_FALSE(soldier->HasTarget());
    gun->shotFired.RemoveListener(counter);
    // The whole fight must leave no error line in the log; warnings are allowed.
    for (const base::LogLine& line : log.lines) EXPECT_NE(line.level, base::LogLevel::Error) << line.text;
}

TEST(AISoldier, AnUnknownStateNameChangesNothing) {
    kittest::AILevel level;
    const Ref<kit::AIShooterController> soldier = level.Soldier("Soldier", {-4, 0, -10}, 0);
    level.Run(0.1);
    const Ref<kit::BehaviourGraphController> graph = soldier->Get<kit::BehaviourGraphController>();
    EXPECT_EQ(graph->StateNames(), (std::vector<std::string>{"FindTarget", "ChaseAndShoot"}));
    ASSERT_EQ(graph->CurrentStateName(), "FindTarget");
    kittest::LogCapture log;
    // These names differ from real states by meaning, letter case or a trailing space. None may
    // match, and the current state must survive each attempt.
    for (const char* name : {"Patrol", "findtarget", "ChaseAndShoot ", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(graph->ChangeState(name));
        EXPECT_EQ(graph->CurrentStateName(), "FindTarget");
    }
    EXPECT_TRUE(log.Contains("no state \"findtarget\""));
    EXPECT_TRUE(graph->ChangeState("ChaseAndShoot"));
    EXPECT_EQ(graph->CurrentStateName(), "ChaseAndShoot");
    // The soldier is alone in the level, so the chase state finds no target and has to hand back
    // to the search.
    level.Run(0.5);  // no target: the graph goes back to searching
    EXPECT_EQ(graph->CurrentStateName(), "FindTarget");
}

TEST(AISoldier, TemplateAndGraphPassTheContentCheckWithTheKitTypesRegistered) {
    // The kit types must be registered before the check, which otherwise could not know the
    // components and nodes the content names.
    kit::RegisterCharacterTypes();
    const engine::ContentCheckReport report = engine::CheckContent(std::string(SF_SOURCE_DIR) + "/content");
    for (const engine::ContentError& problem : report.errors) {
        // The report covers the whole content folder, but only problems in files with AISoldier in
        // their name fail this test.
        EXPECT_EQ(problem.file.find("AISoldier"), std::string::npos) << problem.Text();
    }
    kittest::AILevel level;
    const Ref<kit::BehaviourGraph> graph = engine::Builtin::Load<kit::BehaviourGraph>("Behaviours/AISoldier");
    ASSERT_TRUE(graph);
    EXPECT_TRUE(graph->IsValid());
}
