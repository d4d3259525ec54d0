/*
 * Rounds vectors, tests layer masks and writes poses as JSON text for the multiplayer layer; the
 * functions are static and keep no state between calls.
 */
#include <game/multiplayer/Core/Extensions.h>

#include <base/Json.h>

#include <cmath>

namespace game {

// Scales, rounds and scales back in double precision: 1.25 at one place becomes 12.5, then 12,
// then 1.2.
glm::vec3 Extensions::Round(glm::vec3 value, int decimalPlaces) {
    double factor = 1.0;
    for (int i = 0; i < decimalPlaces; ++i) factor *= 10.0;
    // nearbyint follows the default rounding mode: halves go to the even neighbour.
    auto round = [factor](float v) { return static_cast<float>(std::nearbyint(static_cast<double>(v) * factor) / factor); };
    return {round(value.x), round(value.y), round(value.z)};
}

// Adding a bit that is already set changes nothing: mask 5 with layer 2 stays 5 and gives true,
// with layer 1 it becomes 7 and gives false.
bool Extensions::Contains(engine::LayerMask mask, std::string_view layerName) {
    const int layer = engine::Layers::Current().NameToLayer(layerName);
    const std::uint32_t bit = 1u << (static_cast<unsigned>(layer) % 32u);
    return (mask.bits | bit) == mask.bits;
}

std::string Extensions::ToJson(glm::vec3 position) {
    return base::json::Dump(base::Json{{"x", position.x}, {"y", position.y}, {"z", position.z}});
}

std::string Extensions::ToJson(glm::quat rotation) {
    return base::json::Dump(base::Json{{"x", rotation.x}, {"y", rotation.y}, {"z", rotation.z}, {"w", rotation.w}});
}

}  // namespace game
