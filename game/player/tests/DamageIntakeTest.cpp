/*
 * Three clients join one room and each makes one player object, so every device holds its own copy
 * of all three players. The fixture fills each client's player registry and switches health sync
 * on before a test body starts. From there a test either puts a hit into
 * HealthController::TakeDamage or hands pushed data to the damage manager's Receive methods, then
 * compares health with the reports kept by the recording manager. Players are looked up by user id
 * on the client that is running, so the lookups belong inside world.On.
 */
#include "../../multiplayer/tests/RoomWorld.h"

#include <game/match/GameScene/LevelManager.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/player/HealthController.h>
#include <game/player/MyPlayerDamageManager.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <character/Damage.h>
#include <netplay/NetView.h>
#include <netplay/Network.h>
#include <netplay/TemplatePool.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// PlayerPool builds this path in code and hands every other path to the built-in pool.
constexpr const char* kPath = "Templates/MatchPlayer";
// The user ids run from user0 to user2 by this count. Raising it without extending kTeams would
// still compile and put the added users in team 0.
constexpr std::size_t kClients = 3;
/// user0 and user2 play for team 0, user1 for team 1.
constexpr std::int64_t kTeams[kClients] = {0, 1, 0};

/// A damage manager that keeps the reports it would send.
class RecordingDamageManager final : public MyPlayerDamageManager {
public:
    std::vector<base::Json> reports;
    // The report is kept before the base method runs, and the base method is called for every
    // value. Hits of 0 or less are therefore passed on but leave no entry in reports.
    void SendDamageOverNetwork(const kit::Damage& damage) override {
        if (damage.damageValue > 0) reports.push_back(DamageReport(damage));
        MyPlayerDamageManager::SendDamageOverNetwork(damage);
    }
};

class TestPlayer final : public PlayerControllerParent {};

/// A level that is set up at once and spawns nobody, so the registry is what the test makes.
class ReadyLevel final : public LevelManager {
public:
    // The routine finishes without waiting on anything, so the level counts as set up as soon as
    // the routine has run. The co_return is what makes this body a coroutine.
    engine::Routine SetupingLevel() override {
        isGameLevelSetupCompleted = true;
        co_return;
    }
};

/// Player objects made in code: a view, the game's health component, the damage manager and the
/// player base, with a body part below the root.
class PlayerPool final : public netplay::TemplatePool {
public:
    Ref<SceneObject> Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation) override {
        if (path != kPath) return inner_.Instantiate(path, position, rotation);
        const Ref<SceneObject> o = SceneObject::Create("MatchPlayer");
        o->GetTransform().SetPositionAndRotation(position, rotation);
        (void)o->AddComponent<netplay::NetView>();
        const Ref<HealthController> h = o->AddComponent<HealthController>();
        // Every health figure expected below is counted from this 120, for example 95 after a hit
        // of 25 and 90 after one of 30.
        h->maxHealth = 120;
        h->currentHealth = 120;
        (void)o->AddComponent<RecordingDamageManager>();
        (void)o->AddComponent<TestPlayer>();
        // The arm has no health component of its own, so a hit on it has to be traced to the
        // player above it.
        const Ref<SceneObject> arm = SceneObject::Create("Arm");
        arm->GetTransform().SetParent(o);
        return o;
    }
    void Destroy(const Ref<SceneObject>& object) override { engine::DestroyNow(object); }

private:
    netplay::BuiltinTemplatePool inner_;
};

// TeamId comes from kTeams, the same table SetUp uses for MyTeamId and the room property, so the
// sources of a player's team agree.
base::Json Records() {
    base::Json records = base::Json::array();
    for (std::size_t i = 0; i < kClients; ++i) {
        records.push_back({{"UserId", "user" + std::to_string(i)},
                           {"IsBot", false},
                           {"Name", "Player " + std::to_string(i)},
                           {"TeamId", kTeams[i]},
                           {"PlayerIndex", 0},
                           {"PlayerData", {{"WeaponSkinData", base::Json::object()}}},
                           {"EnemyKill", 0},
                           {"DeathCount", 0}});
    }
    return records;
}

Ref<SceneObject> PlayerOf(const std::string& userId) { return HealthController::FindHealthControllersTransformById(userId); }
// Gives an empty Ref when the running client has no such player, which lets TakeReports skip ids
// that are not there.
Ref<RecordingDamageManager> ManagerOf(const std::string& userId) {
    const Ref<SceneObject> o = PlayerOf(userId);
    return o ? o->Get<RecordingDamageManager>() : Ref<RecordingDamageManager>();
}

