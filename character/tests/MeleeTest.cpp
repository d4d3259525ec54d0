#include <character/Inventory.h>
#include <character/MeleeCombatInput.h>
#include <character/MeleeDrawHide.h>
#include <character/MeleeManager.h>
#include <character/MeleeWeapon.h>

#include "CombatTestSupport.h"

#include <engine/platform/InputSystem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Ref;
using engine::SceneObject;

namespace {

// The knife from content, held at chest height in front of the soldier, blade forward.
Ref<kit::MeleeWeapon> HoldKnife(kittest::CombatLevel::Soldier& soldier) {
    const Ref<SceneObject> original = engine::Builtin::Load<SceneObject>("Templates/Weapons/Knife");
    EXPECT_TRUE(original);
    if (!original) return {};
    const Ref<SceneObject> knife = engine::Clone(original, soldier.body->Owner());
    knife->GetTransform().SetLocalPosition({0.0f, 1.25f, 0.3f});
    soldier.melee->SetRightWeapon(knife);
    return knife->Get<kit::MeleeWeapon>();
}

}  // namespace

// Weak and strong attacks from the attack buttons hit every character within the blade's reach
// once per attack, with the attack's damage, however many fixed steps the hit window spans;
// nothing outside its reach or behind the attacker; one attack at a time; the inventory is
// locked while attacking.
TEST(Melee, AttacksHitEachTargetInReachOncePerAttack) {
    kittest::CombatLevel level;
    kittest::LogCapture log;
    kittest::CombatLevel::Soldier soldier = level.MakeSoldier("Player", {-15, 0, -18});
    const Ref<kit::MeleeWeapon> knife = HoldKnife(soldier);
    ASSERT_TRUE(knife);
    EXPECT_EQ(soldier.melee->CurrentWeapon(), knife);
    const Ref<kit::CharacterController> front = level.Character("Front", {-15, 0, -17.1f});
    const Ref<kit::CharacterController> beside = level.Character("Beside", {-14.85f, 0, -17.2f});
    const Ref<kit::CharacterController> far = level.Character("Far", {-15, 0, -15});
    const Ref<kit::CharacterController> behind = level.Character("Behind", {-15, 0, -18.9f});
    std::vector<kit::Damage> received;
    int reactions = 0;
    soldier.input->attackReceived.AddListener([&reactions](const kit::Damage&, const Ref<SceneObject>&) { ++reactions; });
    for (const auto& victim : {front, beside, far, behind}) {
        victim->damageReceived.AddListener([&received](const kit::Damage& d) { received.push_back(d); });
    }
    int finished = 0;
    soldier.input->attackFinished.AddListener([&finished] { ++finished; });
    level.Run(0.3);
    const Ref<kit::Inventory> inventory = soldier.body->Owner()->Get<kit::Inventory>();
    ASSERT_TRUE(inventory);
    EXPECT_FALSE(inventory->IsLocked());

    struct Attack {
        std::string_view name;
        int button;  // 0 weak, 1 strong
        int damage;
        float duration;
    };
    const Attack attacks[] = {{"weak", 0, 15, 0.6f}, {"strong", 1, 35, 1.0f}};
    int expectedHealth = 100;
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        received.clear();
        engine::InputState& keys = engine::Input::Current();
        keys.SetMouseButton(attack.button, true);
        kittest::Frames(level.client, 1);
        keys.SetMouseButton(attack.button, false);
        kittest::Frames(level.client, 1);
        EXPECT_TRUE(soldier.input->isAttacking);
        EXPECT_EQ(soldier.input->isStrongAttack, attack.button == 1);
        EXPECT_TRUE(inventory->IsLocked());
        keys.SetMouseButton(0, true);  // a second attack while the first runs is ignored
        kittest::Frames(level.client, 1);
        keys.SetMouseButton(0, false);
        level.Run(attack.duration + 0.1f);
        EXPECT_FALSE(soldier.input->isAttacking);
        EXPECT_FALSE(inventory->IsLocked());
        ASSERT_EQ(received.size(), 2U);  // front and beside, once each
        for (const kit::Damage& d : received) {
            EXPECT_EQ(d.damageValue, attack.damage);
            EXPECT_EQ(d.damageType, "melee");
            EXPECT_EQ(d.sender, soldier.body->Owner());
        }
        expectedHealth -= attack.damage;
        EXPECT_FLOAT_EQ(front->currentHealth, static_cast<float>(expectedHealth));
        EXPECT_FLOAT_EQ(beside->currentHealth, static_cast<float>(expectedHealth));
        EXPECT_FLOAT_EQ(far->currentHealth, 100.0f);
        EXPECT_FLOAT_EQ(behind->currentHealth, 100.0f);
        EXPECT_EQ(knife->TargetsHit(), 2U);  // the front one on its hips, chest and head: once
    }
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(reactions, 0);  // the attacker was not hit
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
}

