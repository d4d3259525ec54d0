/*
 * Turns the explosives in a character's inventory into throws that play out on the other clients
 * too. On the owner, inventory events lead to UpdateByItemManager, which rebuilds the list,
 * corrects the index and sets the object and counts for the kit; a release then sends start,
 * velocity and item id and runs the same throw here. On a copy, input and behaviour steps are
 * skipped and the throw finds its template by id. In both cases LaunchThrow times the launch and
 * decides whether aiming resumes.
 */
#include <game/player/MP_vThrowManager.h>

#include <base/Log.h>
#include <character/Inventory.h>
#include <character/ItemList.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/anim/HumanBone.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/content/Builtin.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/RigidBody.h>
#include <netplay/Network.h>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr const char* kContext = "MP_vThrowManager";
/// A copy never runs out: its owner's inventory is the one authority on what is left.
constexpr int kCopyThrows = 99999;

// One NaN or infinite component is enough to fail the whole vector.
bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Empty both for a missing model and for a model without a rigid body; ThrowObject treats the two
// alike, as an item that cannot be thrown.
engine::Ref<engine::RigidBody> BodyOf(const engine::Ref<engine::SceneObject>& model) {
    return model ? model->Get<engine::RigidBody>() : engine::Ref<engine::RigidBody>();
}

/// An item's object template: the one the item carries, else the one its record names by path.
engine::Ref<engine::SceneObject> TemplateOf(const kit::Item& item) {
    if (item.modelObject) return item.modelObject;
    return item.modelPath.empty() ? engine::Ref<engine::SceneObject>() : engine::Builtin::LoadTemplate(item.modelPath);
}

}  // namespace

void MP_vThrowManager::Serialize(engine::Archive& a) {
    kit::ThrowManager::Serialize(a);
    a.Field("grenadeScale", grenadeScale);
    a.Method("SwapExplosive", &MP_vThrowManager::SwapExplosive);
    a.Method("OnSelectGun", &MP_vThrowManager::OnSelectGun);
}

void MP_vThrowManager::OnCreate() {
    kit::ThrowManager::OnCreate();
    view_ = {};
}

void MP_vThrowManager::OnStart() {
    kit::ThrowManager::OnStart();
    StartRoutine(StartRoutine_());
}

void MP_vThrowManager::OnDestroyed() {
    // Listeners go first, so that the inventory events stop calling in before the rest is taken
    // down. The hand model is a separate clone and has to be destroyed explicitly.
    Unsubscribe();
    if (fakeExplosiveObject) engine::DestroyNow(fakeExplosiveObject);
    kit::ThrowManager::OnDestroyed();
}

engine::Ref<netplay::NetView> MP_vThrowManager::View() const {
    // Looked up on first use, and asked for again on later calls as long as none was found.
    if (!view_) view_ = netplay::Network::ViewOf(*this);
    return view_;
}

bool MP_vThrowManager::OwnedHere() const {
    const engine::Ref<netplay::NetView> view = View();
    return view && view->OwnedHere();
}

// Tries the assigned manager, then the controller's object, then the parents. The result is not
// stored here, so while itemManager is empty each call searches anew.
engine::Ref<kit::ItemManager> MP_vThrowManager::Items() const {
    if (itemManager) return itemManager;
    if (controller) {
        if (auto items = controller->Get<kit::ItemManager>()) return items;
    }
    return FindInParents<kit::ItemManager>(true);
}

