#pragma once

#include <game/core/AnimPopup/AnimPopup.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace game {



/// The coin store, as far as the settings fetch and the overlays call it.
class StoreManager : public engine::Component {
public:
    static inline thread_local engine::Ref<StoreManager> intance;
    engine::Ref<AnimPopup> packagePopup;
    /// Builds the pack lists from the settings' "AssetPacks".
    virtual void Setup();

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~StoreManager() override = default;
};

}  // namespace game
