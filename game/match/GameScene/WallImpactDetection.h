#pragma once

#include <engine/core/Component.h>
#include <engine/render/Material.h>

#include <memory>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Flashes the wall's own material where it is hit: "_HitPosition" (local, w 0) and "_HitTime"
/// from 500 down to 0 over half a second.
class WallImpactDetection final : public engine::Component {
public:
    /// Milliseconds of flash left.
    float hitTime = 0;
    std::shared_ptr<engine::Material> mat;

    void Serialize(engine::Archive& /*a*/) {}

protected:
    void OnStart() override;
    void OnFrame() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
};

}  // namespace game
