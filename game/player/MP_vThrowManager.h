#pragma once

#include <character/Item.h>
#include <character/ItemManager.h>
#include <character/ThrowManager.h>

#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <netplay/NetView.h>

#include <glm/vec3.hpp>

#include <cstdint>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The character's throw manager with the network layer: the owner throws the explosive items
/// it holds (the first held item of the kit's Explosive type) and tells the other clients when
/// it enters or leaves throw aiming and when it throws; a copy only replays what its owner
/// announced (no input, no physics-step decisions, no trajectory), launching the same throw
/// from the same start point with the same velocity, its template taken from the item list.
///
/// Main loop only. Lives on an object under the character, whose view it sends on.
class MP_vThrowManager : public kit::ThrowManager {
public:
    void Serialize(engine::Archive& a);

    /// true: into the throw-holding pose (aim event, holding animation over 0.2 s); false: out
    /// of it (cancel animation over 0.2 s, cancel-aim and finish-throw events). Every client.
    void ThrowManager_Prepare(bool prepare);
    /// The throw animation, then the launch of that item's explosive from `start` with
    /// `velocity`; afterwards the character aims again when `continueThrow` holds and it lives.
    /// The owner spends one of its own items; a copy takes the template from the item list.
    void ThrowObject(glm::vec3 start, glm::vec3 velocity, std::int32_t explosiveItemId, bool continueThrow);
    /// The owner's throw (the kit calls it on release): announced to the others, then thrown here.
    void ThrowObject(glm::vec3 start, glm::vec3 velocity) override;
    /// The owner's aiming changes are announced (buffered: the room keeps only the latest).
    void PrepareControllerToThrow(bool on) override;

    /// The explosive the owner throws next; empty when it holds none (or on a copy).
    [[nodiscard]] engine::Ref<kit::Item> CurrentItem() const;
    [[nodiscard]] bool OwnedHere() const;

protected:
    void OnCreate() override;
    void UpdateThrowInput() override;
    void UpdateThrowBehaviour() override;
    void DrawTrajectory() override;

private:
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;
    [[nodiscard]] engine::Ref<kit::ItemManager> Items() const;
    /// How many explosives the owner holds.
    [[nodiscard]] int TotalExplosive() const;
    /// The current item's template becomes the object to throw and its amount the throw count
    /// (none and 0 without a throwable item).
    void UpdateByItemManager();
    engine::Routine LaunchThrow(glm::vec3 start, glm::vec3 velocity, bool continueThrow);

    mutable engine::Ref<netplay::NetView> view_;
    bool announcedPrepared_ = false;
};

}  // namespace game
