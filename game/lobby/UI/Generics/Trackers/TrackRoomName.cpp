/*
 * On each fixed step it writes the current room's name to the labels, or an empty string when
 * disconnected or outside a room, so an old name does not linger.
 */
#include <game/lobby/UI/Generics/Trackers/TrackRoomName.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>

namespace game {

void TrackRoomName::Serialize(engine::Archive& a) {
    a.Field("texts", texts);
    a.Method("SetText", &TrackRoomName::SetText);
}

void TrackRoomName::OnFixedStep() { SetText(lobby::IsConnected() && lobby::InRoom() ? lobby::CurrentRoomName() : std::string()); }

void TrackRoomName::SetText(std::string text) { lobby::SetLabels(texts, text); }

}  // namespace game
