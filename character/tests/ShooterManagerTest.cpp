#include <character/ShooterManager.h>
#include <character/ShooterMeleeInput.h>

#include "CombatTestSupport.h"

#include <engine/platform/InputSystem.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using engine::Ref;
using engine::SceneObject;

namespace {

struct Tally {
    int shots = 0;
    int clicks = 0;
    int reloadsStarted = 0;
    int reloadsFinished = 0;
};

void Watch(const Ref<kit::ShooterWeapon>& gun, const Ref<kit::ShooterManager>& manager, Tally& tally) {
    gun->shotFired.AddListener([&tally](glm::vec3) { ++tally.shots; });
    gun->emptyClip.AddListener([&tally] { ++tally.clicks; });
    manager->reloadStarted.AddListener([&tally] { ++tally.reloadsStarted; });
    manager->reloadFinished.AddListener([&tally] { ++tally.reloadsFinished; });
}

}  // namespace

// Holding the trigger of the rifle fires at its rate of fire; the emptied clip reloads by itself
// from the rounds carried, and the camera kicks up with each shot.
TEST(ShooterManager, TheRifleFiresWhileTheTriggerIsHeldAndReloadsAtAnEmptyClip) {
    kittest::CombatLevel level;
    kittest::LogCapture log;
    kittest::CombatLevel::Soldier soldier = level.MakeSoldier("Player", {-15, 0, -18});
    const Ref<kit::ShooterWeapon> rifle = soldier.EquipGun("Templates/Weapons/AssaultRifle");
    ASSERT_TRUE(rifle);
    soldier.CarryAmmo(102, 40);
    Tally tally;
    Watch(rifle, soldier.shooter, tally);
    std::vector<float> kicks;
    soldier.shooter->recoilApplied.AddListener([&kicks](float horizontal, float up) {
        EXPECT_LE(std::abs(horizontal), 0.4f + 1e-5f);
        kicks.push_back(up);
    });
    level.Run(0.3);
    ASSERT_TRUE(soldier.body->grounded);
    EXPECT_EQ(soldier.shooter->CurrentWeapon(), rifle);
    EXPECT_EQ(soldier.shooter->ikAdjustCategory, "Rifle");

    engine::InputState& input = engine::Input::Current();
    input.SetMouseButton(0, true);
    kittest::Frames(level.client, 60);  // one second: a shot per 0.1 s
    EXPECT_EQ(tally.shots, 10);
    EXPECT_EQ(rifle->loadedRounds, 20);
    EXPECT_TRUE(soldier.shooter->IsShooting());
    ASSERT_EQ(kicks.size(), 10U);
    EXPECT_FLOAT_EQ(kicks[0], 0.8f);  // hip fire kicks with the unscoped recoil
    EXPECT_NEAR(soldier.input->cameraPitch, -8.0f, 1e-3f);
    EXPECT_GT(soldier.input->aimTimer, 0.0f);  // arms raised after hip fire
    EXPECT_EQ(soldier.shooter->ammoDisplay.rightLoaded, 20);
    EXPECT_EQ(soldier.shooter->ammoDisplay.rightSpare, 40);

    kittest::Frames(level.client, 150);  // the clip runs dry at 2.9 s; the reload takes 2 s
    EXPECT_EQ(tally.shots, 30);
    EXPECT_EQ(tally.clicks, 0);  // a reload in progress is not a click
    EXPECT_EQ(tally.reloadsStarted, 1);
    EXPECT_TRUE(soldier.shooter->IsReloading());
    EXPECT_TRUE(soldier.input->isReloading);
    input.SetMouseButton(0, false);
    level.Run(2.2);
    EXPECT_FALSE(soldier.shooter->IsShooting());
    EXPECT_EQ(tally.reloadsFinished, 1);
    EXPECT_EQ(rifle->loadedRounds, 30);
    EXPECT_EQ(soldier.shooter->CountOfAmmo(102), 10);
    EXPECT_EQ(soldier.shooter->ammoDisplay.rightLoaded, 30);
    EXPECT_EQ(soldier.shooter->ammoDisplay.rightSpare, 10);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
}

