#pragma once

#include <game/core/AnimPopup/AnimPopup.h>

#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>

namespace game {

/// Fades the canvas group on its own object; input is off while it closes and until it has
/// opened.
class AnimCanvasGroupPopup final : public AnimPopup {
public:
    float openAlpha = 1.0F;
    float closeAlpha = 0.0F;

    /// Snaps use alpha 1 and 0, not `openAlpha` and `closeAlpha`.
    void SetToOpenPos() override;
    void SetToClosePos() override;

    void Serialize(engine::Archive& archive);

protected:
    [[nodiscard]] engine::TweenSpec MakeTween(bool toOpen) override;
    void BeforeAnimate(bool toOpen) override;
    void AfterAnimate(bool toOpen) override;

private:
    [[nodiscard]] engine::Ref<ui::Group> CanvasGroup() const;
    void SetInput(bool on) const;
};

}  // namespace game
