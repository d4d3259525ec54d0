#pragma once

#include <character/Damage.h>
#include <character/DamageReceiver.h>
#include <character/HealthController.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec3.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::detail {

/// What a round or blade met: the body part and the health behind it (either may be empty).
struct HitTarget {
    engine::Ref<DamageReceiver> receiver;
    engine::Ref<HealthController> health;
    /// The part hit is a character's head bone or lies under it.
    bool head = false;
};

/// Whether a hit on `object` is passed through: it is under `sender`, or it or one of its
/// parents carries one of `ignoreTags`.
[[nodiscard]] bool PassesThrough(const engine::Ref<engine::SceneObject>& object,
                                 const engine::Ref<engine::SceneObject>& sender,
                                 const std::vector<std::string>& ignoreTags);

/// The body part and health a hit on `object` reaches.
[[nodiscard]] HitTarget FindHitTarget(const engine::Ref<engine::SceneObject>& object);

/// A whole number of damage: `maxDamage` up to `nearDistance`, falling linearly to
/// `minDamage` at `farDistance` when `byDistance`; otherwise uniform in min..max.
[[nodiscard]] int RoundDamage(int minDamage, int maxDamage, bool byDistance, float nearDistance, float farDistance,
                              float distance);

/// Builds the record for a hit on `target` and hands it to the body part (or the health).
/// Answers the record as delivered; value 0 and no receiver when the target has no health.
Damage DeliverHit(const HitTarget& target, const engine::Ref<engine::SceneObject>& object, int value,
                  const engine::Ref<engine::SceneObject>& sender, glm::vec3 point, std::string_view bodyType,
                  std::string_view headType);

/// The same, with `prepare` filling in more of the record before it is handed over.
Damage DeliverHitWith(const HitTarget& target, const engine::Ref<engine::SceneObject>& object, int value,
                      const engine::Ref<engine::SceneObject>& sender, glm::vec3 point, std::string_view type,
                      const std::function<void(Damage&)>& prepare);

}  // namespace kit::detail

namespace kit::detail {

/// Replaces a content value outside [low, high] (or not finite) by the nearest bound, with a
/// logged error naming the owner and the field.
void FixRange(std::string_view owner, std::string_view field, float& value, float low, float high);
void FixRange(std::string_view owner, std::string_view field, int& value, int low, int high);

}  // namespace kit::detail