engine::Routine MP_vThrowManager::StartRoutine_() {
    roomView = View();
    co_await engine::EndOfFrame{};
    itemManager = Items();
    // Brings the counts into order: a negative maximum becomes 0, and the current count cannot
    // exceed the maximum, so 8 of 5 becomes 5 of 5.
    maxThrowCount = std::max(maxThrowCount, 0);
    currentThrowCount = std::min(currentThrowCount, maxThrowCount);
    // Throws leave the right hand: the start point rides on its middle finger.
    if (controller && controller->animator) {
        if (const auto finger = controller->animator->GetBone(engine::HumanBone::RightMiddleProximal)) {
            // An assigned start point is reused. Either way it is moved under the bone, and the
            // zero offset puts it on the bone itself.
            if (!throwStartPoint) throwStartPoint = engine::SceneObject::Create("ThrowStartPoint");
            throwStartPoint->GetTransform().SetParent(finger, false);
            throwStartPoint->GetTransform().SetLocalPosition(glm::vec3(0.0f));
        }
    }
    // The owner listens to the inventory, and its counts follow the chosen item. A copy gets a
    // fixed count and no inventory listeners, and its throws do not lower that count.
    if (OwnedHere()) {
        if (itemManager) throwObjectUI = itemManager->Owner()->FindInChildren<ThrowObjectUI>(true);
        Subscribe();
        UpdateByItemManager();
    } else {
        maxThrowCount = currentThrowCount = kCopyThrows;
    }
    // Every client: a character that dies while aiming stops aiming (the owner tells the rest).
    if (controller) {
        diedListener_ = controller->died.AddListener([self = engine::Ref<MP_vThrowManager>(this)](engine::Ref<engine::SceneObject>) {
            if (self && self->isAiming) self->ThrowManager_Prepare(false);
        });
    }
    UpdateLineColors();
}

void MP_vThrowManager::Subscribe() {
    const engine::Ref<MP_vThrowManager> self(this);
    const auto refresh = [self](const engine::Ref<kit::Item>&) {
        if (self) self->UpdateByItemManager();
    };
    // Remembers the manager that was subscribed to: itemManager is public and can be replaced,
    // while removal has to go to the object that holds the listeners.
    if ((listenedItems_ = itemManager)) {
        itemListeners_.push_back(listenedItems_->itemAdded.AddListener(refresh));
        itemListeners_.push_back(listenedItems_->itemAmountChanged.AddListener(refresh));
        itemListeners_.push_back(listenedItems_->itemDestroyed.AddListener(refresh));
        // This event passes an extra int, so it cannot take the shared refresh lambda and keeps
        // its own id.
        droppedListener_ = listenedItems_->itemDropped.AddListener([self](const engine::Ref<kit::Item>&, int) {
            if (self) self->UpdateByItemManager();
        });
        if ((listenedInventory_ = listenedItems_->inventory ? listenedItems_->inventory : listenedItems_->Get<kit::Inventory>())) {
            openListener_ = listenedInventory_->openStateChanged.AddListener([self](bool open) {
                if (self && open && self->isAiming) self->ThrowManager_Prepare(false);
            });
        }
    }
    if (controller) {
        resetListener_ = controller->healthReset.AddListener([self] {
            if (self) self->UpdateByItemManager();
        });
    }
}

void MP_vThrowManager::Unsubscribe() {
    if (listenedItems_) {
        // The list does not record which event gave which id, so each id is offered to all three.
        for (const engine::ListenerId id : itemListeners_) {
            (void)listenedItems_->itemAdded.RemoveListener(id);
            (void)listenedItems_->itemAmountChanged.RemoveListener(id);
            (void)listenedItems_->itemDestroyed.RemoveListener(id);
        }
        (void)listenedItems_->itemDropped.RemoveListener(droppedListener_);
    }
    if (listenedInventory_) (void)listenedInventory_->openStateChanged.RemoveListener(openListener_);
    if (controller) {
        (void)controller->healthReset.RemoveListener(resetListener_);
        (void)controller->died.RemoveListener(diedListener_);
    }
    itemListeners_.clear();
    listenedItems_ = {};
    listenedInventory_ = {};
}

// Takes the index unchecked and raises the event even when the value is unchanged. Reading through
// currentExpolosiveItem turns an index outside the list into an empty result.
void MP_vThrowManager::currentExplosiveItemIndex(int index) {
    _currentExplosiveItemIndex = index;
    onCurrentItemUpdate.Raise();
}

engine::Ref<kit::Item> MP_vThrowManager::currentExpolosiveItem() const {
    const int i = _currentExplosiveItemIndex;
    if (i < 0 || static_cast<std::size_t>(i) >= explosiveItem.size()) return {};
    return explosiveItem[static_cast<std::size_t>(i)];
}

// Rebuilds explosiveItem as a side effect, so positions taken before the call may no longer fit.
// It counts pieces, not entries: stacks of 3 and 2 give two entries and a total of 5. A negative
// amount adds 0, but its item stays in the list.
int MP_vThrowManager::totalExplosive() {
    explosiveItem.clear();
    const engine::Ref<kit::ItemManager> items = Items();
    if (!items) return 0;
    int total = 0;
    for (const engine::Ref<kit::Item>& item : items->Items()) {
        if (!item || item->type != kit::ItemType::Explosive) continue;
        explosiveItem.push_back(item);
        total += std::max(item->amount, 0);
    }
    return total;
}

