#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/render/Color.h>

namespace engine {

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };

/// A light as state: kind, colour, intensity, reach and shadow mode. The component's enabled
/// flag switches it. Nothing is lit headless; a drawing back end reads these.
class Light final : public Component {
public:
    LightType type = LightType::Directional;
    Color color = Color::White();
    float intensity = 1.0f;
    float range = 10.0f;      ///< metres, for point and spot lights
    float spotAngle = 30.0f;  ///< degrees, for spot lights
    LightShadows shadows = LightShadows::None;

    [[nodiscard]] LightShadows Shadows() const noexcept { return shadows; }
    void SetShadows(LightShadows mode) noexcept { shadows = mode; }

    void Serialize(Archive& a);
    void OnFieldsRead();
};

}  // namespace engine
