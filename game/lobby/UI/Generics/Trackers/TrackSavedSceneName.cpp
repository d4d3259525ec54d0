/*
 * On each fixed step it copies the saved scene name from the lobby logic to the labels. The logic
 * is looked up at start if content set none; without it the labels stay untouched.
 */
#include <game/lobby/UI/Generics/Trackers/TrackSavedSceneName.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>

namespace game {

void TrackSavedSceneName::Serialize(engine::Archive& a) {
    a.Field("texts", texts);
    a.Field("logic", logic);
    a.Method("SetText", &TrackSavedSceneName::SetText);
}

void TrackSavedSceneName::OnStart() {
    if (!logic) logic = lobby::FindLogic();
}

void TrackSavedSceneName::OnFixedStep() { if (logic) SetText(logic->GetSavedSceneToLoadName()); }

void TrackSavedSceneName::SetText(std::string text) { lobby::SetLabels(texts, text); }

}  // namespace game
