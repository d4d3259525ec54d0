#pragma once

#include <engine/core/Component.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Hidden when it starts: this build runs as the phone game.
class PCOnlyObject final : public engine::Component {
public:
    void UpdateObject();
    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override { UpdateObject(); }
};

}  // namespace game
