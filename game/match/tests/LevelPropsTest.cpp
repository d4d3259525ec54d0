// Level props on real frames and real physics: the delayed sliding door, the automatic door
// that a player holds open and that closes after it left, the sequence puzzle, the wall that
// takes only some damage and flashes where it is hit, the one-way box, the quality objects and
// the coin burst.
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/match/GameScene/DoorOpenClose.h>
#include <game/match/GameScene/EnemyDropCoins.h>
#include <game/match/GameScene/GraphicsQualityObject.h>
#include <game/match/GameScene/MoveDoor.h>
#include <game/match/GameScene/OneWayBoxCollider.h>
#include <game/match/GameScene/WallHealthController.h>
#include <game/match/GameScene/WallImpactDetection.h>
#include <game/match/Puzzle/BlockController.h>
#include <game/match/Puzzle/SequencePuzzle.h>

#include <character/Damage.h>

#include <engine/anim/Animator.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/AssetViews.h>
#include <engine/content/Scene.h>
#include <engine/content/Scenes.h>
#include <engine/core/Random.h>
#include <engine/core/SceneObject.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>
#include <engine/physics/RigidBody.h>
#include <engine/render/Material.h>
#include <engine/render/RenderComponents.h>
#include <engine/sound/SoundComponents.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// The length is fixed at 1 s, long enough for the effect to be still playing when it is counted
// one frame after it starts.
Ref<engine::AudioClipAsset> Clip(const char* name) { return Ref<engine::AudioClipAsset>(new engine::AudioClipAsset(name, 1.0)); }

/// The sound effects playing now (each plays on an object of its own).
int PlayingEffects() {
    int count = 0;
    for (const Ref<engine::SoundSource>& source : engine::FindObjectsOfType<engine::SoundSource>()) {
        // Effects are recognised by the name of their object, so sources that sit on ordinary
        // scene objects are left out of the count.
        if (source->Name() == "One shot audio") ++count;
    }
    return count;
}

/// A body that moves by its velocity, without gravity, on a collider of its own.
Ref<engine::RigidBody> Mover(const char* name, const char* tag, glm::vec3 at, float radius = 0.3f) {
    const Ref<SceneObject> object = SceneObject::Create(name);
    // The tag is defined before it is assigned, so callers can pass a tag that the project has not
    // set up.
    engine::Tags::Current().Define(tag);
    object->SetTag(tag);
    // The object is placed before it gets its collider and body, so the body does not begin at the
    // origin, where several tests have their trigger or wall.
    object->GetTransform().SetPosition(at);
    object->AddComponent<engine::SphereCollider>()->SetRadius(radius);
    const Ref<engine::RigidBody> body = object->AddComponent<engine::RigidBody>();
    // Without gravity the path is simply velocity times time, which the timed checks below rely
    // on.
    body->SetUseGravity(false);
    return body;
}

// Opening has two parts: the event and the sound come at once, while the movement waits for Delay.
// The event is therefore checked before any frame has run.
TEST(LevelProps, DelayedDoorSoundsAndRaisesAtOnceAndMovesAfterItsDelay) {
    RunGameClient([](engine::Client& client) {
        GameManager::isSfxEffects(true);
        const Ref<SceneObject> object = SceneObject::Create("Door");
        const Ref<MoveDoor> door = object->AddComponent<MoveDoor>();
        door->ToPos = {0.0f, 3.0f, 0.0f};
        door->Delay = 2.0f;
        door->DoorOpenSfx = Clip("DoorSlide");
        int opened = 0;
        door->OnOpened.AddListener([&] { ++opened; });
        client.Advance(0.02);

        door->OpenDoor();
        EXPECT_EQ(opened, 1) << "raised at once, not after the delay";
        client.Advance(0.02);
        EXPECT_EQ(PlayingEffects(), 1);
        // With a delay of 2 s, about 1.8 s after opening the door must still be at 0, at about 2.4
        // s it must be on its way, and at about 3.4 s it must have reached 3.
        Play(client, 1.8);
        EXPECT_FLOAT_EQ(object->GetTransform().LocalPosition().y, 0.0f) << "still waiting";
        Play(client, 0.6);
        EXPECT_GT(object->GetTransform().LocalPosition().y, 0.0f);
        Play(client, 1.0);
        EXPECT_FLOAT_EQ(object->GetTransform().LocalPosition().y, 3.0f);
    });
}

