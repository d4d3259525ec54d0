#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/ChangebleValue.h>
#include <game/core/LevelScript/WeaponInfo.h>
#include <game/core/LevelScript/WeaponSkinInfo.h>
#include <game/economy/Loadout/LoadoutWeaponItem.h>

#include <base/Json.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

class ResponsiveBG;

/// The hub's loadout screen: the story and the online pair of weapons, each slot chosen in a
/// selection popup with the weapon's stats and skins, and a locked skin bought with coins or
/// unlocked by rewarded ads. Slots are written into the catalogue at once; skins when the
/// screen closes, which uploads the look with both loadouts for the next match.
class LoadoutPopup final : public engine::Component {
public:
    static inline thread_local engine::Ref<LoadoutPopup> intance;

    engine::Ref<AnimPopup> mainPopup;
    engine::Ref<ui::Image> missionModePrimaryWeaponImage, missionModeSecondaryWeaponImage;
    engine::Ref<ui::Image> multiplayerModePrimaryWeaponImage, multiplayerModeSecondaryWeaponImage;
    engine::Ref<engine::SceneObject> loadoutCameraObject;
    base::Json currentWeaponSkinData = base::Json::object();

    engine::Ref<AnimPopup> selectionPopup;
    engine::Ref<ui::Label> titleLbl;
    engine::Ref<ui::ToggleGroup> weaponContentGroup;
    engine::Ref<LoadoutWeaponItem> weaponPrefab;
    engine::Ref<ui::ToggleGroup> weaponSkinContentGroup;
    engine::Ref<LoadoutWeaponItem> weaponSkinPrefab;
    engine::Ref<ui::Label> weaponName;
    engine::Ref<ui::Slider> damageSlider, rangeSlider, accuracySlider, fireRateSlider, reloadSpeedSlider, stabilitySlider;
    engine::Ref<ui::Label> ammoClipInfo;
    engine::Ref<ui::Label> unlockWeaponInfoLbl;
    engine::Ref<ui::Button> buySkinBtn;
    engine::Ref<ui::Label> buySkinBtnLbl;
    engine::Ref<ui::Button> buySkinAdsBuyBtn;
    engine::Ref<ui::Label> buySkinAdsCountLbl;
    engine::Ref<ui::Label> buySkinIntervalLbl;

    std::vector<engine::Ref<LoadoutWeaponItem>> weaponItems;
    int currentSelectedWeaponIndex = 0;
    int lastSelectedWeaponIndex = 0;
    WeaponType currentWeaponType = WeaponType::PrimaryWeapon;
    bool canSelectLockWeapon = false;
    std::function<void(WeaponIdName)> onWeaponEquippedAction;
    std::vector<engine::Ref<LoadoutWeaponItem>> skinItems;
    WeaponIdName otherWeaponId = WeaponIdName::None;

    void OpenPopup();
    void ClosePopup();
    void OnMissionModePrimaryWeaponClick();
    void OnMissionModeSecondaryWeaponClick();
    void OnMultiplayerModePrimaryWeaponClick();
    void OnMultiplayerModeSecondaryWeaponClick();
    void ShowSelectionPopup(WeaponType weaponType, WeaponIdName selectedWeaponId, WeaponIdName selectedUnEquipId,
                            std::function<void(WeaponIdName)> onEquipped, bool canSelectLock,
                            const std::vector<WeaponIdName>* hideWeaponList);
    void CloseSelectionPopup();
    void OnSkinBuy();
    void OnSkinBuyAds();
    void UpdateUI();
    void UpdateSelectionPopupAndPlayerModel();
    void SetupSkinDataList();
    void validateSkinData();

    /// The weapon at `currentSelectedWeaponIndex`; null when the catalogue has none there.
    [[nodiscard]] std::shared_ptr<WeaponInfo> SelectedWeapon() const;
    /// The catalogue skin the working copy names for `weapon`; null for its default look.
    [[nodiscard]] std::shared_ptr<WeaponSkinInfo> SelectedSkin(const WeaponInfo& weapon) const;

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    /// One slot button: which loadout, which slot, which mode it sets and what it reports.
    void OpenSlot(bool story, WeaponType type);
    void OnRewardAdsWaitingTimeChange(std::int32_t seconds);
    /// After a skin purchase or grant: unlocked, lists refreshed, revealed.
    void SkinUnlocked(const std::shared_ptr<WeaponSkinInfo>& skin);

    ChangeHandler<std::int32_t> adsWaiting_;
};

}  // namespace game
