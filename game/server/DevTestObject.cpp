#include <game/server/DevTestObject.h>

#include <engine/SceneObject.h>

namespace game {

void DevTestObject::UpdateObject(bool isDeveloper) {
    if (engine::Ref<engine::SceneObject> owner = Owner()) owner->SetActive(isDeveloper == enableWhenIsDeveloper);
}

}  // namespace game
