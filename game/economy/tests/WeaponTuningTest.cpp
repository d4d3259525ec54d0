// The weapon tuning panel on a held gun: it only runs in a death match with bots (and puts the
// match limits back when it goes), edits and stores the handling values per weapon, refuses
// values the gun cannot take, and offers every weapon in the match loadout.
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/economy/Loadout/InGameLoadoutPopup.h>
#include <game/economy/Loadout/WeaponSettingPanel.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/player/DeathMatch/MyPlayerController.h>

#include <base/Log.h>
#include <character/AimCanvas.h>
#include <character/Inventory.h>
#include <character/Item.h>
#include <character/ShooterManager.h>
#include <character/ShooterWeapon.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/Preferences.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// What MakeRange hands back to a test. The level, the player and the inventory are not in it; a
// test reaches the player through LevelManager::instance. The panel stays unset when MakeRange is
// called with false.
struct Range {
    Ref<WeaponSettingPanel> panel;
    Ref<kit::ShooterWeapon> gun;
    Ref<kit::AimCanvas> reticle;
};

/// The local player of a level, an M416 in its hand, and the panel with all its fields.
Range MakeRange(bool withPanel = true) {
    // The level and player objects are switched off before a component is added, so neither
    // LevelManager nor MyPlayerController ever sits on an active object during the set-up.
    const Ref<SceneObject> levelObject = SceneObject::Create("Level");
    levelObject->SetActive(false);
    LevelManager::instance = levelObject->AddComponent<LevelManager>();
    const Ref<SceneObject> playerObject = SceneObject::Create("Player");
    playerObject->SetActive(false);
    const Ref<MyPlayerController> player = playerObject->AddComponent<MyPlayerController>();
    const Ref<kit::Inventory> inventory = playerObject->AddComponent<kit::Inventory>();
    const Ref<kit::EquipArea> area = playerObject->AddComponent<kit::EquipArea>();
    // Two slots, of which only slot 0 is filled, and it is filled before it is selected. The
    // item's id is the number of WeaponIdName::M416, and the tests expect "M416" both as the
    // panel's title and as the start of each stored key.
    area->slots.resize(2);
    const auto item = engine::MakeRef<kit::Item>();
    item->id = static_cast<int>(WeaponIdName::M416);
    area->slots[0].item = item;
    area->Select(0);
    inventory->areas = {area};
    Range range;
    // The gun is a child of "Hands", the object that carries the ShooterManager. The last test
    // goes from the gun to its parent to find that manager again, so this nesting has to stay.
    const Ref<SceneObject> hands = SceneObject::Create("Hands", playerObject);
    const Ref<kit::ShooterManager> shooter = hands->AddComponent<kit::ShooterManager>();
    range.gun = SceneObject::Create("M416", hands)->AddComponent<kit::ShooterWeapon>();
    shooter->rightWeapon = range.gun;
    range.reticle = SceneObject::Create("Aim", playerObject)->AddComponent<kit::AimCanvas>();
    LevelManager::instance->localPlayerController = player;
    // The gun, the reticle and the local player are already in place here; only the panel is left
    // out.
    if (!withPanel) return range;
    const Ref<SceneObject> root = SceneObject::Create("WeaponSettingPanel");
    range.panel = root->AddComponent<WeaponSettingPanel>();
    // Both helpers hold root by reference, so they are usable only inside this function. The name
    // goes to the child object alone; the panel finds its fields through the assignments below.
    const auto field = [&root](const char* name) { return SceneObject::Create(name, root)->AddComponent<ui::TextField>(); };
    const auto toggle = [&root](const char* name) { return SceneObject::Create(name, root)->AddComponent<ui::Toggle>(); };
    Ref<WeaponSettingPanel>& p = range.panel;
    p->weaponBtn = SceneObject::Create("WeaponButton", root);
    p->weaponName = SceneObject::Create("Name", root)->AddComponent<ui::Label>();
    p->shootFrequency = field("shootFrequency");
    p->reloadTime = field("reloadTime");
    p->projectilePerShot = field("projectilePerShot");
    p->dispersion = field("dispersion");
    p->damageByDistance = toggle("damageByDistance");
    p->minDistanceToDamage = field("minDistanceToDamage");
    p->maxDistanceToDamage = field("maxDistanceToDamage");
    p->minDamage = field("minDamage");
    p->maxDamage = field("maxDamage");
    p->recoilRight = field("recoilRight");
    p->recoilLeft = field("recoilLeft");
    p->recoilUp = field("recoilUp");
    p->recoilRightScope = field("recoilRightScope");
    p->recoilLeftScope = field("recoilLeftScope");
    p->recoilUpScope = field("recoilUpScope");
    p->cameraShakeEnable = toggle("cameraShakeEnable");
    p->roughness = field("roughness");
    p->magnitude = field("magnitude");
    p->fadeIn = field("fadeIn");
    p->fadeOut = field("fadeOut");
    p->crossHairId = SceneObject::Create("crossHairId", root)->AddComponent<ui::Label>();
    p->crossHairScale = field("crossHairScale");
    p->crossHairspeed = field("crossHairspeed");
    return range;
}

