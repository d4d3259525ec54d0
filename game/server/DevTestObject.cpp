/*
 * Switches its owner object on or off by comparing the developer switch with its own flag.
 */
#include <game/server/DevTestObject.h>

#include <game/core/GameManager.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

namespace game {

void DevTestObject::UpdateObject(bool isDeveloper) {
    // Equality means two false values also show the object.
    if (engine::Ref<engine::SceneObject> owner = Owner()) owner->SetActive(isDeveloper == enableWhenIsDeveloper);
}

void DevTestObject::OnCreate() { UpdateObject(GameManager::isDeveloper()); }

void DevTestObject::Serialize(engine::Archive& archive) { archive.Field("enableWhenIsDeveloper", enableWhenIsDeveloper); }

}  // namespace game
