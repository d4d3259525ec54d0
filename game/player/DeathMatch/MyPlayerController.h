#pragma once

#include <game/player/DeathMatch/PlayerControllerParent.h>

#include <engine/content/Archive.h>

namespace game {

/// The human player's object: every copy takes the mode's damage regime; the owner reports the
/// player's birth in online matches and its death to the level. Main loop only.
class MyPlayerController : public PlayerControllerParent {
public:
    void Serialize(engine::Archive& a);

    void OnPlayerDeath(engine::Ref<engine::SceneObject> dead) override;

protected:
    void OnStart() override;
};

}  // namespace game
