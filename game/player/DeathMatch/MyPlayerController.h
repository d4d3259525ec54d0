#pragma once

#include <game/match/GameScene/AI/Creature/CreaturePlayer.h>
#include <game/match/GameScene/Mineral/MineralObject.h>
#include <game/player/Basic/MP_ManualGenericAction.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/player/MP_vParachuteController.h>
#include <game/player/MP_vThrowManager.h>
#include <game/server/UI/NavmeshPathDraw.h>
#include <game/player/DeathMatch/SpecialAction.h>
#include <game/player/Shooter/MP_vShooterMeleeInput.h>

#include <game/core/ChangebleValue.h>
#include <game/match/GameScene/SurvivalPlaneController.h>

#include <character/GenericAction.h>
#include <character/InputBinding.h>
#include <character/ItemManager.h>
#include <character/WeaponHolder.h>
#include <engine/content/Archive.h>
#include <engine/core/Routine.h>
#include <engine/render/ParticleSystem.h>
#include <netplay/RemoteMethods.h>

#include <cstdint>
#include <string>
#include <vector>

namespace game {

/// The human player's object: every copy takes the mode's damage regime; the owner reports the
/// player's birth in online matches and its death to the level. It also gives the player its
/// loadout and shows the weapons not in hand in their holsters on every device. Main loop only.
class MyPlayerController : public PlayerControllerParent {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    /// The kit item of the explosive every loadout carries.
    static constexpr int kLoadoutExplosiveItemId = 18;

    engine::Ref<kit::ItemManager> itemManager;
    engine::Ref<MP_vShooterMeleeInput> shooterMeleeInput;
    engine::Ref<kit::WeaponHolder> highLeftHolder;
    engine::Ref<kit::WeaponHolder> lowLeftHolder;
    engine::Ref<kit::WeaponHolder> highRightHolder;
    engine::Ref<kit::WeaponHolder> lowRightHolder;
    int tempItemId = 0;
    /// The context button ("M" on keyboard, joystick and touch).
    kit::InputBinding specialActionInput{"M", "M", "M"};
    SpecialAction currentSpecialAction = SpecialAction::CollectMineral;
    /// Gold coins picked up in this story mission.
    std::int64_t collectedGoldCoins = 0;
    engine::Ref<MP_ManualGenericAction> manualGenericAction;
    engine::Ref<MP_vThrowManager> _vThrowManager;
    engine::Ref<MP_vParachuteController> parachuteController;
    /// The local player's ground path line.
    engine::Ref<NavmeshPathDraw> navmeshPathDraw;
    /// The consumable being used; kept after a cancel.
    engine::Ref<kit::Item> currentUsingItem;
    /// The number of the next revive in this story mission (the first is 1); it prices the next offer.
    int reviveCount = 1;
    engine::Ref<CreaturePlayer> currentCreaturePlayer;
    engine::Ref<MineralObject> currentMineralObject;
    bool isTravelInPlane = false;
    bool canParachuteJump = false;
    float playerSpawnHouseValidationStartTime = 0.0f;
    float playerSpawnHouseValidationLastDamageAt = 0.0f;

    /// Item piles within reach, in the order they came into it (owner).
    std::vector<engine::Ref<kit::ItemCollection>> nearbyItems;
    /// Death drop boxes made by this player.
    std::int64_t dropboxCount = 0;

    /// Per mode: a story death offers the paid revive, a team death respawns, a survival death
    /// leaves a drop box; every copy runs it.
    void OnPlayerDeath(engine::Ref<engine::SceneObject> dead) override;
    /// The base state; in a story mission the local player's also carries its gold (when the
    /// level was completed), its creature report and its collected minerals.
    [[nodiscard]] base::Json GetPlayerStateJSON() override;

    // ---- the survival plane and the team modes' spawn-house check ---------------------------
    /// Survival: rides the plane from its start and drops with the parachute.
    void SetupForSurvivalPlane();
    void OnPlaneStart();
    void OnPlaneJumpEnable();
    void OnPlaneJumpDisable();
    void OnParachuteOpen();
    /// Team modes, owner: a player staying in its spawn room is warned after 8 s and hurt from 15 s.
    void StartSpawnHouseValidationCheck();
    void StopSpawnHouseValidationCheck();
    void SpawnHouseValidationChecking();
    [[nodiscard]] bool IsPlayerInSpawnHouse() const;
    /// The revive offer's yes: the server takes the price, then the player is revived.
    void EmitRevivePlayer();
    /// Full health and 5 s of immunity.
    void RevivePlayer();
    /// The end of the revive's immunity.
    void BackToNormal();
    /// The story death's analytics.
    void TrackPlayerDeathEvent();
    /// The spare rounds of the weapon at hand (else of weapon slot 0, then 1); "Not Found" without.
    [[nodiscard]] std::string GetCurrentAmmo() const;
    /// The third-person camera follows this player again and the input steers it.
    void ResetCameraOnMe();
    engine::Routine OnPlayerDeathStoryMode();
    engine::Routine OnPlayerDeathDeathMatch();
    engine::Routine OnPlayerDeathSurvivalMode();
    /// Picks a nearby pile up through the character's generic action (start, do, end).
    void DoManualTriggerAction(const engine::Ref<kit::ItemCollection>& pile);
    /// Owner: every item the character holds goes into a drop box the master client makes.
    void CreateDeathDropBox();
    /// The master client's copy of the dead player makes the box and its items.
    void RPC_CreateDeathDropBox(std::string dropBoxId, net::room::IntArray itemIds, net::room::IntArray itemAmounts,
                                const netplay::CallInfo& info);
    void OnIsGyroEnableChange(bool enable);
    void OnGyroSensitivityChange(float sensitivity);
    /// Auto-shoot only in story mode, and only while the setting is on.
    void SetIsAutoAim(bool value);

