#pragma once

#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/player/Shooter/MP_vShooterMeleeInput.h>

#include <character/ItemManager.h>
#include <character/WeaponHolder.h>
#include <engine/content/Archive.h>
#include <engine/core/Routine.h>
#include <netplay/RemoteMethods.h>

#include <cstdint>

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

    void OnPlayerDeath(engine::Ref<engine::SceneObject> dead) override;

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
};

}  // namespace game
