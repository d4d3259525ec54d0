#pragma once

#include <character/ParachuteController.h>
#include <character/ThirdPersonInput.h>  // the kit's parachute holds one by Ref

#include <engine/core/Ref.h>
#include <netplay/NetView.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The character's parachute with the network layer: the owner opens and leaves it as the kit
/// decides and tells the other clients (buffered, so a joiner replays them in order); a copy
/// opens and closes only when told, and never runs the flight or the landing check itself
/// (its pose comes from the state stream).
///
/// Main loop only. Lives on the character or an object under it, and sends on its view.
class MP_vParachuteController : public kit::ParachuteController {
public:
    void Serialize(engine::Archive& a);

    /// Copy: starts the opening. Owner: when the open conditions hold, announces it and opens.
    void OpenParachute() override;
    /// Copy: exit state 1 and close. Owner: when in use, announces it and does the same.
    void ExitParachute() override;
    /// Copy: exit state 0 and close. Owner: when in use, announces it and does the same.
    void ExitParachuteImmedite() override;
    void ParachutePhysicsStep() override;

    [[nodiscard]] bool OwnedHere() const;

protected:
    void OnCreate() override;
    void CheckCollision(const engine::Collision& collision) override;

private:
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;
    void Exit(int state);

    mutable engine::Ref<netplay::NetView> view_;
    bool openingCopy_ = false;
};

}  // namespace game