/// Every report the players of this client sent, taken out.
std::vector<base::Json> TakeReports() {
    // Reports come out grouped by user index, not by the time they were made. Clearing each list
    // means the next call returns only what was added since.
    std::vector<base::Json> all;
    for (std::size_t i = 0; i < kClients; ++i) {
        if (const auto m = ManagerOf("user" + std::to_string(i))) {
            all.insert(all.end(), m->reports.begin(), m->reports.end());
            m->reports.clear();
        }
    }
    return all;
}

// The default position uses 1.5 and -2, which a float holds exactly, so the numbers in a report
// can be compared for equality with those written in the test.
kit::Damage Hit(const Ref<SceneObject>& sender, const Ref<SceneObject>& receiver, int value, const char* type,
                glm::vec3 at = {1.5f, 0.0f, -2.0f}) {
    kit::Damage d(value);
    d.sender = sender;
    d.receiver = receiver;
    d.damageType = type;
    d.hitPosition = at;
    return d;
}

// Builds the whole expected message. Reports are compared as complete JSON values, so an extra or
// missing key fails a case just as a wrong number does.
base::Json Report(const char* sender, const char* receiver, int value, const char* type, base::Json at) {
    return base::Json{{"RoomId", "dmg-room"},
                      {"DamageData",
                       {{"DamageValue", value},
                        {"DamageType", type},
                        {"HitPosition", std::move(at)},
                        {"SenderId", sender},
                        {"ReceiverId", receiver}}}};
}

class DamageIntake : public ::testing::Test {
protected:
    void SetUp() override {
        // Each client needs its pool before the players are made further down, because kPath is
        // only known to PlayerPool.
        world.clients.RunOnEach([](engine::Client&, std::size_t) { netplay::Network::SetTemplatePool(std::make_shared<PlayerPool>()); });
        world.SettleRegionSearch();
        ASSERT_TRUE(world.EnterOneGameRoom(kClients, "dmg-room"));
        for (std::size_t i = 0; i < kClients; ++i) {
            world.On(i, [i] {
                // Identity, team and session records are set on each client before any player
                // object exists.
                GameManager::UserId("user" + std::to_string(i));
                GameManager::MyTeamId = kTeams[i];
                (void)RoomWorld::Room().SetLocalPlayerProperties({{"TeamId", net::room::Value(kTeams[i])}});
                const Ref<SceneObject> session = SceneObject::Create("Session");
                session->AddComponent<PartyManager>()->currentPlayerData = Records();
                (void)SceneObject::Create("Level")->AddComponent<ReadyLevel>();
            });
        }
        world.Step(5);
        for (std::size_t i = 0; i < kClients; ++i) {
            world.On(i, [i] {
                const std::string id = "user" + std::to_string(i);
                // The user id travels as the only entry of the instantiation data. The players
                // stand at x = 0, 3 and 6, so they do not overlap.
                EXPECT_TRUE(netplay::Network::Instantiate(kPath, glm::vec3(static_cast<float>(i) * 3, 0, 0), glm::quat(1, 0, 0, 0), 0,
                                                          netplay::Value(net::room::ObjectArray{net::room::Value(id)})));
            });
        }
        // Every client sees every player registered, with the room's team of its owner.
        ASSERT_TRUE(world.Until([&] {
            for (std::size_t c = 0; c < kClients; ++c) {
                const bool ready = world.On(c, [] {
                    // The instance is tested first because the same condition reads through it.
                    if (!LevelManager::instance || LevelManager::instance->playerControllers.size() != kClients) return false;
                    for (const auto& p : RoomWorld::Room().Players()) {
                        if (p.properties.find("TeamId") == p.properties.end()) return false;
                    }
                    return true;
                });
                if (!ready) return false;
            }
            return true;
        }));
        // This has to follow the wait above, since it reaches only registered players. It touches
        // three copies on each of three clients, nine managers in all.
        world.clients.RunOnEach([](engine::Client&, std::size_t) {
            for (const auto& p : LevelManager::instance->playerControllers) p->playerDamageManager->enableHealthSyncOverNetwrok = true;
        });
    }

    RoomWorld world{kClients};
};

