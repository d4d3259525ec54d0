#pragma once

#include <game/core/AnimPopup/AnimMovePosType.h>
#include <game/core/AnimPopup/AnimPopup.h>

#include <glm/vec3.hpp>

namespace game {

/// Moves its object between `closePos` and `openPos`. Never on the open-popup stack, so the
/// back key never closes it.
class AnimMovePopup final : public AnimPopup {
public:
    AnimMovePosType movePosType = AnimMovePosType::Anchored_UI;
    glm::vec3 openPos{0.0F};
    glm::vec3 closePos{0.0F};

    void SetToOpenPos() override;
    void SetToClosePos() override;

    void Serialize(engine::Archive& archive);

protected:
    [[nodiscard]] engine::TweenSpec MakeTween(bool toOpen) override;
    [[nodiscard]] bool UsesOpenStack() const override { return false; }
};

}  // namespace game