// A blade that meets a hard surface (on its recoil layer) bounces: the attack breaks at once
// and the character behind the wall is not hit; a dead character does not attack.
TEST(Melee, ABladeOnAHardSurfaceBouncesAndBreaksTheAttack) {
    kittest::CombatLevel level;
    kittest::CombatLevel::Soldier soldier = level.MakeSoldier("Player", {-15, 0, -18});
    const Ref<kit::MeleeWeapon> knife = HoldKnife(soldier);
    const Ref<kit::CharacterController> victim = level.Character("Victim", {-15, 0, -17.1f});  // older than the wall
    const Ref<SceneObject> wall = SceneObject::Create("Wall");
    wall->SetLayer(10);
    wall->GetTransform().SetPosition({-15, 1, -17.4f});
    wall->AddComponent<engine::BoxCollider>()->SetSize({2, 2, 0.1f});
    knife->recoilLayer = engine::LayerMask::Of(10);
    int recoils = 0;
    soldier.input->attackFinished.AddListener([&recoils] { ++recoils; });
    level.Run(0.3);

    soldier.input->WeakAttack();
    EXPECT_TRUE(soldier.input->isAttacking);
    level.Run(0.25);  // into the hit window: the wall is met first
    EXPECT_FALSE(soldier.input->isAttacking);
    EXPECT_FALSE(knife->IsAttacking());
    EXPECT_EQ(recoils, 1);
    EXPECT_FLOAT_EQ(victim->currentHealth, 100.0f);

    // Equipping none empties the hand; a dead character does not attack.
    soldier.melee->SetRightWeapon(Ref<SceneObject>());
    EXPECT_FALSE(soldier.melee->CurrentWeapon());
    kit::Damage fatal(500);
    soldier.body->TakeDamage(fatal);
    soldier.input->StrongAttack();
    EXPECT_FALSE(soldier.input->isAttacking);
}

// The hand weapons show while the character fights and go away a while after it stopped;
// switched off, the component leaves them as they are.
TEST(Melee, DrawAndHideShowsTheWeaponsForAnAttackAndPutsThemAwayAfterItsDelay) {
    kittest::CombatLevel level;
    kittest::CombatLevel::Soldier soldier = level.MakeSoldier("Player", {-15, 0, -18});
    const Ref<kit::MeleeWeapon> knife = HoldKnife(soldier);
    ASSERT_TRUE(knife);
    const Ref<kit::MeleeDrawHide> drawHide = soldier.body->Owner()->AddComponent<kit::MeleeDrawHide>();
    drawHide->hideDelay = 1.0f;
    const Ref<kit::CharacterController> front = level.Character("Front", {-15, 0, -17.1f});
    const auto shown = [&] { return knife->Owner()->IsActiveSelf(); };
    const auto attack = [&] {
        engine::InputState& keys = engine::Input::Current();
        keys.SetMouseButton(0, true);
        kittest::Frames(level.client, 1);
        keys.SetMouseButton(0, false);
        kittest::Frames(level.client, 1);
    };
    level.Run(0.5);
    EXPECT_TRUE(shown());
    level.Run(0.7);
    EXPECT_FALSE(shown()) << "put away a second after the start";
    EXPECT_FALSE(drawHide->IsDrawn());

    attack();
    EXPECT_TRUE(soldier.input->isAttacking);
    EXPECT_TRUE(shown()) << "drawn for the attack";
    level.Run(0.8);
    ASSERT_FALSE(soldier.input->isAttacking);
    EXPECT_LT(front->currentHealth, 100.0f) << "the drawn weapon hits";
    level.Run(0.5);
    EXPECT_TRUE(shown()) << "still out within the delay";
    level.Run(0.7);
    EXPECT_FALSE(shown());

    drawHide->SetEnabled(false);
    attack();
    EXPECT_TRUE(soldier.input->isAttacking);
    EXPECT_FALSE(shown()) << "switched off, it draws nothing";
    drawHide->SetEnabled(true);
    drawHide->Draw();
    level.Run(2.0);
    EXPECT_FALSE(shown());
}