// Every case is delivered on client 0. A case leaves health at 120 and the report lists emptied,
// so the order of the table does not matter.
TEST_F(DamageIntake, WithSyncOnTheShootersDeviceReportsEachHitOnceAndAppliesNothing) {
    world.On(0, [] {
        const Ref<SceneObject> me = PlayerOf("user0");
        const Ref<SceneObject> foe = PlayerOf("user1");
        const Ref<SceneObject> mate = PlayerOf("user2");
        ASSERT_TRUE(me && foe && mate);
        const Ref<SceneObject> foeArm = foe->GetTransform().FindChild("Arm");
        ASSERT_TRUE(foeArm);
        const Ref<SceneObject> zone = SceneObject::Create("Zone");
        // The zone is known by this id, and the reports of its damage carry "CircleObject" as
        // SenderId.
        zone->AddComponent<HealthController>()->setupControllerInfo("CircleObject", ControllerType::Object);

        // The receiver is the object that was struck and the victim is the player whose health
        // component takes the hit. They differ only in the arm case.
        struct Case {
            const char* what;
            Ref<SceneObject> sender;
            Ref<SceneObject> receiver;
            Ref<SceneObject> victim;
            int value;
            const char* type;
            std::vector<base::Json> reports;
        };
        // The position is sent without y: the hit at (1.5, 0, -2) is expected as x 1.5 and z -2.
        const base::Json at = {{"x", 1.5}, {"z", -2.0}};
        // Three things decide a case here: whose device this is, the teams and the damage type.
        // user0 and user2 share team 0, so a "projectile" between them yields no report while an
        // "Explosion" does. Zone damage is reported for user0, who belongs to this client, and not
        // for user1.
        const std::vector<Case> cases = {
            {"a bullet in an opponent", me, foe, foe, 25, "projectile", {Report("user0", "user1", 25, "projectile", at)}},
            {"a headshot in an opponent's arm counts for the opponent", me, foeArm, foe, 40, "projectileHeadshot",
             {Report("user0", "user1", 40, "projectileHeadshot", at)}},
            {"a bullet in a team-mate is dropped", me, mate, mate, 25, "projectile", {}},
            {"a grenade hurts a team-mate", me, mate, mate, 60, "Explosion", {Report("user0", "user2", 60, "Explosion", at)}},
            {"a grenade hurts its thrower", me, me, me, 30, "Explosion", {Report("user0", "user0", 30, "Explosion", at)}},
            {"the spawn-room penalty is sent for oneself", me, me, me, 20, "SpawnHouseValidation",
             {Report("user0", "user0", 20, "SpawnHouseValidation", at)}},
            {"an opponent's replayed shot is left to the opponent's device", foe, me, me, 25, "projectile", {}},
            {"the zone's damage is sent by the victim's device", zone, me, me, 5, "Explosion", {Report("CircleObject", "user0", 5, "Explosion", at)}},
            {"the zone's damage to another's copy is left to its owner", zone, foe, foe, 5, "Explosion", {}},
            {"a hit of 0 is not sent", me, foe, foe, 0, "projectile", {}},
            {"a hit without a sender is not sent", Ref<SceneObject>(), foe, foe, 10, "projectile", {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // TakeDamage changes the damage it is given, so each case needs its own object. The
            // report still carries 25 while d ends at 0.
            kit::Damage d = Hit(c.sender, c.receiver, c.value, c.type);
            c.victim->Get<HealthController>()->TakeDamage(d);
            EXPECT_EQ(TakeReports(), c.reports);
            EXPECT_EQ(d.damageValue, 0) << "nothing is applied where the hit happened";
            EXPECT_FLOAT_EQ(c.victim->Get<HealthController>()->currentHealth, 120.0f);
            EXPECT_TRUE(c.victim->Get<HealthController>()->damageInfoList.empty());
        }
    });
    // The other devices report nothing for what they see of these players.
    for (std::size_t c = 1; c < kClients; ++c) EXPECT_TRUE(world.On(c, [] { return TakeReports().empty(); }));
}

TEST_F(DamageIntake, TheServersAnswerAppliesTheHitAndTheHealthOnEveryDevice) {
    // The receiving method takes the inner DamageData object without the room id. It is copied
    // into a value because the full report is a temporary that ends with this statement.
    const base::Json hit = Report("user0", "user1", 25, "projectile", {{"x", 1.5}, {"z", -2.0}})["DamageData"];
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [&] {
            // The push's order: the victim's catch first, its hit, then every player's health.
            const auto victim = ManagerOf("user1");
            // 95 is 120 less the hit of 25. With the agreed health already at 95, the health push
            // that follows shows no difference to report.
            victim->SetLastHelathCatch(95);
            victim->ReceiveDamageOverNetwork(hit);
            // The id is wrapped in std::string because comparing two const char pointers would
            // compare addresses and not text.
            for (const char* id : {"user0", "user1", "user2"}) ManagerOf(id)->ReceiveHealthChangeNetwork(std::string(id) == "user1" ? 95 : 120);
            const auto health = PlayerOf("user1")->Get<HealthController>();
            EXPECT_FLOAT_EQ(health->currentHealth, 95.0f);
            // Every device credits the same shooter.
            EXPECT_EQ(health->GetLastControllerDamageByPriorityControllerType(ControllerType::HumanPlayer)->sender->id, "user0");
            EXPECT_TRUE(TakeReports().empty()) << "a hit from the network is not sent back";
        });
    }
    // Healing on the owner: a rise below 5 over the last agreed health is not reported, 5 is.
    world.On(1, [] {
        const auto manager = ManagerOf("user1");
        const auto health = PlayerOf("user1")->Get<HealthController>();
        EXPECT_FLOAT_EQ(manager->lastHealthCatch, 95.0f) << "health set from a push is not echoed";
        // 95 + 4 = 99, a rise of 4 over the agreed 95, so the agreed value stays.
        health->AddHealth(4);
        EXPECT_FLOAT_EQ(manager->lastHealthCatch, 95.0f);
        // 99 + 1 = 100. The rise is measured from the agreed 95 and not from the last health, so
        // two small heals add up to the 5 that counts.
        health->AddHealth(1);
        EXPECT_FLOAT_EQ(manager->lastHealthCatch, 100.0f);
    });
    // The health was also set to 95 by the push, so a second line here would mean the push had
    // been echoed.
    EXPECT_EQ(world.LogCount(1, "Last Health Catch : 95"), 1);
    // A copy's healing is the owner's to report.
    world.On(0, [] {
        const auto manager = ManagerOf("user1");
        // A rise of 10 would be enough on the owner's device, yet on client 0 the agreed value for
        // user1 does not move.
        PlayerOf("user1")->Get<HealthController>()->AddHealth(10);
        EXPECT_FLOAT_EQ(manager->lastHealthCatch, 95.0f);
    });
    // Bad numbers from the wire change nothing.
    world.On(2, [] {
        const auto manager = ManagerOf("user1");
        const auto health = PlayerOf("user1")->Get<HealthController>();
        // NaN compares false with every number, so a plain range test can let it through.
        manager->ReceiveHealthChangeNetwork(std::numeric_limits<float>::quiet_NaN());
        manager->ReceiveDamageOverNetwork(base::Json{{"DamageValue", "lots"}, {"SenderId", "user0"}, {"ReceiverId", "user1"}});
        // 1e300 is beyond what a float can hold, and the whole hit is refused: its valid value of
        // 10 is not taken off either.
        manager->ReceiveDamageOverNetwork(base::Json{{"DamageValue", 10}, {"HitPosition", {{"x", 1e300}}}});
        EXPECT_FLOAT_EQ(health->currentHealth, 95.0f);
        // While respawning, pushed health is ignored.
        manager->playerController->isRespawning = true;
        // 50 is an ordinary health value, so it is the respawn flag that keeps the health at 95.
        manager->ReceiveHealthChangeNetwork(50);
        EXPECT_FLOAT_EQ(health->currentHealth, 95.0f);
    });
}

