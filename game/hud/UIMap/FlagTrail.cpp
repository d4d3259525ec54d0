/*
 * Keeps a pixel buffer on the CPU that creation fills with transparent pixels and sizes from the
 * rectangle. Each late frame stamps discs into it at the flags' present places and uploads it
 * whole. The buffer is not cleared between frames, so single discs grow into a path.
 */
#include <game/hud/UIMap/FlagTrail.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <algorithm>
#include <cmath>

namespace game {

void FlagTrail::Serialize(engine::Archive& archive) { archive.Field("trailInfo", trailInfo); }

void FlagTrail::OnCreate() {
    rectTrans = Owner()->Get<ui::Rect>();
    const glm::vec2 size = rectTrans ? rectTrans->Size() : glm::vec2(0.0f);
    width = std::clamp(static_cast<std::int32_t>(size.x), 0, engine::Texture::kMaxSize);
    height = std::clamp(static_cast<std::int32_t>(size.y), 0, engine::Texture::kMaxSize);
    pixelColors.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), engine::Color32{0, 0, 0, 0});
    texture = std::make_shared<engine::Texture>(width, height);
    texture->SetName("Trail");
    if (const auto image = Owner()->Get<ui::RawImage>()) image->SetTexture(texture);
    (void)texture->SetPixels(0, 0, width, height, pixelColors);
    texture->Apply();
}

void FlagTrail::OnLateFrame() { Paint(); }

void FlagTrail::Paint() {
    if (width <= 0 || height <= 0 || !texture) return;
    for (const TrailInfo& trail : trailInfo) {
        if (!trail.flag) continue;
        // Anchored positions count from the picture's centre, pixels from its bottom left corner.
        // In a 200 by 100 texture a flag at (0, 0) lands on pixel (100, 50), index 100 + 50 * 200
        // = 10100.
        const glm::vec2 at = trail.flag->AnchoredPosition() + glm::vec2(width / 2, height / 2);
        const int cx = static_cast<int>(at.x);
        const int cy = static_cast<int>(at.y);
        const int r = std::max(0, trail.diffuse);
        const engine::Color32 colour = engine::ToColor32(trail.color);
        for (int i = -r; i <= r; ++i) {
            for (int j = -r; j <= r; ++j) {
                if (i * i + j * j > r * r) continue;
                // Clamping keeps the index inside the buffer; a disc reaching past the border is
                // painted along the edge instead.
                const int x = std::clamp(cx + i, 0, width - 1);
                const int y = std::clamp(cy + j, 0, height - 1);
                pixelColors[static_cast<std::size_t>(x + y * width)] = colour;
            }
        }
    }
    (void)texture->SetPixels(0, 0, width, height, pixelColors);
    texture->Apply();
}

}  // namespace game
