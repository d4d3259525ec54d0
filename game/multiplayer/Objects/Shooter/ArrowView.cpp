/*
 * While the projectile flies, the arrow listens for its hit. On a hit it detaches, becomes a child
 * of what was struck at its current world pose, and reports that pose if the struck character is
 * controlled here. The report names the arrow by viewId and the struck part by a child path, so
 * that other clients can place their own copy.
 */
#include <game/multiplayer/Objects/Shooter/ArrowView.h>

#include <game/multiplayer/Core/Extensions.h>
#include <game/multiplayer/Core/StaticMethods.h>
#include <game/multiplayer/Player/SyncPlayer.h>

#include <base/Json.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <vector>

namespace game {

void ArrowView::Serialize(engine::Archive& a) { a.Field("viewId", viewId); }

void ArrowView::OnCreate() {
    projectile_ = FindInParents<kit::Projectile>(true);
    if (projectile_) {
        hitListener_ = projectile_->hit.AddListener(engine::Ref<ArrowView>(this), &ArrowView::OnProjectileHit);
    }
}

void ArrowView::OnDestroyed() {
    LeaveProjectile();
    owner = {};
}

void ArrowView::LeaveProjectile() {
    // The listener is removed while the projectile is still referenced, and one already destroyed
    // is skipped. A second call finds no projectile and changes nothing.
    if (projectile_ && !projectile_->IsDestroyed()) (void)projectile_->hit.RemoveListener(hitListener_);
    projectile_ = {};
    hitListener_ = {};
}

void ArrowView::StickTo(const engine::Ref<engine::SceneObject>& holder, glm::vec3 position, glm::quat rotation) {
    LeaveProjectile();
    engine::Transform& t = GetTransform();
    t.SetParent(holder);
    // The world pose is set after the parent, so the new parent's transform does not shift the
    // arrow.
    t.SetPositionAndRotation(position, rotation);
}

void ArrowView::OnProjectileHit(const kit::Damage& hit) {
    // The flight ends with the projectile; the arrow stays where it struck, held by what it hit.
    const engine::Transform& t = GetTransform();
    StickTo(hit.receiver, t.Position(), t.Rotation());
    NetworkSetPosRot(hit);
}

void ArrowView::NetworkSetPosRot(const kit::Damage& hit) {
    const engine::Ref<engine::SceneObject>& struck = hit.receiver;
    if (!struck || !struck->FindInParents<SyncPlayer>(true)) return;
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(struck);
    // Each client reports only the arrows in its own character.
    if (!view || !view->OwnedHere()) return;
    // An object reference means nothing on another client, so the struck part is sent as integers
    // leading down from the root.
    const std::vector<int> path = StaticMethods::BuildChildTree(struck->GetTransform().Root(), struck);
    const engine::Transform& t = GetTransform();
    const std::string position = Extensions::ToJson(t.Position());
    const std::string rotation = Extensions::ToJson(t.Rotation());
    (void)view->Rpc("SetArrowPositionRotation", net::room::Target::Others, viewId,
                    net::room::IntArray(path.begin(), path.end()), position, rotation);
}

engine::Ref<ArrowView> ArrowView::Find(std::int32_t id) {
    for (engine::Ref<ArrowView>& arrow : engine::FindObjectsOfType<ArrowView>(true)) {
        if (arrow->viewId == id) return std::move(arrow);
    }
    return {};
}

}  // namespace game
