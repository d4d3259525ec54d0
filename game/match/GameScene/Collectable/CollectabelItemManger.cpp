/*
 * Decides whether a death leaves a pickup and builds the coin pile or ammunition box as a clone of
 * a catalogue template. SpawnCollectableStoryMode rolls the level's chance, copies its weights and
 * passes them to SpawnStoryPickup, which loot chests share. The amount is written onto the clone's
 * own component after it is made, so the template keeps its value.
 */
#include <game/match/GameScene/Collectable/CollectabelItemManger.h>

#include <game/core/LevelScript/GameData.h>
#include <game/match/GameScene/Collectable/CollectableDrops.h>
#include <game/match/GameScene/Collectable/AmmoCollectableSpawnPoint.h>
#include <game/match/GameScene/Collectable/GoldCoinCollectableSpawnPoint.h>
#include <game/match/LevelScript/Level.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>
#include <engine/core/Random.h>

#include <algorithm>

namespace game {

namespace {
constexpr const char* kLog = "match.collectable";

// An empty or reversed range yields its lower bound instead of reaching the generator: Draw(3, 3)
// is 3.
int Draw(int minInclusive, int maxExclusive) {
    return maxExclusive > minInclusive ? engine::Random::Shared().Range(minInclusive, maxExclusive) : minInclusive;
}

// An empty path quietly gives nothing, while a path that fails to load is logged; callers must
// accept an empty result either way.
engine::Ref<engine::SceneObject> Make(const std::string& path, glm::vec3 position) {
    if (path.empty()) return {};
    const engine::Ref<engine::SceneObject> pickup = ABResources::Load<engine::SceneObject>(path);
    if (!pickup) {
        base::Log::Error(kLog, "no pickup template " + path);
        return {};
    }
    return engine::Clone(pickup, position, glm::quat(1, 0, 0, 0));
}

}  // namespace

engine::Ref<engine::SceneObject> SpawnStoryPickup(const CollectableWeights& w, glm::vec3 position) {
    const GameData& data = GameData::intance();
    // One draw over the summed weights picks the kind. With 50 and 50 it covers 0 to 99: 0 to 49
    // gives coins, the rest ammunition. If both weights are 0 the bound becomes 1, the draw is 0,
    // and 0 < 0 fails, so ammunition results.
    const int a = Draw(0, std::max(w.goldCoinSpawnPriority + w.ammoRoundSpawnPriority, 1));
    if (a < w.goldCoinSpawnPriority) {
        const engine::Ref<engine::SceneObject> coins = Make(data.goldCoinCollectabel, position);
        if (const auto pile = coins ? coins->Get<GoldCoinCollectableSpawnPoint>() : nullptr) pile->goldCoinsCount = Draw(w.goldCoinMin, w.goldCoinMax);
        return coins;
    }
    const engine::Ref<engine::SceneObject> ammo = Make(data.ammoCollectableRound, position);
    if (const auto box = ammo ? ammo->Get<AmmoCollectableSpawnPoint>() : nullptr) box->gunAmmoRoundCount = Draw(w.ammoRoundMin, w.ammoRoundMax);
    return ammo;
}

void CollectabelItemManger::Serialize(engine::Archive& a) { a.Method("SetupCollectableItems", &CollectabelItemManger::SetupCollectableItems); }

void CollectabelItemManger::OnCreate() {
    if (!intance) intance = engine::Ref<CollectabelItemManger>(this);
}

// Only the registered instance clears the reference, so destroying a later duplicate leaves the
// first one in place.
void CollectabelItemManger::OnDestroyed() {
    if (intance.Get() == this) intance = {};
}

void CollectabelItemManger::SpawnCollectableStoryMode(glm::vec3 position) {
    // Both the chance and the weights come from the level being played: a scene without its
    // level entry still drops by the catalogue's current level.
    const engine::Ref<Level> level = GameData::intance().currentStoryLevel();
    if (!level) return;
    // A chance of 0 never drops, since the smallest roll is 1; a chance of 100 is never exceeded,
    // so it does not skip.
    if (engine::Random::Shared().Range(1, 100) > level->collectableSpawnPriority) return;
    CollectableWeights w;
    w.goldCoinSpawnPriority = level->goldCoinSpawnPriority;
    w.goldCoinMin = level->goldCoinMin;
    w.goldCoinMax = level->goldCoinMax;
    w.ammoRoundSpawnPriority = level->ammoRoundSpawnPriority;
    w.ammoRoundMin = level->ammoRoundMin;
    w.ammoRoundMax = level->ammoRoundMax;
    (void)SpawnStoryPickup(w, position);
}

}  // namespace game