    // ---- the context button -------------------------------------------------------------------
    [[nodiscard]] bool enableSpecialAction() const noexcept { return _enableSpecialInput; }
    /// Offers or withdraws the context button and refreshes the touch controls.
    void enableSpecialAction(bool value);
    void SetSpecialAction(SpecialAction action, bool enabled);

    // ---- consumables (owner) ------------------------------------------------------------------
    /// The item manager's check: healing at full health and any use while dead are refused.
    void CanUseItem(const engine::Ref<kit::Item>& item, std::vector<bool>& results);
    void StartItemUsage(const engine::Ref<kit::Item>& item);
    void UseItem(const engine::Ref<kit::Item>& item);
    void CancelCurrentUsingItem();

    // ---- path line, scope, emotes, joystick ---------------------------------------------------
    void SetNavMeshDrawTarget(glm::vec3 target);
    void ClearNavmeshDrawTarget();
    void DisableScopeView();
    /// A random emote of the catalogue on every device.
    void PlayEmoteAnimation();
    /// Maps the shooter's inputs onto a game pad.
    void UpdateInput();

    // ---- weapons ------------------------------------------------------------------------------
    /// After `delay` seconds, one piece of the item into equip area 0 (drawn when `autoEquip`).
    engine::Routine AddItem(int itemId, bool autoEquip, float delay);
    /// The weapon's ammunition item, `totalRounds` clips of it, at once.
    void AddAmmoRound(WeaponIdName weapon, int totalRounds);
    /// The in-match loadout change of the local player.
    void UpdateCurrentWeaponSelection(int primaryWeaponId, int secondaryWeaponId);
    /// The loadout again after a team-mode respawn.
    void ResetWeaponDeathMatch();
    /// The "AmmoCount" of the item in hand; -1 with empty hands.
    [[nodiscard]] int GetCurrentGunAmmo() const;
    /// Developer aid: the next weapon of the catalogue into the hands.
    void EquipNextWeaponTesting();

    /// Slot listeners of the weapons area (slot 1: the left holsters, slot 0: the right ones).
    void OnAddItemFirst(const engine::Ref<kit::Item>& item);
    void OnRemoveItemFirst(const engine::Ref<kit::Item>& item);
    void OnAddItemSecond(const engine::Ref<kit::Item>& item);
    void OnRemoveItemSecond(const engine::Ref<kit::Item>& item);

    // ---- receivers (from the character's owner only) ----------------------------------------
    void WeaponHolder_OnAciveHolder(bool b, std::int32_t index, std::int32_t itemId, const netplay::CallInfo& info);
    void WeaponHolder_OnAciveWeapon(bool b, std::int32_t index, std::int32_t itemId, const netplay::CallInfo& info);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;
    void OnFrame() override;


private:
    engine::Routine LoadoutRoutine();
    [[nodiscard]] bool OwnedHere() const;
    [[nodiscard]] engine::Ref<kit::EquipArea> WeaponArea() const;
    [[nodiscard]] engine::Ref<kit::WeaponHolderManager> HolderManager() const;
    void Holster(const engine::Ref<kit::Item>& item, bool left);
    void ResetHolders(bool left);
    /// Puts the holstered model of `weaponId` under the holster (nothing for an unknown weapon).
    static void PlaceHolsteredModel(const engine::Ref<kit::WeaponHolder>& holder, int weaponId);
    static void ClearHolsteredModel(const engine::Ref<kit::WeaponHolder>& holder);
    void DestroyHeld(int itemId);
    engine::Routine CreateDropItemsCo(std::string dropBoxId, net::room::IntArray itemIds, net::room::IntArray itemAmounts);
    void RebuildNearbyList();
    /// What every death does first on the owner: the nearby list, the inventory and the hands.
    void ClearOwnerStateOnDeath();
    /// Leaves the scope view and stops a running reload.
    void StopShooting();
    void OfferRevive();
    /// Owner: the context button's press and release.
    void SpecialActionInput();
    /// Owner: faces the story mineral being collected and steps beside it.
    void AlignWithMineral();
    /// Every copy: hidden energy drink and pain killer models in the left hand, shown by the
    /// consumables' animation events.
    void PrepareConsumableModels();
    void OwnerStartWiring();
    bool _enableSpecialInput = false;
    ChangeHandler<bool> autoShootHandler_;
    engine::ListenerId canUseListener_{};
    engine::ListenerId usageStartedListener_{};
    engine::ListenerId usedListener_{};
    /// Boxes the master accepted for this player (its ids count on from here).
    std::int64_t acceptedDropBoxes_ = 0;
    /// Holds the riding character at the plane's container every frame.
    engine::Routine RideThePlane();
    void ReleasePlane();
    engine::Ref<SurvivalPlaneController> plane_;
    engine::ListenerId planeStart_{}, planeJumpEnable_{}, planeJumpDisable_{};
    /// The body as it was before boarding, given back when the player leaves the plane.
    struct BodyBeforePlane {
        bool kinematic = false, gravity = true, trigger = false, freeRotate = false, strafeRotate = false;
    };
    BodyBeforePlane beforePlane_;
    bool leftPlane_ = false;
    void OnLandedFromPlane();
    engine::ListenerId parachuteOpen_{}, parachuteClosed_{}, gameStart_{};
    ChangeHandler<bool> gyroHandler_;
    ChangeHandler<float> gyroSensitivityHandler_;
};

}  // namespace game