// The smallest controller the automatic door can run on. The state names matter, because the test
// reads the current state of layer 0 and expects "Open" and "Close" there.
constexpr const char* kDoorStates = R"({"name": "Door", "layers": [{"name": "Base", "states": [
    {"name": "Closed", "length": 1}, {"name": "Open", "length": 1, "loop": false},
    {"name": "Close", "length": 1, "loop": false}]}]})";

// The door reacts to bodies entering and leaving its trigger. The zone is 4 wide and centred on
// the origin, so it reaches from -2 to 2: a body at z 1 is inside, and one at z 10 or 30 is
// outside.
TEST(LevelProps, AutomaticDoorStaysOpenWhileAPlayerComesBackAndClosesTwoSecondsAfterItLeft) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> object = SceneObject::Create("AutoDoor");
        std::string error;
        const auto controller = engine::AnimatorController::FromJson(kDoorStates, &error);
        ASSERT_TRUE(controller.has_value()) << error;
        const Ref<engine::Animator> animator = object->AddComponent<engine::Animator>();
        animator->SetController(std::make_shared<const engine::AnimatorController>(*controller));
        const Ref<engine::BoxCollider> zone = object->AddComponent<engine::BoxCollider>();
        zone->SetSize({4.0f, 4.0f, 4.0f});
        zone->SetTrigger(true);
        const Ref<DoorOpenClose> door = object->AddComponent<DoorOpenClose>();
        door->isAutoOpen = true;
        int opens = 0, closes = 0;
        door->OnOpenDoor.AddListener([&] { ++opens; });
        door->OnCloseDoor.AddListener([&] { ++closes; });

        const Ref<engine::RigidBody> stranger = Mover("Wolf", "Enemy", {0.0f, 0.0f, 1.0f});
        Play(client, 0.5);
        // The test never assigns DoorAnimator, so the door must have found the animator on its own
        // object.
        ASSERT_EQ(door->DoorAnimator, animator);
        EXPECT_FALSE(door->isOpenDoor) << "a tag that is not listed does not open it";
        stranger->Owner()->GetTransform().SetPosition({0.0f, 0.0f, 30.0f});

        // The player starts outside and is then moved in, so that the physics sees it enter the
        // zone.
        const Ref<engine::RigidBody> player = Mover("Hero", "Player", {0.0f, 0.0f, 10.0f});
        player->MovePosition({0.0f, 0.0f, 1.0f});
        Play(client, 0.1);
        EXPECT_TRUE(door->isOpenDoor);
        EXPECT_EQ(animator->Runtime().CurrentState(0).name, "Open");
        EXPECT_EQ(opens, 1);

        player->Owner()->GetTransform().SetPosition({0.0f, 0.0f, 10.0f});  // out
        Play(client, 1.0);
        player->Owner()->GetTransform().SetPosition({0.0f, 0.0f, 1.0f});  // back within 2 s
        Play(client, 0.5);
        player->Owner()->GetTransform().SetPosition({0.0f, 0.0f, 10.0f});
        // Counted from the first leave, the player is back at 1 s, leaves again at 1.5 s, and this
        // wait ends at 3 s. The first close would have been due at 2 s, the second is due at 3.5
        // s, so an open door here proves that coming back cancelled the first.
        Play(client, 1.5);
        EXPECT_TRUE(door->isOpenDoor) << "the first leave's close was cancelled";
        EXPECT_EQ(opens, 1);
        EXPECT_EQ(closes, 0);

        // The stranger standing in the door neither opens nor holds it.
        stranger->Owner()->GetTransform().SetPosition({0.0f, 0.0f, 1.0f});
        // This passes the 3.5 s mark and ends at about 4 s. The wolf is in the zone all that time,
        // so the door must ignore it when it decides whether to close.
        Play(client, 1.0);
        EXPECT_FALSE(door->isOpenDoor) << "closed 2 s after the player left";
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(animator->Runtime().CurrentState(0).name, "Close");

        // A character whose collider is an untagged part of it (its capsule) opens it too.
        stranger->Owner()->GetTransform().SetPosition({0.0f, 0.0f, 30.0f});
        const Ref<SceneObject> hero = SceneObject::Create("Character");
        hero->SetTag("Player");
        hero->GetTransform().SetPosition({0.0f, 0.0f, 10.0f});
        // The tag is on the parent and the collider on the child, so the door cannot go by the
        // collider's own tag alone. It has to look up to the character.
        const Ref<SceneObject> capsule = SceneObject::Create("CharacterCapsule", hero);
        capsule->AddComponent<engine::SphereCollider>()->SetRadius(0.3f);
        // A kinematic body is not moved by forces, so it goes along when the parent's transform is
        // moved.
        capsule->AddComponent<engine::RigidBody>()->SetKinematic(true);
        // A few frames outside the zone come first, so that the following move counts as an entry.
        Play(client, 0.1);
        hero->GetTransform().SetPosition({0.0f, 0.0f, 1.0f});
        Play(client, 0.2);
        EXPECT_TRUE(door->isOpenDoor) << "opened by the character its capsule belongs to";
        EXPECT_EQ(opens, 2);
    });
}

