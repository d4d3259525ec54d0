#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/render/Color.h>
#include <engine/ui/Canvas.h>

#include <cstdint>

namespace game {

/// One flag whose path a trail paints: a disc of `diffuse` pixels in `color` at each frame's
/// position.
struct TrailInfo {
    engine::Ref<ui::Rect> flag;
    engine::Color color{1, 0, 0, 1};
    std::int32_t diffuse = 0;

    void Serialize(engine::Archive& a) {
        a.Field("flag", flag);
        a.Field("color", color);
        a.Field("diffuse", diffuse);
    }
};

}  // namespace game
