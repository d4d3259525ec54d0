// The human player's context button, consumables, path line and setting listeners.
#include <game/player/DeathMatch/MyPlayerController.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/hud/LevelUI.h>
#include <game/hud/OnScreenControlManager.h>
#include <game/match/GameScene/AI/Creature/CaptureCreatureTrigger.h>
#include <game/match/GameScene/AI/Creature/CreaturePlayer.h>
#include <game/match/GameScene/AI/Creature/MP_AiCombat.h>
#include <game/match/GameScene/Mineral/MineralObject.h>
#include <game/player/Basic/MP_ManualGenericAction.h>
#include <game/player/FollowTarget.h>
#include <game/player/MP_vParachuteController.h>
#include <game/player/MP_vThrowManager.h>
#include <game/player/PlayerEmoteManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/UI/NavmeshPathDraw.h>

#include <base/Log.h>
#include <character/GenericAction.h>
#include <character/HealthController.h>
#include <character/ItemList.h>
#include <character/ShooterManager.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Random.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Clock.h>
#include <netplay/Network.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr const char* kContext = "MyPlayerController";
// These ids are compared with `kit::Item::id`. All three have an action animation, but only the
// pain killer and the energy drink also get a model in the hand.
constexpr int kHealthKit = 8;
constexpr int kPainKiller = 16;
constexpr int kEnergyDrink = 17;

/// The action animation of a consumable; empty for other items.
const char* ConsumableAnimation(int itemId) {
    // The default case returns a real string and not null, because StartItemUsage builds a
    // std::string from the result and UseItem reads its first character without a null check.
    switch (itemId) {
        case kHealthKit: return "HealthKit";
        case kPainKiller: return "PainKiller";
        case kEnergyDrink: return "EnergyDrink";
        default: return "";
    }
}

// Does nothing while there is no level UI. A delay of zero or less refreshes within the call; a
// positive one, such as the 0.05 used around item use, is handed to the control manager to run
// later.
void RefreshControls(float delay) {
    if (LevelUI::instance && LevelUI::instance->onScreenControlManager) {
        if (delay <= 0.0f) {
            LevelUI::instance->onScreenControlManager->UpdateControlls();
        } else {
            LevelUI::instance->onScreenControlManager->UpdateControllsDelay(delay);
        }
    }
}

// A null creature, or one without an MP_AiCombat component, counts as conscious, so callers
// neither offer nor keep the capture action for it.
bool Unconscious(const engine::Ref<CreaturePlayer>& creature) {
    const engine::Ref<MP_AiCombat> ai = creature ? creature->Get<MP_AiCombat>() : engine::Ref<MP_AiCombat>();
    return ai && ai->isUnconscious;
}

/// The story mineral whose trigger this is (the trigger may sit on a child of the mineral).
engine::Ref<MineralObject> MineralOf(const engine::Ref<engine::SceneObject>& object) {
    // The object itself is tried before its parents. The result is null when neither carries a
    // mineral, which is how OnTriggerStay tells a mineral's trigger from an unrelated one.
    // `object` must not be null.
    if (const engine::Ref<MineralObject> own = object->Get<MineralObject>()) return own;
    return object->FindInParents<MineralObject>();
}

}  // namespace

// Connects the item manager's check, start and finish events to CanUseItem, StartItemUsage and
// UseItem, then prepares the hidden path line. The listener ids are kept in members so that a
// later run can remove exactly what an earlier one added.
void MyPlayerController::OwnerStartWiring() {
    if (itemManager) {
        // Installed once: a restarted object must not stack a second check.
        (void)itemManager->canUseItemChecks.RemoveListener(canUseListener_);
        (void)itemManager->itemUsageStarted.RemoveListener(usageStartedListener_);
        (void)itemManager->itemUsed.RemoveListener(usedListener_);
        const engine::Ref<MyPlayerController> self(this);
        canUseListener_ = itemManager->canUseItemChecks.AddListener(
            [self](const engine::Ref<kit::Item>& item, std::vector<bool>& results) {
                if (self) self->CanUseItem(item, results);
            });
        usageStartedListener_ = itemManager->itemUsageStarted.AddListener([self](const engine::Ref<kit::Item>& item) {
            if (self) self->StartItemUsage(item);
        });
        usedListener_ = itemManager->itemUsed.AddListener([self](const engine::Ref<kit::Item>& item) {
            if (self) self->UseItem(item);
        });
    }
    // With no template configured, or none that loads, `navmeshPathDraw` is not set here, and the
    // path line methods do nothing while it is null. The copy starts inactive and appears once
    // SetNavMeshDrawTarget gives it a destination.
    const std::string& line = GameData::intance().pathLineTemplate;
    if (!line.empty()) {
        if (const engine::Ref<engine::SceneObject> prototype = ABResources::Load<engine::SceneObject>(line)) {
            const engine::Ref<engine::SceneObject> copy = engine::Clone(prototype, Owner());
            copy->GetTransform().SetLocalPosition(glm::vec3(0.0f));
            copy->SetActive(false);
            navmeshPathDraw = copy->Get<NavmeshPathDraw>();
        }
    }
}