void MP_vThrowManager::UpdateByItemManager() {
    (void)totalExplosive();
    // With an empty list last is -1 and both bounds become -1, which means no choice; min(0, last)
    // keeps the lower bound from passing the upper one, as std::clamp requires. With three entries
    // an index of 5 becomes 2, and a -1 left over from an empty list becomes 0.
    const int last = static_cast<int>(explosiveItem.size()) - 1;
    currentExplosiveItemIndex(std::clamp(_currentExplosiveItemIndex, std::min(0, last), last));
    const engine::Ref<kit::Item> item = currentExpolosiveItem();
    const engine::Ref<engine::RigidBody> body = item ? BodyOf(TemplateOf(*item)) : engine::Ref<engine::RigidBody>();
    objectToThrow = body;
    if (item) {
        currentThrowCount = maxThrowCount = std::max(item->amount, 0);
    } else {
        currentThrowCount = maxThrowCount = 0;
        // Nothing is left to throw, so a character still aiming is taken out of the pose.
        if (isAiming) ThrowManager_Prepare(false);
    }
    UpdateFakeObject();
}

void MP_vThrowManager::SwapExplosive() {
    if (explosiveItem.empty()) return;
    // Wraps round: with three entries, index 2 goes to 0. The refresh that follows sets the index
    // again, so one swap raises onCurrentItemUpdate at least twice.
    currentExplosiveItemIndex((_currentExplosiveItemIndex + 1) % static_cast<int>(explosiveItem.size()));
    UpdateByItemManager();
}

void MP_vThrowManager::OnSelectGun() { ThrowManager_Prepare(false); }

void MP_vThrowManager::ThrowManager_Prepare(bool isPrepare) {
    if (isPrepare) {
        EnterAim();
    } else {
        CancelAim();
    }
}

void MP_vThrowManager::PrepareControllerToThrow(bool on) {
    kit::ThrowManager::PrepareControllerToThrow(on);
    if (!OwnedHere()) return;
    UpdateFakeObject();
    // announcedPrepared_ holds the last state sent, so a repeated call sends nothing. It starts as
    // false, so a first call with false is silent too.
    if (on == announcedPrepared_) return;
    announcedPrepared_ = on;
    // Used below without a null test, because OwnedHere is true only when there is a view.
    const engine::Ref<netplay::NetView> view = View();
    // A joiner must see only where the owner stands now, not the whole history.
    (void)view->RemoveBufferedCalls("RPC_ThrowManager_Prepare");
    (void)view->Rpc("RPC_ThrowManager_Prepare", net::room::Target::OthersBuffered, on);
}

void MP_vThrowManager::UpdateFakeObject() {
    if (!OwnedHere()) return;
    const engine::Ref<kit::Item> item = currentExpolosiveItem();
    // A new model is built only while aiming, and only when the chosen id differs from the shown
    // one. A swap outside aiming leaves the old model in place but inactive until the next aim.
    if (item && item->id != fakeObjectId && isAiming) {
        if (fakeExplosiveObject) engine::DestroyNow(fakeExplosiveObject);
        fakeExplosiveObject = {};
        fakeObjectId = -1;
        const engine::Ref<kit::ItemManager> items = Items();
        // The throwing hand: the item manager's second equip point.
        engine::Ref<engine::SceneObject> hand;
        if (items && items->equipPoints.size() > 1) hand = items->equipPoints[1].handler;
        if (const engine::Ref<engine::SceneObject> model = TemplateOf(*item)) {
            fakeExplosiveObject = engine::Clone(model, hand ? hand : Owner());
            if (fakeExplosiveObject) {
                // Held, not thrown: nothing of it falls or collides.
                if (const auto body = fakeExplosiveObject->Get<engine::RigidBody>()) body->SetKinematic(true);
                for (const auto& c : fakeExplosiveObject->FindAllInChildren<engine::Collider>(true)) c->SetEnabled(false);
                // Set only once the clone exists, so after a failed attempt the id stays -1 and
                // the next call while aiming tries again.
                fakeObjectId = item->id;
            }
        }
    } else if (!item) {
        if (fakeExplosiveObject) engine::DestroyNow(fakeExplosiveObject);
        fakeExplosiveObject = {};
        fakeObjectId = -1;
    }
    if (fakeExplosiveObject) {
        // Reset on each pass so that the model sits exactly on its parent, without any offset or
        // turn from the template.
        engine::Transform& t = fakeExplosiveObject->GetTransform();
        t.SetLocalPosition(glm::vec3(0.0f));
        t.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        fakeExplosiveObject->SetActive(isAiming);
    }
    UpdateUI();
}

