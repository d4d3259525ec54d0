#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/render/RenderComponents.h>

#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Gives each of its renderers a material drawn from its list, when asked.
class ChangeMatiralRandom final : public engine::Component {
public:
    std::vector<engine::Ref<engine::MaterialAsset>> materials;
    std::vector<engine::Ref<engine::Renderer>> contaniers;

    void RandomMatrials();

    void Serialize(engine::Archive& a);
};

}  // namespace game
