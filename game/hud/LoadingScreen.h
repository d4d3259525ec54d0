#pragma once

#include <engine/anim/Ease.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/render/ParticleSystem.h>
#include <engine/ui/Canvas.h>

#include <glm/vec3.hpp>

#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// An overlay whose ship flies in, hovers while it is open and flies out as it closes. An open
/// during a close (or the reverse) goes on from where the ship is.
class LoadingScreen final : public engine::Component {
public:
    engine::Ref<ui::Group> canvasGroup;
    float openCloseTime = 0.3f;
    engine::Ease openCloseCurve = engine::Ease::Linear;
    engine::Ref<ui::Rect> spaceShip;
    glm::vec3 startSize{1.0f};
    glm::vec3 normalSize{1.0f};
    glm::vec3 endSize{1.0f};
    glm::vec3 startPos{0.0f};
    glm::vec3 normalPos{0.0f};
    glm::vec3 endPos{0.0f};
    glm::vec3 movePos{0.0f};
    float moveAnimTime = 1;
    engine::Ease moveCurve = engine::Ease::Linear;
    std::vector<engine::Ref<engine::ParticleSystem>> particles;
    bool isOpen = false;
    bool isOpening = false;
    bool isCloseing = false;

    void OpenTween();
    void CloseTween();

    void Serialize(engine::Archive& archive);

private:
    /// Stops the ship where it is when it moves; else puts it at `position` with `size`.
    void HoldShip(glm::vec3 position, glm::vec3 size);
};

}  // namespace game