void MP_vThrowManager::UpdateUI() {
    if (!OwnedHere() || !throwObjectUI) return;
    // Also refreshes explosiveItem, which the swap test below reads. The aim button depends on
    // pieces and the swap button on entries: a single stack of 4 shows aim but not swap.
    const int total = totalExplosive();
    if (throwObjectUI->aimBtn) throwObjectUI->aimBtn->SetActive(total > 0);
    if (throwObjectUI->swapBtn) throwObjectUI->swapBtn->SetActive(explosiveItem.size() > 1);
    if (throwObjectUI->selectionUI) throwObjectUI->selectionUI->SetActive(isAiming && !(controller && controller->IsDead()));
    if (const engine::Ref<kit::Item> item = currentExpolosiveItem()) {
        // The label gives the chosen item's amount, not the total. With no item chosen, label and
        // icon keep what they last showed.
        if (throwObjectUI->countLbl) throwObjectUI->countLbl->SetText("x" + std::to_string(item->amount));
        if (throwObjectUI->icon && !item->favouriteIcon.empty()) {
            throwObjectUI->icon->SetSprite(engine::SpriteOf(engine::Builtin::Load<engine::SpriteAsset>(item->favouriteIcon)));
        }
    }
}

// Without an item manager or an inventory nothing forbids aiming. An item in use forbids it;
// otherwise the inventory must allow equipping and be unlocked.
bool MP_vThrowManager::InventoryAllowsAim() const {
    const engine::Ref<kit::ItemManager> items = Items();
    if (!items) return true;
    if (items->usingItem) return false;
    const engine::Ref<kit::Inventory> inventory = items->inventory ? items->inventory : items->Get<kit::Inventory>();
    return !inventory || (inventory->canEquip && !inventory->IsLocked());
}

void MP_vThrowManager::UpdateThrowInput() {
    if (!OwnedHere()) return;  // a copy follows its owner's calls only
    if (!CanUseThrow()) {
        kit::ThrowManager::UpdateThrowInput();  // clears the flags
        UpdateUI();
        return;
    }
    // Blocks only the start of aiming: a character already aiming passes this test, and the
    // openStateChanged listener ends its aim when the inventory opens. The return also skips the
    // swap and the kit's input for this call.
    if (aimInput.Down() && !isAiming && !InventoryAllowsAim()) return;
    if (swapInput.Up() && explosiveItem.size() > 1) SwapExplosive();
    // Comparing the flag before and after the kit's step sends the holding animation once, at the
    // change from not ready to ready, instead of on each update.
    const bool wasReady = readyToThrow;
    kit::ThrowManager::UpdateThrowInput();
    if (!wasReady && readyToThrow) {
        if (const engine::Ref<netplay::NetView> view = View()) {
            (void)view->Rpc("CrossFadeInFixedTime", net::room::Target::Others, readyToThrowAnimation, 0.2f);
        }
    }
}

void MP_vThrowManager::UpdateThrowBehaviour() {
    if (OwnedHere()) kit::ThrowManager::UpdateThrowBehaviour();
}

void MP_vThrowManager::DrawTrajectory() {
    if (OwnedHere()) {
        kit::ThrowManager::DrawTrajectory();
    } else {
        HideTrajectory();
    }
}

