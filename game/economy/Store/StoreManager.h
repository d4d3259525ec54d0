#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/economy/Store/LongPackUI.h>
#include <game/economy/Store/ShortPackUI.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <string_view>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

class BannerSideShow;

/// The coin store: builds the long and short packs from the settings' "AssetPacks" whenever
/// they arrive, shows them in the pack popup with their count-downs, and offers every selling
/// screen the shared insufficient-coins answer.
class StoreManager : public engine::Component {
public:
    static inline thread_local engine::Ref<StoreManager> intance;

    engine::Ref<AnimPopup> packagePopup;
    engine::Ref<engine::SceneObject> PP_longPackContent;
    engine::Ref<LongPackUI> PP_longPackPrefab;
    engine::Ref<engine::SceneObject> PP_shortPackContent;
    engine::Ref<ShortPackUI> PP_shortPackPrefab;
    engine::Ref<ui::Label> PP_shortPackFetureTime;
    std::vector<engine::Ref<LongPackUI>> longPackObjects;
    std::vector<engine::Ref<ShortPackUI>> shortPackObjects;
    bool isPackageSetupDone = false;

    /// Builds the packs from the settings' "AssetPacks".
    virtual void Setup();
    void OpenPackPopup();
    void ClosePackPopup();
    /// The count-downs, every second while the popup is open.
    void UpdatePackTimer();
    /// The answer of a selling screen when the balance is short: analytics and a toast.
    static void ShowUnsufficientGoldCoins(std::string_view message, std::string_view from);

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    [[nodiscard]] engine::Ref<BannerSideShow> SlideShow() const;
    void SetupPackage();
};

}  // namespace game
