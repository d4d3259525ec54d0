#pragma once

#include <engine/core/Component.h>

namespace engine {
class Archive;
}

namespace game {

/// A breathing scale: the enabled axes grow by `scaleX` / `ScaleY` over `animTime` and shrink
/// back, for ever when `isLooping`, else once.
class ScaleAnimation final : public engine::Component {
public:
    float scaleX = 0;
    float ScaleY = 0;
    float animTime = 0;
    bool isScaleX = false;
    bool isScaleY = false;
    bool isLooping = false;

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
};

}  // namespace game