void MyPlayerController::SetIsAutoAim(bool value) {
    // A request to switch on outside story mode is turned into off, and both the touch controls
    // and the shooter input receive that same result, so the two cannot disagree after this call.
    const bool on = value && GameManager::currentGameMode() == GameMode::StoryMode;
    if (LevelUI::instance && LevelUI::instance->onScreenControlManager) {
        LevelUI::instance->onScreenControlManager->isAutoShootEnabled(on);
    }
    if (shooterMeleeInput) shooterMeleeInput->isAutoShootEnabled = on;
}

// The flag is stored before the refresh, which runs at once with a delay of 0, so whatever reads
// the getter during the refresh sees the new value.
void MyPlayerController::enableSpecialAction(bool value) {
    _enableSpecialInput = value;
    RefreshControls(0.0f);
}

// The action is set before the button is switched, so the refresh at the end sees both new values.
// The action is recorded even when `enabled` is false.
void MyPlayerController::SetSpecialAction(SpecialAction action, bool enabled) {
    currentSpecialAction = action;
    enableSpecialAction(enabled);
}

// ---- consumables ------------------------------------------------------------------------------

void MyPlayerController::PrepareConsumableModels() {
    kit::AnimatorEventReceiver* receiver = Get<kit::AnimatorEventReceiver>().Get();
    // The models are driven by named animation events, so a receiver is added when the character
    // has none.
    if (receiver == nullptr) receiver = Owner()->AddComponent<kit::AnimatorEventReceiver>().Get();
    const engine::Ref<engine::Animator> animator = Get<engine::Animator>();
    const engine::Ref<engine::SceneObject> hand =
        animator ? animator->GetBone(engine::HumanBone::LeftMiddleProximal) : engine::Ref<engine::SceneObject>();
    // Without the hand bone or the item list there is nothing to attach or look up, so no models
    // are made and no listeners are added.
    if (!hand || !itemManager || !itemManager->itemList) return;
    // Makes one hidden copy of an item's model at the hand bone. The record's direct object is
    // preferred and its path is loaded only when that is missing; an unknown item or a missing
    // model yields an empty reference.
    const auto model = [&](int itemId) -> engine::Ref<engine::SceneObject> {
        const kit::Item* record = itemManager->itemList->Find(itemId);
        if (record == nullptr) return {};
        engine::Ref<engine::SceneObject> prototype = record->modelObject;
        if (!prototype && !record->modelPath.empty()) prototype = ABResources::Load<engine::SceneObject>(record->modelPath);
        if (!prototype) return {};
        const engine::Ref<engine::SceneObject> copy = engine::Clone(prototype, hand);
        copy->GetTransform().SetLocalPosition(glm::vec3(0.0f));
        copy->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
        copy->SetActive(false);
        return copy;
    };
    const engine::Ref<engine::SceneObject> drink = model(kEnergyDrink);
    const engine::Ref<engine::SceneObject> killer = model(kPainKiller);
    // Builds a listener that holds its own copy of the reference, since it outlives this function.
    // If the model could not be made, the listener is still added but does nothing when its event
    // fires.
    const auto show = [](engine::Ref<engine::SceneObject> object, bool on) {
        return [object, on] {
            if (object) object->SetActive(on);
        };
    };
    (void)receiver->GetOrAdd("StartEnergyDrink").AddListener(show(drink, true));
    (void)receiver->GetOrAdd("EndEnergyDrink").AddListener(show(drink, false));
    (void)receiver->GetOrAdd("StartPainKiller").AddListener(show(killer, true));
    (void)receiver->GetOrAdd("EndPainKiller").AddListener(show(killer, false));
}

// Appends verdicts and leaves those of other listeners in place. A living player at 100 of 100
// health using an item with a "Health" attribute adds false and then true; at 60 of 100 only true
// is added. A dead player adds false for any item.
void MyPlayerController::CanUseItem(const engine::Ref<kit::Item>& item, std::vector<bool>& results) {
    if (item && item->GetAttribute("Health") && healthController &&
        healthController->currentHealth >= static_cast<float>(healthController->maxHealth)) {
        results.push_back(false);
        if (GeneralFunction::intance) {
            GeneralFunction::intance->ShowToast("Can't use " + item->name + " because your health is full", 2.5f, true);
        }
    }
    results.push_back(!isPlayerDeath());
}