// Both instances are static and would outlive the objects of one client run, so each test calls
// this as its last step inside the run. Otherwise the next test could start with the level or HUD
// of the one before.
void Clear() {
    LevelManager::instance = {};
    LevelUI::instance = {};
}

TEST(WeaponTuning, OnlyABotDeathMatchBecomesAPracticeRangeAndItsLimitsComeBack) {
    struct Case {
        bool bots;
        GameMode mode;
        bool range;
    };
    // Only bots together with DeathMatch expects a range; each other case breaks one of the two
    // conditions.
    for (const Case& c : {Case{true, GameMode::DeathMatch, true}, Case{false, GameMode::DeathMatch, false},
                          Case{true, GameMode::StoryMode, false}, Case{true, GameMode::MineralHuntMode, false}}) {
        RunGameClient([&c](engine::Client& client) {
            // Mode, bot flag and limits are set before the panel exists, because the first short
            // Advance is already expected to have replaced the limits. The values 3 and 90 differ
            // from the range's 30000 and 600000, so a missed change or a missed restore shows up.
            GameManager::currentGameHasBotPlayer = c.bots;
            GameManager::currentGameMode(c.mode);
            GameManager::DeathMatchTargetKill = 3;
            GameManager::DeathMatchTimeInSeconds = 90;
            const Range range = MakeRange();
            client.Advance(0.02);
            EXPECT_EQ(GameManager::DeathMatchTargetKill, c.range ? 30000 : 3);
            EXPECT_EQ(GameManager::DeathMatchTimeInSeconds, c.range ? 600000 : 90);
            // The button is hidden at first in every case, even in the range where the limits have
            // already changed. Only after a further 3.2 seconds may it appear, and only for a
            // range.
            EXPECT_FALSE(range.panel->weaponBtn->IsActiveSelf());
            Play(client, 3.2);
            EXPECT_EQ(range.panel->weaponBtn->IsActiveSelf(), c.range);
            // No frame passes between this and the checks, so the panel has to put the limits back
            // during its own destruction. In the three cases without a range the same checks show
            // that it leaves them alone.
            engine::DestroyNow(range.panel->Owner());
            EXPECT_EQ(GameManager::DeathMatchTargetKill, 3) << "the limits are the settings' again";
            EXPECT_EQ(GameManager::DeathMatchTimeInSeconds, 90);
            Clear();
        });
    }
}

