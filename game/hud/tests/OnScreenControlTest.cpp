// The touch-control rules on the shipped HUD template: which controls show and which of the
// character's inputs listen, for each player state and switch.
#include <game/core/GameManager.h>
#include <game/hud/OnScreenControlInventory.h>
#include <game/hud/LevelUI.h>
#include <game/hud/OnScreenControlManager.h>
#include <game/hud/UIMap/MiniMapManager.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/HealthController.h>
#include <game/player/MP_vParachuteController.h>
#include <game/player/MP_vThrowManager.h>

#include <character/Inventory.h>
#include <character/Item.h>
#include <character/ItemManager.h>
#include <character/ShooterManager.h>
#include <character/ShooterMeleeInput.h>
#include <character/ShooterWeapon.h>
#include <engine/content/AssetViews.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/render/Texture.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>

#include "../../tests/TestClient.h"

namespace game {
namespace {

using engine::Ref;
using engine::SceneObject;

// A level whose setup does nothing, so the tests can put their own player into it without the
// death-match setup running alongside.
class QuietLevel final : public LevelManagerDeathMatch {
public:
    // The co_return makes this a coroutine that ends at its first run. With an empty body it would
    // be a plain function that returns no Routine.
    engine::Routine SetupingLevel() override { co_return; }
};

// Adds nothing to the parent controller. It serves the rows that need neither the plane nor the
// context button, which belong to MyPlayerController.
class TestPlayer final : public PlayerControllerParent {};

/// What the rules read, set up for one row.
struct State {
    // The rows fill these members with designated initializers, which C++ accepts in declaration
    // order only. Moving a member can therefore break rows that name it, and a new one needs a
    // default that leaves existing rows unchanged.
    bool player = true;
    bool dead = false;
    bool gun = false;
    bool aiming = false;
    bool parachute = false;
    bool plane = false;
    // Has an effect only in rows that also set plane or special, because the human controller that
    // stores it is created just for those.
    bool jumpWindow = false;
    /// The context button offered, for this action.
    std::optional<SpecialAction> special = std::nullopt;
    bool allOff = false;
    bool minimapOff = false;
    bool spectator = false;
    bool autoShoot = false;
    bool desktop = false;
    GameMode mode = GameMode::DeathMatch;
    int tutorialPart = -1;  // -1: no tutorial
};

/// The local player as the controls see it: health, input, shooter and item managers, a throw
/// and a parachute part, and the controls it carries.
struct Player {
    // Puts the parts together in the order they depend on each other: controller, health and input
    // on the player object, then weapon, inventory area, throw, parachute and controls on
    // children. The state's values are written straight into the fields, with no play in between.
    explicit Player(const State& s) {
        object = SceneObject::Create("Player");
        // The plane ride and the context button are the human player's state.
        if (s.plane || s.special) {
            human = object->AddComponent<MyPlayerController>();
            human->isTravelInPlane = s.plane;
            human->canParachuteJump = s.jumpWindow;
            // The action is offered through the controller's own method and not by setting a
            // field, so its side effects take place as well.
            if (s.special) human->SetSpecialAction(*s.special, true);
            controller = human;
        } else {
            controller = object->AddComponent<TestPlayer>();
        }
        // Matches the id given to GameManager::UserId in the test, which marks this player as the
        // local one.
        controller->userId = "A";
        controller->healthController = object->AddComponent<HealthController>();
        input = object->AddComponent<kit::ShooterMeleeInput>();
        shooter = object->AddComponent<kit::ShooterManager>();
        items = object->AddComponent<kit::ItemManager>();
        inventory = object->AddComponent<kit::Inventory>();
        items->inventory = inventory;
        const auto weaponObject = SceneObject::Create("Rifle");
        weaponObject->GetTransform().SetParent(object);
        shooter->rightWeapon = weaponObject->AddComponent<kit::ShooterWeapon>();
        const auto areaObject = SceneObject::Create("Weapons");
        areaObject->GetTransform().SetParent(object);
        const auto area = areaObject->AddComponent<kit::EquipArea>();
        area->inventory = inventory;
        // Each player gets one slot with an item and a weapon object, armed or not. What sets the
        // gun rows apart is the selection of slot 0 below.
        area->slots.resize(1);
        area->slots[0].item = engine::MakeRef<kit::Item>();
        inventory->areas = {area};
        if (s.gun) area->Select(0);
        const auto throwObject = SceneObject::Create("Throw");
        throwObject->GetTransform().SetParent(object);
        throwManager = throwObject->AddComponent<MP_vThrowManager>();
        throwManager->isAiming = s.aiming;
        const auto parachuteObject = SceneObject::Create("Parachute");
        parachuteObject->GetTransform().SetParent(object);
        parachute = parachuteObject->AddComponent<MP_vParachuteController>();
        parachute->usingParachute = s.parachute;
        const auto controlsObject = SceneObject::Create("PlayerControls");
        controlsObject->GetTransform().SetParent(object);
        controls = controlsObject->AddComponent<OnScreenControlInventory>();
        // The loop goes over the addresses of the four fields, so each new object is stored in the
        // controls component itself. Iterating over the references by value would fill copies.
        for (auto* slot : {&controls->inventoryBtn, &controls->gun1Btn, &controls->gun2Btn, &controls->throwObjectUi}) {
            *slot = SceneObject::Create("Control");
            (*slot)->GetTransform().SetParent(controlsObject);
        }
        controls->inventoryBtn->SetName("inventory");
        controls->gun1Btn->SetName("gun1");
        controls->gun2Btn->SetName("gun2");
        controls->throwObjectUi->SetName("throw");
        // Health is set to 0 directly rather than through damage, so no hit or death handling is
        // started by this line.
        if (s.dead) controller->healthController->currentHealth = 0;
    }
    Ref<SceneObject> object;
    Ref<PlayerControllerParent> controller;
    // Empty unless the row sets plane or special, so it has to be checked before use.
    Ref<MyPlayerController> human;
    Ref<kit::ShooterMeleeInput> input;
    Ref<kit::ShooterManager> shooter;
    Ref<kit::ItemManager> items;
    Ref<kit::Inventory> inventory;
    Ref<MP_vThrowManager> throwManager;
    Ref<MP_vParachuteController> parachute;
    Ref<OnScreenControlInventory> controls;
};

// One line of the table: the state to set up and the two results to compare. The sets hold names
// from this test and not object names, and both are complete, so an extra control fails a row just
// as a missing one does.
struct Row {
    const char* name;
    State state;
    /// The controls shown, by name, and the inputs on.
    std::set<std::string> shown;
    std::set<std::string> inputs;
};

// A missing sprite gets a name of its own, so a comparison can report it in place of reading
// through a null pointer.
std::string NameOf(const std::shared_ptr<const engine::Sprite>& sprite) { return sprite ? sprite->name : "(none)"; }

// A std::set is sorted, so equal sets give equal strings whatever order the names went in: move
// and jump become "jump move ". Comparing strings keeps the failure message readable.
std::string Join(const std::set<std::string>& names) {
    std::ostringstream out;
    for (const auto& n : names) out << n << ' ';
    return out.str();
}

// Every row runs in a client of its own: build the HUD and the player, apply the switches, then
// collect what is shown and what listens. The shown controls and the inputs are checked apart, as
// they can differ: the desktop row hides the touch buttons while its inputs stay on.
TEST(TouchControls, ShowAndListenByThePlayersStateAndTheSwitches) {
    const std::set<std::string> move = {"jump", "crouch", "move"};
    const std::set<std::string> slots = {"gun1", "gun2", "throw"};
    // Takes the first set by value, so the union is built in a copy and the shared base sets stay
    // as they are.
    const auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    // What a living, unarmed player sees in a death match. Most rows below are this set with a few
    // names added or removed.
    const std::set<std::string> base = {"other", "healthBar", "minimap", "jump", "crouch", "analog", "gun1", "gun2", "throw"};
    const std::set<std::string> armed = with(base, {"shoot", "shoot2", "reload", "scope"});
    const std::set<std::string> armedInputs = with(move, {"fire", "reload", "scope"});
    // A few rows show the rules meeting. Auto-shoot takes away both shoot buttons but leaves the
    // fire input on. Aiming a throwable brings the shoot buttons without reload or scope. The
    // parachute overrides a held gun, and death overrides an offered action.
    const std::vector<Row> rows = {
        {"no local player", {.player = false}, {"other"}, {}},
        {"dead", {.dead = true, .gun = true}, {"other"}, {}},
        {"alive without a gun", {}, base, move},
        {"holding a gun", {.gun = true}, armed, armedInputs},
        {"auto-shoot with a gun", {.gun = true, .autoShoot = true}, with(base, {"reload", "scope"}), armedInputs},
        {"aiming a throwable", {.aiming = true}, with(base, {"shoot", "shoot2"}), with(move, {"fire"})},
        {"on the parachute", {.gun = true, .parachute = true}, {"other", "minimap", "analog"}, {"move"}},
        {"in the plane before the jump window", {.gun = true, .plane = true}, {"other", "minimap"}, {}},
        {"in the plane in the jump window", {.gun = true, .plane = true, .jumpWindow = true}, {"other", "minimap", "jump"}, {"jump"}},
        {"at a creature to capture", {.special = SpecialAction::CaptureMonster}, with(base, {"special"}), with(move, {"special"})},
        {"at a mineral, holding a gun", {.gun = true, .special = SpecialAction::CollectMineral}, with(armed, {"special"}),
         with(armedInputs, {"special"})},
        {"at an item, dead", {.dead = true, .special = SpecialAction::CollectableItem}, {"other"}, {}},
        {"at an item on the parachute", {.parachute = true, .special = SpecialAction::CollectableItem}, {"other", "minimap", "analog"},
         {"move"}},
        {"everything off", {.gun = true, .allOff = true}, {}, {}},
        {"spectating", {.player = false, .spectator = true}, {}, {}},
        {"desktop build", {.gun = true, .desktop = true}, {"other", "healthBar", "minimap", "gun1", "gun2", "throw"}, armedInputs},
        {"mini map off", {.gun = true, .minimapOff = true}, [&] { auto s = armed; s.erase("minimap"); return s; }(), armedInputs},
        {"survival", {.gun = true, .mode = GameMode::SurvivalMode}, with(armed, {"inventory"}), with(armedInputs, {"inventory"})},
        {"tutorial step 0", {.gun = true, .tutorialPart = 0}, {"other", "healthBar", "minimap"}, {"camera"}},
        {"tutorial step 1", {.gun = true, .tutorialPart = 1}, {"other", "healthBar", "minimap", "analog"}, {"camera", "move"}},
        {"tutorial step 2", {.gun = true, .tutorialPart = 2},
         {"other", "healthBar", "minimap", "analog", "shoot", "shoot2", "reload", "gun1", "gun2"}, {"camera", "move", "fire", "reload"}},
        {"tutorial step 3", {.gun = true, .tutorialPart = 3}, [&] { auto s = armed; s.erase("throw"); return s; }(),
         with(armedInputs, {"camera"})},
        {"tutorial step 4", {.gun = true, .tutorialPart = 4}, armed, with(armedInputs, {"camera"})},
    };
    for (const Row& row : rows) {
        test::RunGameClient([&](engine::Client& client) {
            const State& s = row.state;
            GameManager::UserId("A");
            // The map is a team map; the mode the rules read is set once it stands.
            GameManager::currentGameMode(GameMode::DeathMatch);
            // Both flags are static, so each row writes them anew before the HUD is created,
            // whatever the row before has left behind.
            GameManager::useSpectatorMode = s.spectator;
            GameManager::isTutorialOn = s.tutorialPart >= 0;
            const auto level = SceneObject::Create("Level")->AddComponent<QuietLevel>();
            const auto hud = engine::Clone(engine::Builtin::Load<SceneObject>("UI/TeamHUD"));
            // Lets the components of the cloned HUD start before the mode is changed and the
            // manager is looked up.
            client.Advance(0.02);
            GameManager::currentGameMode(s.mode);
            const auto managers = engine::FindObjectsOfType<OnScreenControlManager>();
            ASSERT_EQ(managers.size(), 1U);
            const Ref<OnScreenControlManager> manager = managers.front();
            // An optional lets rows without a player leave it empty. The checks further down test
            // it before they touch the player.
            std::optional<Player> player;
            if (s.player) {
                player.emplace(s);
                // The level has to know the player before UpdateLocalPlayer is called below.
                if (level) level->localPlayerController = player->controller;
            }
            // Two different sprites are used so that the icon check can tell the jump picture from
            // the parachute one.
            manager->jumpSprite = engine::Builtin::Load<engine::SpriteAsset>("Sprites/Weapons/AKM");
            manager->parachuteSprite = engine::Builtin::Load<engine::SpriteAsset>("Sprites/Weapons/Bucky");
            manager->isPcBuild = s.desktop;
            // The player is taken over first and the switches follow. The switch that turns
            // everything off comes last, so it is tested against a HUD that is otherwise fully set
            // up.
            manager->UpdateLocalPlayer();
            manager->isAutoShootEnabled(s.autoShoot);
            manager->disableMinimap(s.minimapOff);
            if (s.tutorialPart >= 0) manager->currentTutorialPart(s.tutorialPart);
            manager->disableAllControll(s.allOff);

            std::set<std::string> shown;
            const auto look = [&](const char* name, const Ref<SceneObject>& control) {
                // Looks at the control's own active flag and not at its parents. A control that is
                // not set counts as hidden.
                if (control && control->IsActiveSelf()) shown.insert(name);
            };
            // The name is added when each object in the list is active. An empty list counts as
            // not shown, so a template that lost these controls would fail and not pass unnoticed.
            bool others = !manager->otherUIControll.empty();
            for (const auto& other : manager->otherUIControll) others = others && other->IsActiveSelf();
            if (others) shown.insert("other");
            look("jump", manager->jump);
            look("crouch", manager->crouch);
            look("analog", manager->analog);
            look("healthBar", manager->healthBar);
            look("minimap", manager->minimap);
            look("shoot", manager->shoot);
            look("shoot2", manager->shoot2);
            look("reload", manager->reload);
            look("scope", manager->scopeView);
            look("special", manager->specialAction);
            if (player) {
                look("inventory", player->controls->inventoryBtn);
                look("gun1", player->controls->gun1Btn);
                look("gun2", player->controls->gun2Btn);
                look("throw", player->controls->throwObjectUi);
            }
            EXPECT_EQ(Join(shown), Join(row.shown)) << row.name;
            // Rows without a player have no inputs to look at, so they end after the check of the
            // shown controls.
            if (!player) return;
            if (manager->jumpIcon) {
                EXPECT_EQ(NameOf(manager->jumpIcon->GetSprite()), NameOf(engine::SpriteOf(s.plane ? manager->parachuteSprite : manager->jumpSprite)))
                    << row.name << ": the jump button shows the parachute in the plane";
            }
            std::set<std::string> inputs;
            const auto& in = *player->input;
            if (in.jumpInput.enabled) inputs.insert("jump");
            if (in.crouchInput.enabled) inputs.insert("crouch");
            // Movement is spread over two axes and counts as on when both listen. One axis alone
            // would leave the name out and fail the row.
            if (in.horizontalInput.enabled && in.verticalInput.enabled) inputs.insert("move");
            if (in.shotInput.enabled) inputs.insert("fire");
            if (in.reloadInput.enabled) inputs.insert("reload");
            if (in.scopeViewInput.enabled) inputs.insert("scope");
            // This input and the next sit on other components than the rest: the inventory, and
            // the human controller, which exists only in some rows.
            if (player->inventory->openInventory.enabled) inputs.insert("inventory");
            if (player->human && player->human->specialActionInput.enabled) inputs.insert("special");
            if (shown.contains("special")) {
                // The button's second image shows the action's icon.
                const auto images = manager->specialAction->FindAllInChildren<ui::Image>(true);
                ASSERT_GE(images.size(), 2U);
                const auto& icons = hud->FindInChildren<LevelUI>(true)->specialActionIcons;
                ASSERT_EQ(icons.size(), 3U);
                // The action's enum value is the index into the icon list, so the three icons in
                // the template must keep the order of the enum.
                EXPECT_EQ(NameOf(images[1]->GetSprite()), NameOf(engine::SpriteOf(icons[static_cast<std::size_t>(*s.special)]))) << row.name;
            }
            // Camera input is compared in the tutorial rows only. The other rows do not list it,
            // so its state there is left open and not claimed to be off.
            if (s.tutorialPart >= 0 && in.cameraXInput.enabled && in.cameraYInput.enabled) inputs.insert("camera");
            EXPECT_EQ(Join(inputs), Join(row.inputs)) << row.name;
            // Put back because the flags are static and the tests that follow would inherit them.
            GameManager::useSpectatorMode = false;
            GameManager::isTutorialOn = false;
        });
    }
}

// Starts from an open full map, because that is the state where losing the mini map has to do two
// things: close the popup and stop the button from opening it again.
TEST(TouchControls, LosingTheMiniMapSwitchesOffTheMapButtonAndClosesAnOpenFullMap) {
    test::RunGameClient([](engine::Client& client) {
        GameManager::currentGameMode(GameMode::DeathMatch);
        const auto hud = engine::Clone(engine::Builtin::Load<SceneObject>("UI/TeamHUD"));
        client.Advance(0.02);
        const auto manager = engine::FindObjectsOfType<OnScreenControlManager>().front();
        // The instance is read after the HUD was cloned and has run a frame, as the map manager is
        // expected to come with that template.
        const auto maps = MiniMapManager::intance;
        ASSERT_TRUE(maps && maps->globalMapPopup);
        maps->OpenGlobalMap();
        // 30 frames are 0.6 s, enough for the opening animation to finish. The same wait follows
        // the closing below.
        for (int i = 0; i < 30; ++i) client.Advance(0.02);
        ASSERT_TRUE(maps->globalMapPopup->isOpen);
        manager->disableMinimap(true);
        for (int i = 0; i < 30; ++i) client.Advance(0.02);
        EXPECT_FALSE(maps->globalMapPopup->isOpen);
        EXPECT_FALSE(maps->openCloseInput.enabled);
        // Taking back the switch is not enough to bring the map button back, since the mini map's
        // other conditions still apply.
        manager->disableMinimap(false);
        EXPECT_FALSE(maps->openCloseInput.enabled) << "no local player yet: the mini map stays off";
    });
}

}  // namespace
}  // namespace game
