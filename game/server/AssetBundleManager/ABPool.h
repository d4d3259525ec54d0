#pragma once

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <netplay/TemplatePool.h>

#include <map>
#include <string>

namespace game {

/// The room service's template pool: templates loaded by path through `ABResources` once per
/// pool, copies made inactive for the service to set up.
class ABPool final : public netplay::TemplatePool {
public:
    [[nodiscard]] engine::Ref<engine::SceneObject> Instantiate(const std::string& path, glm::vec3 position,
                                                               glm::quat rotation) override;
    void Destroy(const engine::Ref<engine::SceneObject>& object) override;

    std::map<std::string, engine::Ref<engine::SceneObject>> ResourceCache;
};

}  // namespace game
