/*
 * On each fixed step it takes the chosen player template's path from the lobby logic and shows its
 * last part; an empty path keeps the previous name.
 */
#include <game/lobby/UI/Generics/Trackers/TrackSelectedPlayer.h>

#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>

namespace game {

void TrackSelectedPlayer::Serialize(engine::Archive& a) {
    a.Field("texts", texts);
    a.Field("logic", logic);
}

void TrackSelectedPlayer::OnStart() {
    if (!logic) logic = lobby::FindLogic();
}

void TrackSelectedPlayer::OnFixedStep() {
    if (logic) SetText(logic->GetSetPlayer());
}

void TrackSelectedPlayer::SetText(std::string playerTemplate) {
    if (playerTemplate.empty()) return;
    // Either separator ends the prefix, so "res:Soldier" also gives "Soldier".
    const auto slash = playerTemplate.find_last_of("/:");
    playerName = slash == std::string::npos ? playerTemplate : playerTemplate.substr(slash + 1);
    lobby::SetLabels(texts, playerName);
}

}  // namespace game
