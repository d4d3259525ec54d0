#pragma once

#include <engine/core/Component.h>

#include <glm/vec2.hpp>

#include <string>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Scrolls the texture `textureName` of its renderer's own material by `scrollSpeed` per game
/// second, tiled to keep the texture's proportions on a stretched object.
class ArrowMaterialAnimation final : public engine::Component {
public:
    std::string textureName = "_BaseMap";
    glm::vec2 scrollSpeed{0.0f};
    bool autoScaleByLocal = true;
    glm::vec2 textureScale{1.0f};

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnFrame() override;

private:
    double startTime_ = 0;
};

}  // namespace game
