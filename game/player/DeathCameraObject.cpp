/*
 * Ties an object's active state to the spectator view through a list held by MyDeathCamera.
 * OnStart joins it and applies the current state; OnDestroyed leaves it. Hidden objects stay
 * listed, so UpdateObject can show them again.
 */
#include <game/player/DeathCameraObject.h>

#include <game/player/MyDeathCamera.h>

#include <algorithm>

namespace game {

void DeathCameraObject::Serialize(engine::Archive& a) {
    a.Field("enableWhileUseingDeathCamera", enableWhileUseingDeathCamera);
    a.Method("UpdateObject", &DeathCameraObject::UpdateObject);
}

void DeathCameraObject::UpdateObject(bool isEnable) {
    if (Owner()) Owner()->SetActive(isEnable == enableWhileUseingDeathCamera);
}

void DeathCameraObject::OnStart() {
    MyDeathCamera::deathCameraObjects().push_back(engine::Ref<DeathCameraObject>(this));
    if (const engine::Ref<MyDeathCamera> view = MyDeathCamera::instance) UpdateObject(view->isEnable());
}

void DeathCameraObject::OnDestroyed() {
    auto& objects = MyDeathCamera::deathCameraObjects();
    // References that have become empty are swept out as well.
    std::erase_if(objects, [this](const engine::Ref<DeathCameraObject>& o) { return !o || o.Get() == this; });
}

}  // namespace game
