#pragma once

#include <game/hud/UIMap/TrailInfo.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/render/Color.h>
#include <engine/render/Texture.h>
#include <engine/ui/Canvas.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace game {

/// Paints the paths of map flags into a texture the size of its own rectangle, shown in its
/// raw image. Painted pixels stay: the discs add up to a trail.
class FlagTrail final : public engine::Component {
public:
    std::vector<TrailInfo> trailInfo;
    /// Row by row from the bottom.
    std::vector<engine::Color32> pixelColors;
    engine::Ref<ui::Rect> rectTrans;
    std::shared_ptr<engine::Texture> texture;
    std::int32_t width = 0;
    std::int32_t height = 0;

    /// Paints one disc per trail at its flag's place and uploads the texture.
    void Paint();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnLateFrame() override;
};

}  // namespace game
