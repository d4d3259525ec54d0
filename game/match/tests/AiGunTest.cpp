// The creature's own gun on real frames: fire rate, projectiles per shot and their damage share,
// the spread, and a shot without a projectile template.
#include "../../tests/TestClient.h"

#include <game/match/GameScene/AI/Creature/MP_AiShooterWeapon.h>

#include <character/CharacterTypes.h>
#include <character/Projectile.h>
#include <engine/core/Random.h>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Keeps the template beside the weapon, because Fired needs it to tell the template from the
// rounds even after a test clears the weapon's own projectile.
struct Gun {
    Ref<MP_AiShooterWeapon> weapon;
    Ref<SceneObject> bullet;
    int shots = 0;
};

// Builds a creature with a muzzle child and a gun wired to both. The template is a live scene
// object, not an asset, so a scene search finds it too.
Gun MakeGun() {
    Gun gun;
    gun.bullet = SceneObject::Create("BulletTemplate");
    gun.bullet->GetTransform().SetPosition(glm::vec3(0.0f, -100.0f, 0.0f));
    // A minute outlasts the fractions of a second these tests play, so no round expires before it
    // is counted.
    gun.bullet->AddComponent<kit::Projectile>()->lifeTime = 60.0f;
    const Ref<SceneObject> creature = SceneObject::Create("Creature");
    const Ref<SceneObject> muzzle = SceneObject::Create("Muzzle", creature);
    muzzle->GetTransform().SetLocalPosition(glm::vec3(0.0f, 1.0f, 0.5f));
    gun.weapon = creature->AddComponent<MP_AiShooterWeapon>();
    gun.weapon->muzzle = muzzle;
    gun.weapon->projectile = gun.bullet;
    return gun;
}

/// The projectiles fired so far (the template left out).
std::vector<Ref<kit::Projectile>> Fired(const Gun& gun) {
    std::vector<Ref<kit::Projectile>> out;
    for (const Ref<kit::Projectile>& p : engine::FindObjectsOfType<kit::Projectile>()) {
        // The template carries a Projectile as well; without this check each count would be one
        // too high.
        if (p->Owner() != gun.bullet) out.push_back(p);
    }
    return out;
}

// Counts go 1, 1, 2, 3: first shot, refused repeat, network shot, then a normal shot after the
// wait.
TEST(AiGun, FiresAtMostOncePerIntervalUnlessTheShotComesFromTheNetwork) {
    RunGameClient([](engine::Client& client) {
        kit::RegisterCharacterTypes();
        Gun gun = MakeGun();
        int effects = 0;
        gun.weapon->onShot.AddListener([&] { ++effects; });
        Play(client, 0.1);
        gun.weapon->Shoot();
        gun.weapon->Shoot();  // within the interval
        EXPECT_EQ(Fired(gun).size(), 1u);
        EXPECT_EQ(effects, 1);
        // The second argument marks a network shot, which skips the interval check that has just
        // refused the call above.
        gun.weapon->Shoot(glm::vec3(0.0f, 1.0f, 20.0f), true);
        EXPECT_EQ(Fired(gun).size(), 2u) << "a network shot always fires";
        // 0.2 s is longer than the firing interval, so the next local shot is allowed again.
        Play(client, 0.2);
        gun.weapon->Shoot();
        EXPECT_EQ(Fired(gun).size(), 3u);

        // The round leaves along the aim once pushed.
        const Ref<kit::Projectile> last = Fired(gun).back();
        Play(client, 0.1);
        if (last) {
            EXPECT_GT(last->velocity.z, 300.0f);
        }
    });
}

