#pragma once

#include <game/core/AnimPopup/AnimPopup.h>

#include <glm/vec3.hpp>

namespace game {

/// Scales its object between `closeSize` and `openSize`.
class AnimScalePopup final : public AnimPopup {
public:
    glm::vec3 openSize{1.0F};
    glm::vec3 closeSize{0.0F};

    void SetToOpenPos() override;
    void SetToClosePos() override;

    void Serialize(engine::Archive& archive);

protected:
    [[nodiscard]] engine::TweenSpec MakeTween(bool toOpen) override;
};

}  // namespace game
