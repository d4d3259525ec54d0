#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

namespace engine {
class Archive;
}

namespace game {

/// The controller of the transit scene "EmptyScene": when an online match loses its link, the
/// client drops the room connection here and waits for the socket session, whose login reply
/// decides between rejoining and returning to the hub.
class EmptySceneManager final : public engine::Component {
public:
    /// The live controller; empty outside the transit scene.
    static inline thread_local engine::Ref<EmptySceneManager> instance;
    /// Longest wait for the room service to report the disconnect before going on.
    static constexpr double kRoomDisconnectTimeout = 10;

    /// Loads "Login"; for a control bound in the scene.
    void OnReload();
    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Routine StartSequence();
};

}  // namespace game
