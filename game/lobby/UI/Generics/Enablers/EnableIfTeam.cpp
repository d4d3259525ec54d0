/*
 * Switches a list of objects on request, skipping empty entries and those whose own switch already
 * has the wanted value; it is also registered as a callable method.
 */
#include <game/lobby/UI/Generics/Enablers/EnableIfTeam.h>

#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>

namespace game {

void EnableIfTeam::Serialize(engine::Archive& a) {
    a.Field("checkType", checkType);
    a.Field("teamName", teamName);
    a.Field("items", items);
    a.Method("EnableItems", &EnableIfTeam::EnableItems);
}

void EnableIfTeam::EnableItems(bool on) {
    for (const engine::Ref<engine::SceneObject>& item : items) {
        if (item && item->IsActiveSelf() != on) item->SetActive(on);
    }
}

}  // namespace game
