/*
 * Checks how the AI controllers search, aim, shoot, strike, patrol and hunt mineral points, using
 * real components in a simulated level. Soldiers are created with their behaviour graph off, so
 * the tests themselves call the searches, moves and shots and then advance the game frame by frame
 * to see the effect. Distances and waiting times are chosen against the level's wall and the
 * controllers' own intervals, so moving an object or shortening a wait can change what a test
 * proves.
 */
#include "AITestSupport.h"

#include <character/ShooterWeapon.h>
#include <character/WaypointArea.h>

#include <engine/physics/Collider.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using engine::Ref;
using engine::SceneObject;

namespace {

// One other soldier of a search case. The name is given to the scene object, which lets a case
// state its expected target by name.
struct Placed {
    const char* name;
    glm::vec3 at;
    std::int64_t team;
};

}  // namespace

// Who a search picks: tags, team, view cone and obstacles.
TEST(AIShooterController, FindsTargetsByTagTeamViewAndSight) {
    struct Case {
        const char* what;
        glm::vec3 searcher;
        std::vector<Placed> others;
        bool teamFilter;
        bool checkObstacles;
        std::vector<std::string> tags;
        const char* expected;  // nullptr: no target
    };
    const std::vector<std::string> soldiers{"Enemy"};
    // Soldiers here face +z. In the first two cases Mate is 4 m ahead and Foe about 9.2 m away (2
    // m aside, 9 m ahead), so only the team filter can make Foe the answer. The wall and
    // behind-the-back cases come in pairs that differ only in the sight check, which shows that
    // the check covers the view cone as well as obstacles.
    const std::vector<Case> cases = {
        {"team filter: the nearer teammate is passed over", {-15, 0, -15}, {{"Mate", {-15, 0, -11}, 0}, {"Foe", {-13, 0, -6}, 1}},
         true, true, soldiers, "Foe"},
        {"no filter: the nearest soldier", {-15, 0, -15}, {{"Mate", {-15, 0, -11}, 0}, {"Foe", {-13, 0, -6}, 1}}, false,
         true, soldiers, "Mate"},
        {"behind the wall, sight checked", {0, 0, -5}, {{"Foe", {0, 0, 5}, 1}}, true, true, soldiers, nullptr},
        {"behind the wall, detected without sight", {0, 0, -5}, {{"Foe", {0, 0, 5}, 1}}, true, false, soldiers, "Foe"},
        {"behind its back, sight checked", {-15, 0, -10}, {{"Foe", {-15, 0, -16}, 1}}, true, true, soldiers, nullptr},
        {"behind its back, detected without sight", {-15, 0, -10}, {{"Foe", {-15, 0, -16}, 1}}, true, false, soldiers,
         "Foe"},
        {"a tag it does not look for", {-15, 0, -15}, {{"Foe", {-13, 0, -6}, 1}}, true, true, {"Player"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kittest::AILevel level;
        const Ref<kit::AIShooterController> ai = level.Soldier("Searcher", c.searcher, 0, 0.0f, false);
        std::vector<Ref<kit::AIShooterController>> others;
        for (const Placed& p : c.others) others.push_back(level.Soldier(p.name, p.at, p.team, 180.0f, false));
        // The objects need a few frames to start before they can search. The filter and tags of
        // the case are set after that and replace those the soldier was created with.
        level.Run(0.1);
        ai->SetTeamFilterInFindTarget(c.teamFilter, 0);
        ai->detectTags = c.tags;
        ai->FindTarget(c.checkObstacles);
        if (c.expected == nullptr) {
            // The streamed message is evaluated only when the expectation fails, so CurrentTarget
            // is not dereferenced when there is no target, as expected here.
            EXPECT_FALSE(ai->HasTarget()) << ai->CurrentTarget()->Name();
        } else {
            ASSERT_TRUE(ai->HasTarget());
            EXPECT_EQ(ai->CurrentTarget()->Name(), c.expected);
            // A search that ignores obstacles finds the target without marking it as seen, even
            // where nothing stands between the two.
            EXPECT_EQ(ai->CanSeeTarget(), c.checkObstacles) << "seen only when sight was checked";
            EXPECT_EQ(ai->LastTargetPosition(), ai->CurrentTarget()->GetTransform().Position());
        }
    }
}

TEST(AIShooterController, SearchesAtMostOncePerIntervalAndDropsATargetThatDied) {
    kittest::AILevel level;
    const Ref<kit::AIShooterController> ai = level.Soldier("Searcher", {-15, 0, -15}, 0, 0.0f, false);
    const Ref<kit::AIShooterController> foe = level.Soldier("Foe", {-13, 0, -6}, 1, 180.0f, false);
    level.Run(0.1);
    ai->findTargetInterval = 0.5f;
    ai->FindTarget(true);
    ASSERT_EQ(ai->CurrentTarget(), foe->Owner());
    // The target is cleared by hand and no time passes before the next search, so only the
    // interval can explain why nothing is found.
    ai->RemoveCurrentTarget();
    ai->FindTarget(true);
    EXPECT_FALSE(ai->HasTarget()) << "a second search within the interval does nothing";
    // This wait is as long as the interval set above, so the next search is allowed again.
    level.Run(0.5);
    ai->FindTarget(true);
    EXPECT_EQ(ai->CurrentTarget(), foe->Owner());
    kit::Damage fatal(1000);
    foe->controller->TakeDamage(fatal);
    // The target has to be dropped by the frames themselves, as no search is called between the
    // fatal hit and the check.
    level.Run(0.05);
    EXPECT_FALSE(ai->HasTarget()) << "the dead are no targets";
    // The interval must pass again, or the last search would find nothing merely because it came
    // too early. It also ignores sight, which leaves the death of the foe as the only reason for
    // an empty result.
    level.Run(0.5);
    ai->FindTarget(false);
    EXPECT_FALSE(ai->HasTarget());
}

// A hit from behind turns the AI to the attacker; a teammate's stray hit does not.
TEST(AIShooterController, TurnsToAnAttackerItCouldNotSee) {
    kittest::AILevel level;
    // The guard faces +z while the mate and the foe stand 6 m and 7 m behind it. The test never
    // calls FindTarget, so a target can only come from the damage.
    const Ref<kit::AIShooterController> ai = level.Soldier("Guard", {-15, 0, -10}, 0, 0.0f, false);
    const Ref<kit::AIShooterController> mate = level.Soldier("Mate", {-12, 0, -16}, 0, 0.0f, false);
    const Ref<kit::AIShooterController> foe = level.Soldier("Foe", {-15, 0, -17}, 1, 0.0f, false);
    level.Run(0.1);
    // A point 1.3 m above the foe's feet, taken once, since the foe is not moved during the test.
    const glm::vec3 foeChest = foe->GetTransform().Position() + glm::vec3(0, 1.3f, 0);
    kit::Damage stray(5);
    // The sender is a bone deep inside the mate, so the AI has to get from a child transform to
    // the character that owns it before it can compare teams.
    stray.sender = mate->GetTransform().FindChild("Hips/Spine/Chest");
    ai->controller->TakeDamage(stray);
    EXPECT_FALSE(ai->HasTarget()) << "teammates are no targets";
    kit::Damage shot(5);
    shot.sender = foe->GetTransform().FindChild("Weapon");  // a part of the attacker names it
    ai->controller->TakeDamage(shot);
    ASSERT_EQ(ai->CurrentTarget(), foe->Owner());
    // Right after the hit the target is set but the body has not turned. Without this check the
    // wait below could pass for an AI that faced the foe from the start.
    EXPECT_FALSE(ai->IsFacing(foeChest, 30.0f));
    // Seeing and facing must hold in the same frame, within 3 s or 180 frames.
    EXPECT_TRUE(level.RunUntil(3.0, [&] { return ai->CanSeeTarget() && ai->IsFacing(foeChest, 5.0f); }));
    EXPECT_TRUE(ai->isAiming);
}

// The gun raises its aim events as the AI's own aim starts and stops: a foe comes into sight,
// then the foe dies, the AI does or it is switched off.
TEST(AIShooterController, RaisesTheGunsAimEventsWhenItStartsAndStopsAiming) {
    enum class End { FoeDies, AIDies, AISwitchedOff };
    struct Case {
        const char* what;
        End end;
    };
    // All three endings must raise exactly one "off" event. They differ in the aim flag: it is
    // cleared when either soldier dies but stays set when the AI is switched off.
    for (const Case& c : {Case{"the foe dies", End::FoeDies}, Case{"the AI dies", End::AIDies},
                          Case{"the AI is switched off", End::AISwitchedOff}}) {
        SCOPED_TRACE(c.what);
        kittest::AILevel level;
        const Ref<kit::AIShooterController> ai = level.Soldier("Guard", {-15, 0, -15}, 0, 0.0f, false);
        const Ref<kit::AIShooterController> foe = level.Soldier("Foe", {-13, 0, -6}, 1, 180.0f, false);
        const Ref<kit::ShooterWeapon> gun = ai->shooterManager->CurrentWeapon();
        ASSERT_TRUE(gun);
        // Both events go into one list, so the final comparison checks their order as well as
        // their number.
        std::vector<std::string> events;
        (void)gun->aimEnabled.AddListener([&] { events.push_back("on"); });
        (void)gun->aimDisabled.AddListener([&] { events.push_back("off"); });
        level.Run(0.1);
        EXPECT_TRUE(events.empty()) << "no aim without a target";
        ai->FindTarget(true);
        ASSERT_TRUE(level.RunUntil(3.0, [&] { return ai->isAiming; }));
        // Some 30 more frames of steady aim would add further "on" entries if the event were
        // raised per frame.
        level.Run(0.5);
        EXPECT_EQ(events, std::vector<std::string>{"on"}) << "once per aim, not per frame";
        kit::Damage fatal(1000);
        if (c.end == End::FoeDies) foe->controller->TakeDamage(fatal);
        if (c.end == End::AIDies) ai->controller->TakeDamage(fatal);
        // Switching off has to raise the "off" event too, or whatever listens to the gun would go
        // on as if it were still aimed.
        if (c.end == End::AISwitchedOff) ai->SetEnabled(false);
        level.Run(0.5);
        EXPECT_EQ(ai->isAiming, c.end == End::AISwitchedOff) << "a switched-off AI leaves its aim flag to others";
        EXPECT_EQ(events, (std::vector<std::string>{"on", "off"}));
    }
}

// Mineral points: the nearest one in sight, kept until it is gone; searches every 0.75 s.
TEST(AIShooterController, SeeksTheNearestMineralPointItCanSeeAndKeepsIt) {
    for (const bool checkForObstacles : {true, false}) {
        SCOPED_TRACE(checkForObstacles ? "obstacles checked" : "obstacles ignored");
        kittest::AILevel level;
        const Ref<kit::AIShooterController> ai = level.Soldier("Hunter", {0, 0, -5}, 0, 0.0f, false);
        // Builds a tagged sphere of 0.3 m radius. As a trigger it can be found by physics queries
        // without being a solid obstacle at the spot the AI has to reach.
        const auto point = [](const char* name, glm::vec3 at) {
            const Ref<SceneObject> p = SceneObject::Create(name);
            p->SetTag("Mineral");
            p->GetTransform().SetPosition(at);
            const Ref<engine::SphereCollider> s = p->AddComponent<engine::SphereCollider>();
            s->SetRadius(0.3f);
            s->SetTrigger(true);
            return p;
        };
        const Ref<SceneObject> hidden = point("Hidden", {0, 0.5f, 3});     // 8 m, behind the wall
        const Ref<SceneObject> open = point("Open", {-12, 0.5f, -10});     // 13 m, in sight
        level.Run(0.1);
        ai->FindTargetMineralPoint(checkForObstacles);
        ASSERT_TRUE(ai->_canMoveToCollectMineralPoint());
        // The sight check decides the choice: with it the open point 13 m away wins, without it
        // the hidden one at 8 m does.
        EXPECT_EQ(ai->_targetMineralPoint(), checkForObstacles ? open : hidden);
        const Ref<SceneObject> chosen = ai->_targetMineralPoint();
        // This point is only about 1.4 m from the hunter and in the open, so a new choice would
        // prefer it in both runs.
        const Ref<SceneObject> nearer = point("Nearer", {-1, 0.5f, -6});
        // Waiting 1 s, longer than the 0.75 s interval, makes sure the second search is not simply
        // refused for coming too early.
        level.Run(1.0);
        ai->FindTargetMineralPoint(checkForObstacles);
        EXPECT_EQ(ai->_targetMineralPoint(), chosen) << "a target is kept until it is gone";
        // It walks there over the navigation mesh.
        const bool reached = level.RunUntil(20.0, [&] {
            // The move is asked for again in each frame, as a graph action would do it.
            ai->MoveToCollectMineralPoint(kit::MoveSpeed::Running);
            const glm::vec3 d = ai->GetTransform().Position() - chosen->GetTransform().Position();
            // Height is left out because the point floats 0.5 m above the floor, which alone would
            // use up the allowed distance.
            return glm::length(glm::vec2(d.x, d.z)) < 0.5f;
        });
        EXPECT_TRUE(reached);
        engine::DestroyNow(chosen);  // collected and removed
        // Moving towards a point that is gone must clear the flag by itself, without a new search.
        ai->MoveToCollectMineralPoint(kit::MoveSpeed::Running);
        EXPECT_FALSE(ai->_canMoveToCollectMineralPoint());
        ai->FindTargetMineralPoint(checkForObstacles);
        // The walk took longer than the interval, so this search runs at once. From the open point
        // Nearer is about 11.7 m away and in sight; from the hidden one it is about 9.1 m away,
        // against 17.7 m to the open point.
        ASSERT_EQ(ai->_targetMineralPoint(), nearer);
        engine::DestroyNow(nearer);
        // Called directly after the last search, so the point still left in the level is not found
        // yet.
        ai->FindTargetMineralPoint(checkForObstacles);
        EXPECT_FALSE(ai->_targetMineralPoint()) << "no search within 0.75 s of the last";
        level.Run(0.8);
        ai->FindTargetMineralPoint(checkForObstacles);
        // from where it stands now, the point left over is behind the wall or in the open
        if (checkForObstacles) {
            EXPECT_FALSE(ai->_targetMineralPoint());
        } else {
            EXPECT_EQ(ai->_targetMineralPoint(), open);
        }
    }
}

TEST(AIShooterController, PatrolsTheWaypointsOfItsAreaInTurn) {
    kittest::AILevel level;
    const Ref<kit::AIShooterController> ai = level.Soldier("Patrol", {-15, 0, -15}, 0, 0.0f, false);
    const Ref<SceneObject> areaObject = SceneObject::Create("Area");
    const Ref<kit::WaypointArea> area = areaObject->AddComponent<kit::WaypointArea>();
    area->stayTime = 0.5f;
    // The AI starts 7 m from the first point. Two legs of 7 m and one of about 9.9 m back to the
    // first point follow, roughly 31 m in all, with pauses on the way, which the 40 s limit has to
    // cover.
    const std::vector<glm::vec3> points{{-15, 0, -8}, {-8, 0, -8}, {-8, 0, -15}};
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The waypoints are children of the area object, created in the order in which they should
        // be visited.
        SceneObject::Create("Waypoint" + std::to_string(i), areaObject)->GetTransform().SetPosition(points[i]);
    }
    level.Run(0.1);
    ai->SetWaypointArea(area);
    std::vector<int> visits;
    const bool done = level.RunUntil(40.0, [&] {
        ai->Patrol(kit::MoveSpeed::Walking);
        const glm::vec3 at = ai->GetTransform().Position();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const glm::vec3 d = at - points[i];
            // An arrival counts within 0.6 m on the ground. Comparing with the last entry keeps
            // the frames spent waiting at a point from being recorded as further visits.
            if (glm::length(glm::vec2(d.x, d.z)) < 0.6f && (visits.empty() || visits.back() != static_cast<int>(i))) {
                visits.push_back(static_cast<int>(i));
            }
        }
        // The fourth visit shows that the route wraps round to the first point after the last one.
        return visits.size() >= 4;
    });
    ASSERT_TRUE(done) << visits.size();
    EXPECT_EQ(visits, (std::vector<int>{0, 1, 2, 0}));
}

