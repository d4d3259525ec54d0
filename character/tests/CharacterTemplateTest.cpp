#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/DamageReceiver.h>
#include <character/GenericAction.h>
#include <character/Inventory.h>
#include <character/ItemManager.h>
#include <character/ThirdPersonInput.h>

#include "KitTestSupport.h"

#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Builtin.h>
#include <engine/content/CheckContent.h>
#include <engine/physics/Collider.h>
#include <engine/platform/InputSystem.h>
#include <engine/render/Mesh.h>

#include <gtest/gtest.h>

using engine::Ref;
using engine::SceneObject;

TEST(HumanoidCharacterTemplate, CopiesWalkTakeHitsOnBodyPartsAndHoldCatalogueItems) {
    kit::RegisterCharacterTypes();
    engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
    engine::Client client;
    kittest::LogCapture log;
    const Ref<SceneObject> level = SceneObject::Create("Level");
    level->AddComponent<engine::MeshCollider>()->SetMesh(engine::Builtin::Load<engine::MeshAsset>("Meshes/LevelFloor"));
    const Ref<SceneObject> original = engine::Builtin::Load<SceneObject>("Templates/Character/HumanoidCharacter");
    ASSERT_TRUE(original);
    const Ref<SceneObject> player = engine::Clone(original, glm::vec3(-15, 0.1f, -15), glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(player);
    const Ref<kit::CharacterController> body = player->Get<kit::CharacterController>();
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->animator);
    ASSERT_TRUE(body->capsuleCollider);
    EXPECT_EQ(body->capsuleCollider->Owner()->Name(), "CharacterCapsule");  // the template's own, not a new one
    EXPECT_EQ(player->GetTransform().FindChild("CharacterCapsule"), body->capsuleCollider->Owner());
    EXPECT_EQ(player->Get<kit::ThirdPersonInput>()->controller, body);
    EXPECT_EQ(body->physicsBody->Owner(), body->capsuleCollider->Owner());  // the template's body, on the capsule

    kittest::Frames(client, 30);
    EXPECT_TRUE(body->grounded);
    engine::Input::Current().SetAxis("Vertical", 1.0f);
    kittest::Frames(client, 60);
    engine::Input::Current().SetAxis("Vertical", 0.0f);
    EXPECT_GT(player->GetTransform().Position().z, -12.0f);
    EXPECT_TRUE(body->animator->GetBool("IsGrounded"));
    EXPECT_GT(body->animator->GetFloat("InputMagnitude"), 0.5f);

    // A hit on the head reaches the character's health and names the head.
    const Ref<SceneObject> head = player->GetTransform().FindChild("Hips/Spine/Chest/Neck/Head");
    ASSERT_TRUE(head);
    EXPECT_EQ(body->animator->GetBone(engine::HumanBone::Head), head);
    kit::Damage hit(30);
    hit.reactionId = 3;
    head->Get<kit::DamageReceiver>()->TakeDamage(hit);
    EXPECT_FLOAT_EQ(body->currentHealth, 70);
    EXPECT_EQ(body->DamageHistory().back().receiver, head);
    EXPECT_EQ(body->animator->GetInt("ReactionID"), 3);  // the hit reaction by id
    EXPECT_TRUE(body->animator->GetBool("TriggerReaction"));
    kit::Damage quiet(5);
    quiet.hitReaction = false;
    quiet.reactionId = 7;
    body->TakeDamage(quiet);
    EXPECT_EQ(body->animator->GetInt("ReactionID"), 3);
    EXPECT_FALSE(body->ragdolled);
    kit::Damage knockdown(5);
    knockdown.activeRagdoll = true;
    body->TakeDamage(knockdown);
    EXPECT_TRUE(body->ragdolled);  // the template's ragdoll switched on
    EXPECT_FALSE(body->IsDead());

    // Items come from the catalogue's item list; weapons go to the first area.
    const Ref<kit::ItemManager> items = player->Get<kit::ItemManager>();
    ASSERT_TRUE(items->itemList);
    const Ref<kit::Item> rifle = items->AddItem(kit::ItemReference{1, "", 1, {}, 0, true, true});
    ASSERT_TRUE(rifle);
    EXPECT_EQ(rifle->name, "M416");
    const Ref<kit::Inventory> inventory = player->Get<kit::Inventory>();
    ASSERT_EQ(inventory->areas.size(), 2U);
    EXPECT_EQ(inventory->areas[0]->EquippedItem(), rifle);

    // A clone of a live character gets its own body and holds none of the original's items.
    const Ref<SceneObject> twin = engine::Clone(player, glm::vec3(-12, 0.1f, -15), glm::quat(1, 0, 0, 0));
    kittest::Frames(client, 2);
    const Ref<kit::CharacterController> twinBody = twin->Get<kit::CharacterController>();
    EXPECT_EQ(twinBody->physicsBody->Owner(), twinBody->capsuleCollider->Owner());
    EXPECT_TRUE(twinBody->capsuleCollider->Owner()->GetTransform().IsChildOf(twin));
    EXPECT_TRUE(twin->Get<kit::ItemManager>()->Items().empty());
    EXPECT_FALSE(twin->Get<kit::Inventory>()->areas[0]->slots[0].item);
    EXPECT_EQ(items->Items().size(), 1U);
    EXPECT_TRUE(twinBody->DamageHistory().empty());
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
}

