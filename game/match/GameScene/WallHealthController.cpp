/*
 * Filters hits by damage type in front of the inherited health, and registers DestroyMe by name in
 * its archive.
 */
#include <game/match/GameScene/WallHealthController.h>

#include <character/Damage.h>

#include <engine/core/SceneObject.h>

#include <algorithm>

namespace game {

void WallHealthController::Serialize(engine::Archive& a) {
    HealthController::Serialize(a);
    a.Field("acceptableAttacks", acceptableAttacks);
    a.Method("DestroyMe", &WallHealthController::DestroyMe);
}

void WallHealthController::TakeDamage(kit::Damage& damage) {
    // Compared as the kit compares damage types: without regard to case.
    const bool accepted = std::any_of(acceptableAttacks.begin(), acceptableAttacks.end(),
                                      [&](const std::string& type) { return damage.IsType(type); });
    // With an empty acceptableAttacks the test is false for every hit, so no damage gets through
    // to the base class.
    if (accepted) HealthController::TakeDamage(damage);
}

void WallHealthController::DestroyMe() {
    if (const engine::Ref<engine::SceneObject> wall = Owner()) engine::Destroy(wall);
}

}  // namespace game
