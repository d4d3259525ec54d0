/*
 * Hands out ammunition when a collider entering the trigger turns out to belong to the player.
 * OnTriggerEnter is the whole path: LocalPickupTaker filters the contact, FirstAreaWeapon picks
 * the weapon to feed, and FinishPickup hides the box and schedules its removal. The box is used up
 * even when no weapon is found, and its event is raised all the same.
 */
#include <game/match/GameScene/Collectable/AmmoCollectableSpawnPoint.h>

#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/Collectable/LocalPickupTaker.h>

#include <character/Inventory.h>
#include <character/ItemManager.h>
#include <character/ShooterWeapon.h>
#include <engine/content/AssetViews.h>

namespace game {

namespace {

/// The weapon of the player's first equip area: the one in hand, else the first slot's, else
/// the second's.
engine::Ref<kit::Item> FirstAreaWeapon(const MyPlayerController& player) {
    const engine::Ref<kit::Inventory> inventory = player.itemManager ? player.itemManager->inventory : nullptr;
    const engine::Ref<kit::EquipArea> area = inventory && !inventory->areas.empty() ? inventory->areas.front() : nullptr;
    if (!area) return {};
    if (engine::Ref<kit::Item> held = area->EquippedItem()) return held;
    // Nothing is in hand here, so the first filled slot among the first two wins; later slots are
    // not looked at.
    for (std::size_t i = 0; i < 2 && i < area->slots.size(); ++i) {
        if (area->slots[i].item) return area->slots[i].item;
    }
    return {};
}

}  // namespace

void AmmoCollectableSpawnPoint::Serialize(engine::Archive& a) {
    a.Field("gunAmmoRoundCount", gunAmmoRoundCount);
    a.Field("visualObject", visualObject);
    a.Field("destroyDelay", destroyDelay);
    a.Field("triggerCollider", triggerCollider);
    a.Field("OnCollectAmmoEvent", OnCollectAmmoEvent);
    a.Field("spawnSfx", spawnSfx);
    a.Field("collectSfx", collectSfx);
}

void AmmoCollectableSpawnPoint::OnTriggerEnter(engine::Collider& other) {
    if (collected_) return;
    const engine::Ref<MyPlayerController> player = LocalPickupTaker(other);
    if (!player) return;
    // Set before anything is given: the box lives on for destroyDelay seconds, and a second
    // collider of the same character may still enter.
    collected_ = true;
    const engine::Ref<kit::Item> weapon = FirstAreaWeapon(*player);
    if (weapon) player->AddAmmoRound(static_cast<WeaponIdName>(weapon->id), gunAmmoRoundCount);
    if (collectSfx) GameManager::PlaySFXSound(engine::ClipOf(collectSfx), 1.0f);
    OnCollectAmmoEvent.Raise();
    // Told only when something was added: an empty hand takes no rounds.
    const engine::Ref<kit::ShooterWeapon> gun =
        weapon && weapon->modelObject ? weapon->modelObject->FindInChildren<kit::ShooterWeapon>(true) : nullptr;
    if (gun) {
        if (const engine::Ref<LevelUI> ui = LevelUI::instance) {
            // The amount is kept in clips but shown in rounds: 2 clips with a clipSize of 30 show
            // 60. Widening before the multiplication keeps the product from overflowing an int.
            ui->ShowItemCollected(static_cast<long long>(gunAmmoRoundCount) * gun->clipSize, "Ammo collected");
        }
    }
    FinishPickup(Owner(), visualObject, triggerCollider, destroyDelay);
}

}  // namespace game
