/*
 * Switches its owner object off through `UpdateObject`, which does nothing when there is no owner.
 */
#include <game/server/UI/PCOnlyObject.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

namespace game {

void PCOnlyObject::Serialize(engine::Archive& a) { a.Method("UpdateObject", &PCOnlyObject::UpdateObject); }

void PCOnlyObject::UpdateObject() {
    if (const auto owner = Owner()) owner->SetActive(false);
}

}  // namespace game
