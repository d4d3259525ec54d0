/*
 * On each fixed step it shows the vote count the lobby logic holds for sceneNameToTrack, as a
 * number; without a logic object the labels keep their text.
 */
#include <game/lobby/UI/Generics/Trackers/TrackVotes.h>

#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>

namespace game {

void TrackVotes::Serialize(engine::Archive& a) {
    a.Field("sceneNameToTrack", sceneNameToTrack);
    a.Field("texts", texts);
    a.Field("logic", logic);
}

void TrackVotes::OnStart() {
    if (!logic) logic = lobby::FindLogic();
}

void TrackVotes::OnFixedStep() {
    if (logic) SetText(std::to_string(logic->GetSceneVotes(sceneNameToTrack)));
}

void TrackVotes::SetText(std::string text) { lobby::SetLabels(texts, text); }

}  // namespace game
