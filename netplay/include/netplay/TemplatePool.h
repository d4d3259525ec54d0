#pragma once

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>

namespace netplay {

/// Where networked objects come from and go to: the app installs one (its bundle-aware pool).
/// `Instantiate` hands back an inactive copy of the template at `path`, placed in the active
/// scene; netplay sets up its view and then activates it.
class TemplatePool {
public:
    virtual ~TemplatePool() = default;
    /// Empty when there is no such template.
    [[nodiscard]] virtual engine::Ref<engine::SceneObject> Instantiate(const std::string& path, glm::vec3 position,
                                                                       glm::quat rotation) = 0;
    /// Takes back an object `Instantiate` made.
    virtual void Destroy(const engine::Ref<engine::SceneObject>& object) = 0;
};

/// The default pool: templates built into the app (`Builtin::LoadTemplate`), cloned.
class BuiltinTemplatePool final : public TemplatePool {
public:
    [[nodiscard]] engine::Ref<engine::SceneObject> Instantiate(const std::string& path, glm::vec3 position,
                                                               glm::quat rotation) override;
    void Destroy(const engine::Ref<engine::SceneObject>& object) override;
};

}  // namespace netplay
