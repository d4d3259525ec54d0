/*
 * Passes a kick request from a player's list entry to the lobby controller, which is looked up at
 * start unless the scene assigned one.
 */
#include <game/lobby/UI/Generics/CallEvents/KickPlayerButton.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>
#include <game/lobby/UI/PlayerListObject.h>

namespace game {

void KickPlayerButton::Serialize(engine::Archive& a) {
    a.Field("playerInfo", playerInfo);
    a.Field("logic", logic);
    a.Method("KickPlayer", &KickPlayerButton::KickPlayer);
}

void KickPlayerButton::OnStart() {
    if (!logic) logic = lobby::FindLogic();
}

void KickPlayerButton::KickPlayer() {
    // The request is dropped silently without an entry, a user id, master status or a controller.
    if (!playerInfo || playerInfo->userId.empty() || !lobby::IsMaster() || !logic) return;
    logic->KickPlayer(playerInfo->userId);
}

}  // namespace game
