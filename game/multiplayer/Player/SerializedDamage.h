#pragma once

#include <character/Damage.h>

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game {

/// The wire form of one hit: the kit's damage record with its sender and receiver named by
/// network view id, carried as JSON text (keys = field names).
struct SerializedDamage {
    /// The view id that stands for "no object".
    static constexpr std::int32_t kNoView = 9999999;

    std::int32_t damageValue = 15;
    float staminaBlockCost = 5.0f;
    float staminaRecoveryDelay = 1.0f;
    bool ignoreDefense = false;
    bool activeRagdoll = false;
    std::int32_t senderViewId = kNoView;
    std::int32_t receiverViewId = kNoView;
    glm::vec3 hitPosition{0.0f};
    bool hitReaction = true;
    std::int32_t recoil_id = 0;
    std::int32_t reaction_id = 0;
    std::string damageType;

    SerializedDamage() = default;
    /// Copies the record's carried values; force, senseless time and the network flag stay behind.
    explicit SerializedDamage(const kit::Damage& damage);

    /// The object's own view id, else that of the view on its root, else `kNoView`.
    [[nodiscard]] static std::int32_t GetViewId(const engine::Ref<engine::SceneObject>& object);
    /// A kit record with the carried values; sender and receiver are the local objects of those
    /// view ids (none when unknown here). Marked as coming from the network.
    [[nodiscard]] kit::Damage TovDamage() const;

    [[nodiscard]] std::string ToJson() const;
    /// Empty, with a logged error, for text that is not a JSON object; missing or mistyped
    /// fields keep their defaults.
    [[nodiscard]] static std::optional<SerializedDamage> FromJson(std::string_view text);
};

}  // namespace game