// Tapping the pistol's trigger fires once per press, never faster than its rate of fire; the
// empty clip reloads while rounds are carried and clicks once they are gone.
TEST(ShooterManager, PistolTapsFireOncePerPressAtMostAtItsRateAndClickWhenOutOfRounds) {
    kittest::CombatLevel level;
    kittest::LogCapture log;
    kittest::CombatLevel::Soldier soldier = level.MakeSoldier("Player", {-15, 0, -18});
    const Ref<kit::ShooterWeapon> pistol = soldier.EquipGun("Templates/Weapons/Pistol");
    ASSERT_TRUE(pistol);
    soldier.CarryAmmo(101, 12);
    Tally tally;
    Watch(pistol, soldier.shooter, tally);
    level.Run(0.3);

    engine::InputState& input = engine::Input::Current();
    const auto tap = [&] {
        input.SetMouseButton(0, true);
        kittest::Frames(level.client, 1);
        input.SetMouseButton(0, false);
        kittest::Frames(level.client, 1);
    };
    for (int i = 0; i < 30; ++i) tap();  // one second of taps, one every other frame
    EXPECT_EQ(tally.shots, 4);          // at frames 0, 16, 32 and 48: one per 0.25 s
    input.SetMouseButton(0, true);      // frame 60: too early after the shot at 48, refused
    level.Run(1.0);                     // held: a pistol does not fire again
    input.SetMouseButton(0, false);
    EXPECT_EQ(tally.shots, 4);
    kittest::Frames(level.client, 1);
    input.SetMouseButton(0, true);
    level.Run(0.5);
    input.SetMouseButton(0, false);
    EXPECT_EQ(tally.shots, 5);

    while (tally.shots < 12) tap();
    EXPECT_EQ(pistol->loadedRounds, 0);
    kittest::Frames(level.client, 1);
    EXPECT_TRUE(soldier.shooter->IsReloading());
    level.Run(1.4);
    EXPECT_EQ(tally.reloadsFinished, 1);
    EXPECT_EQ(pistol->loadedRounds, 12);
    EXPECT_EQ(soldier.shooter->CountOfAmmo(101), 0);

    while (tally.shots < 24) tap();
    level.Run(0.3);
    for (int i = 0; i < 3; ++i) {
        tap();
        level.Run(0.3);
    }
    EXPECT_EQ(tally.shots, 24);
    EXPECT_EQ(tally.clicks, 3);
    EXPECT_EQ(tally.reloadsStarted, 1);  // nothing left to reload from
    EXPECT_FALSE(soldier.shooter->IsReloading());
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
}