TEST(HumanoidCharacterTemplate, PassesTheContentCheckWithTheKitTypesRegistered) {
    kit::RegisterCharacterTypes();
    const engine::ContentCheckReport report = engine::CheckContent(std::string(SF_SOURCE_DIR) + "/content");
    EXPECT_GT(report.files, 0U);
    for (const engine::ContentError& problem : report.errors) {
        EXPECT_EQ(problem.file.find("HumanoidCharacter"), std::string::npos) << problem.Text();
        EXPECT_EQ(problem.file.find("HumanoidLocomotion"), std::string::npos) << problem.Text();
    }
}

namespace {

/// Whether `layer` plays or blends toward `state` in one of the next `frames` frames.
bool Plays(engine::Client& client, const engine::Animator& animator, int layer, std::string_view state, int frames) {
    for (int i = 0; i < frames; ++i) {
        kittest::Frames(client, 1);
        if (animator.CurrentState(layer).IsName(state) || animator.NextState(layer).IsName(state)) return true;
    }
    return false;
}

}  // namespace

// What the kit's components and the networked calls set on a humanoid's animator, and the states
// they cross-fade to: each must exist in the humanoid's controller, or the call only logs.
TEST(HumanoidCharacterTemplate, AnimatorHasEveryParameterAndStateTheCharacterCodeUses) {
    kit::RegisterCharacterTypes();
    engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
    engine::Client client;
    const Ref<SceneObject> level = SceneObject::Create("Level");
    level->AddComponent<engine::MeshCollider>()->SetMesh(engine::Builtin::Load<engine::MeshAsset>("Meshes/LevelFloor"));
    const Ref<SceneObject> player = engine::Clone(engine::Builtin::Load<SceneObject>("Templates/Character/HumanoidCharacter"),
                                                  glm::vec3(-15, 0.1f, -15), glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(player);
    const Ref<engine::Animator> animator = player->Get<kit::CharacterController>()->animator;
    ASSERT_TRUE(animator);
    kittest::Frames(client, 30);
    ASSERT_TRUE(animator->CurrentState(0).IsName("Free Locomotion"));

    using Type = engine::AnimatorParameterType;
    struct Parameter {
        const char* name;
        Type type;
        const char* plays;  // the state the parameter starts, on `layer`; none: it only feeds conditions
        const char* layer;
    };
    const Parameter parameters[] = {
        {"IsAiming", Type::Bool, nullptr, nullptr},          // the shooter input's aim
        {"ActionState", Type::Int, nullptr, nullptr},        // generic actions, throws, the parachute
        {"ReactionID", Type::Int, nullptr, nullptr},         // hit reactions
        {"TriggerReaction", Type::Trigger, "Hit", "HitReaction"},
        {"HitDirection", Type::Int, nullptr, nullptr},       // what the networked player needs
        {"ResetState", Type::Trigger, nullptr, nullptr},
        {"RecoilID", Type::Int, nullptr, nullptr},           // melee recoil
        {"TriggerRecoil", Type::Trigger, "Recoil", "HitReaction"},
        {"Reload", Type::Trigger, "Reload", "UpperBody"},    // the player's and the AI's reload
        {"ReloadID", Type::Int, nullptr, nullptr},
        {"AttackID", Type::Int, nullptr, nullptr},           // melee attacks, the AI's included
        {"WeakAttack", Type::Trigger, "WeakAttack", "UpperBody"},
        {"StrongAttack", Type::Trigger, "StrongAttack", "UpperBody"},
        {"Shoot", Type::Trigger, "Shoot", "UpperBody"},      // a bow's shot replayed on copies
    };
    for (const Parameter& p : parameters) {
        SCOPED_TRACE(p.name);
        kittest::LogCapture log;
        switch (p.type) {
            case Type::Bool:
                animator->SetBool(p.name, true);
                EXPECT_TRUE(animator->GetBool(p.name));
                break;
            case Type::Int:
                animator->SetInt(p.name, 2);
                EXPECT_EQ(animator->GetInt(p.name), 2);
                break;
            case Type::Trigger:
                animator->SetTrigger(p.name);
                EXPECT_TRUE(animator->GetBool(p.name));
                break;
            case Type::Float:
                break;
        }
        if (p.plays != nullptr) {
            const int layer = animator->GetLayerIndex(p.layer);
            ASSERT_GE(layer, 0);
            EXPECT_TRUE(Plays(client, *animator, layer, p.plays, 3));
            EXPECT_FALSE(animator->GetBool(p.name)) << "the trigger was used";
        }
        if (p.type == Type::Bool) animator->SetBool(p.name, false);
        if (p.type == Type::Int) animator->SetInt(p.name, 0);
        if (p.type == Type::Trigger) animator->ResetTrigger(p.name);
        kittest::Frames(client, 120);  // whatever it started has played out
        EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
    }

    struct State {
        const char* name;
        const char* layer;
        const char* restsIn;  // where the layer is once the state has played out
    };
    const State states[] = {
        {"Roll", "Base", "Free Locomotion"},          // mirrored rolls
        {"Jump", "Base", "Free Locomotion"},          // mirrored jumps, standing and moving
        {"JumpMove", "Base", "Free Locomotion"},
        {"OpenParachute", "Base", "Free Locomotion"},  // the parachute: opens, flies, lands
        {"Parachute", "Base", "Free Locomotion"},
        {"ExitParachute", "Base", "Free Locomotion"},
        {"HoldingThrow", "UpperBody", "HoldingThrow"},  // the throw manager: aims and holds...
        {"ReadyToThrow", "UpperBody", "ReadyToThrow"},
        {"ThrowObject", "UpperBody", "Empty"},          // ...until it throws or cancels
        {"CancelThrow", "UpperBody", "Empty"},
        {"Death", "Base", "Death"},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        kittest::LogCapture log;
        const int layer = animator->GetLayerIndex(s.layer);
        ASSERT_GE(layer, 0);
        animator->CrossFadeInFixedTime(s.name, 0.1f);
        EXPECT_TRUE(Plays(client, *animator, layer, s.name, 10));
        kittest::Frames(client, 180);
        EXPECT_TRUE(animator->CurrentState(layer).IsName(s.restsIn)) << animator->CurrentState(layer).name;
        EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
    }
}
