#pragma once

#include <game/hud/UIMap/GlobalMap.h>

namespace game {

/// The mini map: a map picture that moves itself so the focus flag stays at its centre.
class LocalMap final : public GlobalMap {
public:
    void Serialize(engine::Archive& archive);

protected:
    void OnFrame() override;
};

}  // namespace game
