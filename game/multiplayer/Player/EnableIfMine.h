#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Switches `targets` on at start when the network view on this object (or, failing that, the
/// first one among its children) is controlled here, off otherwise. Without a view nothing
/// changes. Main loop only.
class EnableIfMine : public engine::Component {
public:
    std::vector<engine::Ref<engine::SceneObject>> targets;

    /// Sets every target active or inactive; missing targets are skipped.
    virtual void EnableTargets(bool enabled);

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
};

}  // namespace game
