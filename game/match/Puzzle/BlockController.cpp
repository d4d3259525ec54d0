/*
 * Turns a touch or click on the block into a lit block. `OnFrame` looks for a press and hands it
 * to `Press`, which calls `ActivateBlock` directly when there is no network view, or else asks the
 * master, where `RPC_PressBlock` checks the sender's place before doing the same. `isEnabled` is
 * the one record of being lit; `ActivateBlock` and `ResetBlock` change it together with the
 * material.
 */
#include <game/match/Puzzle/BlockController.h>

#include <game/match/GameScene/PropNetwork.h>

#include <base/Log.h>
#include <netplay/Network.h>

#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>
#include <engine/platform/InputSystem.h>

#include <glm/geometric.hpp>

#include <vector>

namespace game {

void BlockController::Serialize(engine::Archive& a) {
    a.Field("BlockID", BlockID);
    a.Field("OnBlockActivated", OnBlockActivated);
    a.Field("enabledMaterial", enabledMaterial);
    a.Field("defaultMaterial", defaultMaterial);
    a.Method("ActivateBlock", &BlockController::ActivateBlock);
    a.Method("ResetBlock", &BlockController::ResetBlock);
    a.Method("Press", &BlockController::Press);
}

void BlockController::RegisterRemoteMethods() {
    // The name has to match the one `Press` sends.
    netplay::RemoteMethods::Register<BlockController>("RPC_PressBlock", &BlockController::RPC_PressBlock);
}

void BlockController::OnCreate() {
    blockRenderer = Get<engine::Renderer>();
    ResetBlock();
}

void BlockController::Show(const engine::Ref<engine::MaterialAsset>& material) {
    if (!blockRenderer || !material) return;
    // Just the first slot changes; the rest go back as they were read.
    std::vector<std::shared_ptr<engine::Material>> slots = blockRenderer->SharedMaterials();
    if (slots.empty()) slots.resize(1);
    slots[0] = material->Shared();
    blockRenderer->SetSharedMaterials(std::move(slots));
}

void BlockController::ActivateBlock() {
    if (isEnabled) return;
    // Set before the event, because a listener may reset the block during it: a wrong press makes
    // `SequencePuzzle` do that. Set afterwards, the flag would mark a dark block as lit and stop
    // its next press.
    isEnabled = true;
    Show(enabledMaterial);
    OnBlockActivated.Raise(BlockID);
}

void BlockController::ResetBlock() {
    isEnabled = false;
    Show(defaultMaterial);
}

bool BlockController::PressedThisFrame() const {
    const engine::InputState& input = engine::Input::Current();
    std::vector<glm::vec2> presses;
    for (const engine::Touch& touch : input.Touches()) {
        if (touch.phase == engine::TouchPhase::Began) presses.push_back(touch.position);
    }
    // The mouse counts only when no touch began this frame.
    if (presses.empty() && input.GetMouseButtonDown(0)) presses.push_back(input.MousePosition());
    if (presses.empty()) return false;
    const engine::Ref<engine::Camera> camera = engine::Camera::Main();
    const engine::Ref<engine::SceneObject> self = Owner();
    if (!camera || !self) return false;
    for (const glm::vec2 at : presses) {
        const engine::Ray ray = camera->ScreenPointToRay(at);
        const std::optional<engine::RaycastHit> hit = engine::Physics::Raycast(ray.origin, ray.direction);
        // The hit must be on this very object: a collider on a child object does not count.
        if (hit && hit->collider && hit->collider->Owner() == self) return true;
    }
    return false;
}

void BlockController::Press() {
    const engine::Ref<netplay::NetView> view = PropNetwork::SharedView(*this);
    if (!view) {
        ActivateBlock();
        return;
    }
    // This path lights nothing itself; a press that cannot be sent is logged and dropped, not
    // retried.
    if (!view->Rpc("RPC_PressBlock", net::room::Target::MasterClient)) {
        base::Log::Warning("game.props", "the press on " + std::string(Owner()->Name()) + " could not be sent");
    }
}

void BlockController::RPC_PressBlock(const netplay::CallInfo& info) {
    if (!PropNetwork::IsAuthority(*this)) return;
    // Only a member standing at the block may press it: the block's collider, else its position.
    const engine::Ref<engine::SceneObject> character = PropNetwork::CharacterOf(info.sender);
    const glm::vec3 at = character ? character->GetTransform().Position() : glm::vec3(0.0f);
    const engine::Ref<engine::Collider> collider = Get<engine::Collider>();
    const glm::vec3 nearest = collider ? collider->ClosestPoint(at) : GetTransform().Position();
    // The distance is to the collider's nearest point: 5 units from the face of a wide block
    // passes even when its centre is 9 away, and exactly 6 still passes.
    if (!character || glm::distance(at, nearest) > kPressReach) {
        base::Log::Error("game.props", "a press on " + std::string(Owner()->Name()) + " from actor " +
                                           std::to_string(Number(info.sender)) + ", who is not at it, was refused");
        return;
    }
    ActivateBlock();
}

void BlockController::OnFrame() {
    if (PressedThisFrame()) Press();
}

}  // namespace game
