#include <game/player/HealthController.h>

#include <character/Damage.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>

#include <gtest/gtest.h>

#include <string>

namespace game {
namespace {

using engine::Ref;
using engine::SceneObject;

/// A registered health component on an object of its own.
Ref<HealthController> Registered(const std::string& id, ControllerType type, int health = 1000) {
    const Ref<SceneObject> o = SceneObject::Create(id);
    const Ref<HealthController> h = o->AddComponent<HealthController>();
    h->maxHealth = health;
    h->currentHealth = static_cast<float>(health);
    h->setupControllerInfo(id, type);
    return h;
}

void Hit(const Ref<HealthController>& victim, const Ref<HealthController>& sender, int value,
         std::string type = "projectile") {
    kit::Damage d(value);
    d.sender = sender ? sender->Owner() : Ref<SceneObject>();
    d.receiver = victim->Owner();
    d.damageType = std::move(type);
    victim->TakeDamage(d);
}

std::string Credited(const Ref<HealthController>& victim) {
    const auto entry = victim->GetLastControllerDamageByPriorityControllerType(ControllerType::HumanPlayer);
    return entry && entry->sender ? entry->sender->id : std::string("<none>");
}

TEST(KillAttribution, TheDeathQueryPrefersTheNewestHumanHitOverNewerOtherHits) {
    engine::Client client;
    const auto a = Registered("A", ControllerType::HumanPlayer);
    const auto b = Registered("B", ControllerType::HumanPlayer);
    const auto zone = Registered("CircleObject", ControllerType::Object);
    const auto enemy = Registered("Enemy_7", ControllerType::EnemyPlayer);

    // A shoots B, then B burns in the zone and an enemy hits it: A is still credited.
    Hit(b, a, 10);
    Hit(b, zone, 5);
    Hit(b, enemy, 5);
    EXPECT_EQ(Credited(b), "A");
    ASSERT_TRUE(b->GetLastControllerDamageInfo());
    EXPECT_EQ(b->GetLastControllerDamageInfo()->sender->id, "Enemy_7");
    EXPECT_EQ(b->damageInfoList.size(), 3u);

    // No human ever hit C: the newest entry answers, and it names no player.
    const auto c = Registered("C", ControllerType::HumanPlayer);
    Hit(c, zone, 5);
    Hit(c, zone, 6);
    const auto newest = c->GetLastControllerDamageByPriorityControllerType(ControllerType::HumanPlayer);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->sender->id, "CircleObject");
    EXPECT_EQ(newest->sender->controllerType, ControllerType::Object);
    EXPECT_EQ(newest->damage, 6.0f);

    // A player killed by the spawn-room penalty is credited with his own death.
    const auto d = Registered("D", ControllerType::HumanPlayer);
    Hit(d, a, 3);
    Hit(d, d, 20, "SpawnHouseValidation");
    EXPECT_EQ(Credited(d), "D");
    EXPECT_EQ(d->GetLastControllerDamageInfo()->damageType, "SpawnHouseValidation");

    // Respawned in the same object and killed by another: the newer human hit wins, and the
    // history of the earlier life is kept.
    const auto e = Registered("E", ControllerType::HumanPlayer);
    Hit(b, e, 4);
    b->ResetHealth();
    EXPECT_EQ(Credited(b), "E");
    EXPECT_EQ(b->damageInfoList.size(), 4u) << "nothing clears a history";

    // A never-hit or never-registered component answers none.
    EXPECT_FALSE(Registered("F", ControllerType::HumanPlayer)->GetLastControllerDamageByPriorityControllerType(
        ControllerType::HumanPlayer));
    const Ref<HealthController> plain = SceneObject::Create("Plain")->AddComponent<HealthController>();
    EXPECT_FALSE(plain->GetLastControllerDamageInfo());
}

TEST(KillAttribution, ObjectsPassTheBlameOnToWhoeverDamagedThemLast) {
    engine::Client client;
    const auto a = Registered("A", ControllerType::HumanPlayer);
    const auto b = Registered("B", ControllerType::HumanPlayer);
    const auto barrel = Registered("Barrel_3", ControllerType::Object);
    const auto second = Registered("Barrel_4", ControllerType::Object);

    // A shoots the barrel, the barrel blows the second barrel up, whose blast kills B.
    Hit(barrel, a, 50);
    Hit(second, barrel, 50, "Explosion");
    Hit(b, second, 200, "Explosion");
    EXPECT_EQ(Credited(b), "A");
    EXPECT_EQ(b->GetLastControllerDamageInfo()->damageType, "Explosion");

    // An object nobody damaged names itself.
    const auto c = Registered("C", ControllerType::HumanPlayer);
    const auto untouched = Registered("Mine_9", ControllerType::Object);
    Hit(c, untouched, 30, "Explosion");
    EXPECT_EQ(Credited(c), "Mine_9");
}

TEST(KillAttribution, UnidentifiedSendersAreNotRecordedAndLookupsFindTheFirstRegistered) {
    engine::Client client;
    const auto b = Registered("B", ControllerType::HumanPlayer);
    const Ref<HealthController> anonymous = SceneObject::Create("Anonymous")->AddComponent<HealthController>();
    Hit(b, anonymous, 10);
    Hit(b, Ref<HealthController>(), 10);
    EXPECT_TRUE(b->damageInfoList.empty());
    EXPECT_FLOAT_EQ(b->currentHealth, 980.0f) << "the hits still apply";

    // A hit cancelled to 0 is not recorded.
    const auto a = Registered("A", ControllerType::HumanPlayer);
    Hit(b, a, 0);
    EXPECT_TRUE(b->damageInfoList.empty());

    const auto first = Registered("Same", ControllerType::HumanPlayer);
    const auto later = Registered("Same", ControllerType::EnemyPlayer);
    EXPECT_EQ(HealthController::FindHealthControllersById("Same").Get(), first.Get());
    EXPECT_EQ(HealthController::FindHealthControllersTransformById("Same").Get(), first->Owner().Get());
    EXPECT_FALSE(HealthController::FindHealthControllersById("-1"));
    EXPECT_FALSE(HealthController::FindHealthControllersById("same")) << "ids compare exactly";

    // A destroyed component leaves the registry at the next lookup.
    engine::DestroyNow(first->Owner());
    EXPECT_EQ(HealthController::FindHealthControllersById("Same").Get(), later.Get());
    for (const auto& h : HealthController::healthControllers()) EXPECT_TRUE(h);
}

}  // namespace
}  // namespace game
