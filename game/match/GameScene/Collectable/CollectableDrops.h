#pragma once

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec3.hpp>

namespace game {

/// The weights and ranges one story pickup is drawn by (a level's, or a loot chest's).
struct CollectableWeights {
    int goldCoinSpawnPriority = 50;
    int goldCoinMin = 5;
    int goldCoinMax = 10;
    int ammoRoundSpawnPriority = 50;
    int ammoRoundMin = 1;
    int ammoRoundMax = 3;
};

/// A coin pile (by its weight) or else an ammunition box, made here at `position` from the
/// catalogue's pickup templates with an amount drawn from its range (upper bound excluded);
/// none when the template is missing.
engine::Ref<engine::SceneObject> SpawnStoryPickup(const CollectableWeights& weights, glm::vec3 position);

}  // namespace game
