#pragma once

#include <game/player/ThrowObjectUI.h>

#include <character/Item.h>
#include <character/ItemManager.h>
#include <character/ThrowManager.h>

#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <netplay/NetView.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The character's throw manager with the network layer: the owner throws the explosive items
/// it holds (every inventory item of the kit's Explosive type, one kind chosen at a time and
/// swapped in turn), shows a copy of the chosen one in the hand while aiming and fills the throw
/// panel, and tells the other clients when it enters or leaves throw aiming (buffered: the
/// room keeps only the latest) and when it throws. A copy only replays what its owner
/// announced, launching the same throw from the same start point with the same velocity, its
/// template taken from the item list; it never runs out.
///
/// Main loop only. Lives on an object under the character, whose view it sends on.
class MP_vThrowManager : public kit::ThrowManager {
public:
    void Serialize(engine::Archive& a);

    /// Fired whenever the current kind's index is set.
    engine::Event<> onCurrentItemUpdate;
    /// Uniform local scale of every launched object.
    float grenadeScale = 1.5f;
    engine::Ref<netplay::NetView> roomView;
    engine::Ref<kit::ItemManager> itemManager;
    /// The throw panel (owner).
    engine::Ref<ThrowObjectUI> throwObjectUI;
    /// The held explosives, in inventory order.
    std::vector<engine::Ref<kit::Item>> explosiveItem;
    /// The chosen kind shown in the hand while aiming, and its item id (-1: none).
    engine::Ref<engine::SceneObject> fakeExplosiveObject;
    int fakeObjectId = -1;

    [[nodiscard]] int currentExplosiveItemIndex() const noexcept { return _currentExplosiveItemIndex; }
    void currentExplosiveItemIndex(int index);
    /// The chosen kind; empty when none is held.
    [[nodiscard]] engine::Ref<kit::Item> currentExpolosiveItem() const;
    /// Refreshes the list and answers how many explosives are held in all.
    [[nodiscard]] int totalExplosive();

    void UpdateByItemManager();
    /// true: into the throw-holding pose (aim event, holding animation over 0.2 s); false: out
    /// of it (cancel animation over 0.2 s, cancel-aim and finish-throw events). Every client.
    void ThrowManager_Prepare(bool isPrepare);
    void UpdateFakeObject();
    void UpdateUI();
    void SwapExplosive();
    /// The throw animation, then the launch of that item's explosive from `start` with
    /// `velocity`; afterwards the character aims again when `continueThrow` holds and it lives.
    /// The owner spends one of its own items; a copy takes the template from the item list.
    void ThrowObject(glm::vec3 start, glm::vec3 velocity, std::int32_t explosiveItemId, bool continueThrow);
    /// The owner's throw (the kit calls it on release): announced to the others, then thrown here.
    void ThrowObject(glm::vec3 start, glm::vec3 velocity) override;
    /// The owner's aiming changes are announced (buffered: the room keeps only the latest).
    void PrepareControllerToThrow(bool on) override;
    /// The player picked a gun or began using an item: aiming ends everywhere.
    void OnSelectGun();

    [[nodiscard]] bool OwnedHere() const;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;
    void UpdateThrowInput() override;
    void UpdateThrowBehaviour() override;
    void DrawTrajectory() override;
    engine::Ref<engine::SceneObject> Launch(glm::vec3 start, glm::vec3 velocity) override;

private:
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;
    [[nodiscard]] engine::Ref<kit::ItemManager> Items() const;
    /// Whether the inventory lets the owner start aiming now.
    [[nodiscard]] bool InventoryAllowsAim() const;
    engine::Routine StartRoutine_();
    engine::Routine LaunchThrow(glm::vec3 start, glm::vec3 velocity, bool continueThrow);
    void Subscribe();
    void Unsubscribe();

    int _currentExplosiveItemIndex = 0;
    mutable engine::Ref<netplay::NetView> view_;
    bool announcedPrepared_ = false;
    engine::Ref<kit::ItemManager> listenedItems_;
    std::vector<engine::ListenerId> itemListeners_;
    engine::ListenerId droppedListener_{};
    engine::ListenerId resetListener_{};
    engine::ListenerId diedListener_{};
    engine::ListenerId openListener_{};
    engine::Ref<kit::Inventory> listenedInventory_;
};

}  // namespace game