// Every shot goes to the aim point plus a random point of the aim-error disc in the world
// X-Y plane; guns that never reload are refilled; empty ones reload.
TEST(AIShooterManager, ScattersShotsInTheAimErrorDiscAndReloadsAnEmptyGun) {
    kittest::AILevel level;
    const Ref<kit::AIShooterController> ai = level.Soldier("Shooter", {-15, 0, -15}, 0, 0.0f, false);
    level.Run(0.1);
    const Ref<kit::AIShooterManager> manager = ai->shooterManager;
    const Ref<kit::ShooterWeapon> gun = manager->CurrentWeapon();
    ASSERT_TRUE(gun);
    std::vector<glm::vec3> aims;
    const auto listener = gun->shotFired.AddListener([&](glm::vec3 aim) { aims.push_back(aim); });
    const glm::vec3 target{-15, 1.3f, 0};
    // Radius 0 must hit the aim point within rounding, and radius 2 must stay inside a 2 m disc
    // but not always hit its centre.
    for (const float radius : {0.0f, 2.0f}) {
        SCOPED_TRACE(radius);
        manager->AimAccuracyRadius = radius;
        gun->infiniteAmmo = true;
        aims.clear();
        for (int i = 0; i < 20; ++i) {
            manager->Shoot(target);
            // The pause must be at least as long as the gun's own time between shots, or fewer
            // than 20 of the 20 calls would fire.
            level.Run(0.15);
        }
        ASSERT_EQ(aims.size(), 20U);
        float farthest = 0.0f;
        for (const glm::vec3& a : aims) {
            EXPECT_FLOAT_EQ(a.z, target.z) << "the error never moves the aim along z";
            const float off = glm::length(glm::vec2(a.x - target.x, a.y - target.y));
            EXPECT_LE(off, radius + 1e-4f);
            farthest = std::max(farthest, off);
        }
        if (radius > 0.0f) {
            // The level seeds the shared random generator, so this does not depend on luck from
            // run to run.
            EXPECT_GT(farthest, 0.0f);
        }
    }

    manager->AimAccuracyRadius = 0.0f;
    gun->infiniteAmmo = false;
    gun->usesReload = true;
    // With one round left, a single call to Shoot must fire, empty the gun and start the reload,
    // all before the next frame.
    gun->loadedRounds = 1;
    int started = 0;
    int finished = 0;
    const auto s = gun->reloadStarted.AddListener([&] { ++started; });
    const auto f = gun->reloadFinished.AddListener([&] { ++finished; });
    aims.clear();
    manager->Shoot(target);
    EXPECT_EQ(aims.size(), 1U);
    EXPECT_EQ(gun->loadedRounds, 0);
    EXPECT_TRUE(manager->IsReloading());
    EXPECT_EQ(started, 1);
    // The reload has to last longer than this half second for the refused shot below to prove
    // anything.
    level.Run(0.5);
    manager->Shoot(target);
    EXPECT_EQ(aims.size(), 1U) << "no shot while reloading";
    // The limit follows the gun's own reload time plus 1 s of slack, so it still fits if the
    // template's value changes.
    EXPECT_TRUE(level.RunUntil(gun->reloadTime + 1.0, [&] { return finished == 1; }));
    EXPECT_EQ(gun->loadedRounds, gun->clipSize);
    EXPECT_FALSE(manager->IsReloading());

    // From here the gun does not use reloading. Its empty clip must not block the shot: it is
    // filled before firing and is full again afterwards.
    gun->usesReload = false;
    gun->loadedRounds = 0;
    level.Run(0.2);
    manager->Shoot(target);
    EXPECT_EQ(aims.size(), 2U) << "a gun that never reloads is refilled before the shot";
    EXPECT_EQ(gun->loadedRounds, gun->clipSize) << "and after it";
    // The listeners refer to local variables, so they are removed while those still exist.
    gun->shotFired.RemoveListener(listener);
    gun->reloadStarted.RemoveListener(s);
    gun->reloadFinished.RemoveListener(f);

    manager->SetRightWeapon({});
    EXPECT_FALSE(manager->CurrentWeapon()) << "none empties the hand";
    manager->Shoot(target);
    EXPECT_EQ(aims.size(), 2U);
}

