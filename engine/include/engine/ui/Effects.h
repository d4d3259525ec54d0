#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/render/Color.h>

#include <glm/vec2.hpp>

namespace ui {

/// Turns the colours of the graphic on its object (an image tinted by its hue) while enabled.
/// Headless, only the state: what a canvas renderer would apply.
class HueShift final : public engine::Component {
public:
    float hue = 0.0f;         ///< degrees around the colour wheel
    float saturation = 0.0f;  ///< added to the saturation, -1 .. 1
    float brightness = 0.0f;  ///< added to the brightness, -1 .. 1

    void Serialize(engine::Archive& a);
};

/// Draws an outline around the graphic on its object while enabled. Headless, only the state.
class Outline final : public engine::Component {
public:
    engine::Color effectColor{0.0f, 0.0f, 0.0f, 0.5f};
    glm::vec2 effectDistance{1.0f, -1.0f};  ///< canvas units
    bool useGraphicAlpha = true;

    void Serialize(engine::Archive& a);
};

}  // namespace ui
