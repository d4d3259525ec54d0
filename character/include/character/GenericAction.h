#pragma once

#include <character/detail/FreshOnCopy.h>
#include <character/CharacterController.h>
#include <character/Item.h>
#include <character/ItemList.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class TriggerGenericAction;

/// The character's side of actions on things in the world (pick up a pile, open a door).
/// An action runs start → do → end, raising the character's and the trigger's events in that
/// order, so one `StartAction` collects a pile.
class GenericAction : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    using ActionEvent = engine::Event<const engine::Ref<TriggerGenericAction>&>;

    /// Found on the same object when empty.
    engine::Ref<CharacterController> controller;
    ActionEvent actionStarted;
    ActionEvent actionDone;
    ActionEvent actionEnded;

    /// Whether an action may start now: not dead, not in another action or custom action.
    [[nodiscard]] virtual bool CanPerformAction() const;
    [[nodiscard]] bool IsDoingAction() const noexcept { return !current_.value.IsNull(); }
    /// Starts the trigger's action; the do step follows the trigger's press delay (at once for
    /// 0). False, with nothing raised, when no action may start or the trigger is off.
    virtual bool StartAction(const engine::Ref<TriggerGenericAction>& trigger);
    /// Ends the running action early: the end step without the do step.
    void CancelAction();
    /// The action triggers the character stands in, in the order it entered them.
    [[nodiscard]] std::vector<engine::Ref<TriggerGenericAction>> NearbyTriggers() const;

protected:
    void OnDestroyed() override;
    /// Entering a trigger's collider makes it nearby; one marked `autoAction` starts at once.
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;


private:
    friend class TriggerGenericAction;
    void DoAction(const engine::Ref<TriggerGenericAction>& trigger);
    detail::FreshOnCopy<engine::Ref<TriggerGenericAction>> current_;
    detail::FreshOnCopy<std::vector<engine::Ref<TriggerGenericAction>>> nearby_;
};

/// The world's side of an action.
class TriggerGenericAction : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    using CollectorEvent = engine::Event<const engine::Ref<engine::SceneObject>&>;

    std::string actionName;
    /// Seconds between the start and the do step (a press held, an animation).
    float pressActionDelay = 0.0f;
    /// The animator state the character plays, and its "ActionState" while it does.
    std::string playAnimation;
    int actionState = 0;
    /// Destroy this object `destroyDelay` seconds after the action ended.
    bool destroyAfter = false;
    float destroyDelay = 0.0f;
    /// Starts as soon as a character enters the collider, without a press.
    bool autoAction = false;
    CollectorEvent onStartAction;
    CollectorEvent onDoAction;
    CollectorEvent onEndAction;
    CollectorEvent onCancelAction;


protected:
    void OnDestroyed() override;

private:
    friend class GenericAction;
    /// Waits the press delay, then runs the collector's do step unless it was cancelled.
    void PressActionDelay(const engine::Ref<GenericAction>& collector);
};

/// A pile of items on the ground: hands its items to the collecting character's item manager
/// when its trigger action does its step, once.
class ItemCollection : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    /// The first one is what nearby lists show.
    std::vector<ItemReference> items;
    engine::Ref<ItemList> itemList;
    /// Hands the items over on the trigger's do step; off when a companion decides who gets
    /// them (a networked pick-up is given out once for the whole room).
    bool collectOnAction = true;

    /// Gives every item to the collector's item manager (immediately) and empties the pile.
    /// Nothing when the collector has no item manager.
    virtual void CollectItems(const engine::Ref<engine::SceneObject>& collector);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    engine::ListenerId doListener_{};
};

/// Animation events by name → the callbacks bound to that name, in order.
class AnimatorEventReceiver : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    /// The callbacks of that name; made empty on first use.
    engine::Event<>& GetOrAdd(std::string_view eventName);
    [[nodiscard]] bool Has(std::string_view eventName) const;
    /// Calls the callbacks of that name; nothing for an unknown name.
    void Receive(std::string_view eventName);

protected:
    void OnDestroyed() override { entries_.clear(); }


private:
    struct Entry {
        std::string name;
        engine::Event<> callbacks;
    };
    std::deque<Entry> entries_;  // references handed out stay valid as names are added
};

}  // namespace kit
