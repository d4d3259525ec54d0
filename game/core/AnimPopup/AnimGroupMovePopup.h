#pragma once

#include <game/core/AnimPopup/AnimMovePosType.h>
#include <game/core/AnimPopup/AnimPopup.h>

#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>

#include <glm/vec3.hpp>

#include <functional>
#include <vector>

namespace game {

/// One element of a group popup: a move and a scale of `target`, started after `delayTime`,
/// always on the game's scaled clock.
struct AnimMoveItem {
    engine::Ref<engine::SceneObject> target;
    glm::vec3 openPos{0.0F};
    glm::vec3 closePos{0.0F};
    glm::vec3 openScale{1.0F};
    glm::vec3 closeScale{1.0F};
    engine::Ease ScaleCurveType = engine::Ease::Linear;
    engine::ContentEvent<> OnFinish;  ///< raised when the opening scale ends
    float delayTime = 0.0F;

    /// `onFinish` stands for raising `OnFinish` (the group passes one that finds this item
    /// again, since a copy of the event keeps only its content bindings).
    void OpenTween(AnimMovePosType type, float length, engine::Ease ease, std::function<void()> onFinish = {});
    void CloseTween(AnimMovePosType type, float length, engine::Ease ease);
    void SetToOpenPos(AnimMovePosType type) const;
    void SetToClosePos(AnimMovePosType type) const;
    /// Authoring aids: record the target's current position and scale.
    void SetCurrentToOpenPos(AnimMovePosType type);
    void SetCurrentToClosePos(AnimMovePosType type);

    void Serialize(engine::Archive& archive);
};

/// Moves and scales several child elements with staggered delays; it is open when its own
/// timer, delayed by the largest item delay, ends. A reversal does not cancel the running
/// timer: both ends come, each with its event.
class AnimGroupMovePopup final : public AnimPopup {
public:
    engine::Ref<ui::Group> canvasGroup;
    AnimMovePosType movePosType = AnimMovePosType::Anchored_UI;
    std::vector<AnimMoveItem> items;
    bool _isPlaying = false;

    [[nodiscard]] bool isPlaying() const override { return _isPlaying; }
    void OpenTween() override;
    void CloseTween() override;
    void SetToOpenPos() override;
    void SetToClosePos() override;

    void Serialize(engine::Archive& archive);

private:
    void AnimateGroup(bool toOpen);
    void SetGroupInput(bool on) const;
};

}  // namespace game
