#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <glm/vec2.hpp>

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

}  // namespace game
