#include <game/server/DevTestObject.h>

#include <game/core/GameManager.h>

#include <engine/Archive.h>
#include <engine/SceneObject.h>

namespace game {
namespace {

// The switch's setter tells its listeners; one listener per client thread walks the scene.
thread_local bool listening = false;

void ListenToTheSwitch() {
    if (listening) return;
    listening = true;
    GameManager::onDeveloperChanged.push_back([](bool value) { DevTestObject::UpdateAll(value); });
}

}  // namespace

void DevTestObject::UpdateObject(bool isDeveloper) {
    const engine::Ref<engine::SceneObject> owner = Owner();
    if (owner) owner->SetActive(isDeveloper == enableWhenIsDeveloper);
}

void DevTestObject::UpdateAll(bool isDeveloper) {
    for (const engine::Ref<engine::SceneObject>& object : engine::AllObjects(true)) {
        for (const engine::Ref<DevTestObject>& developer : object->GetAll<DevTestObject>()) {
            developer->UpdateObject(isDeveloper);
        }
    }
}

void DevTestObject::OnCreate() {
    ListenToTheSwitch();
    UpdateObject(GameManager::isDeveloper());
}

void DevTestObject::Serialize(engine::Archive& archive) { archive.Field("enableWhenIsDeveloper", enableWhenIsDeveloper); }

}  // namespace game
