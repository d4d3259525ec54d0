/*
 * Raises enter and exit events for colliders whose object, or one of its parents, has a wanted
 * layer or tag, subject to an optional admitContact test.
 */
#include <character/SimpleTrigger.h>

#include <algorithm>

namespace kit {

void SimpleTrigger::Serialize(engine::Archive& a) {
    a.Field("layersToDetect", layersToDetect.bits);
    a.Field("tagsToDetect", tagsToDetect);
    a.Field("onTriggerEnter", onTriggerEnter);
    a.Field("onTriggerExit", onTriggerExit);
}

bool SimpleTrigger::Detects(const engine::Collider& other) const {
    // Walking up the parents lets a limb's collider count through its character's tag. Empty tags
    // are skipped.
    for (engine::Ref<engine::SceneObject> object = other.Owner(); object; object = object->GetTransform().Parent()) {
        if (layersToDetect.Contains(object->Layer())) return true;
        if (std::any_of(tagsToDetect.begin(), tagsToDetect.end(),
                        [&object](const std::string& tag) { return !tag.empty() && object->CompareTag(tag); })) {
            return true;
        }
    }
    return false;
}

void SimpleTrigger::OnTriggerEnter(engine::Collider& other) {
    if (!Detects(other) || (admitContact && !admitContact(other))) return;
    onTriggerEnter.Raise(engine::Ref<engine::Collider>(&other));
}

void SimpleTrigger::OnTriggerExit(engine::Collider& other) {
    // Detection is repeated on exit, so a collider whose tag changed inside may enter without a
    // matching exit event.
    if (!Detects(other) || (admitContact && !admitContact(other))) return;
    onTriggerExit.Raise(engine::Ref<engine::Collider>(&other));
}

}  // namespace kit