// The tween variant works without an animator and moves the transform itself. It has to keep its
// starting position, because CloseDoor gets no target: y goes from 0 to 2 and back to 0. The frame
// before OpenDoor lets the component start while it stands at its closed place.
TEST(LevelProps, TweenDoorClosesBackWhereItStood) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> object = SceneObject::Create("Hatch");
        object->GetTransform().SetLocalPosition({1.0f, 0.0f, 0.0f});
        const Ref<DoorOpenClose> door = object->AddComponent<DoorOpenClose>();
        door->animType = AnimType::Type_AnimTween;
        door->ToPos = {1.0f, 2.0f, 0.0f};
        client.Advance(0.02);
        door->OpenDoor();
        Play(client, 1.2);
        EXPECT_FLOAT_EQ(object->GetTransform().LocalPosition().y, 2.0f);
        EXPECT_TRUE(door->isOpenDoor);
        door->CloseDoor();
        Play(client, 1.2);
        EXPECT_FLOAT_EQ(object->GetTransform().LocalPosition().y, 0.0f);
        EXPECT_FALSE(door->isOpenDoor);
    });
}

// Gives the runtime material behind an asset. The checks compare pointers, so they hold only if a
// renderer uses this same shared material and not a copy of it.
std::shared_ptr<engine::Material> Shared(const Ref<engine::MaterialAsset>& asset) { return asset->Shared(); }