TEST(WeaponTuning, ValuesAreAppliedToTheHeldGunAndStoredPerWeapon) {
    RunGameClient([](engine::Client& client) {
        const Range range = MakeRange();
        client.Advance(0.02);
        // Written straight to the gun, not through the panel, so the "1.5" and the switched-on
        // toggle below prove that opening the popup reads the held gun.
        range.gun->handling.recoilUp = 1.5f;
        range.gun->handling.cameraShake = true;
        range.panel->OpenPopup();
        EXPECT_EQ(range.panel->weaponName->Text(), "M416");
        EXPECT_EQ(range.panel->recoilUp->Text(), "1.5");
        EXPECT_TRUE(range.panel->cameraShakeEnable->IsOn());

        // 2.25 and 1.5 are exact in binary floating point, so the text comparisons here do not
        // depend on rounding. The projectile count is a whole number, hence "3".
        range.panel->recoilUp->SetText("2.25");
        range.panel->projectilePerShot->SetText("3");
        range.panel->cameraShakeEnable->SetIsOn(false);
        range.panel->crossHairScale->SetText("3");
        range.panel->ApplySetting();
        EXPECT_FLOAT_EQ(range.gun->handling.recoilUp, 2.25f);
        EXPECT_EQ(range.gun->projectilesPerShot, 3);
        EXPECT_FALSE(range.gun->handling.cameraShake);
        // The crosshair scale goes to the reticle and not to the gun. It is not among the stored
        // keys counted below.
        EXPECT_FLOAT_EQ(range.reticle->maxReticleScale, 3);
        EXPECT_EQ(engine::Preferences::GetString("M416_recoilUp"), "2.25");
        EXPECT_EQ(engine::Preferences::GetString("M416_projectilePerShot"), "3");
        // The default of -1 tells a missing key apart from a toggle stored as off, which is 0.
        EXPECT_EQ(engine::Preferences::GetInt("M416_cameraShakeEnable", -1), 0);
        // Only four controls were changed, yet one apply must store all twenty handling values
        // listed here. A failure shows how many are missing, not which.
        int stored = 0;
        for (const char* suffix : {"_shootFrequency", "_reloadTime", "_projectilePerShot", "_dispersion", "_damageByDistance",
                                   "_minDistanceToDamage", "_maxDistanceToDamage", "_minDamage", "_maxDamage", "_recoilRight",
                                   "_recoilLeft", "_recoilUp", "_recoilRightScope", "_recoilLeftScope", "_recoilUpScope",
                                   "_cameraShakeEnable", "_roughness", "_magnitude", "_fadeIn", "_fadeOut"}) {
            stored += engine::Preferences::HasKey(std::string("M416") + suffix) ? 1 : 0;
        }
        EXPECT_EQ(stored, 20);

        // Loading shows what was stored; nothing is applied until the next apply.
        range.panel->recoilUp->SetText("9");
        // Sets the toggle without its change event, so the panel hears nothing of it and the later
        // "off" can come only from the load.
        range.panel->cameraShakeEnable->SetIsOnWithoutNotify(true);
        range.panel->LoadLastSetting();
        EXPECT_EQ(range.panel->recoilUp->Text(), "2.25");
        EXPECT_FALSE(range.panel->cameraShakeEnable->IsOn());
        EXPECT_FLOAT_EQ(range.gun->handling.recoilUp, 2.25f);
        Clear();
    });
}