void MyPlayerController::StartItemUsage(const engine::Ref<kit::Item>& item) {
    if (!item) return;
    // If a throw is being aimed, the throw manager is told to select the gun before the shooter
    // input is locked for the item.
    if (_vThrowManager && _vThrowManager->isAiming) _vThrowManager->OnSelectGun();
    base::Log::Info(kContext, Owner()->Name() + " Start Item use " + item->name);
    // This lock is released in UseItem when the use finishes or in CancelCurrentUsingItem when it
    // is broken off. Any new way of ending a use has to release it too.
    if (shooterMeleeInput) shooterMeleeInput->LockShooterInput(true);
    currentUsingItem = item;
    if (LevelUI::instance) {
        engine::Ref<engine::SpriteAsset> icon;
        if (!item->icon.empty()) icon = ABResources::Load<engine::SpriteAsset>(item->icon);
        const engine::Ref<MyPlayerController> self(this);
        // The timer lasts as long as the item's own use delay. Its callback leads to
        // CancelCurrentUsingItem and checks `self` first because it runs after this method has
        // returned.
        LevelUI::instance->StartTaskTimer("", item->useDelay, {}, icon, [self] {
            if (self) self->CancelCurrentUsingItem();
        });
    }
    // Items other than the three known consumables still lock the input and show the timer, but
    // play no action animation.
    const std::string animation = ConsumableAnimation(item->id);
    if (!animation.empty() && manualGenericAction) (void)manualGenericAction->StartAction(animation);
    RefreshControls(0.05f);
}

// The normal end of a use, reversing StartItemUsage. The input is unlocked even for a null item.
// The generic action is ended only for items that started one, so that finishing another item does
// not cut off an unrelated action.
void MyPlayerController::UseItem(const engine::Ref<kit::Item>& item) {
    if (item) base::Log::Info(kContext, Owner()->Name() + " Item used " + item->name);
    if (shooterMeleeInput) shooterMeleeInput->LockShooterInput(false);
    if (item && *ConsumableAnimation(item->id) != '\0' && manualGenericAction) manualGenericAction->EndAction(0.0f);
    currentUsingItem = {};
    RefreshControls(0.05f);
}

// Ends a use early: the item manager's usage, the timer and the input lock, then the animation. No
// item is passed in, so `currentUsingItem` tells whether there is an animation to end.
void MyPlayerController::CancelCurrentUsingItem() {
    if (itemManager) itemManager->CancelItemUsage();
    if (LevelUI::instance) LevelUI::instance->StopTaskTimer(false);
    if (shooterMeleeInput) shooterMeleeInput->LockShooterInput(false);
    if (currentUsingItem && *ConsumableAnimation(currentUsingItem->id) != '\0' && manualGenericAction) {
        manualGenericAction->EndAction(0.0f);
    }
    RefreshControls(0.05f);
}

// ---- path line, scope, emotes, joystick -------------------------------------------------------

void MyPlayerController::SetNavMeshDrawTarget(glm::vec3 target) {
    if (!navmeshPathDraw) return;
    // The destination is set before the line is activated, so it does not come up pointing at the
    // previous target.
    navmeshPathDraw->destination = target;
    navmeshPathDraw->Owner()->SetActive(true);
}

void MyPlayerController::ClearNavmeshDrawTarget() {
    if (navmeshPathDraw) navmeshPathDraw->Owner()->SetActive(false);
}

void MyPlayerController::DisableScopeView() {
    if (shooterMeleeInput) shooterMeleeInput->DisableScopeView();
}

void MyPlayerController::PlayEmoteAnimation() {
    const std::vector<EmoteInfo>& emotes = GameData::intance().emoteList;
    const EmoteInfo* emote = engine::Random::Shared().Element(emotes);
    const engine::Ref<PlayerEmoteManager> manager = Get<PlayerEmoteManager>();
    // The null check on `emote` covers a pick that yields nothing, as from an empty catalogue.
    if (emote != nullptr && manager) manager->PlayEmoteAnimationRoom(emote->emoteAnimName);
}

