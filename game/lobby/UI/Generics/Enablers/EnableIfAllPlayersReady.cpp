/*
 * Polls the lobby controller on every fixed step and switches the targets to match, so a change of
 * readiness or of master shows without any event.
 */
#include <game/lobby/UI/Generics/Enablers/EnableIfAllPlayersReady.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>

namespace game {

void EnableIfAllPlayersReady::Serialize(engine::Archive& a) {
    a.Field("mustBeOnwer", mustBeOnwer);
    a.Field("targets", targets);
    a.Field("logic", logic);
}

void EnableIfAllPlayersReady::OnStart() {
    if (!logic) logic = lobby::FindLogic();
}

void EnableIfAllPlayersReady::OnFixedStep() {
    if (mustBeOnwer && !lobby::IsMaster()) {
        EnableTargets(false);
        return;
    }
    // Without a controller the players count as not ready, and the targets are hidden.
    EnableTargets(logic && logic->AllPlayersReady());
}

void EnableIfAllPlayersReady::EnableTargets(bool on) { lobby::SetTargets(targets, on); }

}  // namespace game
