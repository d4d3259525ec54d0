// Story pickups on real frames with the shipped pickup templates: the chance and weights of a
// drop at a death, coin piles and ammunition boxes walked into, loot chests and drop points.
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/match/GameScene/Collectable/AmmoCollectableSpawnPoint.h>
#include <game/match/GameScene/Collectable/CollectabelItemManger.h>
#include <game/match/GameScene/Collectable/CollectabelSpawnPoint.h>
#include <game/match/GameScene/Collectable/GoldCoinCollectableSpawnPoint.h>
#include <game/match/GameScene/Collectable/LootBox.h>
#include <game/match/LevelScript/Level.h>
#include <game/player/DeathMatch/MyPlayerController.h>

#include <character/CharacterTypes.h>
#include <engine/core/Random.h>
#include <engine/physics/Collider.h>
#include <engine/physics/RigidBody.h>

#include <set>

#include <gtest/gtest.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

/// A level with these drop settings as the current story level, and the catalogue's pickups.
Ref<Level> UseLevel(int chance) {
    // The returned reference and the entry in humanLevels are the same object, so a test can
    // change a weight through either and the next drop uses it.
    Ref<Level> level(new Level());
    level->collectableSpawnPriority = chance;
    GameData& data = GameData::intance();
    data.humanLevels = {level};
    data.goldCoinCollectabel = "Templates/GoldCoinCollectable";
    data.ammoCollectableRound = "Templates/AmmoCollectable";
    // The list holds one level, so index 0 is the one valid choice.
    GameManager::StoryModeHumanLevelIndex = 0;
    return level;
}

// Searches the live scene on each call, so a pile that has been removed is missing from the next
// result.
std::vector<Ref<GoldCoinCollectableSpawnPoint>> Coins() { return engine::FindObjectsOfType<GoldCoinCollectableSpawnPoint>(); }
std::vector<Ref<AmmoCollectableSpawnPoint>> Ammo() { return engine::FindObjectsOfType<AmmoCollectableSpawnPoint>(); }

// Destroys at once and not at the end of the frame, so a count taken right after starts from zero.
// The loops walk a returned list, which the destruction doesn't change.
void ClearPickups() {
    for (const auto& c : Coins()) engine::DestroyNow(c->Owner());
    for (const auto& a : Ammo()) engine::DestroyNow(a->Owner());
}

/// The local player as the pickups meet it: tagged "Player", with its capsule as a part.
Ref<MyPlayerController> LocalPlayer(glm::vec3 at) {
    const Ref<SceneObject> player = SceneObject::Create("Player");
    player->SetTag("Player");
    player->GetTransform().SetPosition(at);
    const Ref<MyPlayerController> controller = player->AddComponent<MyPlayerController>();
    const Ref<SceneObject> capsule = SceneObject::Create("CharacterCapsule", player);
    // The collider sits on this child, so it is the child a pickup touches; it needs the tag as
    // well as its parent.
    capsule->SetTag("Player");
    capsule->AddComponent<engine::CapsuleCollider>();
    // Kinematic, so gravity doesn't pull the player away from the pickup during the test.
    capsule->AddComponent<engine::RigidBody>()->SetKinematic(true);
    return controller;
}

// Checks the two extremes of the chance first, then the split and the amounts over many drops.
TEST(Collectables, DeathsLeavePickupsByTheLevelsChanceAndWeights) {
    RunGameClient([](engine::Client& client) {
        kit::RegisterCharacterTypes();
        // The counts below come from random draws; a fixed seed makes them repeat.
        engine::Random::Shared().Seed(11);
        const Ref<CollectabelItemManger> manager = SceneObject::Create("Collectables")->AddComponent<CollectabelItemManger>();
        ASSERT_EQ(CollectabelItemManger::intance.Get(), manager.Get());
        struct Case {
            int chance;
            std::size_t pickups;
        };
        // At 99 the 40 deaths leave 40 pickups, at 0 none.
        for (const Case c : {Case{99, 40u}, Case{0, 0u}}) {
            UseLevel(c.chance);
            // Three units apart, so the pickups don't lie on top of each other.
            for (int i = 0; i < 40; ++i) manager->SpawnCollectableStoryMode(glm::vec3(static_cast<float>(i) * 3.0f, 0.0f, 0.0f));
            EXPECT_EQ(Coins().size() + Ammo().size(), c.pickups) << "chance " << c.chance;
            ClearPickups();
        }
        // The default weights: half coins, half ammunition; 5..9 coins, 1..2 clips.
        UseLevel(99);
        // With even weights about 100 of each kind are expected from 200 drops, so the bound of 60
        // leaves a wide margin while still catching a lopsided split.
        for (int i = 0; i < 200; ++i) manager->SpawnCollectableStoryMode(glm::vec3(static_cast<float>(i) * 3.0f, 0.0f, 50.0f));
        const auto coins = Coins();
        const auto ammo = Ammo();
        EXPECT_GT(coins.size(), 60u);
        EXPECT_GT(ammo.size(), 60u);
        // A set drops the repeats, so comparing for equality checks two things: each amount in the
        // range turns up, and none outside it does.
        std::set<int> coinCounts;
        std::set<int> clipCounts;
        for (const auto& p : coins) coinCounts.insert(p->goldCoinsCount);
        for (const auto& p : ammo) clipCounts.insert(p->gunAmmoRoundCount);
        EXPECT_EQ(coinCounts, (std::set<int>{5, 6, 7, 8, 9}));
        EXPECT_EQ(clipCounts, (std::set<int>{1, 2}));
        ClearPickups();
        Play(client, 0.1);
    });
}