void MyPlayerController::UpdateInput() {
    if (!shooterMeleeInput) return;
    shooterMeleeInput->shotInput.useJoystickAxis = true;
    shooterMeleeInput->reloadInput.useJoystickAxis = true;
    shooterMeleeInput->reloadInput.joystickName = "LT";
    specialActionInput.joystickName = "LB";
    // The shooter and context button mappings above apply even without an inventory; only the slot
    // and menu changes below depend on one.
    const engine::Ref<kit::Inventory> inventory = itemManager ? itemManager->inventory : engine::Ref<kit::Inventory>();
    if (!inventory) return;
    std::vector<kit::QuickSlotControl>& controls = inventory->quickSlotControls;
    // Each slot is checked against the size separately, so a shorter list is mapped as far as it
    // goes: with two controls, the first gets "A", the second gets "B" and the third step is
    // skipped.
    if (controls.size() > 0) controls[0].previousInput.joystickName = "A";
    if (controls.size() > 1) controls[1].nextInput.joystickName = "B";
    if (controls.size() > 2) controls[2].useInput.enabled = false;
    // The loop goes through pointers so that the inventory's own bindings are changed and not
    // copies of them.
    for (kit::InputBinding* input : {&inventory->openInventory, &inventory->removeEquipment, &inventory->horizontal,
                                     &inventory->vertical, &inventory->submit, &inventory->cancel}) {
        input->enabled = false;
    }
}

// ---- the context button -----------------------------------------------------------------------

void MyPlayerController::OnFrame() {
    // Only the owner reads the button and moves the body. Input is handled first, so the alignment
    // works with the state the button has left in this frame.
    if (!OwnedHere()) return;
    SpecialActionInput();
    AlignWithMineral();
}

void MyPlayerController::SpecialActionInput() {
    if (specialActionInput.Down()) {
        if (currentSpecialAction == SpecialAction::CaptureMonster && currentCreaturePlayer) {
            currentCreaturePlayer->CaptureMe(userId);
            enableSpecialAction(false);
        } else if (currentSpecialAction == SpecialAction::CollectMineral && currentMineralObject &&
                   !currentMineralObject->isCollecting && !currentMineralObject->isCollected) {
            if (shooterMeleeInput) {
                // Scope view and a running reload are ended before the collecting action is
                // requested. CancelReload returns a routine, so it has to be started to take
                // effect.
                if (shooterMeleeInput->scopeViewInUse) shooterMeleeInput->DisableScopeView();
                if (shooterMeleeInput->shooterManager) StartRoutine(shooterMeleeInput->shooterManager->CancelReload(true));
            }
            // Following the mineral and collecting it begin only if the generic action accepts the
            // start; otherwise the press goes no further.
            if (manualGenericAction && manualGenericAction->StartAction("Start_Mineral_Collect")) {
                if (const auto follow = Get<FollowTarget>()) follow->StartFollowPositionRotation(currentMineralObject->Owner(), 1.0f);
                const engine::Ref<MyPlayerController> self(this);
                // The callback undoes what the press set up: it stops the following, ends the
                // action and withdraws the button. enableSpecialAction already refreshes the
                // controls at once; the last line asks for another refresh a second later.
                currentMineralObject->StartCollectingMineral(userId, playerName, [self] {
                    if (!self) return;
                    if (const auto follow = self->Get<FollowTarget>()) follow->StopFollowPositionRotation();
                    if (self->manualGenericAction) self->manualGenericAction->EndAction(0.0f);
                    self->currentSpecialAction = SpecialAction::CollectMineral;
                    self->enableSpecialAction(false);
                    RefreshControls(1.0f);
                });
            }
        }
    }
    // Collecting lasts while the button is held, so letting go before the mineral is collected
    // stops it. The button is not withdrawn here, so the player can press again. Once the mineral
    // is collected, the release does nothing.
    if (specialActionInput.Up() && currentSpecialAction == SpecialAction::CollectMineral && currentMineralObject &&
        !currentMineralObject->isCollected) {
        base::Log::Info(kContext, "Button Up Called!");
        if (const auto follow = Get<FollowTarget>()) follow->StopFollowPositionRotation();
        currentMineralObject->StopCollectingMineral();
        if (manualGenericAction) manualGenericAction->EndAction(0.0f);
    }
}

