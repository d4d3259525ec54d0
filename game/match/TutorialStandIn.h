#pragma once

#include <engine/core/Component.h>

namespace engine {
class Archive;
}

namespace game {

/// Stands in for the tutorial level until the match modes exist: it marks the tutorial as
/// played and goes on to the hub, as the finished tutorial does.
class TutorialStandIn final : public engine::Component {
public:
    float stayFor = 1;
    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
};

}  // namespace game