// Two piles share one clock: one is left to run out at 10 s, the other is taken just before that.
TEST(Collectables, ACoinPileLastsTenSecondsUnlessTheLocalPlayerTakesItFirst) {
    RunGameClient([](engine::Client& client) {
        kit::RegisterCharacterTypes();
        UseLevel(99);
        GameData& data = GameData::intance();
        const Ref<CollectabelItemManger> manager = SceneObject::Create("Collectables")->AddComponent<CollectabelItemManger>();
        // With no weight on ammunition, both drops are coins.
        data.humanLevels.front()->ammoRoundSpawnPriority = 0;
        manager->SpawnCollectableStoryMode(glm::vec3(0.0f, 0.0f, 0.0f));
        manager->SpawnCollectableStoryMode(glm::vec3(20.0f, 0.0f, 0.0f));
        ASSERT_EQ(Coins().size(), 2u);
        // Relies on the search giving the piles in the order they were made: the first lies at the
        // origin, the second at x = 20, where the player will appear.
        const Ref<GoldCoinCollectableSpawnPoint> left = Coins()[0];
        const Ref<GoldCoinCollectableSpawnPoint> taken = Coins()[1];
        // The object and the amount are read now, because the pile itself will be gone by the last
        // checks.
        const Ref<SceneObject> takenObject = taken->Owner();
        const int count = taken->goldCoinsCount;
        Play(client, 9.9);
        EXPECT_EQ(Coins().size(), 2u) << "both still there at 9.9 s";
        // The player doesn't exist until 9.9 s, so neither pile can be taken early. It stands 20
        // units from the other pile, which therefore expires untouched.
        const Ref<MyPlayerController> player = LocalPlayer(glm::vec3(20.0f, 0.0f, 0.0f));
        // The clock is now at 10.1 s, past the expiry. The full scale checked below shows that
        // being taken stopped the shrinking.
        Play(client, 0.2);
        EXPECT_EQ(player->collectedGoldCoins, count);
        EXPECT_TRUE(taken->IsCollected());
        EXPECT_EQ(takenObject->GetTransform().LocalScale(), glm::vec3(1.0f)) << "a taken pile does not shrink";
        // Also gives a second pick-up time to show: a pile counted twice would raise the player's
        // total above count.
        Play(client, 1.0);
        EXPECT_EQ(Coins().size(), 0u) << "the taken pile is removed after its delay, the other shrank away";
        EXPECT_EQ(player->collectedGoldCoins, count) << "once";
        (void)left;
    });
}

TEST(Collectables, AnAmmunitionBoxTakenWithEmptyHandsAddsNothingAndStillGoes) {
    RunGameClient([](engine::Client& client) {
        kit::RegisterCharacterTypes();
        UseLevel(99);
        // With no weight on coins, the drop is an ammunition box.
        GameData::intance().humanLevels.front()->goldCoinSpawnPriority = 0;
        const Ref<CollectabelItemManger> manager = SceneObject::Create("Collectables")->AddComponent<CollectabelItemManger>();
        manager->SpawnCollectableStoryMode(glm::vec3(0.0f));
        ASSERT_EQ(Ammo().size(), 1u);
        // Half as long again as a coin pile lasts.
        Play(client, 15.0);
        ASSERT_EQ(Ammo().size(), 1u) << "ammunition does not expire";
        // The player is given no weapon, so there is nothing the clips could be added to; the
        // pick-up has to cope with that and still finish.
        const Ref<MyPlayerController> player = LocalPlayer(glm::vec3(0.0f));
        Play(client, 0.2);
        // Either state is right here: taken and waiting for its removal, or removed already.
        EXPECT_TRUE(Ammo().empty() || Ammo().front()->IsCollected());
        Play(client, 1.0);
        EXPECT_TRUE(Ammo().empty());
    });
}

// A refused kind of damage must leave the health untouched, while an accepted one kills, and the
// death opens the chest.
TEST(Collectables, ALootChestTakesOnlyItsKindsOfDamageAndOpensIntoAPickup) {
    RunGameClient([](engine::Client& client) {
        kit::RegisterCharacterTypes();
        UseLevel(99);
        const Ref<SceneObject> chest = SceneObject::Create("Chest");
        const Ref<SceneObject> lid = SceneObject::Create("Lid", chest);
        const Ref<LootBox> box = chest->AddComponent<LootBox>();
        box->chestTop = lid;
        // The chest stands at the origin, so the pickup is expected at exactly this offset.
        box->offset = glm::vec3(0.0f, 0.0f, 2.0f);
        box->goldCoinSpawnPriority = 0;  // always the ammunition box
        // Opening hangs on the death event through this binding; the test never calls it directly
        // after the shot.
        box->died.AddListener([box](Ref<SceneObject>) { box->OpenLootBox(); });
        Play(client, 0.1);
        // Read after the first frames, once the box has started and holds its full health.
        const float full = box->currentHealth;
        kit::Damage blade(30);
        blade.damageType = "melee";
        box->TakeDamage(blade);
        EXPECT_EQ(box->currentHealth, full);
        // Far more than the box's health, so one hit is enough.
        kit::Damage shot(1000);
        shot.damageType = "Projectile";  // kinds compare without case
        box->TakeDamage(shot);
        EXPECT_TRUE(box->IsDead());
        // Long enough for the lid to turn and the pickup to appear.
        Play(client, 0.7);
        ASSERT_EQ(Ammo().size(), 1u);
        EXPECT_EQ(Ammo().front()->GetTransform().Position(), glm::vec3(0.0f, 0.0f, 2.0f));
        // The lid has swung a quarter turn about x; half a degree allows for rounding in the
        // conversion from the quaternion.
        EXPECT_NEAR(glm::degrees(glm::eulerAngles(lid->GetTransform().LocalRotation())).x, -90.0f, 0.5f);
        EXPECT_TRUE(chest) << "the chest stays";
    });
}

}  // namespace
}  // namespace game::test
