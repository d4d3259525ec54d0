/*
 * Checks how a player's aim, scope, crouch, reload and death turn into a camera state, arm weights
 * and shots. The state choice is first tested alone as a table over a pure query. The later tests
 * press real keys and buttons on the shared input state, advance frames, and read the input
 * component and the shooter manager it drives. Their steps build on each other: crouching, a
 * running reload or a held button carries over into the following checks, so moving one step
 * changes what later ones mean.
 */
#include <character/ShooterMeleeInput.h>

#include "CombatTestSupport.h"

#include <engine/platform/InputSystem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Key;
using engine::Ref;
using engine::SceneObject;

// The camera state by precedence: ignored, custom, dead, crouching, strafing, then aiming with
// or without a gun, the gun's scope and aim states before the kit's.
TEST(ShooterMeleeInput, ChoosesTheCameraStateByPrecedence) {
    struct Row {
        std::string_view why;
        kit::CameraStateQuery query;
        std::string_view state;
    };
    // Fills the query by position, with six bools in a row from dead to scope. A swapped pair
    // still compiles, so keep the parameters in the order of the query's fields.
    const auto q = [](bool ignored, std::string_view custom, bool dead, bool crouching, bool strafing, bool aiming,
                      bool gun, bool scope, std::string_view gunAim, std::string_view gunScope) {
        return kit::CameraStateQuery{ignored, custom, dead, crouching, strafing, aiming, gun, scope, gunAim, gunScope};
    };
    // Aiming outranks crouching and strafing even without a gun, where it gives Default. A scope
    // without its own state falls back to the kit's state, not to the gun's aim state: with
    // RifleAim set and no scope state the result is Aiming, or CrouchingAiming when crouched.
    const Row rows[] = {
        {"ignored beats everything", q(true, "KillerCamera", true, true, true, true, true, true, "A", "S"), ""},
        {"custom beats dead", q(false, "KillerCamera", true, true, false, true, true, false, "", ""), "KillerCamera"},
        {"dead beats crouching and aiming", q(false, "", true, true, true, true, true, true, "A", "S"), "OnDead"},
        {"dead, standing", q(false, "", true, false, false, false, false, false, "", ""), "OnDead"},
        {"crouching", q(false, "", false, true, false, false, true, false, "", ""), "Crouch"},
        {"crouching beats strafing", q(false, "", false, true, true, false, false, false, "", ""), "Crouch"},
        {"strafing", q(false, "", false, false, true, false, true, false, "A", ""), "Strafing"},
        {"neither", q(false, "", false, false, false, false, true, false, "A", "S"), "Default"},
        {"aiming without a gun", q(false, "", false, true, true, true, false, false, "", ""), "Default"},
        {"aiming", q(false, "", false, false, true, true, true, false, "", ""), "Aiming"},
        {"aiming crouched", q(false, "", false, true, false, true, true, false, "", ""), "CrouchingAiming"},
        {"the gun's aim state", q(false, "", false, true, false, true, true, false, "RifleAim", "RifleScope"), "RifleAim"},
        {"the gun's scope state", q(false, "", false, false, false, true, true, true, "RifleAim", "RifleScope"), "RifleScope"},
        {"scope without its own state", q(false, "", false, false, false, true, true, true, "RifleAim", ""), "Aiming"},
        {"scope crouched without states", q(false, "", false, true, false, true, true, true, "", ""), "CrouchingAiming"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(kit::ChooseCameraState(row.query), row.state) << row.why;
    }
}

// The player aims with the button, the camera state and the arm weights follow; the scope
// comes and goes with its button (a scope-only gun stays in), never while reloading; an aimed
// shot goes where the camera looks and hits the head it looks at.
TEST(ShooterMeleeInput, AimsScopesAndFiresWhereTheCameraLooks) {
    kittest::CombatLevel level;
    kittest::LogCapture log;
    kittest::CombatLevel::Soldier soldier = level.MakeSoldier("Player", {-15, 0, -18});
    // Same x as the soldier and 6 m further along z, so looking straight ahead meets this target.
    const Ref<kit::CharacterController> target = level.Character("Target", {-15, 0, -12});
    const Ref<kit::ShooterWeapon> rifle = soldier.EquipGun("Templates/Weapons/AssaultRifle");
    rifle->customScopeCameraState = "RifleScope";
    // Without dispersion the bullet follows the aim ray exactly; otherwise the headshot below
    // would depend on chance.
    rifle->dispersion = 0.0f;
    soldier.CarryAmmo(102, 30);
    const Ref<kit::ShooterMeleeInput>& input = soldier.input;
    std::vector<std::string> states;
    input->cameraStateChanged.AddListener([&states](const std::string& s, bool smooth) {
        EXPECT_TRUE(smooth);
        states.push_back(s);
    });
    std::vector<kit::Damage> hits;
    target->damageReceived.AddListener([&hits](const kit::Damage& d) { hits.push_back(d); });
    engine::InputState& keys = engine::Input::Current();
    // One frame down and one frame up, so consecutive taps are separate presses.
    const auto tap = [&](Key key) {
        keys.PressKey(key);
        kittest::Frames(level.client, 1);
        keys.ReleaseKey(key);
        kittest::Frames(level.client, 1);
    };
    int aimsOn = 0;
    int aimsOff = 0;
    rifle->aimEnabled.AddListener([&aimsOn] { ++aimsOn; });
    rifle->aimDisabled.AddListener([&aimsOff] { ++aimsOff; });
    level.Run(0.3);
    EXPECT_EQ(input->currentCameraState, "Default");
    EXPECT_FALSE(input->isAiming);

    keys.SetMouseButton(1, true);
    // A full second, because the weights below are only expected to be nearly complete once the
    // arms have had time to rise.
    level.Run(1.0);
    EXPECT_TRUE(input->isAiming);
    EXPECT_TRUE(input->aimConditions);
    EXPECT_EQ(input->currentCameraState, "Aiming");
    EXPECT_GT(input->aimWeight, 0.95f);
    EXPECT_GT(input->onlyArmsLayerWeight, 0.95f);
    EXPECT_GT(input->weaponIKWeight, 0.95f);
    EXPECT_TRUE(input->aimHudVisible);
    // The aim ray from the camera's pivot meets the target's head, 6 m ahead.
    ASSERT_TRUE(input->currentAimCollider);
    EXPECT_EQ(input->currentAimCollider->Owner(), target->GetTransform().FindChild("Hips/Spine/Chest/Neck/Head"));
    // The ray ends on the surface of the head's collider, short of the 6 m between the two
    // characters: 5.88 is expected.
    EXPECT_NEAR(input->lastAimDistance, 6.0f - 0.12f, 0.02f);
    EXPECT_GT(input->armAlignmentDirection.z, 0.9f);

    keys.SetMouseButton(0, true);  // aimed: no hip-fire scatter
    kittest::Frames(level.client, 1);
    keys.SetMouseButton(0, false);
    kittest::Frames(level.client, 1);
    // Asserts the count before reading hits[0]; one frame of trigger must give one hit.
    ASSERT_EQ(hits.size(), 1U);
    EXPECT_EQ(hits[0].damageType, "projectileHeadshot");
    EXPECT_EQ(hits[0].sender, soldier.body->Owner());

    tap(Key::Z);
    EXPECT_TRUE(input->scopeViewInUse);
    EXPECT_TRUE(soldier.shooter->useScopedRecoil);
    EXPECT_EQ(input->currentCameraState, "RifleScope");
    EXPECT_FALSE(input->aimHudVisible);  // the scope shows its own view
    tap(Key::Z);
    EXPECT_FALSE(input->scopeViewInUse);
    // The scope has just been taken out, so it has to come in again by itself, with no key
    // pressed.
    rifle->onlyScope = true;
    kittest::Frames(level.client, 1);
    EXPECT_TRUE(input->scopeViewInUse);  // a scope-only gun aims through its scope
    tap(Key::Z);
    EXPECT_TRUE(input->scopeViewInUse);  // and stays in on a second press
    rifle->onlyScope = false;
    // With onlyScope off the key works as a toggle again and takes the view out.
    tap(Key::Z);
    EXPECT_FALSE(input->scopeViewInUse);

    tap(Key::C);
    EXPECT_TRUE(soldier.body->crouching);
    EXPECT_EQ(input->currentCameraState, "CrouchingAiming");
    // Leaves room in the clip, with 30 rounds carried, so the reload can start. It must still be
    // running when the scope key is tapped two frames later.
    rifle->loadedRounds = 10;
    tap(Key::R);
    EXPECT_TRUE(soldier.shooter->IsReloading());
    tap(Key::Z);
    EXPECT_FALSE(input->scopeViewInUse);  // refused while reloading
    EXPECT_LT(input->weaponIKWeight, 0.95f);  // the hand lets go of the grip to reload

    keys.SetMouseButton(1, false);
    kittest::Frames(level.client, 2);
    EXPECT_FALSE(input->isAiming);
    // One aim on and one aim off for the whole sequence: scoping, crouching and reloading in
    // between must not raise them again.
    EXPECT_EQ(aimsOn, 1);
    EXPECT_EQ(aimsOff, 1);
    EXPECT_EQ(input->currentCameraState, "Crouch");
    // A custom state beats Crouch and holds until ResetCameraState, after which the still
    // crouching character gets Crouch back.
    input->ChangeCameraState("Cutscene", true);
    kittest::Frames(level.client, 2);
    EXPECT_EQ(input->currentCameraState, "Cutscene");
    input->ResetCameraState();
    kittest::Frames(level.client, 2);
    EXPECT_EQ(input->currentCameraState, "Crouch");
    kit::Damage fatal(500);
    soldier.body->TakeDamage(fatal);
    kittest::Frames(level.client, 2);
    EXPECT_EQ(input->currentCameraState, "OnDead");
    // Lists changes, not frames. The first RifleScope and Aiming pair comes from the two scope
    // taps, the second from onlyScope coming on and the tap that ends it. The scope tap refused
    // during the reload adds no entry.
    const std::vector<std::string> expected{"Default", "Aiming", "RifleScope", "Aiming", "RifleScope", "Aiming",
                                            "CrouchingAiming", "Crouch", "Cutscene", "Crouch", "OnDead"};
    EXPECT_EQ(states, expected);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
}

// Locked shooter input lowers the gun and fires nothing; neither does a hip-fire shot with hip
// fire not allowed, nor a dead character.
TEST(ShooterMeleeInput, LockedInputForbiddenHipFireAndTheDeadShootNothing) {
    kittest::CombatLevel level;
    kittest::CombatLevel::Soldier soldier = level.MakeSoldier("Player", {-15, 0, -18});
    const Ref<kit::ShooterWeapon> rifle = soldier.EquipGun("Templates/Weapons/AssaultRifle");
    int shots = 0;
    rifle->shotFired.AddListener([&shots](glm::vec3) { ++shots; });
    level.Run(0.3);
    engine::InputState& keys = engine::Input::Current();
    keys.SetMouseButton(1, true);
    keys.SetMouseButton(0, true);
    // Three frames are shorter than the rifle's 0.1 s between shots, 6 frames, so the held trigger
    // gives just one shot.
    kittest::Frames(level.client, 3);
    EXPECT_EQ(shots, 1);
    soldier.input->LockShooterInput(true);
    // Checked before a frame runs: the lock itself must end the aim, not the next update.
    EXPECT_FALSE(soldier.input->isAiming);
    // Both buttons are still held; at the rifle's rate, half a second would be time for about five
    // more shots.
    level.Run(0.5);
    EXPECT_EQ(shots, 1);
    EXPECT_FALSE(soldier.input->isAiming);
    soldier.input->LockShooterInput(false);
    keys.SetMouseButton(1, false);
    // Set before any frame runs after the unlock. The trigger is still down, so with hip fire
    // allowed the rifle would fire at once.
    soldier.shooter->hipFireAllowed = false;
    level.Run(0.5);
    EXPECT_EQ(shots, 1);
    keys.SetMouseButton(0, false);
    kittest::Frames(level.client, 1);

    // The dead neither aim nor fire, and their manager refuses shots.
    soldier.shooter->hipFireAllowed = true;
    kit::Damage fatal(500);
    soldier.body->TakeDamage(fatal);
    keys.SetMouseButton(1, true);
    keys.SetMouseButton(0, true);
    level.Run(0.5);
    EXPECT_FALSE(soldier.input->isAiming);
    // Calls the manager directly, past the input component, to show that it refuses by itself.
    EXPECT_FALSE(soldier.shooter->Shoot({-15, 1.5f, 0}, false));
    EXPECT_EQ(shots, 1);
    // The input state is reached through a global, so the test ends with no button held in it.
    keys.SetMouseButton(1, false);
    keys.SetMouseButton(0, false);
    kittest::Frames(level.client, 1);
}
