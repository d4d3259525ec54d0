#pragma once

#include <engine/Component.h>

namespace engine {
class Archive;
}

namespace game {

/// Shows its object only in developer mode (`GameManager::isDeveloper`), or only outside it
/// with `enableWhenIsDeveloper` off. Follows the switch while the game runs, also when its
/// object is inactive.
class DevTestObject final : public engine::Component {
public:
    bool enableWhenIsDeveloper = true;

    /// Shows the object when `isDeveloper` equals `enableWhenIsDeveloper`, else hides it.
    void UpdateObject(bool isDeveloper);
    /// Every developer object of the loaded scenes, active or not.
    static void UpdateAll(bool isDeveloper);

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
};

}  // namespace game
