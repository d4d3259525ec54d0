#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <glm/vec2.hpp>

#include <string>

namespace engine {
class Archive;
}  // namespace engine

namespace ui {
class RawImage;
}  // namespace ui

namespace game {

/// A raw image whose pattern scrolls: its texture rectangle is (`offset`, `repeatCount`), and
/// `offset` moves by `scroll` per game second.
class PatternMoving final : public engine::Component {
public:
    engine::Ref<ui::RawImage> _image;
    glm::vec2 repeatCount{1.0f};
    glm::vec2 scroll{0.0f};
    glm::vec2 offset{0.0f};

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnFrame() override;
};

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
