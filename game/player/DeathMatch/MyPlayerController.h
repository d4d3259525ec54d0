#pragma once

#include <game/player/DeathMatch/PlayerControllerParent.h>

#include <game/core/ChangebleValue.h>

#include <character/GenericAction.h>
#include <engine/content/Archive.h>
#include <engine/core/Routine.h>
#include <netplay/RemoteMethods.h>

#include <cstdint>
#include <string>
#include <vector>

namespace game {

/// The human player's object: every copy takes the mode's damage regime; the owner reports the
/// player's birth in online matches and its death to the level. Main loop only.
class MyPlayerController : public PlayerControllerParent {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    /// Item piles within reach, in the order they came into it (owner).
    std::vector<engine::Ref<kit::ItemCollection>> nearbyItems;
    /// Death drop boxes made by this player.
    std::int64_t dropboxCount = 0;

    void OnPlayerDeath(engine::Ref<engine::SceneObject> dead) override;
    /// Picks a nearby pile up through the character's generic action (start, do, end).
    void DoManualTriggerAction(const engine::Ref<kit::ItemCollection>& pile);
    /// Owner: every item the character holds goes into a drop box the master client makes.
    void CreateDeathDropBox();
    /// The master client's copy of the dead player makes the box and its items.
    void RPC_CreateDeathDropBox(std::string dropBoxId, net::room::IntArray itemIds, net::room::IntArray itemAmounts,
                                const netplay::CallInfo& info);
    void OnIsGyroEnableChange(bool enable);
    void OnGyroSensitivityChange(float sensitivity);

protected:
    void OnStart() override;
    void OnDestroyed() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    engine::Routine CreateDropItemsCo(std::string dropBoxId, net::room::IntArray itemIds, net::room::IntArray itemAmounts);
    void RebuildNearbyList();
    /// Boxes the master accepted for this player (its ids count on from here).
    std::int64_t acceptedDropBoxes_ = 0;
    ChangeHandler<bool> gyroHandler_;
    ChangeHandler<float> gyroSensitivityHandler_;
};

}  // namespace game
