#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// A screenshot helper of the trailer tools: holds its objects and waits a second at start.
class ScreenshotTaker final : public engine::Component {
public:
    std::vector<engine::Ref<engine::SceneObject>> objects;

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;

private:
    engine::Routine WaitAtStart();
};

}  // namespace game
