/*
 * On each fixed step it writes the room property "RT" to the labels, or an empty string when
 * disconnected or outside a room, which clears the previous room's value.
 */
#include <game/lobby/UI/Generics/Trackers/TrackSessionType.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>

namespace game {

void TrackSessionType::Serialize(engine::Archive& a) {
    a.Field("texts", texts);
    a.Method("SetText", &TrackSessionType::SetText);
}

void TrackSessionType::OnFixedStep() { SetText(lobby::IsConnected() && lobby::InRoom() ? lobby::RoomText("RT") : std::string()); }

void TrackSessionType::SetText(std::string text) { lobby::SetLabels(texts, text); }

}  // namespace game
