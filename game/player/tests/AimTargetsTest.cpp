// Aim-assist targets and the recoil spring on real frames of one client.
#include <game/GameTypes.h>
#include <game/player/HealthController.h>
#include <game/player/PlayerTargetAutoShoot/PlayerTarget.h>
#include <game/player/PlayerTargetAutoShoot/PlayerTargetBaseExtension.h>
#include <game/player/PlayerTargetAutoShoot/PlayerTargetChild.h>
#include <game/player/PlayerTargetAutoShoot/Recoil.h>

#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <memory>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

struct Character {
    Ref<SceneObject> root;
    Ref<HealthController> health;
    Ref<PlayerTarget> target;
    Ref<PlayerTargetChild> arm;
    Ref<PlayerTargetChild> chest;
};

Character MakeCharacter(const char* name, float startDelay) {
    Character c;
    c.root = SceneObject::Create(name);
    c.health = c.root->AddComponent<HealthController>();
    c.health->maxHealth = 100;
    c.health->currentHealth = 100;
    c.target = c.root->AddComponent<PlayerTarget>();
    c.target->useShootStartDelay = startDelay > 0.0f;
    c.target->shootStartDelay = startDelay;
    for (auto* part : {&c.arm, &c.chest}) {
        const Ref<SceneObject> o = SceneObject::Create(part == &c.arm ? "Arm" : "Chest", c.root);
        *part = o->AddComponent<PlayerTargetChild>();
    }
    return c;
}

class AimTargets : public ::testing::Test {
protected:
    void SetUp() override { RegisterGameTypes(); }
    void Seconds(double s) {
        for (int i = 0; i < static_cast<int>(s * 50.0 + 0.5); ++i) client.Advance(0.02);
    }
    engine::Client client;
};

TEST_F(AimTargets, TheStartDelayHoldsAutomaticFireOnEveryNewAcquisitionButNotAcrossBodyParts) {
    Character enemy = MakeCharacter("Enemy", 0.5f);
    Seconds(0.1);
    int gotAim = 0;
    enemy.target->onTargetGetAim.AddListener([&gotAim] { ++gotAim; });
    ASSERT_TRUE(enemy.arm->SetTargetGetAim());
    EXPECT_TRUE(enemy.target->isOnAim);
    EXPECT_FALSE(enemy.arm->CanAutoShoot()) << "held for the start delay";
    Seconds(0.3);
    // Arm to chest: the same character, so the delay is not restarted.
    EXPECT_TRUE(PlayerTargetBaseExtension::IsSameTarget(engine::RefCast<PlayerTargetBase>(enemy.arm),
                                                        engine::RefCast<PlayerTargetBase>(enemy.chest)));
    EXPECT_FALSE(enemy.chest->CanAutoShoot());
    Seconds(0.3);
    EXPECT_TRUE(enemy.chest->CanAutoShoot());
    // Reached again later: asked again, so held again.
    ASSERT_TRUE(enemy.chest->SetTargetGetAim());
    EXPECT_FALSE(enemy.chest->CanAutoShoot());
    EXPECT_EQ(gotAim, 2);
    Seconds(0.6);
    EXPECT_TRUE(enemy.target->CanAutoShoot());
}

TEST_F(AimTargets, DeadOrDisabledTargetsAreNeverAcquiredAndDisablingRaisesLostAim) {
    Character dead = MakeCharacter("Dead", 0.0f);
    Character mate = MakeCharacter("Mate", 0.0f);
    Seconds(0.05);
    dead.health->currentHealth = 0;
    EXPECT_FALSE(dead.chest->SetTargetGetAim());
    EXPECT_FALSE(dead.target->isOnAim);

    ASSERT_TRUE(mate.chest->SetTargetGetAim());
    // The client destroys the characters after this body has returned, and the body parts'
    // deactivation raises lost aim once more each: the count must outlive the body.
    const auto lost = std::make_shared<int>(0);
    mate.target->onTargetLostAim.AddListener([lost] { ++*lost; });
    mate.target->SetEnabled(false);  // a team-mate's target is switched off
    EXPECT_EQ(*lost, 1);
    EXPECT_FALSE(mate.target->isOnAim);
    EXPECT_FALSE(mate.arm->SetTargetGetAim());
    // A body part without a character's target answers no to everything.
    const Ref<PlayerTargetChild> orphan = SceneObject::Create("Orphan")->AddComponent<PlayerTargetChild>();
    EXPECT_FALSE(orphan->CanAim());
    EXPECT_FALSE(orphan->CanAutoShoot());
}

TEST_F(AimTargets, RecoilKicksBySetAmountsAndSpringsBackToRest) {
    const Ref<Recoil> recoil = SceneObject::Create("CameraRecoil")->AddComponent<Recoil>();
    Seconds(0.04);
    recoil->RecoilFire(-2.0f, 1.0f, 0.5f, -1.0f, 0.25f, 0.1f, 6.0f, 2.0f, false);
    EXPECT_FLOAT_EQ(recoil->targetRotation.x, -2.0f);
    EXPECT_LE(std::abs(recoil->targetRotation.y), 1.0f);
    EXPECT_LE(std::abs(recoil->targetRotation.z), 0.5f);
    recoil->RecoilFire(-2.0f, 1.0f, 0.5f, -1.0f, 0.25f, 0.1f, 6.0f, 2.0f, true);  // scoped amounts
    EXPECT_FLOAT_EQ(recoil->targetRotation.x, -3.0f);
    Seconds(0.2);
    EXPECT_LT(recoil->currentRotaion.x, 0.0f) << "the object follows the kick";
    Seconds(6.0);
    EXPECT_NEAR(glm::length(recoil->targetRotation), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(recoil->currentRotaion), 0.0f, 1e-2f);
    // A return speed so large that one frame's share exceeds 1 snaps the kick back at once.
    recoil->RecoilFire(-4.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 6.0f, 1000.0f, false);
    Seconds(0.02);
    EXPECT_FLOAT_EQ(recoil->targetRotation.x, 0.0f);
    // Values that are not numbers are ignored.
    recoil->RecoilFire(std::nanf(""), 0, 0, 0, 0, 0, 6.0f, 2.0f, false);
    EXPECT_FLOAT_EQ(recoil->targetRotation.x, 0.0f);
}

}  // namespace
}  // namespace game::test
