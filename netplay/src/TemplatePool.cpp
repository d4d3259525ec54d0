#include <netplay/TemplatePool.h>

#include <engine/content/Builtin.h>

namespace netplay {

engine::Ref<engine::SceneObject> BuiltinTemplatePool::Instantiate(const std::string& path, glm::vec3 position,
                                                                  glm::quat rotation) {
    const engine::Ref<engine::SceneObject> original = engine::Builtin::LoadTemplate(path);
    if (!original) return {};
    // a copy of an inactive object starts inactive, so no hook runs before the view is set up
    const bool wasActive = original->IsActiveSelf();
    original->SetActive(false);
    engine::Ref<engine::SceneObject> copy = engine::Clone(original, position, rotation);
    original->SetActive(wasActive);
    return copy;
}

void BuiltinTemplatePool::Destroy(const engine::Ref<engine::SceneObject>& object) {
    if (object) engine::Destroy(object);
}

}  // namespace netplay
