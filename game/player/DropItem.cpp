/*
 * Brings a dropped item to its resting place by one of two routes, chosen at start from the
 * instantiation data. With a second value the item hides and searches for the drop box of that id;
 * without one it falls until its body stops, and the owning device sends the final pose to all.
 * That pose call finishes the fall on each receiver by dropping the body, placing the item and
 * enabling the trigger. Both routes keep the trigger off until the item is in place.
 */
#include <game/player/DropItem.h>

#include <game/core/LevelScript/GameData.h>
#include <game/economy/ClothSelection/WeaponSkinManager.h>
#include <game/player/DropBox.h>
#include <game/player/NearByItemList.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>
#include <engine/render/RenderComponents.h>
#include <netplay/Network.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace game {

namespace {

constexpr const char* kContext = "DropItem";

// Compares the squared length, so a speed below 0.00001 counts as standing still.
bool IsZero(glm::vec3 v) { return glm::dot(v, v) < 1e-10f; }

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void DropItem::Serialize(engine::Archive& a) {
    a.Field("trrigerCollider", trrigerCollider);
    a.Field("boxCollider", boxCollider);
}

void DropItem::RegisterRemoteMethods() {
    // The text has to match the name Settle sends, or the pose call would not reach this method.
    netplay::RemoteMethods::Register<DropItem>("RPC_UpdateDropItemPosRot", &DropItem::RPC_UpdateDropItemPosRot);
}

void DropItem::OnStart() {
    // Only the pose call sets this flag. If it came before the start, the item already has its
    // place and its trigger, and starting a routine now would switch that trigger off again.
    if (isSetupDone) {
        base::Log::Error(kContext, "----------------- Error RPC is to fast..");
        return;
    }
    rb = Get<engine::RigidBody>();
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    const netplay::ObjectArray empty;
    const netplay::ObjectArray& data = view ? view->InstantiationData() : empty;
    const std::string* boxId = data.size() > 1 ? data[1].As<std::string>() : nullptr;
    // The mere presence of a second value selects the box route. One that is not text becomes an
    // empty id, which no box registers under, so the item fails its four searches and is given up.
    if (data.size() > 1) {
        if (boxId == nullptr) base::Log::Error(kContext, Owner()->Name() + ": a drop box id that is not text; it joins no box");
        StartRoutine(JoinBox(boxId != nullptr ? *boxId : std::string(), 0));
    } else {
        StartRoutine(Settle());
    }
    // A dropped weapon shows in the skins of this device's own user.
    if (const auto skins = FindInChildren<WeaponSkinManager>(true)) skins->setSkinData(GameData::intance().GetWeaponSkinData());
}

void DropItem::OnDestroyed() {
    // Takes the item out of the box's list, which also hides the box's model if this was the last
    // one.
    if (dropBox) dropBox->RemoveItemToDropBox(engine::Ref<DropItem>(this));
    dropBox = {};
    if (const engine::Ref<NearByItemList> list = engine::FindObjectOfType<NearByItemList>(true)) list->UpdatePopupDelay(0.2f);
}

void DropItem::DropBody() {
    // Clearing rb makes a second call harmless: Settle drops the body first, and the pose call
    // then comes through here again.
    if (rb) {
        rb->SetKinematic(true);
        Owner()->RemoveComponent(rb);
        rb = {};
    }
}

engine::Routine DropItem::Settle() {
    if (trrigerCollider) trrigerCollider->SetEnabled(false);
    for (;;) {
        co_await engine::Seconds(2.0);
        // The speed is sampled every two seconds, the first time only after the item has had time
        // to start falling. An item with no body counts as settled, which also ends the loop if a
        // pose call dropped the body meanwhile.
        if (!rb || IsZero(rb->Velocity())) break;
    }
    DropBody();
    if (boxCollider) boxCollider->SetEnabled(false);
    co_await engine::Seconds(2.0);
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    if (view && view->OwnedHere()) {
        const engine::Transform& t = Owner()->GetTransform();
        (void)view->Rpc("RPC_UpdateDropItemPosRot", net::room::Target::All, t.Position(), t.EulerAngles());
    }
}

void DropItem::RPC_UpdateDropItemPosRot(glm::vec3 position, glm::vec3 eulerAngles, const netplay::CallInfo& info) {
    // A room object's controller is the master: nobody else places the item.
    if (!netplay::FromController(info, netplay::Network::ViewOf(*this), kContext, Owner()->Name())) return;
    // One NaN or infinite component rejects the whole pose before anything changes, so the item
    // keeps its current place and state.
    if (!Finite(position) || !Finite(eulerAngles)) {
        base::Log::Error(kContext, Owner()->Name() + ": a final pose that is not finite was ignored");
        return;
    }
    isSetupDone = true;
    DropBody();
    if (boxCollider) boxCollider->SetEnabled(false);
    if (trrigerCollider) trrigerCollider->SetEnabled(true);
    engine::Transform& t = Owner()->GetTransform();
    t.SetPosition(position);
    t.SetEulerAngles(eulerAngles);
}

engine::Routine DropItem::JoinBox(std::string boxId, int tryCount) {
    for (;; ++tryCount) {
        // Done on the first pass only. Without its body the item cannot fall away while it waits
        // or after it hangs under the box.
        if (tryCount == 0) {
            // The item stays unseen: the box's model stands for it.
            DropBody();
            if (boxCollider) boxCollider->SetEnabled(false);
            if (trrigerCollider) trrigerCollider->SetEnabled(false);
            for (const engine::Ref<engine::Renderer>& r : Owner()->FindAllInChildren<engine::Renderer>(true)) r->SetEnabled(false);
        }
        // Each failed pass waits one second before and one after the search, so the searches come
        // at about 1, 3, 5 and 7 seconds; the fourth has tryCount 3 and is the last.
        co_await engine::Seconds(1.0);
        if (const engine::Ref<DropBox> box = DropBox::GetById(boxId)) {
            // The link back lets OnDestroyed take the item out of the box's list.
            dropBox = box;
            box->AddItemToDropBox(engine::Ref<DropItem>(this));
            // The trigger comes back but the renderers stay off.
            if (trrigerCollider) trrigerCollider->SetEnabled(true);
            co_return;
        }
        if (tryCount > 2) {
            base::Log::Error(kContext, "Error Drop box not found item destory" + boxId);
            const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
            // Only the owning device destroys the item; the others just stop searching.
            if (view && view->OwnedHere()) (void)netplay::Network::Destroy(Owner());
            co_return;
        }
        base::Log::Warning(kContext, "Error Drop box not found Try Again: " + boxId);
        co_await engine::Seconds(1.0);
    }
}

}  // namespace game