// Blocks report their ID to the puzzle, which compares the presses with correctSequence one by
// one. A wrong press clears the progress and resets the blocks, while a complete sequence raises
// OnPuzzleSolved once.
TEST(LevelProps, SequencePuzzleSolvesInOrderAndAWrongBlockResetsEveryBlockOfTheScene) {
    RunGameClient([](engine::Client& client) {
        const Ref<engine::MaterialAsset> lit(new engine::MaterialAsset());
        lit->name = "Lit";
        const Ref<engine::MaterialAsset> dark(new engine::MaterialAsset());
        dark->name = "Dark";
        std::vector<Ref<BlockController>> blocks;
        // The position in the list is not the ID: blocks[0], [1], [2] and [3] have the IDs 1, 2, 3
        // and 9. Pressing 3, 1, 2 therefore means the indices 2, 0, 1.
        for (int id : {1, 2, 3, 9}) {
            const Ref<SceneObject> object = SceneObject::Create("Block" + std::to_string(id));
            object->SetActive(false);  // its fields are set before it wakes, as content does
            object->AddComponent<engine::Renderer>();
            const Ref<BlockController> block = object->AddComponent<BlockController>();
            block->BlockID = id;
            block->enabledMaterial = lit;
            block->defaultMaterial = dark;
            object->SetActive(true);
            blocks.push_back(block);
        }
        const Ref<SceneObject> holder = SceneObject::Create("Puzzle");
        // The puzzle also stays inactive until its sequence and block list are filled in, so that
        // it wakes with complete data.
        holder->SetActive(false);
        const Ref<SequencePuzzle> puzzle = holder->AddComponent<SequencePuzzle>();
        puzzle->correctSequence = {3, 1, 2};
        puzzle->blocks = {blocks[0], blocks[1], blocks[2]};  // block 9 belongs to no puzzle
        holder->SetActive(true);
        int solved = 0;
        puzzle->OnPuzzleSolved.AddListener([&] { ++solved; });
        client.Advance(0.02);
        for (const auto& b : blocks) EXPECT_EQ(b->blockRenderer->SharedMaterial(), Shared(dark));

        // Block 9 is not in the puzzle's list, so its press must leave no trace in
        // currentSequence, which holds just 3 after the next press. It is lit now so that the
        // later reset has something to undo on it.
        blocks[3]->ActivateBlock();
        blocks[2]->ActivateBlock();  // 3: right
        EXPECT_EQ(puzzle->currentSequence, (std::vector<std::int32_t>{3}));
        EXPECT_EQ(blocks[2]->blockRenderer->SharedMaterial(), Shared(lit));
        blocks[2]->ActivateBlock();  // an enabled block does nothing
        EXPECT_EQ(puzzle->currentSequence.size(), 1u);
        // The sequence expects 1 after 3, so 2 fails at the second place. The progress falls back
        // to empty, and the wrong press is not kept as a new first entry.
        blocks[1]->ActivateBlock();  // 2: wrong
        EXPECT_TRUE(puzzle->currentSequence.empty());
        for (const auto& b : blocks) {
            EXPECT_FALSE(b->isEnabled) << "every block of the scene is reset, block " << b->BlockID;
            EXPECT_EQ(b->blockRenderer->SharedMaterial(), Shared(dark));
        }
        EXPECT_EQ(solved, 0);

        // The same puzzle is solved after a failed try, which shows that the reset left the blocks
        // pressable.
        for (int i : {2, 0, 1}) blocks[static_cast<std::size_t>(i)]->ActivateBlock();
        EXPECT_EQ(solved, 1);
        EXPECT_EQ(puzzle->currentSequence, (std::vector<std::int32_t>{3, 1, 2}));
        EXPECT_TRUE(blocks[0]->isEnabled && blocks[1]->isEnabled && blocks[2]->isEnabled) << "they stay lit";
        // The ID 7 is not in the sequence, so before the solve it would have counted as a wrong
        // press and reset the blocks.
        puzzle->ValidateSequence(7);  // a press after the solve
        EXPECT_EQ(solved, 1);
        EXPECT_TRUE(blocks[0]->isEnabled) << "a solved puzzle stays solved";
    });
}