void MP_vThrowManager::ThrowObject(glm::vec3 start, glm::vec3 velocity) {
    if (!OwnedHere()) return;  // copies launch only what their owner announced
    const engine::Ref<kit::Item> item = currentExpolosiveItem();
    if (!item) {
        isThrowInput = false;
        UpdateByItemManager();
        return;
    }
    // Counted before the item is spent, so more than 1 means something remains afterwards: 2 held
    // gives true, 1 gives false. The total covers all explosive items, so the next throw may use a
    // different one.
    const bool more = totalExplosive() > 1;
    const std::int32_t id = item->id;
    // The others receive the finished start and velocity and need not work them out. The owner
    // then goes through the four-argument overload itself.
    if (const engine::Ref<netplay::NetView> view = View()) {
        (void)view->Rpc("RPC_ThrowObject", net::room::Target::Others, start, velocity, id, more);
    }
    ThrowObject(start, velocity, id, more);
}

void MP_vThrowManager::ThrowObject(glm::vec3 start, glm::vec3 velocity, std::int32_t explosiveItemId,
                                   bool continueThrow) {
    // This check and the one for a missing body come before any state changes, so a rejected throw
    // leaves flags, counts and inventory as they were.
    if (!Finite(start) || !Finite(velocity)) {
        base::Log::Error(kContext, std::string(Name()) + ": a throw with a start or velocity that is not finite was ignored");
        return;
    }
    engine::Ref<engine::RigidBody> body;
    const engine::Ref<kit::ItemManager> items = Items();
    engine::Ref<kit::Item> held;
    if (OwnedHere()) {
        // The owner must really hold the item, since one piece is spent below. A copy looks the id
        // up in the item list and leaves held empty, which skips the spending.
        held = items ? items->GetItem(explosiveItemId) : engine::Ref<kit::Item>();
        body = held ? BodyOf(TemplateOf(*held)) : engine::Ref<engine::RigidBody>();
    } else {
        const kit::Item* record = items && items->itemList ? items->itemList->Find(explosiveItemId) : nullptr;
        body = record ? BodyOf(TemplateOf(*record)) : engine::Ref<engine::RigidBody>();
    }
    if (!body) {
        base::Log::Error(kContext, std::string(Name()) + ": item " + std::to_string(explosiveItemId) +
                                       " is not a throwable of the item list; the throw was ignored");
        return;
    }
    objectToThrow = body;
    inThrow = true;
    isThrowInput = false;
    readyToThrow = false;
    HideTrajectory();
    CrossFade(throwAnimation);
    if (held) {
        currentThrowCount = std::max(currentThrowCount - 1, 0);
        // Removing the piece can set off the subscribed refresh, and an explicit one follows in
        // any case. A refresh points objectToThrow at the item now chosen, or empties it when none
        // is left.
        items->DestroyItem(held, 1);
        UpdateByItemManager();
        objectToThrow = body;  // this throw's object, whatever is chosen next
    }
    StartRoutine(LaunchThrow(start, velocity, continueThrow));
}

engine::Ref<engine::SceneObject> MP_vThrowManager::Launch(glm::vec3 start, glm::vec3 velocity) {
    const engine::Ref<engine::SceneObject> thrown = kit::ThrowManager::Launch(start, velocity);
    // A NaN, infinite, zero or negative scale falls back to 1, so the object neither vanishes nor
    // turns inside out.
    const float scale = std::isfinite(grenadeScale) && grenadeScale > 0.0f ? grenadeScale : 1.0f;
    if (thrown) thrown->GetTransform().SetLocalScale(glm::vec3(scale));
    return thrown;
}

// The launch comes after throwDelayTime, inThrow is cleared twice lineStepTime later, and the pose
// is decided after a further exitThrowModeDelay. With 0.5, 0.1 and 0.5 these steps fall at about
// 0.5, 0.7 and 1.2 seconds. throwFinished is raised even when Launch returned no object.
engine::Routine MP_vThrowManager::LaunchThrow(glm::vec3 start, glm::vec3 velocity, bool continueThrow) {
    co_await engine::Seconds{throwDelayTime};
    const engine::Ref<engine::SceneObject> thrown = Launch(start, velocity);
    if (thrown) objectThrown.Raise(thrown);
    co_await engine::Seconds{2.0 * lineStepTime};
    inThrow = false;
    co_await engine::Seconds{exitThrowModeDelay};
    // Every client decides the same from the owner's word, never from its own input.
    const bool again = continueThrow && controller && !controller->IsDead();
    ThrowManager_Prepare(again);
    throwFinished.Raise();
}

}  // namespace game
