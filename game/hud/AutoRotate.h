#pragma once

#include <engine/core/Component.h>

namespace engine {
class Archive;
}

namespace game {

/// Turns its object in local space, `Speed` degrees a second about each enabled axis.
class AutoRotate final : public engine::Component {
public:
    float Speed = 5;
    bool RotateOnX = true;
    bool RotateOnY = true;
    bool RotateOnZ = true;
    bool isDefaultStart = true;

    void StartRotate() { isDefaultStart = true; }

    void Serialize(engine::Archive& archive);

protected:
    void OnFrame() override;
};

}  // namespace game
