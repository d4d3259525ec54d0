/*
 * Gives the light's enums their text names, lists its stored fields and brings the numbers into
 * range once they have been read.
 */
#include <engine/render/Light.h>

#include <algorithm>
#include <cmath>

namespace engine {

template <>
struct EnumNames<LightType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry e[] = {{0, "Directional"}, {1, "Point"}, {2, "Spot"}};
        return e;
    }
};

template <>
struct EnumNames<LightShadows> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry e[] = {{0, "None"}, {1, "Hard"}, {2, "Soft"}};
        return e;
    }
};

void Light::Serialize(Archive& a) {
    a.Field("type", type);
    a.Field("color", color);
    a.Field("intensity", intensity);
    a.Field("range", range);
    a.Field("spotAngle", spotAngle);
    a.Field("shadows", shadows);
}

void Light::OnFieldsRead() {
    // NaN and infinity fall back to a default, while finite values are clamped: a spotAngle of 200
    // becomes 179, but NaN becomes 30.
    intensity = std::isfinite(intensity) ? std::max(0.0f, intensity) : 1.0f;
    range = std::isfinite(range) ? std::max(0.0f, range) : 10.0f;
    spotAngle = std::isfinite(spotAngle) ? std::clamp(spotAngle, 1.0f, 179.0f) : 30.0f;
}

}  // namespace engine
