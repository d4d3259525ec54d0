/*
 * Runs the inventory side of a player: the starting loadout, the weapon models on the holsters,
 * nearby piles and the box dropped at death. OnStart launches LoadoutRoutine, which hooks the
 * weapon slots before it adds items, so slot changes flow through Holster or ResetHolders into the
 * models. On other clients the WeaponHolder_ calls set holders by index. A death takes a separate
 * path: the owner sends its item list to the master client, which checks it and creates the room
 * objects. Weapon ids double as item ids, and currentWeaponSelection holds the pair that loadout
 * changes are compared with.
 */
#include <game/player/DeathMatch/MyPlayerController.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/hud/CompassBar.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/Other/Helicopter/ChoperManager.h>
#include <game/multiplayer/Core/ItemWrapper.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/player/Basic/MP_ManualGenericAction.h>
#include <game/player/MP_vParachuteController.h>
#include <game/player/MP_vThrowManager.h>
#include <game/player/NearByItemList.h>
#include <game/server/UI/NavmeshPathDraw.h>
#include <game/player/Shooter/MP_vShooterMeleeInput.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <character/CharacterController.h>
#include <character/ItemList.h>
#include <character/ItemManager.h>
#include <character/ShooterManager.h>
#include <character/ThirdPersonInput.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Physics.h>
#include <netplay/Network.h>

#include <algorithm>
#include <vector>