// The share is an integer division by projectilesPerShot: 10 / 3 gives 3 and 4 / 3 gives 1.
// Without dispersion a single projectile leaves, yet it still carries one share and not the whole
// damage.
TEST(AiGun, OneShotsDamageIsSharedAmongItsProjectiles) {
    RunGameClient([](engine::Client& client) {
        kit::RegisterCharacterTypes();
        Play(client, 0.1);
        struct Case {
            float dispersion;
            std::size_t expected;
        };
        for (const Case c : {Case{0.5f, 3u}, Case{0.0f, 1u}}) {
            Gun gun = MakeGun();
            Play(client, 0.05);  // started
            gun.weapon->projectilesPerShot = 3;
            gun.weapon->maxDamage = 10;
            gun.weapon->minDamage = 4;
            gun.weapon->dispersion = c.dispersion;
            gun.weapon->Shoot();
            const std::vector<Ref<kit::Projectile>> fired = Fired(gun);
            ASSERT_EQ(fired.size(), c.expected) << "dispersion " << c.dispersion;
            for (const Ref<kit::Projectile>& p : fired) {
                EXPECT_EQ(p->maxDamage, 3);
                EXPECT_EQ(p->minDamage, 1);
                EXPECT_EQ(p->sender, gun.weapon->Owner()) << "the creature is the sender";
            }
            // Fired searches the whole scene, so the old rounds and the old template must go
            // before the next gun is made; the second case would count them as its own.
            for (const Ref<kit::Projectile>& p : fired) engine::DestroyNow(p->Owner());
            engine::DestroyNow(gun.bullet);
        }
        // A damage modifier scales each share.
        Gun strong = MakeGun();
        strong.weapon->maxDamage = 10;
        // The modifier is added to one: 10 * (1 + 0.5) = 15.
        strong.weapon->damageMultiplierMod(0.5f);
        strong.weapon->Shoot();
        ASSERT_EQ(Fired(strong).size(), 1u);
        EXPECT_EQ(Fired(strong).front()->maxDamage, 15);
    });
}

// An aim parallel to the muzzle's forward axis is the case where a sideways direction is hardest
// to derive; a zero-length vector normalised there would give NaN, which the finite check catches.
TEST(AiGun, ASpreadShotStraightAlongTheMuzzleStillSpreads) {
    RunGameClient([](engine::Client&) {
        // A fixed seed makes the 200 draws, and so the widest one, the same on each run.
        engine::Random::Shared().Seed(3);
        Gun gun = MakeGun();
        const glm::vec3 aim(0.0f, 0.0f, 1.0f);
        float widest = 0.0f;
        for (int i = 0; i < 200; ++i) {
            // The result is the aim scaled to the distance of 50 plus a sideways offset of at most
            // 2.
            const glm::vec3 d = gun.weapon->Dispersion(aim, 50.0f, 2.0f);
            ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
            EXPECT_FLOAT_EQ(d.z, 50.0f) << "the spread is sideways only";
            const float side = glm::length(glm::vec2(d.x, d.y));
            EXPECT_LE(side, 2.0f + 1e-4f);
            widest = std::max(widest, side);
        }
        // Guards against a spread that is finite and in range but stuck at zero.
        EXPECT_GT(widest, 0.5f);
        // A zero aim has no direction to spread around and gives zero back.
        EXPECT_EQ(gun.weapon->Dispersion(glm::vec3(0.0f), 50.0f, 2.0f), glm::vec3(0.0f));
    });
}

TEST(AiGun, WithoutAProjectileTheEffectsPlayAndTheWaitStarts) {
    RunGameClient([](engine::Client& client) {
        kit::RegisterCharacterTypes();
        Gun gun = MakeGun();
        // Clears the weapon's reference but not gun.bullet, so Fired still leaves the template
        // out.
        gun.weapon->projectile = {};
        int effects = 0;
        gun.weapon->onShot.AddListener([&] { ++effects; });
        Play(client, 0.1);
        gun.weapon->Shoot();
        EXPECT_TRUE(Fired(gun).empty());
        EXPECT_EQ(effects, 1);
        EXPECT_FALSE(gun.weapon->CanDoShot()) << "the fire-rate wait started";
        // The refused second call shows that the wait holds back the effects too, not just the
        // rounds.
        gun.weapon->Shoot();
        EXPECT_EQ(effects, 1);
    });
}

}  // namespace
}  // namespace game::test
