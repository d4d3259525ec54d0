#pragma once

#include <game/player/DeathMatch/MyPlayerController.h>

#include <engine/core/Ref.h>
#include <engine/physics/Collider.h>

namespace game {

/// The local player whose character `other` belongs to (a collider tagged "Player", or a part
/// of a character whose object is tagged "Player"), or none.
[[nodiscard]] engine::Ref<MyPlayerController> LocalPickupTaker(engine::Collider& other);

/// After a story pickup was taken: hides its visual, switches its trigger off and removes the
/// pickup `delay` seconds later.
void FinishPickup(const engine::Ref<engine::SceneObject>& pickup, const engine::Ref<engine::SceneObject>& visual,
                  const engine::Ref<engine::Collider>& trigger, float delay);

}  // namespace game
