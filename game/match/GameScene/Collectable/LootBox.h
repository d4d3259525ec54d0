#pragma once

#include <game/player/HealthController.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace game {

/// A breakable story chest: it takes only the listed kinds of damage, and once opened (its
/// death bound to `OpenLootBox` in content) lifts its lid and leaves a coin pile or an
/// ammunition box in front of it. The chest stays. Main loop only.
class LootBox : public HealthController {
public:
    void Serialize(engine::Archive& a);

    int goldCoinSpawnPriority = 50;
    int goldCoinMin = 5;
    int goldCoinMax = 10;
    int ammoRoundSpawnPriority = 50;
    int ammoRoundMin = 1;
    int ammoRoundMax = 3;
    glm::vec3 offset{0.0f};
    engine::Ref<engine::SceneObject> chestTop;
    std::vector<std::string> acceptableAttacks{"projectile"};

    /// Damage of a kind outside `acceptableAttacks` is ignored.
    void TakeDamage(kit::Damage& damage) override;
    void OpenLootBox();
    [[nodiscard]] engine::Routine OpeningLootBox();

    LootBox() = default;
    LootBox(const LootBox&) = default;
};

}  // namespace game
