/*
 * Handles each exit by the first case that fits: a character found on the object or above it is
 * moved to `resetPoint`, an object with a network view is destroyed through the network by its
 * controller, and the rest is destroyed locally. The character test comes first, so a networked
 * character is moved, not destroyed.
 */
#include <game/multiplayer/Objects/Boundry.h>

#include <character/CharacterController.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/physics/Collider.h>
#include <netplay/Network.h>

namespace game {

namespace {
constexpr const char* kContext = "Boundry";
}  // namespace

void Boundry::Serialize(engine::Archive& a) {
    a.Field("resetPoint", resetPoint);
}

void Boundry::OnTriggerExit(engine::Collider& other) {
    const engine::Ref<engine::SceneObject> object = other.Owner();
    // An object already waiting to be destroyed is skipped, so a further exit cannot destroy it
    // twice.
    if (!object || object->IsPendingDestroy()) return;
    if (const auto character = object->FindInParents<kit::CharacterController>(true)) {
        if (!resetPoint) {
            base::Log::Error(kContext, "a character left the level and there is no reset point");
            return;
        }
        character->Owner()->GetTransform().SetPosition(resetPoint->GetTransform().Position());
        return;
    }
    if (const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(object)) {
        // Only the controller removes a networked object, for everyone.
        if (view->OwnedHere()) (void)netplay::Network::Destroy(view->Owner());
        return;
    }
    engine::Destroy(object);
}

}  // namespace game
