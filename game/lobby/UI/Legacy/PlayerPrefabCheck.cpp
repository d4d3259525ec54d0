/*
 * Switches the owning object off at creation when the linked screen lists too few players; with no
 * linked screen the object is left as it is.
 */
#include <game/lobby/UI/Legacy/PlayerPrefabCheck.h>

#include <game/lobby/UI/Legacy/ExampleUI.h>

namespace game {

void PlayerPrefabCheck::Serialize(engine::Archive& a) {
    a.Field("exampleUI", exampleUI);
    a.Field("mustHavePlayers", mustHavePlayers);
}

void PlayerPrefabCheck::OnCreate() {
    // The cast keeps the comparison signed, so a zero or negative minimum never hides the object.
    if (exampleUI && static_cast<int>(exampleUI->players.size()) < mustHavePlayers) Owner()->SetActive(false);
}

}  // namespace game