// Hand to hand: it strikes a target in reach once per attack interval, facing it.
TEST(AICombatController, StrikesATargetInReachOncePerInterval) {
    kittest::AILevel level;
    const Ref<kit::CharacterController> body = level.Character("Brawler", {-15, 0, -15});
    const Ref<kit::AICombatController> ai = body->Owner()->AddComponent<kit::AICombatController>();
    ai->attackInterval = 0.5f;
    ai->attackDistance = 1.5f;
    // The victim starts 3 m away, twice the attack distance of 1.5 m.
    const Ref<kit::CharacterController> victim = level.Character("Victim", {-15, 0, -12});
    level.Run(0.1);
    ai->SetCurrentTarget(victim->Owner(), true);
    ai->AttackTarget();
    EXPECT_FALSE(ai->IsAttacking()) << "out of reach";
    // The new place is 0.8 m off on both x and z, so about 1.13 m away and in reach.
    victim->Owner()->GetTransform().SetPosition({-14.2f, 0, -14.2f});
    level.Run(0.05);
    int attacks = 0;
    // The callback returns false to use up the full 1.6 s. With 0.5 s between attacks they start
    // near 0, 0.5, 1.0 and 1.5 s, so four fit, or three if rounding to whole frames pushes the
    // last one out.
    level.RunUntil(1.6, [&] {
        const bool before = ai->IsAttacking();  // an attack ends in the frame its time is up
        ai->AttackTarget();
        // Only the change from idle to attacking is counted, because AttackTarget is called in
        // every frame, also during an attack.
        if (!before && ai->IsAttacking()) ++attacks;
        return false;
    });
    EXPECT_GE(attacks, 3);
    EXPECT_LE(attacks, 4);
    EXPECT_TRUE(ai->IsFacing(victim->Owner()->GetTransform().Position(), 10.0f));
    EXPECT_TRUE(ai->isInCombat);
    ai->RollTo({1, 0, 0});
    EXPECT_TRUE(body->rolling);
    const float x = body->Position().x;
    level.Run(0.3);
    // Checking x alone is enough since the roll was ordered along +x, and over 0.5 m in 0.3 s is
    // more than a small shift.
    EXPECT_GT(body->Position().x, x + 0.5f) << "rolled the way it was told";
}

