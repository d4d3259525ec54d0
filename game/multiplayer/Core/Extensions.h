#pragma once

#include <engine/core/Ref.h>
#include <engine/core/TagsAndLayers.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace game {

/// Small helpers of the multiplayer layer.
struct Extensions {
    /// Each component rounded to `decimalPlaces` places, halves to the even neighbour (0 or
    /// fewer places round to whole numbers). Positions are compared in this form across clients.
    [[nodiscard]] static glm::vec3 Round(glm::vec3 value, int decimalPlaces);
    /// True for no list or any missing element.
    template <class T>
    [[nodiscard]] static bool ContainsNull(const std::vector<engine::Ref<T>>* list) {
        if (list == nullptr) return true;
        for (const auto& e : *list) {
            if (!e) return true;
        }
        return false;
    }
    /// Whether `mask` holds the named layer's bit (the number taken modulo 32, so an unknown
    /// name tests bit 31).
    [[nodiscard]] static bool Contains(engine::LayerMask mask, std::string_view layerName);
    /// The engine's JSON text of a position ({"x","y","z"}) and of a rotation ({"x","y","z","w"}),
    /// as poses travel in remote calls.
    [[nodiscard]] static std::string ToJson(glm::vec3 position);
    [[nodiscard]] static std::string ToJson(glm::quat rotation);
};

}  // namespace game
