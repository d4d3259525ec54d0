#pragma once

#include <engine/core/Component.h>

namespace engine {
class Archive;
}

namespace game {

/// Shows its object only in developer mode (`GameManager::isDeveloper`), or only outside it
/// with `enableWhenIsDeveloper` off. The switch's setter updates every developer object of the
/// scene, active or not; a new one follows the switch as it is created.
class DevTestObject final : public engine::Component {
public:
    /// The object is shown when the developer switch equals this.
    bool enableWhenIsDeveloper = true;

    /// Shows the object when `isDeveloper` equals `enableWhenIsDeveloper`, else hides it.
    void UpdateObject(bool isDeveloper);

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
};

}  // namespace game
