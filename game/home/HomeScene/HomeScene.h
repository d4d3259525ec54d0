#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace game {

/// The hub's scene controller, as far as the game state calls it: present while the hub is
/// open, and the refresh of its header and panels. The hub itself comes with its scene.
class HomeScene : public engine::Component {
public:
    /// The hub's controller while the hub scene is open, empty otherwise.
    static inline thread_local engine::Ref<HomeScene> instance;

    /// Refreshes the hub from the game state (header, party panel, statistics).
    virtual void UpdateUI();

protected:
    ~HomeScene() override = default;
};

}  // namespace game
