#include <game/hud/ButtonSound.h>

#include <game/server/GeneralFunction.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>

namespace game {

void ButtonSound::Serialize(engine::Archive& /*archive*/) {}

void ButtonSound::OnStart() {
    const engine::Ref<ui::Button> button = Get<ui::Button>();
    if (!button) return;
    // The session is looked up at each click: the component may outlive a scene's session copy.
    button->onClick.AddListener([] {
        if (GeneralFunction::intance) GeneralFunction::intance->playBtnClick();
    });
}

}  // namespace game
