/*
 * Decides once, at start, whether the targets are on, by asking the view who controls it. A later
 * change of control does not run EnableTargets again from here.
 */
#include <game/multiplayer/Player/EnableIfMine.h>

#include <engine/content/Archive.h>
#include <netplay/NetView.h>

namespace game {

void EnableIfMine::Serialize(engine::Archive& a) {
    a.Field("targets", targets);
}

void EnableIfMine::OnStart() {
    engine::Ref<netplay::NetView> view = Owner()->Get<netplay::NetView>();
    if (!view) view = Owner()->FindInChildren<netplay::NetView>();
    if (!view) return;
    EnableTargets(view->OwnedHere());
}

void EnableIfMine::EnableTargets(bool enabled) {
    for (const engine::Ref<engine::SceneObject>& target : targets) {
        if (target) target->SetActive(enabled);
    }
}

}  // namespace game