TEST_F(DamageIntake, WithSyncOffHitsApplyWhereTheyHappenButNotFromTheDead) {
    world.On(0, [] {
        // Only client 0's copies are switched, which is enough because the whole test runs there.
        for (const auto& p : LevelManager::instance->playerControllers) p->playerDamageManager->enableHealthSyncOverNetwrok = false;
        const Ref<SceneObject> me = PlayerOf("user0");
        const Ref<SceneObject> foe = PlayerOf("user1");
        const Ref<SceneObject> enemy = SceneObject::Create("Enemy");
        enemy->AddComponent<HealthController>()->setupControllerInfo("Enemy_1", ControllerType::EnemyPlayer);

        kit::Damage ai = Hit(enemy, me, 30, "projectile");
        me->Get<HealthController>()->TakeDamage(ai);
        EXPECT_FLOAT_EQ(me->Get<HealthController>()->currentHealth, 90.0f);

        // user1 belongs to another client, but with sync off the hit is taken from this device's
        // copy at once: 120 - 20 = 100.
        kit::Damage shot = Hit(me, foe, 20, "projectile");
        foe->Get<HealthController>()->TakeDamage(shot);
        EXPECT_FLOAT_EQ(foe->Get<HealthController>()->currentHealth, 100.0f);

        // The sender has to be dead before the next hit. The assertion stops the test if it is
        // not, since a living sender would prove nothing.
        foe->Get<HealthController>()->ChangeHealth(0);
        ASSERT_TRUE(foe->Get<HealthController>()->IsDead());
        kit::Damage fromTheDead = Hit(foe, me, 20, "projectile");
        me->Get<HealthController>()->TakeDamage(fromTheDead);
        EXPECT_FLOAT_EQ(me->Get<HealthController>()->currentHealth, 90.0f);
        EXPECT_TRUE(TakeReports().empty());
    });
    // Three hits were made and only the one from the dead sender may log this line.
    EXPECT_EQ(world.LogCount(0, "Stop Same Same Kill Player"), 1);
}

}  // namespace
}  // namespace game::test
