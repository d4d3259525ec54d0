/*
 * Switches its owner object on each time `UpdateObject` is called, and does nothing when there is
 * no owner.
 */
#include <game/server/UI/MobileOnlyObject.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

namespace game {

void MobileOnlyObject::Serialize(engine::Archive& a) { a.Method("UpdateObject", &MobileOnlyObject::UpdateObject); }

void MobileOnlyObject::UpdateObject() {
    if (const auto owner = Owner()) owner->SetActive(true);
}

}  // namespace game