// The mineral-hunt nodes in a graph: search, walk to the point while there is one, search again
// once it is gone.
TEST(BehaviourGraphController, RunsTheMineralHuntNodesOverTheLevel) {
    kittest::AILevel level;
    const Ref<kit::AIShooterController> ai = level.Soldier("Hunter", {-15, 0, -15}, 0, 0.0f, false);
    const auto param = [](const char* name, const char* value) { return kit::BehaviourNodeParam{name, value}; };
    auto graph = engine::MakeRef<kit::BehaviourGraph>();
    // In a transition the first state name is taken when the decision holds and the second when it
    // does not. Search therefore leaves once there is a point, and Collect leaves once there is
    // none.
    graph->states = {
        {"Search",
         {{"FindMineralPoint", {param("checkForObstacles", "true")}}},
         {{{"CanMoveToCollectMineralPoint", {}}, "Collect", ""}}},
        {"Collect",
         {{"MoveToCollectMineralPoint", {param("speed", "Running")}}},
         {{{"CanMoveToCollectMineralPoint", {}}, "", "Search"}}},
    };
    const Ref<kit::BehaviourGraphController> controller = ai->Get<kit::BehaviourGraphController>();
    // Replaces the graph that came with the soldier template. It was kept from starting, so
    // nothing runs before Start is called below.
    controller->SetGraph(graph);
    const Ref<SceneObject> point = SceneObject::Create("Mineral");
    point->SetTag("Mineral");
    point->GetTransform().SetPosition({-5, 0.5f, -12});
    level.Run(0.1);
    controller->Start();
    ASSERT_TRUE(controller->IsRunning());
    EXPECT_TRUE(level.RunUntil(1.0, [&] { return controller->CurrentStateName() == "Collect"; }));
    // The test only watches here: the walking must come from the graph's own action.
    const bool reached = level.RunUntil(20.0, [&] {
        const glm::vec3 d = ai->GetTransform().Position() - point->GetTransform().Position();
        return glm::length(glm::vec2(d.x, d.z)) < 0.5f;
    });
    EXPECT_TRUE(reached);
    engine::DestroyNow(point);
    EXPECT_TRUE(level.RunUntil(1.0, [&] { return controller->CurrentStateName() == "Search"; }));
    EXPECT_FALSE(ai->_canMoveToCollectMineralPoint());
    controller->Stop();
    // Stopping the graph must also stop the body, which could otherwise go on towards its last
    // destination.
    EXPECT_FALSE(ai->IsMoving());
}

