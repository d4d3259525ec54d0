/*
 * Filters damage by kind and, once opened, turns the lid and drops one pickup. Accepted hits go on
 * to the base HealthController. OpenLootBox only starts the routine, which waits for the lid
 * before it calls SpawnStoryPickup with the chest's own weights.
 */
#include <game/match/GameScene/Collectable/LootBox.h>

#include <game/match/GameScene/Collectable/CollectableDrops.h>

#include <engine/anim/Tweens.h>

#include <algorithm>

namespace game {

void LootBox::Serialize(engine::Archive& a) {
    HealthController::Serialize(a);
    a.Field("goldCoinSpawnPriority", goldCoinSpawnPriority);
    a.Field("goldCoinMin", goldCoinMin);
    a.Field("goldCoinMax", goldCoinMax);
    a.Field("ammoRoundSpawnPriority", ammoRoundSpawnPriority);
    a.Field("ammoRoundMin", ammoRoundMin);
    a.Field("ammoRoundMax", ammoRoundMax);
    a.Field("offset", offset);
    a.Field("chestTop", chestTop);
    a.Field("acceptableAttacks", acceptableAttacks);
    a.Method("OpenLootBox", &LootBox::OpenLootBox);
}

void LootBox::TakeDamage(kit::Damage& damage) {
    // One matching kind is enough; with an empty list the chest takes no damage at all.
    const bool accepted = std::any_of(acceptableAttacks.begin(), acceptableAttacks.end(),
                                      [&](const std::string& kind) { return damage.IsType(kind); });
    if (accepted) HealthController::TakeDamage(damage);
}

void LootBox::OpenLootBox() { StartRoutine(OpeningLootBox()); }

engine::Routine LootBox::OpeningLootBox() {
    if (chestTop) {
        (void)engine::Tweens::Start(engine::Tweens::Rotate(chestTop, glm::vec3(-90.0f, 0.0f, 0.0f), 0.5f).WithEase(engine::Ease::InOutQuad));
    }
    // Matches the lid's 0.5 s turn, so the pickup appears when the lid is up; change both
    // together. A chest without a lid waits just as long.
    co_await engine::Seconds(0.5);
    CollectableWeights w;
    w.goldCoinSpawnPriority = goldCoinSpawnPriority;
    w.goldCoinMin = goldCoinMin;
    w.goldCoinMax = goldCoinMax;
    w.ammoRoundSpawnPriority = ammoRoundSpawnPriority;
    w.ammoRoundMin = ammoRoundMin;
    w.ammoRoundMax = ammoRoundMax;
    (void)SpawnStoryPickup(w, GetTransform().Position() + offset);
}

}  // namespace game
