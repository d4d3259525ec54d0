/*
 * Keeps an object facing the main camera or, failing that, a character's head, which it looks up
 * by itself and then keeps in `head_bone`.
 */
#include <game/multiplayer/UI/LookAtCamera.h>

#include <game/multiplayer/Core/NetworkManager.h>

#include <engine/anim/AnimatorComponent.h>
#include <engine/anim/HumanBone.h>

namespace game {

void LookAtCamera::Serialize(engine::Archive& a) {
    a.Field("head_bone", head_bone);
    a.Field("camera", camera);
}

// Replaces whatever `Serialize` loaded into `camera`, even with an empty reference.
void LookAtCamera::OnStart() { camera = engine::Camera::Main(); }

void LookAtCamera::OnFrame() {
    if (camera && camera->Owner()) {
        GetTransform().LookAt(camera->Owner());
        return;
    }
    if (head_bone && !head_bone->IsPendingDestroy()) {
        GetTransform().LookAt(head_bone);
        return;
    }
    // Until the local player exists there is nothing to face; the label keeps its turn.
    const engine::Ref<NetworkManager> manager = NetworkManager::networkManager;
    if (!manager) return;
    const engine::Ref<engine::SceneObject> player = manager->GetYourPlayer();
    if (!player) return;
    engine::Ref<engine::Animator> animator = player->Get<engine::Animator>();
    if (!animator) animator = player->FindInChildren<engine::Animator>(true);
    // A bone found here is first faced on the next frame, through the branch above; finding none
    // means searching again then.
    if (animator) head_bone = animator->GetBone(engine::HumanBone::Head);
}

}  // namespace game
