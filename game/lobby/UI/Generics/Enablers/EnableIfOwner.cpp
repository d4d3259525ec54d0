/*
 * Compares this client's master status with the wanted one on every fixed step and switches the
 * targets to the result. With isOwner false they show for the room's other members.
 */
#include <game/lobby/UI/Generics/Enablers/EnableIfOwner.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>
#include <game/multiplayer/Core/NetworkManager.h>

namespace game {

void EnableIfOwner::Serialize(engine::Archive& a) {
    a.Field("isOwner", isOwner);
    a.Field("targets", targets);
}

void EnableIfOwner::OnFixedStep() {
    SetIsActive(NetworkManager::networkManager && lobby::InRoom() && lobby::IsMaster() == isOwner);
}

void EnableIfOwner::SetIsActive(bool on) { lobby::SetTargets(targets, on); }

}  // namespace game