TEST(AIShooterController, BringsContentValuesIntoRangeAndSaysSo) {
    kittest::AILevel level;
    const Ref<kit::AIShooterController> ai = level.Soldier("Odd", {-15, 0, -15}, 0, 0.0f, false);
    kittest::LogCapture log;
    // Each value breaks its range in a different way: above the maximum, below zero, zero where at
    // least 1 is needed, a maximum below its minimum, and not a number.
    ai->viewAngle = 720.0f;
    ai->maxDetectDistance = -3.0f;
    ai->overlapBufferSize = 0;
    ai->minTimeShooting = 2.0f;
    ai->maxTimeShooting = 1.0f;
    // The checks run when fields are read, so the test calls the hook itself after writing the
    // fields directly.
    ai->OnFieldsRead();
    ai->shooterManager->AimAccuracyRadius = std::nanf("");
    ai->shooterManager->OnFieldsRead();
    EXPECT_EQ(ai->viewAngle, 360.0f);
    EXPECT_EQ(ai->maxDetectDistance, 0.0f);
    EXPECT_EQ(ai->overlapBufferSize, 1);
    EXPECT_EQ(ai->maxTimeShooting, 2.0f) << "a burst is never shorter than its shortest";
    EXPECT_EQ(ai->shooterManager->AimAccuracyRadius, 0.0f);
    for (const char* field : {"viewAngle", "maxDetectDistance", "overlapBufferSize", "maxTimeShooting", "AimAccuracyRadius"}) {
        // The space after the name makes sure the message names the whole field and not a longer
        // one that begins the same way.
        EXPECT_TRUE(log.Contains(std::string(field) + " ")) << field;
    }
    // In the crossed pair only the maximum is raised, from 1 to 2, so the minimum must not be
    // reported.
    EXPECT_FALSE(log.Contains("minTimeShooting"));
}
