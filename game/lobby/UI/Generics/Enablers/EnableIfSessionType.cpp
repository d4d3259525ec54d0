/*
 * Checks room, master status and session type on every fixed step, so the targets follow changes
 * of each.
 */
#include <game/lobby/UI/Generics/Enablers/EnableIfSessionType.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>
#include <game/multiplayer/Core/NetworkManager.h>

namespace game {

void EnableIfSessionType::Serialize(engine::Archive& a) {
    a.Field("isOwner", isOwner);
    a.Field("type", type);
    a.Field("targets", targets);
}

void EnableIfSessionType::OnFixedStep() {
    if (!NetworkManager::networkManager || !lobby::InRoom() || lobby::IsMaster() != isOwner) {
        SetIsActive(false);
        return;
    }
    // The room text must match exactly, capitals included; any other text hides the targets for
    // both session types.
    SetIsActive(lobby::RoomText("RT") == (type == SessionType::Public ? "PUBLIC" : "PRIVATE"));
}

void EnableIfSessionType::SetIsActive(bool on) { lobby::SetTargets(targets, on); }

}  // namespace game
