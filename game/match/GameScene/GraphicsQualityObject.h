/*
 * Holds one flag per quality level and applies the current setting at start; UpdateGameObject can
 * be called again with another level to evaluate the same flags anew.
 */
#pragma once

#include <game/core/GameManager.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>

namespace game {

/// An object shown only at the graphics qualities it is enabled for.
class GraphicsQualityObject final : public engine::Component {
public:
    // The defaults hide the object on Low and show it on Medium and High.
    bool enableInLowQuality = false;
    bool enableInMediumQuality = true;
    bool enableInHighQuality = true;

    void UpdateGameObject(GameQualitySettings quality);

    void Serialize(engine::Archive& a) {
        a.Field("enableInLowQuality", enableInLowQuality);
        a.Field("enableInMediumQuality", enableInMediumQuality);
        a.Field("enableInHighQuality", enableInHighQuality);
    }

protected:
    void OnStart() override { UpdateGameObject(GameManager::gameQualitySetting()); }
};

}  // namespace game
