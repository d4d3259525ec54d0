#pragma once

#include <character/GenericAction.h>
#include <character/Item.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

#include <cstdint>
#include <string>
#include <vector>

namespace game {

/// Makes a pick-up (the kit's item collection and its trigger action) collectable once for the
/// whole room: the collection's effects run once on every client (late joiners through buffered
/// calls, later visitors of the scene through its records), the master removes a networked
/// pick-up, and the items go to one collector only. The master is the judge of who collected
/// first: a collector on another client gets the items when the master names it the winner.
///
/// Main loop only; the waits are routines. Receivers act only on calls that the collecting
/// character's controller, or (for the master's answers) the pick-up's controller, sent.
class SyncItemCollection : public engine::Component {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    bool syncCrossScenes = true;
    /// Names and places the pick-up in the scene database (this object when unset).
    engine::Ref<engine::SceneObject> holder;
    /// Created through the room service and removed through it; its items come with it.
    bool syncCreateDestroy = false;
    std::string resourcesPrefab;
    bool skipStartCheck = false;
    float onPressActionDelay = 0.0f;
    engine::ContentEvent<> OnPressActionInput;
    engine::ContentEvent<engine::Ref<engine::SceneObject>> onPressActionInputWithTarget;
    engine::ContentEvent<> OnSceneEnterUpdate;
    /// The kit's item collection on the same object, taken when the component is created.
    engine::Ref<kit::ItemCollection> ic;
    bool collected = false;

    /// A one-entry list holding the JSON of the items' `ItemWrapper`.
    [[nodiscard]] static std::vector<std::string> SerializeItems(const std::vector<kit::ItemReference>& items);
    /// The items of the first entry of such a list; none, with a logged error, when unreadable.
    [[nodiscard]] static std::vector<kit::ItemReference> ConvertBackToItemRefs(const std::vector<std::string>& list);

    /// Records the pick-up's creation with `items` once the chat box is on the data channel.
    virtual void UpdateDatabase(std::vector<kit::ItemReference> items);
    virtual engine::Routine UpdateScenesDatabase(std::vector<kit::ItemReference> items);
    /// The scene replay's receiver: marks it collected on every client, buffered.
    virtual void SceneCollected();
    virtual void EnableVItemCollection(bool enabled);
    /// A collection with no collector; nothing once collected.
    virtual void Collect();
    /// The character `target` (controlled here) collects it; nothing once collected.
    virtual void Collect(engine::Ref<engine::SceneObject> target);
    /// Records the collection: a Delete of a created pick-up, else the Update "SceneCollected".
    virtual void ChatBoxBroadCastCollect();
    [[nodiscard]] engine::Ref<engine::SceneObject> GetHolder() const { return holder; }
    /// An arrow that became this pick-up was collected here: the others remove its holder
    /// ("DestroyArrow" with the arrow's id on the local player's character's view). Nothing,
    /// with a logged error, without an arrow on this object (or above it) or a local character.
    virtual void NetworkArrowViewDestroy();

    // ---- remote-call receivers -------------------------------------------------------------
    void NetworkCollect(std::int32_t viewId, const netplay::CallInfo& info);
    void NetworkCollect(const netplay::CallInfo& info);
    void NetworkPlayerPlayAnimation(std::int32_t viewId, const netplay::CallInfo& info);
    void NetworkDestroySelf(const netplay::CallInfo& info);
    void NetworkSceneCollected(const netplay::CallInfo& info);
    /// The master's answer to a collection: the view of the character that got the items (0:
    /// none). A collector here that is not named gets nothing.
    void NetworkCollectGranted(std::int32_t viewId, const netplay::CallInfo& info);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;
    /// The collection's effects, after `onPressActionDelay`; with `sendNetwork` the pick-up is
    /// then removed through the room service (by the master).
    virtual engine::Routine E_OnPressAction(engine::Ref<engine::SceneObject> target, bool sendNetwork);

private:
    [[nodiscard]] engine::Ref<engine::SceneObject> Holder() const { return holder ? holder : Owner(); }
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;
    [[nodiscard]] bool Judges() const;
    void Send(const char* method, net::room::Target target, netplay::ObjectArray args) const;
    void RemoveThroughRoom();
    /// The master tells the collectors who got the items.
    void Judge();
    void HandItems(const engine::Ref<engine::SceneObject>& target);
    void DestroyAfterAction();

    engine::Ref<kit::TriggerGenericAction> action_;
    engine::ListenerId doListener_{};
    /// The master's: the view that got the items, once collected (0: none).
    std::int32_t winner_ = 0;
    /// A collector here waiting for the master's answer, and whether the pick-up was to go.
    engine::Ref<engine::SceneObject> pendingCollector_;
    bool pendingDestroyAfter_ = false;
};

}  // namespace game