// Two components share the wall: one filters damage by type, the other turns collisions into a
// flash on the material. The balls test the flash only, and the damage is applied by direct calls.
TEST(LevelProps, WallTakesOnlyItsDamageTypesAndFlashesAtTheLastHitPoint) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> wall = SceneObject::Create("Wall");
        wall->AddComponent<engine::BoxCollider>()->SetSize({6.0f, 6.0f, 0.5f});
        const auto sharedWall = std::make_shared<engine::Material>("Wall");
        wall->AddComponent<engine::Renderer>()->SetSharedMaterials({sharedWall});
        const Ref<WallHealthController> health = wall->AddComponent<WallHealthController>();
        const Ref<WallImpactDetection> flash = wall->AddComponent<WallImpactDetection>();
        client.Advance(0.02);
        ASSERT_TRUE(flash->mat);
        // The flash writes its values into the material, so with the shared one every other object
        // using that material would light up too.
        EXPECT_NE(flash->mat, sharedWall) << "its own instance";

        const float full = health->currentHealth;
        struct Hit {
            const char* type;
            bool hurts;
        };
        for (const Hit& hit : {Hit{"melee", false}, Hit{"fall", false}, Hit{"Explosion", true}, Hit{"projectile", true}}) {
            const float before = health->currentHealth;
            kit::Damage damage(10);
            damage.damageType = hit.type;
            health->TakeDamage(damage);
            // Comparing the two booleans checks both directions: a listed type must lower the
            // health, and any other type must leave it as it was.
            EXPECT_EQ(health->currentHealth < before, hit.hurts) << hit.type;
        }
        // Four hits of 10 were sent, but only the explosion and the projectile count, so 20 is
        // missing.
        EXPECT_FLOAT_EQ(health->currentHealth, full - 20.0f);

        // Two balls thrown at the wall 0.2 s apart, at different heights.
        const Ref<engine::RigidBody> first = Mover("BallA", "Untagged", {-1.0f, 1.0f, -3.0f}, 0.2f);
        // The wall's front is at z -0.25 and the ball's radius is 0.2, so it travels 2.55 from z
        // -3. At speed 10 that takes about 0.26 s, or 13 of the 20 frames.
        first->SetVelocity({0.0f, 0.0f, 10.0f});
        float seenFirst = 0.0f;
        for (int i = 0; i < 20; ++i) {
            client.Advance(0.02);
            // The value falls again right after the hit, so the highest one seen is kept. The
            // value at the end of the loop would already be partly faded.
            seenFirst = std::max(seenFirst, flash->hitTime);
        }
        EXPECT_GT(seenFirst, 400.0f);
        const Ref<engine::RigidBody> second = Mover("BallB", "Untagged", {2.0f, -2.0f, -3.0f}, 0.2f);
        second->SetVelocity({0.0f, 0.0f, 10.0f});
        // While a flash fades, its value only goes down, so a rise from one frame to the next can
        // only come from a new hit. The loop ends on that frame, before the fade has taken much
        // away.
        float last = flash->hitTime;
        bool restarted = false;
        for (int i = 0; i < 25 && !restarted; ++i) {
            client.Advance(0.02);
            restarted = flash->hitTime > last;
            last = flash->hitTime;
        }
        ASSERT_TRUE(restarted) << "the second hit restarts the flash";
        EXPECT_GT(flash->hitTime, 450.0f);
        // The field and the shader value must agree in the same frame, as the material is what is
        // drawn.
        EXPECT_FLOAT_EQ(flash->mat->GetFloat("_HitTime"), flash->hitTime);
        const glm::vec4 at = flash->mat->GetVector("_HitPosition");
        // The second ball flew at x 2 and y -2, while the first hit was at -1 and 1. The tolerance
        // of 0.3 allows for a contact point slightly off the ball's centre line but cannot confuse
        // the two hits.
        EXPECT_NEAR(at.x, 2.0f, 0.3f);
        EXPECT_NEAR(at.y, -2.0f, 0.3f);
        EXPECT_FLOAT_EQ(at.w, 0.0f);
        Play(client, 0.6);
        EXPECT_FLOAT_EQ(flash->hitTime, 0.0f) << "faded out in half a second";
        EXPECT_FLOAT_EQ(flash->mat->GetFloat("_HitTime"), 0.0f);

        health->DestroyMe();
        // The object is gone after the next frame, and a reference to a destroyed object then
        // tests as false.
        client.Advance(0.02);
        EXPECT_FALSE(wall);
    });
}