// Reloads take what the clip has room for from the carried rounds, whole or one at a time;
// refused reloads change nothing; a gun that never reloads refills straight from the carried
// rounds when it fires.
TEST(ShooterManager, ReloadsFillTheClipFromCarriedRounds) {
    kittest::CombatLevel level;
    kittest::LogCapture log;
    struct Case {
        std::string_view name;
        int loaded;
        int carried;
        bool infinite;
        bool oneAtATime;
        bool usesReload;
        bool starts;
        int loadedAfter;
        int carriedAfter;
        int steps;  // reload-time steps the reload takes
    };
    const Case cases[] = {
        {"whole clip", 5, 40, false, false, true, true, 30, 15, 1},
        {"short of rounds", 5, 10, false, false, true, true, 15, 0, 1},
        {"full clip", 30, 40, false, false, true, false, 30, 40, 1},
        {"nothing carried", 5, 0, false, false, true, false, 5, 0, 1},
        {"infinite", 5, 0, true, false, true, true, 30, 0, 1},
        {"one at a time", 27, 2, false, true, true, true, 29, 0, 2},
        {"one at a time to full", 27, 10, false, true, true, true, 30, 7, 3},
        {"never reloads", 5, 40, false, false, false, false, 5, 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kittest::CombatLevel::Soldier soldier = level.MakeSoldier(std::string(c.name), {-15, 0, -18});
        const Ref<kit::ShooterWeapon> rifle = soldier.EquipGun("Templates/Weapons/AssaultRifle");
        if (c.carried > 0) soldier.CarryAmmo(102, c.carried);
        rifle->loadedRounds = c.loaded;
        rifle->infiniteAmmo = c.infinite;
        rifle->reloadOneAtATime = c.oneAtATime;
        rifle->usesReload = c.usesReload;
        rifle->reloadTime = 0.5f;
        int started = 0;
        rifle->reloadStarted.AddListener([&started] { ++started; });
        int finished = 0;
        rifle->reloadFinished.AddListener([&finished] { ++finished; });
        EXPECT_EQ(soldier.shooter->ReloadWeapon(), c.starts);
        EXPECT_EQ(soldier.shooter->IsReloading(), c.starts);
        if (c.steps > 1) {
            level.Run(0.6);
            EXPECT_EQ(rifle->loadedRounds, c.loaded + 1);  // the first round is in
            EXPECT_TRUE(soldier.shooter->IsReloading());
        }
        level.Run(0.5 * c.steps + 0.3);
        EXPECT_FALSE(soldier.shooter->IsReloading());
        EXPECT_EQ(started, c.starts ? 1 : 0);
        EXPECT_EQ(finished, c.starts ? 1 : 0);
        EXPECT_EQ(rifle->loadedRounds, c.loadedAfter);
        EXPECT_EQ(soldier.shooter->CountOfAmmo(102), c.carriedAfter);
        engine::Destroy(soldier.body->Owner());
        kittest::Frames(level.client, 1);
    }

    // A gun that never reloads takes a clip's worth of carried rounds when it fires empty.
    kittest::CombatLevel::Soldier soldier = level.MakeSoldier("Refill", {-15, 0, -18});
    const Ref<kit::ShooterWeapon> rifle = soldier.EquipGun("Templates/Weapons/AssaultRifle");
    soldier.CarryAmmo(102, 20);
    rifle->usesReload = false;
    rifle->loadedRounds = 0;
    level.Run(0.2);  // controller-driven: refilled without a reload
    EXPECT_EQ(rifle->loadedRounds, 20);
    EXPECT_EQ(soldier.shooter->CountOfAmmo(102), 0);
    EXPECT_TRUE(soldier.shooter->Shoot({-15, 1.5f, 0}, false));
    EXPECT_EQ(rifle->loadedRounds, 19);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
}

// A cancelled reload keeps the rounds already in and adds no more; a shot during a one-at-a-time
// reload cancels it and fires.
TEST(ShooterManager, CancelledReloadsKeepWhatIsInAndAShotCancelsARoundByRoundReload) {
    kittest::CombatLevel level;
    kittest::CombatLevel::Soldier soldier = level.MakeSoldier("Player", {-15, 0, -18});
    const Ref<kit::ShooterWeapon> rifle = soldier.EquipGun("Templates/Weapons/AssaultRifle");
    soldier.CarryAmmo(102, 10);
    rifle->reloadOneAtATime = true;
    rifle->reloadTime = 0.5f;
    rifle->loadedRounds = 20;
    int cancelled = 0;
    soldier.shooter->reloadCancelled.AddListener([&cancelled] { ++cancelled; });
    level.Run(0.2);

    ASSERT_TRUE(soldier.shooter->ReloadWeapon());
    level.Run(0.6);
    EXPECT_EQ(rifle->loadedRounds, 21);
    const engine::RoutineHandle cancel = soldier.shooter->StartRoutine(soldier.shooter->CancelReload(true));
    EXPECT_FALSE(soldier.shooter->IsReloading());
    EXPECT_EQ(cancelled, 1);
    level.Run(1.5);
    EXPECT_TRUE(cancel.IsDone());
    EXPECT_EQ(rifle->loadedRounds, 21);
    EXPECT_EQ(soldier.shooter->CountOfAmmo(102), 9);

    ASSERT_TRUE(soldier.shooter->ReloadWeapon());
    level.Run(0.1);
    EXPECT_TRUE(soldier.shooter->Shoot({-15, 1.5f, 0}, false));
    EXPECT_FALSE(soldier.shooter->IsReloading());
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(rifle->loadedRounds, 20);  // 21, one fired
    level.Run(1.0);
    EXPECT_EQ(rifle->loadedRounds, 20);

    // A whole-clip reload refuses shots until it is done.
    rifle->reloadOneAtATime = false;
    ASSERT_TRUE(soldier.shooter->ReloadWeapon());
    EXPECT_FALSE(soldier.shooter->Shoot({-15, 1.5f, 0}, false));
    EXPECT_EQ(rifle->loadedRounds, 20);
}

// Guns go into either hand by object without being moved; none empties the hand; the right hand
// is the current one; an object without a gun changes nothing. The displays follow, unless
// switched off; a manager not driven by its controller neither reloads nor loads IK by itself.
TEST(ShooterManager, EquipsByObjectPerHandAndTellsTheDisplays) {
    kittest::CombatLevel level;
    kittest::LogCapture log;
    kittest::CombatLevel::Soldier soldier = level.MakeSoldier("Player", {-15, 0, -18});
    const Ref<kit::ShooterManager>& manager = soldier.shooter;
    std::vector<std::pair<Ref<SceneObject>, bool>> equips;
    manager->weaponEquipped.AddListener([&equips](const Ref<SceneObject>& o, bool on) { equips.emplace_back(o, on); });
    int displays = 0;
    manager->ammoDisplayChanged.AddListener([&displays](const kit::AmmoDisplay&) { ++displays; });

    const Ref<kit::ShooterWeapon> rifle = soldier.EquipGun("Templates/Weapons/AssaultRifle");
    const Ref<SceneObject> rifleParent = rifle->Owner()->GetTransform().Parent();
    const Ref<SceneObject> pistolObject =
        engine::Clone(engine::Builtin::Load<SceneObject>("Templates/Weapons/Pistol"), soldier.body->Owner());
    manager->SetLeftWeapon(pistolObject);
    EXPECT_EQ(manager->leftWeapon, pistolObject->Get<kit::ShooterWeapon>());
    EXPECT_EQ(manager->CurrentWeapon(), rifle);
    EXPECT_FALSE(manager->IsLeftWeapon());
    EXPECT_EQ(rifle->Owner()->GetTransform().Parent(), rifleParent);
    EXPECT_EQ(pistolObject->GetTransform().Parent(), soldier.body->Owner());
    EXPECT_TRUE(manager->ammoDisplay.leftShown);
    EXPECT_EQ(manager->ammoDisplay.leftLoaded, 12);
    EXPECT_EQ(manager->ammoDisplay.rightLoaded, 30);

    const Ref<SceneObject> rock = SceneObject::Create("Rock");
    manager->SetRightWeapon(rock);
    EXPECT_EQ(manager->rightWeapon, rifle);
    EXPECT_TRUE(log.Contains("Rock holds no gun"));
    manager->SetRightWeapon({});
    EXPECT_FALSE(manager->rightWeapon);
    EXPECT_EQ(manager->CurrentWeapon(), manager->leftWeapon);
    EXPECT_TRUE(manager->IsLeftWeapon());
    EXPECT_FALSE(manager->ammoDisplay.rightShown);
    ASSERT_EQ(equips.size(), 3U);
    EXPECT_EQ(equips[0], std::make_pair(rifle->Owner(), true));
    EXPECT_EQ(equips[1], std::make_pair(pistolObject, true));
    EXPECT_EQ(equips[2], std::make_pair(rifle->Owner(), false));
    EXPECT_EQ(displays, 3);
    manager->HideAmmoDisplay();
    EXPECT_FALSE(manager->ammoDisplay.leftShown);

    manager->showAmmoDisplay = false;
    manager->controllerDriven = false;
    manager->SetRightWeapon(rifle->Owner());
    EXPECT_EQ(manager->ikAdjustCategory, "Pistol");  // kept from the pistol
    soldier.CarryAmmo(102, 30);
    rifle->loadedRounds = 0;
    level.Run(0.5);
    EXPECT_FALSE(manager->IsReloading());
    EXPECT_EQ(displays, 4);  // the hide above; nothing since

    // The hip-fire offset stays within its radius per 10 m of distance and is not always zero.
    const glm::vec3 aim = rifle->MuzzlePosition() + glm::vec3(0, 0, 20);
    float largest = 0.0f;
    for (int i = 0; i < 200; ++i) largest = std::max(largest, glm::length(manager->HipFirePrecisionOffset(aim)));
    EXPECT_GT(largest, 0.0f);
    EXPECT_LE(largest, manager->hipFirePrecision * 2.0f + 1e-4f);
}
