#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/render/RenderComponents.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Sets the emission of its renderer's second material to 2 when it starts.
class EmissionChangeAnim final : public engine::Component {
public:
    engine::Ref<engine::Renderer> mesh;
    float minIntensity = 0;
    float maxIntensity = 1;
    float stepSize = 0.1f;

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
};

}  // namespace game
