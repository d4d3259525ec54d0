/*
 * Registers the first component started as the shared holder of the recording values, and checks
 * every frame for the release of the back key to load the trailer menu.
 */
#include <game/match/GameScene/TrailerData.h>

#include <engine/content/Archive.h>
#include <engine/content/Scenes.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/InputSystem.h>

namespace game {

void TrailerData::Serialize(engine::Archive& a) {
    a.Field("HumanCount", HumanCount);
    a.Field("ManukaCount", ManukaCount);
    a.Field("fogValue", fogValue);
    a.Field("smoothDamp", smoothDamp);
    a.Field("movement", movement);
}

void TrailerData::OnStart() {
    // A later copy is neither registered nor kept across scenes.
    if (instance) return;
    instance = engine::Ref<TrailerData>(this);
    engine::KeepAcrossScenes(Owner());
}

void TrailerData::OnFrame() {
    if (engine::Input::Current().GetKeyUp(engine::kBackKey)) (void)engine::Scenes::Load("TrailerMenuScene");
}

void TrailerData::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

}  // namespace game
