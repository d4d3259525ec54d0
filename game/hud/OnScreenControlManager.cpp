/*
 * Decides which on-screen controls are visible and which character inputs are enabled.
 * UpdateLocalPlayer collects the player's parts and subscribes to their events; those events and
 * the switch setters all lead to UpdateControlls. It reads the whole state afresh and passes one
 * boolean to each Set method, which applies it to the button and usually to the matching input as
 * well. Because everything is recomputed, a direct call to a Set method lasts only until the next
 * refresh that covers that control.
 */
#include <game/hud/OnScreenControlManager.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/hud/OnScreenControlInventory.h>
#include <game/hud/UIMap/MiniMapManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/MP_vParachuteController.h>
#include <game/player/MP_vThrowManager.h>

#include <character/AimCanvas.h>
#include <character/CharacterController.h>
#include <character/Inventory.h>
#include <character/ItemManager.h>
#include <character/ShooterManager.h>
#include <character/ShooterMeleeInput.h>
#include <character/ShooterWeapon.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

namespace game {

namespace {

// Item ids that SetShootControl compares with the aimed throwable to choose the fire button's
// icon.
constexpr int kSmokeItemId = 19;
constexpr int kGrenadeItemId = 18;

void Show(const engine::Ref<engine::SceneObject>& control, bool on) {
    if (control) control->SetActive(on);
}

}  // namespace

// The player's parts are left out because UpdateLocalPlayer binds them at run time. The private
// switches are left out too, so they begin at their defaults.
void OnScreenControlManager::Serialize(engine::Archive& archive) {
    archive.Field("otherUIControll", otherUIControll);
    archive.Field("jump", jump);
    archive.Field("crouch", crouch);
    archive.Field("analog", analog);
    archive.Field("healthBar", healthBar);
    archive.Field("minimap", minimap);
    archive.Field("shoot", shoot);
    archive.Field("shoot2", shoot2);
    archive.Field("reload", reload);
    archive.Field("scopeView", scopeView);
    archive.Field("shootIcon", shootIcon);
    archive.Field("shootIcon2", shootIcon2);
    archive.Field("shootSprite", shootSprite);
    archive.Field("nedSprite", nedSprite);
    archive.Field("smokeSprite", smokeSprite);
    archive.Field("jumpIcon", jumpIcon);
    archive.Field("jumpSprite", jumpSprite);
    archive.Field("parachuteSprite", parachuteSprite);
    archive.Field("specialAction", specialAction);
    archive.Field("isPcBuild", isPcBuild);
}

void OnScreenControlManager::OnDestroyed() {
    // The player's events hold this manager; letting go of the player's parts here ends the
    // cycle.
    localPlayer = {};
    tpController = {};
    shooterMeleeInput = {};
    shooterManager = {};
    itemManager = {};
    throwManager = {};
    parachuteController = {};
    aimUiCanvas = {};
    inventoryControls = {};
}

void OnScreenControlManager::isAutoShootEnabled(bool value) {
    _isAutoShootEnabled = value;
    UpdateControlls();
}

void OnScreenControlManager::disableMinimap(bool value) {
    _disableMinimap = value;
    UpdateControlls();
}

void OnScreenControlManager::disableAllControll(bool value) {
    _disableAllControll = value;
    UpdateControlls();
}

void OnScreenControlManager::currentTutorialPart(int value) {
    _currentTutorialPart = value;
    UpdateControlls();
}

// No player counts as dead, which turns off every control that needs a living one.
bool OnScreenControlManager::isDead() const { return !localPlayer || localPlayer->isPlayerDeath(); }

// A weapon counts only while its object is active in the hierarchy and the first equip area holds
// an item; a weapon that is present but inactive does not enable shooting or reloading.
bool OnScreenControlManager::isEquipGun() const {
    if (!localPlayer || !shooterManager || !itemManager) return false;
    const auto weapon = shooterManager->CurrentWeapon();
    if (!weapon || !weapon->Owner()->IsActiveInHierarchy()) return false;
    const auto& inventory = itemManager->inventory;
    return inventory && !inventory->areas.empty() && inventory->areas.front() && inventory->areas.front()->EquippedItem();
}

// True only while the throw is being aimed; carrying a throwable is not enough.
bool OnScreenControlManager::isEquipNed() const { return localPlayer && throwManager && throwManager->isAiming; }

bool OnScreenControlManager::isUsingParachute() const { return localPlayer && parachuteController && parachuteController->usingParachute; }

namespace {

// Gives none for a player that is not a MyPlayerController, so the plane, parachute jump and
// special action queries below answer false for it.
engine::Ref<MyPlayerController> Human(const engine::Ref<PlayerControllerParent>& player) {
    return engine::RefCast<MyPlayerController>(player);
}

}  // namespace

bool OnScreenControlManager::isTravelInPlane() const {
    const auto me = Human(localPlayer);
    return me && me->isTravelInPlane;
}

bool OnScreenControlManager::canParachuteJump() const {
    const auto me = Human(localPlayer);
    return me && me->canParachuteJump;
}

bool OnScreenControlManager::isSpecialActionEnable() const {
    const auto me = Human(localPlayer);
    return me && me->enableSpecialAction();
}

// Call this once the level has its local player. The parts are looked up before the listeners are
// added, and the final refresh applies the state the player already has, since the listeners only
// report later changes.
void OnScreenControlManager::UpdateLocalPlayer() {
    localPlayer = LevelManager::instance ? LevelManager::instance->localPlayerController : engine::Ref<PlayerControllerParent>();
    if (!localPlayer) {
        UpdateControlls();
        return;
    }
    const engine::Ref<engine::SceneObject> player = localPlayer->Owner();
    inventoryControls = player->FindInChildren<OnScreenControlInventory>(true);
    shooterMeleeInput = player->Get<kit::ShooterMeleeInput>();
    tpController = player->Get<kit::CharacterController>();
    shooterManager = player->Get<kit::ShooterManager>();
    itemManager = player->Get<kit::ItemManager>();
    throwManager = player->FindInChildren<MP_vThrowManager>(true);
    parachuteController = player->FindInChildren<MP_vParachuteController>(true);
    const engine::Ref<OnScreenControlManager> self(this);
    // The event arguments are dropped by the wrappers below because a refresh reads the current
    // state itself. One shared callback therefore serves events with different signatures.
    auto refresh = [self] {
        if (self) self->UpdateControlls();
    };
    if (tpController) {
        tpController->died.AddListener([refresh](const engine::Ref<engine::SceneObject>&) { refresh(); });
        tpController->healthReset.AddListener(refresh);
    }
    if (shooterManager) shooterManager->weaponEquipped.AddListener([refresh](const engine::Ref<engine::SceneObject>&, bool) { refresh(); });
    if (itemManager) {
        itemManager->equipFinished.AddListener([refresh](const engine::Ref<kit::Item>&) { refresh(); });
        if (const auto& inventory = itemManager->inventory) {
            inventory->equipped.AddListener([refresh](const engine::Ref<kit::EquipArea>&, const engine::Ref<kit::Item>&) { refresh(); });
            inventory->unequipped.AddListener([refresh](const engine::Ref<kit::EquipArea>&, const engine::Ref<kit::Item>&) { refresh(); });
        }
    }
    if (throwManager) {
        throwManager->aimEnabled.AddListener(refresh);
        throwManager->aimCancelled.AddListener(refresh);
    }
    if (parachuteController) {
        parachuteController->openStarted.AddListener(refresh);
        parachuteController->opened.AddListener(refresh);
        parachuteController->closed.AddListener(refresh);
    }
    // The canvas is searched for beneath the aim component's object, not the whole player, so
    // another canvas on the player is not picked up.
    if (const auto aim = player->FindInChildren<kit::AimCanvas>(true)) aimUiCanvas = aim->Owner()->FindInChildren<ui::Canvas>(true);
    UpdateControlls();
}

// The rules are evaluated when the delay ends, so they see the state of that moment and not of the
// call.
void OnScreenControlManager::UpdateControllsDelay(float delay) {
    Schedule("UpdateControlls", delay, [this] { UpdateControlls(); });
}

void OnScreenControlManager::UpdateControlls() {
    // In the tutorial the controls come one stage at a time; each still follows its rule.
    const bool tutorial = GameManager::isTutorialOn;
    // Outside the tutorial every stage is open. In the tutorial at part 2, a living player on foot
    // with a gun has movement, shooting, reloading and the weapon slots, but not jump, crouch or
    // scope (3) or the throwable (4).
    const auto from = [this, tutorial](int stage) { return !tutorial || _currentTutorialPart >= stage; };
    const bool all = !_disableAllControll;
    const bool dead = isDead();
    const bool parachute = isUsingParachute();
    const bool plane = isTravelInPlane();
    // The common condition for controls used on foot: not switched off, alive, not under a
    // parachute and not in the plane. Jump, analog and mini map spell out their own conditions
    // because they stay usable in some of those states.
    const bool a = all && !dead && !parachute && !plane;
    const bool spectator = GameManager::useSpectatorMode;
    const bool gun = isEquipGun();
    for (const auto& other : otherUIControll) Show(other, all && !spectator);
    // Camera inputs are touched only in the tutorial; in other play this refresh leaves them as
    // they are.
    if (tutorial) SetCameraControl(all);
    SetSpecialActionControl(a && isSpecialActionEnable());
    SetHealthBarUI(a && !spectator);
    SetAimCanvasUI(a && !spectator);
    // In the plane jump is available only once canParachuteJump is true; under an open parachute
    // it is off.
    SetJumpControl(from(3) && all && !dead && !parachute && (!plane || canParachuteJump()));
    SetCrouchControl(from(3) && a);
    // Parachuting does not disable movement, so the player can still steer on the way down.
    SetAnalogControl(from(1) && all && !dead && !plane);
    SetMinimapControl(all && !dead && !_disableMinimap);
    SetShootControl(from(2) && a && (gun || isEquipNed()));
    SetReloadControl(from(2) && a && gun);
    SetScopeViewControl(from(3) && a && gun);
    if (!inventoryControls) return;
    SetInventoryControl(a);
    SetGun1Control(from(2) && a);
    SetGun2Control(from(2) && a);
    SetNedControl(from(4) && a);
}

// Affects visibility alone. Callers set the input's enabled flag separately from b, which is how a
// desktop build keeps its inputs with the buttons hidden.
void OnScreenControlManager::ShowTouch(const engine::Ref<engine::SceneObject>& control, bool b) const { Show(control, b && !isPcBuild); }

void OnScreenControlManager::SetSpecialActionControl(bool b) {
    ShowTouch(specialAction, b);
    const auto me = Human(localPlayer);
    if (!me) return;
    // Set before the early return below, so the input is also switched off when there is no button
    // or icon to update.
    me->specialActionInput.enabled = b;
    if (!b || !specialAction || !LevelUI::instance) return;
    // The button's own image, when it has one, is the first; the second shows the action.
    const auto images = specialAction->FindAllInChildren<ui::Image>(true);
    const auto& icons = LevelUI::instance->specialActionIcons;
    if (images.size() < 2) return;
    images[1]->SetSprite(engine::SpriteOf(ExtentionMethods::GetClamp(icons, static_cast<int>(me->currentSpecialAction))));
}

void OnScreenControlManager::SetHealthBarUI(bool b) { Show(healthBar, b); }

void OnScreenControlManager::SetAimCanvasUI(bool b) {
    if (aimUiCanvas) aimUiCanvas->SetEnabled(b);
}

void OnScreenControlManager::SetJumpControl(bool b) {
    ShowTouch(jump, b);
    // The icon follows the plane state and not b, so it is already right when the button appears.
    if (jumpIcon) jumpIcon->SetSprite(engine::SpriteOf(localPlayer && isTravelInPlane() ? parachuteSprite : jumpSprite));
    if (shooterMeleeInput) shooterMeleeInput->jumpInput.enabled = b;
}

void OnScreenControlManager::SetCrouchControl(bool b) {
    ShowTouch(crouch, b);
    if (shooterMeleeInput) shooterMeleeInput->crouchInput.enabled = b;
}

void OnScreenControlManager::SetAnalogControl(bool b) {
    ShowTouch(analog, b);
    if (shooterMeleeInput) {
        shooterMeleeInput->horizontalInput.enabled = b;
        shooterMeleeInput->verticalInput.enabled = b;
    }
}

void OnScreenControlManager::SetMinimapControl(bool b) {
    Show(minimap, b);
    const engine::Ref<MiniMapManager> maps = MiniMapManager::intance;
    if (!maps) return;
    maps->openCloseInput.enabled = b;
    // With openCloseInput disabled the player could not close an open map through it, so it is
    // closed here.
    if (!b && maps->globalMapPopup && maps->globalMapPopup->isOpen) maps->globalMapPopup->Close();
}

// Auto-shoot hides the fire button for guns but not while a throwable is being aimed, since that
// still needs a press. The icon follows the throwable: id 19 gives smokeSprite, id 18 gives
// nedSprite, and anything else keeps shootSprite.
void OnScreenControlManager::SetShootControl(bool b) {
    engine::Ref<engine::SpriteAsset> icon = shootSprite;
    const engine::Ref<kit::Item> explosive = localPlayer && isEquipNed() && throwManager ? throwManager->currentExpolosiveItem() : engine::Ref<kit::Item>();
    if (explosive) {
        ShowTouch(shoot, b);
        icon = explosive->id == kSmokeItemId ? smokeSprite : explosive->id == kGrenadeItemId ? nedSprite : shootSprite;
    } else {
        ShowTouch(shoot, b && !_isAutoShootEnabled);
    }
    if (shootIcon) shootIcon->SetSprite(engine::SpriteOf(icon));
    // Must come after the ShowTouch calls above: the second button copies the first one's own
    // active flag, and with it the desktop and auto-shoot rules.
    Show(shoot2, shoot && shoot->IsActiveSelf());
    if (shootIcon2) shootIcon2->SetSprite(engine::SpriteOf(icon));
    // Takes b without the auto-shoot condition, so the shot input stays enabled when only the
    // button is hidden.
    if (shooterMeleeInput) shooterMeleeInput->shotInput.enabled = b;
}

void OnScreenControlManager::SetReloadControl(bool b) {
    ShowTouch(reload, b);
    if (shooterMeleeInput) shooterMeleeInput->reloadInput.enabled = b;
}

void OnScreenControlManager::SetScopeViewControl(bool b) {
    ShowTouch(scopeView, b);
    if (shooterMeleeInput) shooterMeleeInput->scopeViewInput.enabled = b;
}

// The argument is ignored: the game mode alone decides, so in survival the button and its input
// stay on whatever the other rules say.
void OnScreenControlManager::SetInventoryControl(bool) {
    if (!inventoryControls) return;
    const bool survival = GameManager::currentGameMode() == GameMode::SurvivalMode;
    Show(inventoryControls->inventoryBtn, survival);
    if (itemManager && itemManager->inventory) itemManager->inventory->openInventory.enabled = survival;
}

// Slot 0 belongs to the first weapon and slot 1 to the second. A missing inventory or too few
// quick slots makes this a no-op.
void OnScreenControlManager::SlotInput(std::size_t slot, bool b) {
    if (!inventoryControls) return;
    const auto selector = inventoryControls->controlAreaByInput();
    if (selector && slot < selector->quickSlotControls.size()) selector->quickSlotControls[slot].useInput.enabled = b;
}

void OnScreenControlManager::SetGun1Control(bool b) {
    if (!inventoryControls) return;
    // Uses Show and not ShowTouch, so isPcBuild does not hide the weapon slots; the inventory and
    // throwable buttons work the same way.
    Show(inventoryControls->gun1Btn, b);
    SlotInput(0, b);
}

void OnScreenControlManager::SetGun2Control(bool b) {
    if (!inventoryControls) return;
    Show(inventoryControls->gun2Btn, b);
    SlotInput(1, b);
}

void OnScreenControlManager::SetNedControl(bool b) {
    if (!inventoryControls) return;
    Show(inventoryControls->throwObjectUi, b);
    if (throwManager) throwManager->throwInput.enabled = b;
}

void OnScreenControlManager::SetCameraControl(bool b) {
    if (!shooterMeleeInput) return;
    shooterMeleeInput->cameraXInput.enabled = b;
    shooterMeleeInput->cameraYInput.enabled = b;
}

// Changes the slot's input and leaves the button's visibility alone, as does the second slot's
// version below.
void OnScreenControlManager::SetGun1ControlInputOnly(bool b) { SlotInput(0, b); }

void OnScreenControlManager::SetGun2ControlInputOnly(bool b) { SlotInput(1, b); }

}  // namespace game