// The component adds a larger trigger around the solid box and uses it to decide, for each
// approaching collider, whether the pair should collide or be ignored.
TEST(LevelProps, OneWayBoxLetsCharactersUpAndCatchesThemComingDown) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> ledge = SceneObject::Create("Ledge");
        const Ref<engine::BoxCollider> solid = ledge->AddComponent<engine::BoxCollider>();
        solid->SetSize({4.0f, 2.0f, 4.0f});
        const Ref<OneWayBoxCollider> oneWay = ledge->AddComponent<OneWayBoxCollider>();
        client.Advance(0.02);
        ASSERT_TRUE(oneWay->collisionCheckTrigger);
        EXPECT_TRUE(oneWay->collisionCheckTrigger->IsTrigger());
        // The trigger is 1.25 times the solid box: 4 becomes 5 and 2 becomes 2.5. The margin lets
        // it notice a body before that body touches the solid box.
        EXPECT_FLOAT_EQ(oneWay->collisionCheckTrigger->Size().x, 5.0f);
        EXPECT_FLOAT_EQ(oneWay->collisionCheckTrigger->Size().y, 2.5f);
        oneWay->SetEnabled(false);
        EXPECT_FALSE(oneWay->collisionCheckTrigger->IsEnabled()) << "the detection box follows the component";
        oneWay->SetEnabled(true);
        EXPECT_TRUE(oneWay->collisionCheckTrigger->IsEnabled());

        // The ledge spans y -1..1, its detection box -1.25..1.25.
        const Ref<engine::RigidBody> jumper = Mover("Jumper", "Player", {0.0f, -2.5f, 0.0f});
        // At speed 2 for 3 s the jumper rises from -2.5 to about 3.5 if nothing stops it. Blocked
        // by the underside, it would stay below -1.
        jumper->SetVelocity({0.0f, 2.0f, 0.0f});
        const Ref<engine::RigidBody> faller = Mover("Faller", "Player", {1.0f, 3.5f, 0.0f});
        // Unhindered, the faller would end at -2.5. Landing on the top at y 1 with a radius of 0.3
        // keeps its centre near 1.3.
        faller->SetVelocity({0.0f, -2.0f, 0.0f});
        Play(client, 3.0);
        EXPECT_GT(jumper->Owner()->GetTransform().Position().y, 1.5f) << "upwards it passes";
        EXPECT_GT(faller->Owner()->GetTransform().Position().y, 1.0f) << "coming down it lands on top";
        EXPECT_FALSE(engine::Physics::GetIgnoreCollision(*solid, *faller->Owner()->Get<engine::Collider>()));

        // The jumper comes back down: collisions are restored while it is shallow.
        jumper->SetVelocity({0.0f, -2.0f, 0.0f});
        // From about 3.5 the jumper would sink to -0.5 in 2 s if its collision were still ignored
        // from the way up. It stays above 1 only because the pair collides again.
        Play(client, 2.0);
        EXPECT_GT(jumper->Owner()->GetTransform().Position().y, 1.0f);
        EXPECT_FALSE(engine::Physics::GetIgnoreCollision(*solid, *jumper->Owner()->Get<engine::Collider>()));
    });
}

