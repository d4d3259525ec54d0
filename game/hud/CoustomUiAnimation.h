#pragma once

#include <game/hud/AnimationItem.h>

#include <engine/anim/Ease.h>
#include <engine/core/Component.h>
#include <engine/core/Routine.h>

#include <vector>

namespace game {

/// A staggered fly-in of UI elements: each item, in list order, moves from its `FromPos` to
/// its `ToPos` in 0.5 s, the next one 0.2 s later.
class CoustomUiAnimation final : public engine::Component {
public:
    engine::Ease animationType = engine::Ease::OutCirc;
    float waitTime = 0.2f;
    std::vector<AnimationItem> animationItems;

    /// Places every item at its start, waits `waitTime`, then flies them in one after another.
    void StartAnimation();
    /// Authoring aids: each item's present place becomes its end or its start.
    void setToPos();
    void setToFrom();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;

private:
    void PlaceAtStart();
    engine::Routine Play();
    engine::RoutineHandle playing_;
};

}  // namespace game
