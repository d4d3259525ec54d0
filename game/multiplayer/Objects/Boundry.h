#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

namespace engine {
class Archive;
class Collider;
}  // namespace engine

namespace game {

/// The level's trigger volume: a character that leaves it is put back at `resetPoint`; anything
/// else that leaves is removed. A networked object is removed on every client by its controller
/// only (elsewhere it is left alone), so clients never disagree about it. Main loop only.
class Boundry : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<engine::SceneObject> resetPoint;

protected:
    void OnTriggerExit(engine::Collider& other) override;
};

}  // namespace game