TEST(WeaponTuning, ValuesTheGunCannotTakeAreRefusedTypedOrStored) {
    RunGameClient([](engine::Client& client) {
        const Range range = MakeRange();
        client.Advance(0.02);
        // Fills the fields from the gun before its shot frequency is noted for the comparison
        // after the loop.
        range.panel->LoadSetting();
        const float frequency = range.gun->shotFrequency;
        struct Case {
            Ref<ui::TextField> field;
            const char* text;
        };
        // Besides plain text and negative numbers the list holds "nan" and "inf", which the
        // standard float parsers accept, so a successful parse alone is not enough. "0" is refused
        // as a shot frequency, and "1.5" as a count of projectiles.
        for (const Case& c : {Case{range.panel->shootFrequency, "0"}, Case{range.panel->shootFrequency, "fast"},
                              Case{range.panel->reloadTime, "-1"}, Case{range.panel->dispersion, "nan"},
                              Case{range.panel->projectilePerShot, "1.5"}, Case{range.panel->fadeOut, "inf"},
                              Case{range.panel->minDamage, "-4"}}) {
            // Every field goes back to the gun's values first, so each round has exactly one bad
            // entry.
            range.panel->LoadSetting();
            c.field->SetText(c.text);
            // A new capture for each round, so a case cannot pass on the error logged by the one
            // before.
            base::LogCapture log;
            range.panel->ApplySetting();
            EXPECT_TRUE(log.Contains("is not a usable value", base::LogLevel::Error)) << c.text;
            EXPECT_NE(c.field->Text(), c.text) << "the field shows the gun's own value again";
        }
        EXPECT_FLOAT_EQ(range.gun->shotFrequency, frequency);
        EXPECT_GE(range.gun->projectilesPerShot, 1);

        // A damaged stored value is left out when loading; an untuned weapon changes nothing.
        engine::Preferences::SetString("M416_reloadTime", "-3");
        // The field holds 1.25 while the store holds -3. The load must name the key in its error
        // and leave the field at 1.25, neither showing -3 nor clearing it.
        range.panel->reloadTime->SetText("1.25");
        base::LogCapture log;
        range.panel->LoadLastSetting();
        EXPECT_TRUE(log.Contains("M416_reloadTime", base::LogLevel::Error));
        EXPECT_EQ(range.panel->reloadTime->Text(), "1.25");
        // With every key gone the weapon counts as untuned, and "0.7" must survive the load: a
        // missing key means "leave the field", not "use a default".
        engine::Preferences::DeleteAll();
        range.panel->recoilLeft->SetText("0.7");
        range.panel->LoadLastSetting();
        EXPECT_EQ(range.panel->recoilLeft->Text(), "0.7");
        Clear();
    });
}

TEST(WeaponTuning, WithoutAPlayerOrAGunThePanelStaysClosedAndTheRangeOffersEveryWeapon) {
    RunGameClient([](engine::Client& client) {
        GameManager::currentGameHasBotPlayer = true;
        GameManager::currentGameMode(GameMode::DeathMatch);
        const Range range = MakeRange();
        const Ref<SceneObject> hud = SceneObject::Create("HUD");
        hud->SetActive(false);
        LevelUI::instance = hud->AddComponent<LevelUI>();
        const Ref<SceneObject> loadoutObject = SceneObject::Create("InGameLoadout");
        loadoutObject->SetActive(false);
        LevelUI::instance->inGameLoadoutPopup = loadoutObject->AddComponent<InGameLoadoutPopup>();
        // The list must hold something beforehand, or finding it empty later would prove nothing.
        EXPECT_FALSE(LevelUI::instance->inGameLoadoutPopup->hideWeaponList.empty());
        // Attached before the first Advance. Its isOpen flag is how the checks below tell whether
        // OpenPopup went through.
        range.panel->popup = SceneObject::Create("Popup")->AddComponent<AnimPopup>();
        client.Advance(0.02);
        Play(client, 3.2);
        EXPECT_TRUE(LevelUI::instance->inGameLoadoutPopup->hideWeaponList.empty()) << "Oprator and CSRX300 are offered too";

        // Empties the right hand through the manager on the gun's parent; the gun object itself
        // stays in the scene.
        range.gun->Owner()->GetTransform().Parent()->Get<kit::ShooterManager>()->rightWeapon = {};
        range.panel->OpenPopup();
        EXPECT_FALSE(range.panel->popup->isOpen) << "no gun in hand";
        // The hand is still empty from the step before; now the player is missing as well, and
        // OpenPopup has to cope with that too.
        LevelManager::instance->localPlayerController = {};
        range.panel->OpenPopup();
        EXPECT_FALSE(range.panel->popup->isOpen) << "no player";
        Clear();
    });
}

}  // namespace
}  // namespace game::test
