#pragma once

#include <engine/core/Component.h>

namespace engine {
class Archive;
}

namespace game {

/// Plays the shared click sound whenever the button of its object is clicked.
class ButtonSound final : public engine::Component {
public:
    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
};

}  // namespace game