void MyPlayerController::AlignWithMineral() {
    const engine::Ref<MineralObject> mineral = currentMineralObject;
    // Runs only while this player is the registered collector, so someone else's collecting does
    // not move this body.
    if (!mineral || !mineral->isCollecting || mineral->collectorId != userId) return;
    engine::Transform& t = Owner()->GetTransform();
    const engine::Transform& m = mineral->Owner()->GetTransform();
    // The share of the remaining turn and distance covered this frame. A delta of 0.02 gives 0.1,
    // a tenth of what is left; a delta of 0.5 gives 2.5, which the clamps below cut to 1 so that
    // the body does not overshoot.
    const float step = 5.0f * static_cast<float>(engine::Clock::Current().Delta());
    glm::vec3 flat = m.Position() - t.Position();
    flat.y = 0.0f;
    // Height is dropped so that the body stays upright while turning. Directly above or below the
    // mineral the flat vector is almost zero and normalizing it would give invalid numbers, so the
    // turn is skipped.
    if (glm::length(flat) > 1e-5f) {
        const glm::quat look = glm::quatLookAt(glm::normalize(flat), glm::vec3(0.0f, 1.0f, 0.0f));
        t.SetRotation(glm::slerp(t.Rotation(), look, std::clamp(step, 0.0f, 1.0f)));
    }
    const glm::vec3 toMineral = m.Position() - t.Position();
    const float distance = glm::length(toMineral);
    const glm::vec3 d = distance > 1e-5f ? toMineral / distance : glm::vec3(0.0f);
    // `-d` is taken as a point in the mineral's local space, so its rotation and scale affect the
    // goal. For an unrotated mineral of scale 1 at (10, 0, 0) and a player at (7, 0, 0), `d` is
    // (1, 0, 0) and the goal is (9, 0, 0), one unit away on the player's side.
    const glm::vec3 p = m.TransformPoint(-d);
    // The player's own height is kept, so the move is horizontal only.
    const glm::vec3 goal(p.x, t.Position().y, p.z);
    t.SetPosition(glm::mix(t.Position(), goal, std::clamp(step, 0.0f, 1.0f)));
}

void MyPlayerController::OnTriggerEnter(engine::Collider& other) {
    if (!OwnedHere() || isPlayerDeath()) return;
    const engine::Ref<engine::SceneObject> object = other.Owner();
    if (!object) return;
    if (object->CompareTag("Enemy")) {
        const engine::Ref<CaptureCreatureTrigger> trigger = object->Get<CaptureCreatureTrigger>();
        const engine::Ref<CreaturePlayer> creature = trigger ? trigger->creaturePlayer : engine::Ref<CreaturePlayer>();
        // Entering offers the capture only for a creature that is unconscious and not yet
        // captured; otherwise the current action stays as it was.
        if (creature && !creature->isCaptured && Unconscious(creature)) {
            currentCreaturePlayer = creature;
            SetSpecialAction(SpecialAction::CaptureMonster, true);
        }
        return;
    }
    if (object->CompareTag("Mineral")) {
        const engine::Ref<MineralObject> mineral = MineralOf(object);
        // A mineral that is already being collected is not offered on entry.
        if (mineral && !mineral->isCollecting) {
            currentMineralObject = mineral;
            SetSpecialAction(SpecialAction::CollectMineral, true);
        }
        return;
    }
    if (!object->CompareTag("Action")) return;
    const engine::Ref<kit::ItemCollection> pile = object->Get<kit::ItemCollection>();
    // A pile is listed once however often its trigger is entered. New piles go to the end, which
    // keeps the order of arrival, and the list is rebuilt only after a real change.
    if (!pile || std::find(nearbyItems.begin(), nearbyItems.end(), pile) != nearbyItems.end()) return;
    nearbyItems.push_back(pile);
    RebuildNearbyList();
}

void MyPlayerController::OnTriggerStay(engine::Collider& other) {
    if (!OwnedHere() || isPlayerDeath()) return;
    const engine::Ref<engine::SceneObject> object = other.Owner();
    if (!object) return;
    // A remembered creature takes precedence: while one is set, the mineral branch is not reached.
    if (currentCreaturePlayer) {
        // A creature that was captured or has woken up loses the offer, though the reference to it
        // is kept.
        if (currentCreaturePlayer->isCaptured || !Unconscious(currentCreaturePlayer)) {
            SetSpecialAction(SpecialAction::CaptureMonster, false);
        } else if (const engine::Ref<CaptureCreatureTrigger> trigger = object->Get<CaptureCreatureTrigger>()) {
            currentCreaturePlayer = trigger->creaturePlayer;
            SetSpecialAction(SpecialAction::CaptureMonster, true);
        }
    } else if (currentMineralObject) {
        // The button is withdrawn when another player is collecting the mineral. This player's own
        // collecting does not count, since the release of the button is still needed to stop it.
        if (currentMineralObject->isCollecting && currentMineralObject->collectorId != userId) {
            SetSpecialAction(SpecialAction::CollectMineral, false);
        } else if (const engine::Ref<MineralObject> mineral = MineralOf(object)) {
            // Only a mineral's own trigger names the mineral in reach: the player stands in other
            // triggers too (rooms, zones), and they must not take the button away.
            currentMineralObject = mineral;
            SetSpecialAction(SpecialAction::CollectMineral, true);
        }
    }
}

}  // namespace game
