/*
 * Lets a pick-up be collected once for the whole room, with the master deciding who receives the
 * items. Collect marks the pick-up, tells the others and either hands the items over at once, when
 * this client judges, or keeps the collector pending until NetworkCollectGranted answers. The
 * collected flag guards both the local and the remote path, so the press action runs once per
 * client. With the cross-scene option on, creation and collection are also published as scene
 * records.
 */
#include <game/multiplayer/Objects/SyncItemCollection.h>

#include <game/multiplayer/Core/Extensions.h>
#include <game/multiplayer/Core/ItemWrapper.h>
#include <game/multiplayer/Core/NetworkManager.h>
#include <game/multiplayer/Core/SceneDatabase.h>
#include <game/multiplayer/Objects/SceneRecordWriter.h>
#include <game/multiplayer/Objects/Shooter/ArrowView.h>

#include <base/Log.h>
#include <engine/anim/Animator.h>
#include <engine/content/Scenes.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

namespace game {

namespace {

constexpr const char* kContext = "SyncItemCollection";

// False also when there is no room client, so callers need no null test of their own.
bool InRoom() {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room != nullptr && room->InRoom();
}

std::string ActiveSceneName() {
    const auto scene = engine::Scenes::Active();
    return scene ? scene->Name() : std::string();
}

// Gives the empty id for no object or an object without a view. Collect and NetworkCollectGranted
// compare against such ids.
netplay::ViewId ViewIdOf(const engine::Ref<engine::SceneObject>& object) {
    const engine::Ref<netplay::NetView> view = object ? netplay::Network::ViewOf(object) : nullptr;
    return view ? view->ViewId() : netplay::ViewId{};
}

}  // namespace

void SyncItemCollection::Serialize(engine::Archive& a) {
    a.Field("syncCrossScenes", syncCrossScenes);
    a.Field("holder", holder);
    a.Field("syncCreateDestroy", syncCreateDestroy);
    a.Field("resourcesPrefab", resourcesPrefab);
    a.Field("skipStartCheck", skipStartCheck);
    a.Field("onPressActionDelay", onPressActionDelay);
    a.Field("OnPressActionInput", OnPressActionInput);
    a.Field("onPressActionInputWithTarget", onPressActionInputWithTarget);
    a.Field("OnSceneEnterUpdate", OnSceneEnterUpdate);
    a.Field("ic", ic);
    // Methods are registered by name as well as fields. SceneCollected is also written as text
    // into the record that ChatBoxBroadCastCollect publishes, so both spellings must change
    // together.
    a.Method("SceneCollected", &SyncItemCollection::SceneCollected);
    a.Method("EnableVItemCollection", &SyncItemCollection::EnableVItemCollection);
    a.Method("ChatBoxBroadCastCollect", &SyncItemCollection::ChatBoxBroadCastCollect);
    a.Method("NetworkArrowViewDestroy", &SyncItemCollection::NetworkArrowViewDestroy);
    a.Method("Collect", static_cast<void (SyncItemCollection::*)(engine::Ref<engine::SceneObject>)>(&SyncItemCollection::Collect));
}

void SyncItemCollection::RegisterRemoteMethods() {
    using netplay::RemoteMethods;
    using Self = SyncItemCollection;
    // Both overloads share one name, and the casts pick which member each entry means. Collect
    // with a target sends a view id and matches this one; Collect without a target sends no
    // arguments and matches the next.
    RemoteMethods::Register<Self>("NetworkCollect",
                                  static_cast<void (Self::*)(std::int32_t, const netplay::CallInfo&)>(&Self::NetworkCollect));
    RemoteMethods::Register<Self>("NetworkCollect", static_cast<void (Self::*)(const netplay::CallInfo&)>(&Self::NetworkCollect));
    RemoteMethods::Register<Self>("NetworkPlayerPlayAnimation", &Self::NetworkPlayerPlayAnimation);
    RemoteMethods::Register<Self>("NetworkDestroySelf", &Self::NetworkDestroySelf);
    RemoteMethods::Register<Self>("NetworkSceneCollected", &Self::NetworkSceneCollected);
    RemoteMethods::Register<Self>("NetworkCollectGranted", &Self::NetworkCollectGranted);
}

// ---- items as text ----

std::vector<std::string> SyncItemCollection::SerializeItems(const std::vector<kit::ItemReference>& items) {
    // The whole list becomes one JSON string, so the returned vector has exactly one entry, even
    // for an empty item list. ConvertBackToItemRefs reads only that first entry.
    return {ItemWrapper(items).ToJson()};
}

std::vector<kit::ItemReference> SyncItemCollection::ConvertBackToItemRefs(const std::vector<std::string>& list) {
    if (list.empty()) {
        base::Log::Error(kContext, "an item list with no entry");
        return {};
    }
    std::optional<ItemWrapper> wrapper = ItemWrapper::FromJson(list.front());
    // Text that cannot be parsed gives an empty list, the same result as a missing entry.
    return wrapper ? std::move(wrapper->items) : std::vector<kit::ItemReference>{};
}

// ---- set-up ----

void SyncItemCollection::OnCreate() {
    if (!ic) ic = Get<kit::ItemCollection>();
    action_ = Get<kit::TriggerGenericAction>();
    if (!ic || !action_) {
        base::Log::Error(kContext, std::string(Owner()->Name()) + " has no item collection with a trigger action");
        return;
    }
    // Who gets the items is decided here, once for the room.
    ic->collectOnAction = false;
    // The trigger's action is the way in for a local player: it leads to the Collect overload that
    // knows who pressed.
    doListener_ = action_->onDoAction.AddListener([self = engine::Ref<SyncItemCollection>(this)](const engine::Ref<engine::SceneObject>& who) {
        if (self) self->Collect(who);
    });
}

void SyncItemCollection::OnDestroyed() {
    if (action_) action_->onDoAction.RemoveListener(doListener_);
    pendingCollector_ = {};
}

void SyncItemCollection::OnStart() {
    // Only pick-ups created during play carry their items in the view's creation data; the others
    // keep the list from content.
    if (skipStartCheck || !ic || !syncCreateDestroy || !InRoom()) return;
    const engine::Ref<netplay::NetView> view = View();
    if (!view || view->InstantiationData().empty()) return;
    const netplay::Value& first = view->InstantiationData().front();
    const std::string* text = first.As<std::string>();
    if (text == nullptr) {
        base::Log::Error(kContext, std::string(Owner()->Name()) + " was created with data that is not an item list");
        return;
    }
    // Replaces the content's list, so that every client shows the items the creator put in.
    ic->items = ConvertBackToItemRefs({*text});
    // The room's copy of a created pick-up is recorded by the one that controls it.
    if (syncCrossScenes && view->OwnedHere()) UpdateDatabase(ic->items);
}

engine::Ref<netplay::NetView> SyncItemCollection::View() const { return netplay::Network::ViewOf(*this); }

// True outside a room as well, so that playing alone hands out items at once without waiting for
// an answer.
bool SyncItemCollection::Judges() const {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room == nullptr || !room->InRoom() || room->IsMasterClient();
}

void SyncItemCollection::Send(const char* method, net::room::Target target, netplay::ObjectArray args) const {
    const engine::Ref<netplay::NetView> view = View();
    if (!view) {
        base::Log::Error(kContext, std::string(Owner()->Name()) + " has no network view; " + method + " is not sent");
        return;
    }
    if (!view->SendCall(method, target, std::move(args))) {
        base::Log::Warning(kContext, std::string(method) + " of " + std::string(Owner()->Name()) + " could not be sent");
    }
}

// ---- scene database ----

void SyncItemCollection::UpdateDatabase(std::vector<kit::ItemReference> items) {
    // The list is handed over by value because the routine may wait for the connection long after
    // the caller's list is gone.
    StartRoutine(UpdateScenesDatabase(std::move(items)));
}

engine::Routine SyncItemCollection::UpdateScenesDatabase(std::vector<kit::ItemReference> items) {
    engine::Until connected([] { return SceneRecordWriter::ChatBoxConnected(); });
    co_await std::move(connected);
    // Looked up only after the wait, since the holder may have disappeared in the meantime.
    const engine::Ref<engine::SceneObject> h = Holder();
    if (!h) co_return;
    (void)SceneRecordWriter::Publish(ObjectAction(engine::WithoutCloneSuffix(h->Name()), ActiveSceneName(), resourcesPrefab,
                                                  Extensions::Round(h->GetTransform().Position(), 5),
                                                  ObjectActionEnum::Create, "", SerializeItems(items)));
}

void SyncItemCollection::ChatBoxBroadCastCollect() {
    if (!syncCrossScenes || !SceneRecordWriter::ChatBoxConnected()) return;
    const engine::Ref<engine::SceneObject> h = Holder();
    if (!h) return;
    const glm::vec3 at = h->GetTransform().Position();
    // A created pick-up is deleted from the record under the same trimmed name, scene, prefab and
    // rounded position that UpdateScenesDatabase used to create it, so the two entries can be
    // matched. One placed in the scene keeps its full name and exact position, and gets an update
    // that names SceneCollected.
    if (syncCreateDestroy) {
        (void)SceneRecordWriter::Publish(ObjectAction(engine::WithoutCloneSuffix(h->Name()), ActiveSceneName(), resourcesPrefab,
                                                      Extensions::Round(at, 5), ObjectActionEnum::Delete, "", {}));
    } else {
        (void)SceneRecordWriter::Publish(
            ObjectAction(h->Name(), ActiveSceneName(), resourcesPrefab, at, ObjectActionEnum::Update, "SceneCollected", {}));
    }
}

void SyncItemCollection::SceneCollected() {
    // The target includes the caller, so this client marks the pick-up in NetworkSceneCollected
    // like the others, and the call is buffered for those who join later.
    Send("NetworkSceneCollected", net::room::Target::AllBuffered, {});
}

void SyncItemCollection::EnableVItemCollection(bool enabled) {
    if (ic) ic->SetEnabled(enabled);
}

void SyncItemCollection::NetworkArrowViewDestroy() {
    const engine::Ref<ArrowView> arrow = FindInParents<ArrowView>(true);
    if (!arrow) {
        base::Log::Error(kContext, std::string(Owner()->Name()) + " is no arrow's pick-up; DestroyArrow is not sent");
        return;
    }
    // The call goes out on the local player's view and names the arrow by the viewId it received
    // when it was shot, not by a network view of the arrow.
    const engine::Ref<engine::SceneObject> player =
        NetworkManager::networkManager ? NetworkManager::networkManager->GetYourPlayer() : engine::Ref<engine::SceneObject>();
    const engine::Ref<netplay::NetView> view = player ? player->Get<netplay::NetView>() : nullptr;
    if (!view) {
        base::Log::Error(kContext, "no local player's character to tell the others that arrow " +
                                       std::to_string(arrow->viewId) + " was collected; DestroyArrow is not sent");
        return;
    }
    if (!view->SendCall("DestroyArrow", net::room::Target::Others, netplay::Arguments(arrow->viewId))) {
        base::Log::Warning(kContext, "DestroyArrow of arrow " + std::to_string(arrow->viewId) + " could not be sent");
    }
}

// ---- collecting ----

void SyncItemCollection::Collect() {
    if (collected) return;
    // Set before anything is sent or started, so a second press during the action delay finds the
    // pick-up taken.
    collected = true;
    Send("NetworkCollect", net::room::Target::OthersBuffered, {});
    StartRoutine(E_OnPressAction({}, true));
}

void SyncItemCollection::Collect(engine::Ref<engine::SceneObject> target) {
    // A press that comes after another player's collection has arrived here ends at once and sends
    // nothing.
    if (collected) return;
    collected = true;
    const netplay::ViewId targetView = ViewIdOf(target);
    // Only the view id travels; each receiver plays the animation named by its own copy of the
    // trigger action.
    if (action_ && !action_->playAnimation.empty() && targetView != netplay::ViewId{}) {
        Send("NetworkPlayerPlayAnimation", net::room::Target::Others, netplay::Arguments(Number(targetView)));
    }
    const engine::Ref<netplay::NetView> view = View();
    if (view && view->ViewId() != netplay::ViewId{}) {
        Send("NetworkCollect", net::room::Target::OthersBuffered, netplay::Arguments(Number(targetView)));
    }
    if (Judges()) {
        // Remembered so that a later collector's NetworkCollect can be answered with the view that
        // already won.
        winner_ = targetView;
        HandItems(target);
    } else if (target) {
        // The master answers who got it; the pick-up stays here until then.
        pendingCollector_ = target;
        // The trigger's own removal is held back, because the pick-up has to exist when the
        // master's answer arrives. NetworkCollectGranted puts the setting back and does the
        // removal.
        if (action_ && action_->destroyAfter) {
            pendingDestroyAfter_ = true;
            action_->destroyAfter = false;
        }
    }
    // The press action starts without waiting for the answer, so its events also run for a player
    // who then turns out to have lost the items.
    StartRoutine(E_OnPressAction(target, true));
}

// Runs on the collecting client with sendNetwork true and on the others with false. Only the
// collector publishes the scene record and asks for the shared removal; the others merely clear
// away their own copy when the trigger action destroys after use.
engine::Routine SyncItemCollection::E_OnPressAction(engine::Ref<engine::SceneObject> target, bool sendNetwork) {
    if (onPressActionDelay > 0.0f) co_await engine::Seconds(onPressActionDelay);
    OnPressActionInput.Raise();
    if (target) onPressActionInputWithTarget.Raise(target);
    if (sendNetwork) {
        ChatBoxBroadCastCollect();
        if (syncCreateDestroy) {
            // Removal through the room is the judge's task. Another client asks the master, where
            // NetworkDestroySelf checks that the pick-up was really collected.
            if (Judges()) {
                RemoveThroughRoom();
            } else {
                Send("NetworkDestroySelf", net::room::Target::MasterClient, {});
            }
        }
    } else if (action_ && action_->destroyAfter) {
        // Adds to the delay above: with an action delay of 0.5 and a destroy delay of 1, the copy
        // goes 1.5 seconds after the call arrived.
        co_await engine::Seconds(action_->destroyDelay);
        DestroyAfterAction();
    }
}

void SyncItemCollection::DestroyAfterAction() {
    const engine::Ref<engine::SceneObject> self = Owner();
    // The pick-up may already be on its way out after the wait, for example through the room's
    // removal.
    if (!self || self->IsPendingDestroy()) return;
    const engine::Ref<netplay::NetView> view = self->Get<netplay::NetView>();
    // An object created through the network is removed by the network layer, on this client only.
    // Scene objects, and anything outside a room, are destroyed directly.
    if (view && InRoom() && !view->IsSceneView()) {
        netplay::Network::DestroyLocal(view);
    } else {
        engine::Destroy(self);
    }
}

void SyncItemCollection::RemoveThroughRoom() {
    if (!InRoom()) {
        engine::Destroy(Owner());
        return;
    }
    if (!netplay::Network::Destroy(Owner())) {
        base::Log::Warning(kContext, std::string(Owner()->Name()) + " could not be removed through the room");
    }
}

void SyncItemCollection::HandItems(const engine::Ref<engine::SceneObject>& target) {
    // Without a target nobody receives the items, though the pick-up still counts as collected.
    if (target && ic) ic->CollectItems(target);
}

void SyncItemCollection::Judge() {
    // Judges is also true outside a room, where there is nobody to answer, hence the second test.
    if (!Judges() || !InRoom()) return;
    Send("NetworkCollectGranted", net::room::Target::Others, netplay::Arguments(Number(winner_)));
}

// ---- receivers ----

void SyncItemCollection::NetworkCollect(std::int32_t viewId, const netplay::CallInfo& info) {
    // The id is looked up first so that the sender can be compared with the character's controller
    // before any state changes.
    const engine::Ref<netplay::NetView> collector = netplay::Network::Find(netplay::ViewId{viewId});
    // A member collects for itself only; a collector that is gone leaves no target.
    if (collector && collector->Controller() != info.sender) {
        base::Log::Error(kContext, "NetworkCollect of " + std::string(Owner()->Name()) + " from actor " +
                                       std::to_string(Number(info.sender)) + " names a character it does not control; refused");
        return;
    }
    // Only the first call to arrive sets the winner. If A's call reaches the master before B's,
    // winner_ becomes A; B's call skips this block and Judge sends A again, so B learns that it
    // lost.
    if (!collected) {
        collected = true;
        if (Judges()) winner_ = collector ? netplay::ViewId{viewId} : netplay::ViewId{};
        StartRoutine(E_OnPressAction(collector ? collector->Owner() : engine::Ref<engine::SceneObject>(), false));
    }
    // Every collector hears from the master who got the items (a late one: that it lost).
    Judge();
}

void SyncItemCollection::NetworkCollect(const netplay::CallInfo& /*info*/) {
    if (collected) return;
    collected = true;
    // A collection without a character has no winner, and an id left from before must not be named
    // in an answer.
    if (Judges()) winner_ = netplay::ViewId{};
    StartRoutine(E_OnPressAction({}, false));
}

void SyncItemCollection::NetworkCollectGranted(std::int32_t viewId, const netplay::CallInfo& info) {
    const engine::Ref<netplay::NetView> view = View();
    // The answer decides who gets items, so it is taken only from the controller of the pick-up's
    // view.
    if (!view || info.sender != view->Controller()) {
        base::Log::Error(kContext, "a collection answer for " + std::string(Owner()->Name()) + " from actor " +
                                       std::to_string(Number(info.sender)) + ", which is not the master; refused");
        return;
    }
    // Clients that are not waiting ignore the answer. A repeated one ends here too, because the
    // first clears the pending collector.
    if (!pendingCollector_) return;
    const engine::Ref<engine::SceneObject> collector = pendingCollector_;
    // Cleared before the items are handed over, so the same answer cannot pay out twice.
    pendingCollector_ = {};
    if (ViewIdOf(collector) == netplay::ViewId{viewId}) {
        HandItems(collector);
    } else {
        base::Log::Info(kContext, std::string(Owner()->Name()) + " was collected by another player first");
    }
    // Finishes the removal that Collect held back, for winner and loser alike. The trigger's
    // setting is restored first, and the destroy delay counts from the answer, not from the press.
    if (pendingDestroyAfter_ && action_) {
        pendingDestroyAfter_ = false;
        action_->destroyAfter = true;
        if (!Owner()->IsPendingDestroy()) engine::Destroy(Owner(), action_->destroyDelay);
    }
}

void SyncItemCollection::NetworkPlayerPlayAnimation(std::int32_t viewId, const netplay::CallInfo& info) {
    const engine::Ref<netplay::NetView> view = netplay::Network::Find(netplay::ViewId{viewId});
    if (!view || !action_ || action_->playAnimation.empty()) return;
    // A player may animate only a character it controls.
    if (view->Controller() != info.sender) {
        base::Log::Error(kContext, "an animation for view " + std::to_string(viewId) + " from actor " +
                                       std::to_string(Number(info.sender)) + ", which does not control it; refused");
        return;
    }
    const engine::Ref<engine::Animator> animator = view->Owner()->FindInChildren<engine::Animator>(true);
    if (animator) animator->Play(action_->playAnimation, action_->actionState);
}

void SyncItemCollection::NetworkDestroySelf(const netplay::CallInfo& info) {
    const net::room::RoomClient* room = netplay::Network::Room();
    // Only the master may remove the object for everyone; on any other client the request is
    // dropped without a message.
    if (room == nullptr || !room->IsMasterClient()) return;
    // Only a pick-up that was collected goes; a bare request removes nothing.
    if (!syncCreateDestroy || !collected) {
        base::Log::Error(kContext, "a removal of " + std::string(Owner()->Name()) + " from actor " +
                                       std::to_string(Number(info.sender)) + " before it was collected; refused");
        return;
    }
    RemoveThroughRoom();
}

void SyncItemCollection::NetworkSceneCollected(const netplay::CallInfo& info) {
    const engine::Ref<netplay::NetView> view = View();
    const net::room::RoomClient* room = netplay::Network::Room();
    // The call comes back to its own sender as well, and that client need not control the view, so
    // it is accepted here by its actor number.
    const bool fromHere = room != nullptr && info.sender == room->LocalPlayer().actorNumber;
    if (!fromHere && (!view || info.sender != view->Controller())) {
        base::Log::Error(kContext, "NetworkSceneCollected of " + std::string(Owner()->Name()) + " from actor " +
                                       std::to_string(Number(info.sender)) + ", which does not control it; refused");
        return;
    }
    // Marks the pick-up as taken and raises the scene event only. No items are handed out and no
    // press action runs, and later Collect calls return early.
    if (collected) return;
    collected = true;
    OnSceneEnterUpdate.Raise();
}

}  // namespace game
