#pragma once

#include <game/match/Indicator/EnemyTargetIndicator.h>

#include <engine/content/Archive.h>

namespace game {

/// A HUD marker that a scene object starts for its own fixed target; while `isUpdatePos` it
/// places itself every frame.
class AmmoTargetIndicator final : public EnemyTargetIndicator {
public:
    void Serialize(engine::Archive& a);

    bool isUpdatePos = false;

    void StartIndicating();

protected:
    void OnFrame() override;
};

}  // namespace game