namespace game {

namespace {

constexpr const char* kContext = "MyPlayerController";
/// The most entries one death drop box takes, and the most of one item an entry names.
constexpr std::size_t kMaxDropBoxEntries = 64;
constexpr std::int32_t kMaxDropAmount = 9999;

// A component without a network view counts as not owned here.
bool OwnedHereOf(const engine::Component& c) {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(c);
    return view && view->OwnedHere();
}

/// The loadout's explosive: thrown from the bag, not drawn from a weapon slot.
kit::ItemReference LoadoutExplosive(int amount) {
    kit::ItemReference explosive;
    explosive.id = MyPlayerController::kLoadoutExplosiveItemId;
    explosive.amount = amount;
    explosive.addToEquipArea = false;
    return explosive;
}

// The id is cast unchecked, so callers test for null, which means the catalogue has no such
// weapon.
std::shared_ptr<WeaponInfo> WeaponOf(int id) { return GameData::intance().GetWeaponInfo(static_cast<WeaponIdName>(id)); }

/// The holster name of a weapon by its catalogue item's equip animation: high or low.
bool HolsteredHigh(const kit::ItemManager* items, int itemId) {
    // Reads the catalogue record, not the carried item, because Holster overwrites the animation
    // names on the item. A missing record gives false, which puts the weapon on the low holder.
    const kit::Item* record = items && items->itemList ? items->itemList->Find(itemId) : nullptr;
    return record && (record->equipAnimation == "HighRight" || record->equipAnimation == "HighLeft");
}

bool IsMaster() {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room && room->IsMasterClient();
}

/// A room object (it outlives the player), unturned, in the group everyone sees.
void InstantiateForRoom(const std::string& path, glm::vec3 at, netplay::ObjectArray data) {
    // Both branches pass the same path, pose and data; the direct call serves when there is no
    // MyRealtimeManager. The quaternion takes w first, so (1, 0, 0, 0) is no rotation.
    if (MyRealtimeManager::instance) {
        (void)MyRealtimeManager::instance->NetworkInstantiatePersistantPrefab(path, at, glm::quat(1, 0, 0, 0), 0,
                                                                              netplay::Value(std::move(data)));
    } else {
        (void)netplay::Network::InstantiateRoomObject(path, at, glm::quat(1, 0, 0, 0), 0, netplay::Value(std::move(data)));
    }
}

engine::Ref<NearByItemList> NearbyList() { return engine::FindObjectOfType<NearByItemList>(true); }

}  // namespace

void MyPlayerController::Serialize(engine::Archive& a) {
    PlayerControllerParent::Serialize(a);
    a.Field("itemManager", itemManager);
    a.Field("shooterMeleeInput", shooterMeleeInput);
    a.Field("highLeftHolder", highLeftHolder);
    a.Field("lowLeftHolder", lowLeftHolder);
    a.Field("highRightHolder", highRightHolder);
    a.Field("lowRightHolder", lowRightHolder);
    a.Method("ResetWeaponDeathMatch", &MyPlayerController::ResetWeaponDeathMatch);
    a.Method("EquipNextWeaponTesting", &MyPlayerController::EquipNextWeaponTesting);
    a.Method("TrackPlayerDeathEvent", &MyPlayerController::TrackPlayerDeathEvent);
    a.Method("BackToNormal", &MyPlayerController::BackToNormal);
    a.Method("EmitRevivePlayer", &MyPlayerController::EmitRevivePlayer);
}

void MyPlayerController::RegisterRemoteMethods() {
    netplay::RemoteMethods::Register<MyPlayerController>("WeaponHolder_OnAciveHolder", &MyPlayerController::WeaponHolder_OnAciveHolder);
    netplay::RemoteMethods::Register<MyPlayerController>("WeaponHolder_OnAciveWeapon", &MyPlayerController::WeaponHolder_OnAciveWeapon);
    // The string is the name that travels with the call, so it must match the one
    // CreateDeathDropBox sends.
    netplay::RemoteMethods::Register<MyPlayerController>("RPC_CreateDeathDropBox", &MyPlayerController::RPC_CreateDeathDropBox);
}

bool MyPlayerController::OwnedHere() const { return OwnedHereOf(*this); }

void MyPlayerController::OnCreate() {
    PlayerControllerParent::OnCreate();
    // References already set, such as those filled through Serialize, are kept; only empty ones
    // are looked up.
    if (!itemManager) itemManager = Get<kit::ItemManager>();
    if (!shooterMeleeInput) shooterMeleeInput = Get<MP_vShooterMeleeInput>();
    manualGenericAction = Get<MP_ManualGenericAction>();
    _vThrowManager = Owner()->FindInChildren<MP_vThrowManager>(true);
    parachuteController = Owner()->FindInChildren<MP_vParachuteController>(true);
}

void MyPlayerController::OnDestroyed() {
    GameManager::IsAutoShoot().RemoveOnChange(autoShootHandler_);
    autoShootHandler_ = {};
    // Removing the listeners needs itemManager, so this comes before the reference is dropped
    // further down.
    if (itemManager) {
        (void)itemManager->canUseItemChecks.RemoveListener(canUseListener_);
        (void)itemManager->itemUsageStarted.RemoveListener(usageStartedListener_);
        (void)itemManager->itemUsed.RemoveListener(usedListener_);
    }
    currentUsingItem = {};
    currentCreaturePlayer = {};
    currentMineralObject = {};
    manualGenericAction = {};
    _vThrowManager = {};
    parachuteController = {};
    navmeshPathDraw = {};
    GameManager::IsGyroEnable().RemoveOnChange(gyroHandler_);
    GameManager::GyroSensitivity().RemoveOnChange(gyroSensitivityHandler_);
    gyroHandler_ = {};
    gyroSensitivityHandler_ = {};
    ReleasePlane();
    itemManager = {};
    shooterMeleeInput = {};
    highLeftHolder = lowLeftHolder = highRightHolder = lowRightHolder = {};
    PlayerControllerParent::OnDestroyed();
}

void MyPlayerController::OnStart() {
    PlayerControllerParent::OnStart();
    const GameMode mode = GameManager::currentGameMode();
    const bool teamMatchWithBots = GameManager::isCurrentGameTeamDeathMatch() && GameManager::currentGameHasBotPlayer;
    // Only the owning client reports the birth, so the other clients do not repeat it. Story mode
    // and team matches with bots report none.
    if (OwnedHere() && mode != GameMode::StoryMode && !teamMatchWithBots && PartyManager::instance) {
        PartyManager::instance->EmitReportPlayerBirth(engine::Ref<PlayerControllerParent>(this));
    }
    // The own player drives the compass and the maps' focus; teammates show on the maps too.
    PrepareConsumableModels();
    if (OwnedHere()) {
        if (CompassBar::intance) CompassBar::intance->SetCompassTarget(Owner());
        OwnerStartWiring();
        CreateMinimapFlag();
        SetMinimapFocusOnMe();
    } else if (playerTeamId == GameManager::MyTeamId) {
        CreateMinimapFlag();
    }
    if (GameManager::isCurrentGameTeamDeathMatch()) {
        // In a team match health sync is on without bots and off with them; recovery is set to 0
        // either way.
        if (playerDamageManager) playerDamageManager->enableHealthSyncOverNetwrok = !GameManager::currentGameHasBotPlayer;
        if (healthController) healthController->healthRecovery = 0;
        // Aim assist locks onto opponents only.
        if (playerTarget) playerTarget->SetEnabled(playerTeamId != GameManager::MyTeamId);
    } else if (mode == GameMode::SurvivalMode) {
        if (playerDamageManager) playerDamageManager->enableHealthSyncOverNetwrok = true;
    } else if (mode == GameMode::StoryMode && ChoperManager::instance) {
        // Out of sight until the helicopter sequence brings the squad down.
        DissolvePlayer(true, ChoperManager::kDissolveSeconds);
    }
    // The routine waits a second before it touches the inventory, so the rest of OnStart is done
    // before the first weapon is added.
    StartRoutine(LoadoutRoutine());
    const engine::Ref<MyPlayerController> self(this);
    // Weapons taken in hand are new models: they wear the player's skins too.
    UpdateAllWeaponSkin();
    if (const auto shooter = Get<kit::ShooterManager>()) {
        (void)shooter->weaponEquipped.AddListener([self](const engine::Ref<engine::SceneObject>&, bool) {
            // The reference may be empty by the time the event fires, hence the test here and in
            // the handlers below.
            if (self) self->UpdateAllWeaponSkin();
        });
    }
    // Kept in a member so that OnDestroyed can unsubscribe this same handler.
    autoShootHandler_ = ChangeHandler<bool>([self](const bool& on) {
        if (self) self->SetIsAutoAim(on);
    });
    GameManager::IsAutoShoot().AddOnChange(autoShootHandler_);
    if (mode == GameMode::SurvivalMode) SetupForSurvivalPlane();
    // The spawn house check waits for the match to start, and only the own player runs it.
    if (GameManager::isCurrentGameTeamDeathMatch() && OwnedHere() && LevelManager::instance) {
        gameStart_ = LevelManager::instance->OnGameStartEvent.AddListener([self] {
            if (self) self->StartSpawnHouseValidationCheck();
        });
    }
    gyroHandler_ = ChangeHandler<bool>([self](const bool& on) {
        if (self) self->OnIsGyroEnableChange(on);
    });
    gyroSensitivityHandler_ = ChangeHandler<float>([self](const float& value) {
        if (self) self->OnGyroSensitivityChange(value);
    });
    GameManager::IsGyroEnable().AddOnChange(gyroHandler_);
    GameManager::GyroSensitivity().AddOnChange(gyroSensitivityHandler_);
}

void MyPlayerController::OnIsGyroEnableChange(bool enable) {
    if (const auto input = Get<kit::ThirdPersonInput>()) input->EnableGyroCameraRotation(enable);
}

void MyPlayerController::OnGyroSensitivityChange(float sensitivity) {
    if (const auto input = Get<kit::ThirdPersonInput>()) input->gyroCameraRotationSensitivity = sensitivity;
}

void MyPlayerController::RebuildNearbyList() {
    if (const engine::Ref<NearByItemList> list = NearbyList()) list->UpdateItemList(nearbyItems);
}

void MyPlayerController::OnTriggerExit(engine::Collider& other) {
    const engine::Ref<engine::SceneObject> object = other.Owner();
    // Only the owning client of a living player lets go of a target or a pile. The tags are tried
    // in turn, so one exit is handled by one branch at most.
    if (OwnedHere() && !isPlayerDeath() && object && object->CompareTag("Enemy")) {
        currentCreaturePlayer = {};
        SetSpecialAction(SpecialAction::CaptureMonster, false);
    } else if (OwnedHere() && !isPlayerDeath() && object && object->CompareTag("Mineral")) {
        currentMineralObject = {};
        SetSpecialAction(SpecialAction::CollectMineral, false);
    } else if (OwnedHere() && !isPlayerDeath() && object && object->CompareTag("Action")) {
        if (const engine::Ref<kit::ItemCollection> pile = object->Get<kit::ItemCollection>()) {
            std::erase(nearbyItems, pile);
            RebuildNearbyList();
        }
    }
    // This stands outside the ownership test: the popup is refreshed whatever left the trigger and
    // whichever player it left.
    if (const engine::Ref<NearByItemList> list = NearbyList()) list->UpdatePopup();
}

void MyPlayerController::DoManualTriggerAction(const engine::Ref<kit::ItemCollection>& pile) {
    // A null pile and a pile without a trigger both give null here and share the warning below.
    const engine::Ref<kit::TriggerGenericAction> trigger = pile ? pile->Get<kit::TriggerGenericAction>() : nullptr;
    const engine::Ref<kit::GenericAction> action = Get<kit::GenericAction>();
    if (!trigger || !action) {
        base::Log::Warning(kContext, Owner()->Name() + ": a pile without a pick-up action was not collected");
        return;
    }
    (void)action->StartAction(trigger);
}

void MyPlayerController::CreateDeathDropBox() {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    const engine::Ref<kit::ItemManager> items = Get<kit::ItemManager>();
    if (!view || !view->OwnedHere() || !items) return;
    // Counted up before use, so the first box id ends in _1, the number the master expects while
    // acceptedDropBoxes_ is 0.
    ++dropboxCount;
    const std::string id = "DeathDrop_" + userId + "_" + std::to_string(dropboxCount);
    net::room::IntArray ids;
    net::room::IntArray amounts;
    // The two lists run in parallel: amounts[i] belongs to ids[i], so an empty slot is skipped in
    // both.
    for (const engine::Ref<kit::Item>& item : items->Items()) {
        if (!item) continue;
        ids.push_back(item->id);
        amounts.push_back(item->amount);
    }
    (void)view->Rpc("RPC_CreateDeathDropBox", net::room::Target::MasterClient, id, ids, amounts);
    // The contents are already copied into the lists. Emptying the bag before the loop would send
    // an empty box.
    items->DestroyAllItems();
}

void MyPlayerController::RPC_CreateDeathDropBox(std::string dropBoxId, net::room::IntArray itemIds,
                                                net::room::IntArray itemAmounts, const netplay::CallInfo& info) {
    // The master alone acts, and only on a call from this player's controller. The id, the lists
    // and the amounts are then checked before anything changes, so a refused call creates nothing.
    if (!IsMaster()) return;
    if (!netplay::FromController(info, netplay::Network::ViewOf(*this), kContext, Owner()->Name())) return;
    const std::string refused = "RPC_CreateDeathDropBox on " + Owner()->Name() + " refused: ";
    // One box per death, in order: the id names this player and its next box, never another's.
    const std::string expected = "DeathDrop_" + userId + "_" + std::to_string(acceptedDropBoxes_ + 1);
    // An empty userId is refused on its own, because two such players would otherwise both arrive
    // at "DeathDrop__1".
    if (userId.empty() || dropBoxId != expected) {
        base::Log::Error(kContext, refused + "the box id \"" + dropBoxId + "\" is not this player's next box");
        return;
    }
    // Equal lengths make itemAmounts[i] valid wherever itemIds is walked. 64 entries pass, 65 are
    // refused.
    if (itemIds.size() != itemAmounts.size() || itemIds.size() > kMaxDropBoxEntries) {
        base::Log::Error(kContext, refused + "its item lists do not match or are too long");
        return;
    }
    for (std::size_t i = 0; i < itemIds.size(); ++i) {
        // 1 and 9999 pass, 0 and 10000 do not. One bad amount refuses the whole box.
        if (itemAmounts[i] < 1 || itemAmounts[i] > kMaxDropAmount) {
            base::Log::Error(kContext, refused + "an amount of " + std::to_string(itemAmounts[i]) + " cannot be carried");
            return;
        }
    }
    // Advanced only after the last check, so a refused call leaves the same number expected, while
    // a repeat of an accepted id no longer matches.
    ++acceptedDropBoxes_;
    glm::vec3 at = Owner()->GetTransform().Position();
    const glm::vec3 up = Owner()->GetTransform().Up();
    const engine::Ref<kit::CharacterController> body = Get<kit::CharacterController>();
    const engine::LayerMask ground = body ? body->groundMask : engine::Physics::DefaultRaycastLayers();
    // The ray starts one unit above the player and runs 10 units, so it finds ground down to 9
    // units below the position. Starting higher up keeps a player whose position lies right on the
    // surface from missing it. Without a hit the box stays at the player's position.
    if (const auto hit = engine::Physics::Raycast(at + up, -up, 10.0f, ground, engine::QueryTriggers::Ignore)) at = hit->point;
    netplay::ObjectArray data;
    // The box gets only its id; each item object created later carries the same id, which links
    // the two.
    data.push_back(netplay::Value(dropBoxId));
    InstantiateForRoom("PlayerDeathDropBox", at, std::move(data));
    StartRoutine(CreateDropItemsCo(std::move(dropBoxId), std::move(itemIds), std::move(itemAmounts)));
}

engine::Routine MyPlayerController::CreateDropItemsCo(std::string dropBoxId, net::room::IntArray itemIds,
                                                      net::room::IntArray itemAmounts) {
    // The arguments are held by value because the routine outlives the call that started it. The
    // first entry is handled after about 0.6 seconds and each further one 0.1 later, so a list of
    // three is through at about 0.8 seconds.
    co_await engine::Seconds(0.5);
    for (std::size_t i = 0; i < itemIds.size(); ++i) {
        co_await engine::Seconds(0.1);
        // Looked up again after each wait, so nothing found before the pause is relied on.
        const engine::Ref<kit::ItemManager> manager = Get<kit::ItemManager>();
        const kit::Item* item = manager && manager->itemList ? manager->itemList->Find(itemIds[i]) : nullptr;
        // Unlike a bad amount, an item that cannot be dropped costs only itself: the loop goes on
        // with the rest.
        if (item == nullptr || item->dropObjectPath.empty()) {
            base::Log::Warning(kContext, "death drop box " + dropBoxId + ": item " + std::to_string(itemIds[i]) +
                                             " has no drop object and is left out");
            continue;
        }
        kit::ItemReference reference;
        reference.id = itemIds[i];
        reference.amount = itemAmounts[i];
        netplay::ObjectArray data;
        // The order is part of the format: first the JSON of a wrapper holding this single item,
        // then the box id.
        data.push_back(netplay::Value(ItemWrapper({reference}).ToJson()));
        data.push_back(netplay::Value(dropBoxId));
        const engine::Transform& t = Owner()->GetTransform();
        // Far out of sight: the box takes the item in.
        const glm::vec3 at = t.Position() + 5000.0f * t.Up();
        InstantiateForRoom(item->dropObjectPath, at, std::move(data));
    }
}

// ---- loadout ------------------------------------------------------------------------------

engine::Routine MyPlayerController::LoadoutRoutine() {
    // The slots are hooked on every client that runs this player, but only the owner gets past the
    // OwnedHere test below and adds items.
    co_await engine::Seconds(1.0);
    if (const engine::Ref<kit::EquipArea> area = WeaponArea(); area && area->slots.size() >= 2) {
        const engine::Ref<MyPlayerController> self(this);
        // Slot 1 feeds the left holders and slot 0 the right ones. The hooks come before any item
        // is added below, since a weapon added earlier would raise itemAdded with nobody listening
        // and get no holster model.
        area->slots[1].itemAdded.AddListener([self](const engine::Ref<kit::Item>& i) {
            if (self) self->OnAddItemFirst(i);
        });
        area->slots[0].itemAdded.AddListener([self](const engine::Ref<kit::Item>& i) {
            if (self) self->OnAddItemSecond(i);
        });
        area->slots[1].itemRemoved.AddListener([self](const engine::Ref<kit::Item>& i) {
            if (self) self->OnRemoveItemFirst(i);
        });
        area->slots[0].itemRemoved.AddListener([self](const engine::Ref<kit::Item>& i) {
            if (self) self->OnRemoveItemSecond(i);
        });
    }
    const GameMode mode = GameManager::currentGameMode();
    // Leaving only after the slots are hooked means that weapons picked up later still reach the
    // holsters.
    if (mode == GameMode::SurvivalMode) co_return;  // survival players start with nothing
    // The tutorial pair replaces the chosen one before the ids are read, so the ammunition below
    // matches it too.
    if (GameManager::isTutorialOn) currentWeaponSelection = {WeaponIdName::M416, WeaponIdName::Pistol};
    if (!OwnedHere()) co_return;
    const int primary = static_cast<int>(currentWeaponSelection.primaryWeaponId);
    const int secondary = static_cast<int>(currentWeaponSelection.secondaryWeaponId);
    // The two waits run side by side: the primary is added about 1.1 seconds and the secondary
    // about 2 seconds after this routine began. Only the primary is asked to equip itself.
    StartRoutine(AddItem(primary, true, 0.1f));
    StartRoutine(AddItem(secondary, false, 1.0f));
    const bool story = mode == GameMode::StoryMode;
    const int clips = story ? 3 : 5;
    AddAmmoRound(currentWeaponSelection.primaryWeaponId, clips);
    AddAmmoRound(currentWeaponSelection.secondaryWeaponId, clips);
    // Story mode gives 3 explosives, or 50 to a developer; the other modes that get this far give
    // 1.
    if (itemManager) (void)itemManager->AddItem(LoadoutExplosive(story ? (GameManager::isDeveloper() ? 50 : 3) : 1), true);
}

engine::Routine MyPlayerController::AddItem(int itemId, bool autoEquip, float delay) {
    co_await engine::Seconds(delay);
    // Tested after the wait, because OnDestroyed may have emptied the reference in the meantime.
    if (!itemManager) co_return;
    kit::ItemReference reference;
    reference.id = itemId;
    reference.amount = 1;
    // Area 0 is the one WeaponArea returns, whose slots LoadoutRoutine listens to.
    reference.equipAreaIndex = 0;
    reference.autoEquip = autoEquip;
    (void)itemManager->AddItem(reference, true);
}

void MyPlayerController::AddAmmoRound(WeaponIdName weapon, int totalRounds) {
    const std::shared_ptr<WeaponInfo> info = WeaponOf(static_cast<int>(weapon));
    // Zero or negative counts and clip sizes add nothing. Otherwise the rounds are clips times
    // clip size: 5 clips of 30 give an amount of 150.
    if (!info || !itemManager || totalRounds <= 0 || info->ammoClipSize <= 0) return;
    kit::ItemReference ammo;
    ammo.id = info->ammoItemId;
    ammo.amount = totalRounds * info->ammoClipSize;
    ammo.addToEquipArea = false;  // spare rounds stay in the bag
    (void)itemManager->AddItem(ammo, true);
}

void MyPlayerController::DestroyHeld(int itemId) {
    if (!itemManager) return;
    // Passing the full held amount removes the whole stack; an item that is not held is ignored.
    if (const engine::Ref<kit::Item> held = itemManager->GetItem(itemId)) itemManager->DestroyItem(held, held->amount);
}

void MyPlayerController::UpdateCurrentWeaponSelection(int primaryWeaponId, int secondaryWeaponId) {
    // Both ids are checked before anything changes, so a bad secondary cannot leave half a loadout
    // behind.
    if (!WeaponOf(primaryWeaponId) || !WeaponOf(secondaryWeaponId)) {
        base::Log::Error(kContext, "a loadout with a weapon the catalogue does not know was ignored");
        return;
    }
    // Old ammunition goes before the new arrives. Two weapons may use the same ammunition item,
    // and in the other order the fresh rounds would be destroyed with the old ones.
    for (const WeaponIdName old : {currentWeaponSelection.primaryWeaponId, currentWeaponSelection.secondaryWeaponId}) {
        if (const std::shared_ptr<WeaponInfo> info = WeaponOf(static_cast<int>(old))) DestroyHeld(info->ammoItemId);
    }
    AddAmmoRound(static_cast<WeaponIdName>(primaryWeaponId), 5);
    AddAmmoRound(static_cast<WeaponIdName>(secondaryWeaponId), 5);
    if (primaryWeaponId == static_cast<int>(currentWeaponSelection.primaryWeaponId)) {
        base::Log::Info(kContext, "No Need to change Primary weapon");
        // An unchanged primary stays where it is and reloads, which comes after the new rounds
        // were added to the bag.
        if (shooterMeleeInput) shooterMeleeInput->Reload();
    } else {
        DestroyHeld(static_cast<int>(currentWeaponSelection.primaryWeaponId));
        // The delay lets the rest of this method run first. When the two weapons trade places, the
        // secondary branch destroys the very id being added here; added at once, the new weapon
        // could be the one that goes.
        StartRoutine(AddItem(primaryWeaponId, false, 0.1f));
    }
    if (secondaryWeaponId == static_cast<int>(currentWeaponSelection.secondaryWeaponId)) {
        base::Log::Info(kContext, "No Need to change secondary weapon");
    } else {
        DestroyHeld(static_cast<int>(currentWeaponSelection.secondaryWeaponId));
        StartRoutine(AddItem(secondaryWeaponId, false, 0.1f));
    }
    // Stored last, because the comparisons and removals above need the old pair.
    currentWeaponSelection = {static_cast<WeaponIdName>(primaryWeaponId), static_cast<WeaponIdName>(secondaryWeaponId)};
}

void MyPlayerController::ResetWeaponDeathMatch() {
    // Only adds: unlike UpdateCurrentWeaponSelection this destroys nothing held, so earlier items
    // remain unless the caller has removed them. Neither weapon is asked to equip itself.
    StartRoutine(AddItem(static_cast<int>(currentWeaponSelection.primaryWeaponId), false, 0.1f));
    StartRoutine(AddItem(static_cast<int>(currentWeaponSelection.secondaryWeaponId), false, 0.1f));
    AddAmmoRound(currentWeaponSelection.primaryWeaponId, 5);
    AddAmmoRound(currentWeaponSelection.secondaryWeaponId, 5);
    if (itemManager) {
        (void)itemManager->AddItem(LoadoutExplosive(1), false);
        if (itemManager->inventory) itemManager->inventory->ReloadGameStep();
    }
}

int MyPlayerController::GetCurrentGunAmmo() const {
    const engine::Ref<kit::EquipArea> area = WeaponArea();
    const engine::Ref<kit::Item> inHand = area ? area->EquippedItem() : engine::Ref<kit::Item>();
    // -1 means nothing is in hand, while 0 covers both an empty weapon and an item without an
    // AmmoCount attribute.
    if (!inHand) return -1;
    return inHand->GetAttribute("AmmoCount").value_or(0);
}

void MyPlayerController::EquipNextWeaponTesting() {
    // Weapon ids are sparse: the counter walks the catalogue's weapon list, not the id range.
    const std::vector<std::shared_ptr<WeaponInfo>>& weapons = GameData::intance().weaponList;
    if (weapons.empty()) return;
    // With three weapons the counter runs 0, 1, 2, 0. A null entry uses up its turn: nothing is
    // added and the next call moves on.
    tempItemId = (tempItemId + 1) % static_cast<int>(weapons.size());
    if (!weapons[static_cast<std::size_t>(tempItemId)]) return;
    StartRoutine(AddItem(static_cast<int>(weapons[static_cast<std::size_t>(tempItemId)]->weaponId), true, 0.1f));
}

// ---- holsters -----------------------------------------------------------------------------

engine::Ref<kit::EquipArea> MyPlayerController::WeaponArea() const {
    // When there is an itemManager its inventory is used even if that is null; the lookup on this
    // object serves only without a manager. No inventory or no areas gives an empty reference,
    // which callers must test.
    const engine::Ref<kit::Inventory> inventory = itemManager ? itemManager->inventory : Get<kit::Inventory>();
    if (!inventory || inventory->areas.empty()) return {};
    return inventory->areas.front();
}

engine::Ref<kit::WeaponHolderManager> MyPlayerController::HolderManager() const {
    return Owner() ? Owner()->FindInChildren<kit::WeaponHolderManager>(true) : engine::Ref<kit::WeaponHolderManager>();
}

void MyPlayerController::ClearHolsteredModel(const engine::Ref<kit::WeaponHolder>& holder) {
    if (!holder || !holder->weaponObject) return;
    // Only the models below weaponObject go; the holder's itemId is left for the caller to set.
    for (const engine::Ref<engine::SceneObject>& child : holder->weaponObject->GetTransform().Children()) engine::Destroy(child);
}

void MyPlayerController::PlaceHolsteredModel(const engine::Ref<kit::WeaponHolder>& holder, int weaponId) {
    const std::shared_ptr<WeaponInfo> info = WeaponOf(weaponId);
    // This adds a model without clearing, so callers run ClearHolsteredModel first or two models
    // would overlap. An unknown weapon, or one without a holding prefab, leaves the holder bare.
    if (!holder || !holder->weaponObject || !info || info->weaponHoldingPrefab.empty()) return;
    const engine::Ref<engine::SceneObject> prefab = ABResources::Load<engine::SceneObject>(info->weaponHoldingPrefab);
    if (!prefab) return;
    const engine::Ref<engine::SceneObject> model = engine::Clone(prefab, holder->weaponObject);
    if (!model) return;
    // No local rotation or offset puts the model exactly on the holder's own pose, whatever the
    // prefab had.
    model->GetTransform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    model->GetTransform().SetLocalPosition(glm::vec3(0.0f));
}

void MyPlayerController::Holster(const engine::Ref<kit::Item>& item, bool left) {
    if (!item) return;
    const engine::Ref<kit::WeaponHolder> high = left ? highLeftHolder : highRightHolder;
    const engine::Ref<kit::WeaponHolder> low = left ? lowLeftHolder : lowRightHolder;
    // Both heights on this side are cleared, because the previous weapon may have hung on the
    // other one: a low weapon following a high one would otherwise leave two models.
    ClearHolsteredModel(high);
    ClearHolsteredModel(low);
    if (!WeaponOf(item->id)) return;
    const bool isHigh = HolsteredHigh(itemManager.Get(), item->id);
    const engine::Ref<kit::WeaponHolder> holder = isHigh ? high : low;
    if (!holder) return;
    holder->itemId = item->id;
    PlaceHolsteredModel(holder, item->id);
    // The side comes from the slot and the height from the catalogue. An item listed as
    // "HighRight" that lands in slot 1 becomes "HighLeft", so its animations match the holder its
    // model hangs on.
    const char* name = left ? (isHigh ? "HighLeft" : "LowLeft") : (isHigh ? "HighRight" : "LowRight");
    item->equipAnimation = name;
    item->unequipAnimation = name;
    const engine::Ref<kit::EquipArea> area = WeaponArea();
    const engine::Ref<kit::Item> inHand = area ? area->EquippedItem() : engine::Ref<kit::Item>();
    // The holstered weapon is active while the hand is empty or holds something else; otherwise
    // the same weapon would appear twice.
    holder->SetActiveWeapon(!inHand || inHand != item);
    UpdateAllWeaponSkin();
}

void MyPlayerController::ResetHolders(bool left) {
    for (const engine::Ref<kit::WeaponHolder>& holder : {left ? highLeftHolder : highRightHolder, left ? lowLeftHolder : lowRightHolder}) {
        if (!holder) continue;
        holder->SetActiveWeapon(false);
        ClearHolsteredModel(holder);
        // The id has to go along with the model. WeaponHolder_OnAciveWeapon returns early on a
        // matching id, so a stale one would leave the same weapon without a model next time.
        holder->itemId = kit::WeaponHolder::kNoItem;
    }
}

void MyPlayerController::OnAddItemFirst(const engine::Ref<kit::Item>& item) { Holster(item, true); }

void MyPlayerController::OnAddItemSecond(const engine::Ref<kit::Item>& item) { Holster(item, false); }

void MyPlayerController::OnRemoveItemFirst(const engine::Ref<kit::Item>& /*item*/) {
    base::Log::Info(kContext, std::string(Owner() ? Owner()->Name() : std::string_view()) + " Reset holder first");
    ResetHolders(true);
}

void MyPlayerController::OnRemoveItemSecond(const engine::Ref<kit::Item>& /*item*/) { ResetHolders(false); }

void MyPlayerController::WeaponHolder_OnAciveHolder(bool b, std::int32_t index, std::int32_t /*itemId*/,
                                                    const netplay::CallInfo& info) {
    // A sender who does not control this player is refused, and so is a call arriving on the
    // owning client, where the slot listeners and LoadoutRoutine already do the work.
    if (!netplay::FromController(info, netplay::Network::ViewOf(*this), kContext, Owner()->Name()) || OwnedHere()) return;
    const engine::Ref<kit::WeaponHolderManager> manager = HolderManager();
    if (!manager) return;
    // An index outside the list (a peer's mistake) changes nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= manager->holders.size() || !manager->holders[static_cast<std::size_t>(index)]) return;
    manager->holders[static_cast<std::size_t>(index)]->SetActiveHolder(b);
}

void MyPlayerController::WeaponHolder_OnAciveWeapon(bool b, std::int32_t index, std::int32_t itemId,
                                                    const netplay::CallInfo& info) {
    if (!netplay::FromController(info, netplay::Network::ViewOf(*this), kContext, Owner()->Name()) || OwnedHere()) return;
    const engine::Ref<kit::WeaponHolderManager> manager = HolderManager();
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (!manager || index < 0 || static_cast<std::size_t>(index) >= manager->holders.size()) return;
    const engine::Ref<kit::WeaponHolder> holder = manager->holders[static_cast<std::size_t>(index)];
    if (!holder) return;
    holder->SetActiveWeapon(b);
    // With a matching id the model is already in place, so the switch above was enough. Another id
    // means a different weapon: as in Holster, both heights on the side are cleared before the new
    // model goes up.
    if (holder->itemId == itemId) return;
    // A holder that is neither of the two left ones counts as right.
    const bool left = holder == highLeftHolder || holder == lowLeftHolder;
    ClearHolsteredModel(left ? highLeftHolder : highRightHolder);
    ClearHolsteredModel(left ? lowLeftHolder : lowRightHolder);
    // Stored even when PlaceHolsteredModel finds no prefab, so a repeated call with this id
    // returns early.
    holder->itemId = itemId;
    PlaceHolsteredModel(holder, itemId);
}

}  // namespace game
