#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>

namespace game {

/// An object shown only while the spectator view is on (or only while it is off).
class DeathCameraObject : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    bool enableWhileUseingDeathCamera = false;

    /// Active exactly when `isEnable` equals `enableWhileUseingDeathCamera`.
    void UpdateObject(bool isEnable);

protected:
    void OnStart() override;
    void OnDestroyed() override;
};

}  // namespace game