// Two independent props share this test: objects that show or hide by the quality setting, and the
// coins an enemy drops when it dies.
TEST(LevelProps, QualityObjectsFollowTheSettingAndCoinsBurstAroundTheirStart) {
    RunGameClient([](engine::Client& client) {
        struct Case {
            GameQualitySettings quality;
            bool shown;
        };
        for (const Case& c : {Case{GameQualitySettings::Low, false}, Case{GameQualitySettings::Medium, true},
                              Case{GameQualitySettings::High, true}}) {
            // The setting is made before the object is created, since the object applies it when
            // it starts. A new object is used for each case for the same reason.
            GameManager::gameQualitySetting(c.quality);
            const Ref<SceneObject> object = SceneObject::Create("Foliage");
            object->AddComponent<GraphicsQualityObject>();
            client.Advance(0.02);
            EXPECT_EQ(object->IsActiveSelf(), c.shown) << static_cast<int>(c.quality);
        }

        // A fixed seed makes the scatter the same on every run, so a failure can be repeated.
        engine::Random::Shared().Seed(5);
        const Ref<SceneObject> coin = SceneObject::Create("Coin");
        coin->SetActive(false);
        const Ref<SceneObject> enemy = SceneObject::Create("Enemy");
        enemy->GetTransform().SetPosition({10.0f, 1.0f, -4.0f});
        const Ref<EnemyDropCoins> drop = enemy->AddComponent<EnemyDropCoins>();
        drop->coinPrefab = coin;
        client.Advance(0.02);
        drop->OnDeath();
        std::vector<Ref<SceneObject>> coins;
        for (const Ref<SceneObject>& root : engine::Scenes::Active()->Roots()) {
            // The template is itself a root named "Coin", so the full clone name is needed to
            // leave it out.
            if (root->Name() == "Coin(Clone)") coins.push_back(root);
        }
        ASSERT_EQ(coins.size(), 10u);
        std::vector<float> peak(coins.size(), 0.0f);
        // 200 frames of 0.02 s make 4 s, enough for the coins to finish their flight. The peak has
        // to be recorded on the way, because at the end they all lie at the drop height again.
        for (int frame = 0; frame < 200; ++frame) {
            client.Advance(0.02);
            for (std::size_t i = 0; i < coins.size(); ++i) peak[i] = std::max(peak[i], coins[i]->GetTransform().Position().y);
        }
        for (std::size_t i = 0; i < coins.size(); ++i) {
            const glm::vec3 p = coins[i]->GetTransform().Position();
            // The enemy died at x 10 and z -4, so these are the distances from the drop point, at
            // most 1 on each axis.
            EXPECT_LE(std::abs(p.x - 10.0f), 1.0f + 1e-4f);
            EXPECT_LE(std::abs(p.z + 4.0f), 1.0f + 1e-4f);
            EXPECT_NEAR(p.y, 1.0f, 1e-4f) << "landed back at the drop height";
            // A coin rises between 2 and 4 above its start. The lower bound is looser because the
            // true top may fall between two frames, so the recorded peak can be a little too low
            // but not too high.
            EXPECT_GE(peak[i] - 1.0f, 2.0f - 0.1f);
            EXPECT_LE(peak[i] - 1.0f, 4.0f + 1e-4f);
        }
    });
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

// The story levels' own props as their scenes place them: level 1's puzzle opens its door,
// level 2's wall takes only projectiles and explosions, level 3's prison gate opens for a player.
TEST(LevelProps, TheStoryLevelsPuzzleDoorWallAndGateWorkAsTheirScenesWireThem) {
    RunGameClient([](engine::Client& client) {
        GameManager::currentGameMode(GameMode::StoryMode);
        ASSERT_TRUE(engine::Scenes::Load("Story_Level_1").Ok());
        Play(client, 0.1);
        const Ref<SceneObject> door = engine::FindObject("PuzzleDoor");
        ASSERT_TRUE(door);
        const auto blocks = engine::FindObjectsOfType<BlockController>();
        ASSERT_EQ(blocks.size(), 3u);
        // The blocks are looked up by ID for each step, so the order in which the scene search
        // returns them does not matter.
        for (int id : {3, 1, 2}) {
            for (const auto& b : blocks) {
                if (b->BlockID == id) b->Press();
            }
        }
        // This covers the whole chain from the last press through the solved puzzle to the door,
        // including the time the door needs to slide.
        Play(client, 1.5);
        EXPECT_TRUE(door->Get<DoorOpenClose>()->isOpenDoor);
        EXPECT_GT(door->GetTransform().LocalPosition().y, 3.0f) << "the door slid up out of the way";

        ASSERT_TRUE(engine::Scenes::Load("Story_Level_2").Ok());
        Play(client, 0.1);
        const Ref<SceneObject> wallObject = engine::FindObject("ImpactWall");
        ASSERT_TRUE(wallObject);
        const Ref<WallHealthController> wall = wallObject->Get<WallHealthController>();
        for (const char* type : {"melee", "projectile"}) {
            kit::Damage d;
            d.damageValue = 30;
            d.damageType = type;
            wall->TakeDamage(d);
        }
        // One hit of 30 leaves 270 of 300. Had the melee hit counted as well, 240 would be left.
        EXPECT_EQ(wall->currentHealth, 270.0f) << "only the projectile hurt it";

        ASSERT_TRUE(engine::Scenes::Load("Story_Level_3").Ok());
        Play(client, 0.1);
        const Ref<SceneObject> left = engine::FindObject("Gate_Left");
        ASSERT_TRUE(left);
        EXPECT_FLOAT_EQ(left->GetTransform().LocalPosition().x, -0.5f);
        // The player appears at z -10, away from the gate, and is moved to z -19.5 only after a
        // few frames, so the gate sees it arrive.
        const Ref<engine::RigidBody> player = Mover("Hero", "Player", {28.0f, 1.0f, -10.0f});
        Play(client, 0.1);
        player->Owner()->GetTransform().SetPosition({28.0f, 1.0f, -19.5f});
        Play(client, 2.5);
        // The left wing slides along x from -0.5 to -2, which is 1.5 to the side. The small
        // tolerance means it must have finished the movement within the 2.5 s.
        EXPECT_NEAR(left->GetTransform().LocalPosition().x, -2.0f, 0.01f) << "the gate opened for the player";
    });
}

}  // namespace
}  // namespace game::test
