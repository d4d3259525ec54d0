#include <game/player/MP_vThrowManager.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/RigidBody.h>
#include <netplay/Network.h>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr const char* kContext = "MP_vThrowManager";

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

engine::Ref<engine::RigidBody> BodyOf(const engine::Ref<engine::SceneObject>& model) {
    return model ? model->Get<engine::RigidBody>() : engine::Ref<engine::RigidBody>();
}

}  // namespace

void MP_vThrowManager::Serialize(engine::Archive& a) { kit::ThrowManager::Serialize(a); }

void MP_vThrowManager::OnCreate() {
    kit::ThrowManager::OnCreate();
    view_ = {};
}

engine::Ref<netplay::NetView> MP_vThrowManager::View() const {
    if (!view_) view_ = netplay::Network::ViewOf(*this);
    return view_;
}

bool MP_vThrowManager::OwnedHere() const {
    const engine::Ref<netplay::NetView> view = View();
    return view && view->OwnedHere();
}

engine::Ref<kit::ItemManager> MP_vThrowManager::Items() const {
    if (controller) {
        if (auto items = controller->Get<kit::ItemManager>()) return items;
    }
    return FindInParents<kit::ItemManager>(true);
}

engine::Ref<kit::Item> MP_vThrowManager::CurrentItem() const {
    const engine::Ref<kit::ItemManager> items = Items();
    if (!items) return {};
    for (const engine::Ref<kit::Item>& item : items->Items()) {
        if (item && item->type == kit::ItemType::Explosive && item->amount > 0) return item;
    }
    return {};
}

int MP_vThrowManager::TotalExplosive() const {
    const engine::Ref<kit::ItemManager> items = Items();
    if (!items) return 0;
    int total = 0;
    for (const engine::Ref<kit::Item>& item : items->Items()) {
        if (item && item->type == kit::ItemType::Explosive) total += std::max(item->amount, 0);
    }
    return total;
}

void MP_vThrowManager::UpdateByItemManager() {
    const engine::Ref<kit::Item> item = CurrentItem();
    const engine::Ref<engine::RigidBody> body = item ? BodyOf(item->modelObject) : engine::Ref<engine::RigidBody>();
    // Nothing to throw: the kit leaves (or never enters) aiming.
    objectToThrow = body;
    currentThrowCount = maxThrowCount = body ? item->amount : 0;
}

void MP_vThrowManager::ThrowManager_Prepare(bool prepare) {
    if (prepare) {
        EnterAim();
    } else {
        CancelAim();
    }
}

void MP_vThrowManager::PrepareControllerToThrow(bool on) {
    kit::ThrowManager::PrepareControllerToThrow(on);
    if (!OwnedHere() || on == announcedPrepared_) return;
    announcedPrepared_ = on;
    const engine::Ref<netplay::NetView> view = View();
    // A joiner must see only where the owner stands now, not the whole history.
    (void)view->RemoveBufferedCalls("RPC_ThrowManager_Prepare");
    (void)view->Rpc("RPC_ThrowManager_Prepare", net::room::Target::OthersBuffered, on);
}

void MP_vThrowManager::UpdateThrowInput() {
    if (!OwnedHere()) return;  // a copy follows its owner's calls only
    UpdateByItemManager();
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
    const engine::Ref<kit::Item> item = CurrentItem();
    if (!item) {
        isThrowInput = false;
        return;
    }
    const bool more = TotalExplosive() > 1;
    const std::int32_t id = item->id;
    if (const engine::Ref<netplay::NetView> view = View()) {
        (void)view->Rpc("RPC_ThrowObject", net::room::Target::Others, start, velocity, id, more);
    }
    ThrowObject(start, velocity, id, more);
}

void MP_vThrowManager::ThrowObject(glm::vec3 start, glm::vec3 velocity, std::int32_t explosiveItemId,
                                   bool continueThrow) {
    if (!Finite(start) || !Finite(velocity)) {
        base::Log::Error(kContext, std::string(Name()) + ": a throw with a start or velocity that is not finite was ignored");
        return;
    }
    engine::Ref<engine::RigidBody> body;
    const engine::Ref<kit::ItemManager> items = Items();
    engine::Ref<kit::Item> held;
    if (OwnedHere()) {
        held = items ? items->GetItem(explosiveItemId) : engine::Ref<kit::Item>();
        body = held ? BodyOf(held->modelObject) : engine::Ref<engine::RigidBody>();
    } else {
        const kit::Item* record = items && items->itemList ? items->itemList->Find(explosiveItemId) : nullptr;
        body = record ? BodyOf(record->modelObject) : engine::Ref<engine::RigidBody>();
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
        items->DestroyItem(held, 1);
    }
    StartRoutine(LaunchThrow(start, velocity, continueThrow));
}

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
