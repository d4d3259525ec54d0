/*
 * Writes a team name to the labels whenever SetText is called, directly or through its registered
 * method name, and finds the lobby logic at start if unset.
 */
#include <game/lobby/UI/Generics/Trackers/TrackSelectedTeam.h>

#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>

namespace game {

void TrackSelectedTeam::Serialize(engine::Archive& a) {
    a.Field("texts", texts);
    a.Field("logic", logic);
    a.Method("SetText", &TrackSelectedTeam::SetText);
}

void TrackSelectedTeam::OnStart() {
    if (!logic) logic = lobby::FindLogic();
}

void TrackSelectedTeam::SetText(std::string text) { lobby::SetLabels(texts, text); }

}  // namespace game
