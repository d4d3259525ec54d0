#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/LevelScript/WeaponInfo.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// The weapon chooser's popup: every catalogue weapon (but the other slot's) with its 3D model,
/// its six stats, an equip button and the skin options of the weapon shown. A skin choice
/// changes the catalogue record at once; the slot changes only through the equip button.
class WeaponSelectionPopup final : public engine::Component {
public:
    /// The first popup that started.
    static inline thread_local engine::Ref<WeaponSelectionPopup> intance;

    engine::Ref<AnimPopup> popup;
    engine::Ref<engine::SceneObject> previewContent;
    engine::Ref<ui::ToggleGroup> itemGroup;
    engine::Ref<ui::Toggle> itemPrefab;
    engine::Ref<engine::SceneObject> itemContent;
    engine::Ref<ui::Label> weaponName;
    engine::Ref<ui::Button> equipedBtn;
    int currentPreviewIndex = 0;
    int currentSelectedIndex = 0;
    /// One model per catalogue weapon (empty where the model does not load), and its toggle.
    std::vector<engine::Ref<engine::SceneObject>> previewWeaponObjs;
    std::vector<engine::Ref<ui::Toggle>> allToggles;
    engine::Ref<ui::ToggleGroup> skinItemGroup;
    engine::Ref<ui::Toggle> skinItemPrefab;
    engine::Ref<ui::Slider> damageSlider;
    engine::Ref<ui::Slider> rangeSlider;
    engine::Ref<ui::Slider> accuracySlider;
    engine::Ref<ui::Slider> fireRateSlider;
    engine::Ref<ui::Slider> reloadSpeedSlider;
    engine::Ref<ui::Slider> stabiliySlider;
    engine::Ref<ui::Label> AmmoclipInfo;
    std::vector<engine::Ref<ui::Toggle>> skinOptionList;
    /// A usable skin was chosen in this opening.
    bool isSkinUpdate = false;
    std::function<void(int)> onWeaponEquiped;
    std::function<void()> onWeaponSkinUpdate;

    /// Opens on `selectedWeaponId`, without `ignoreWeaponId` (the other slot's weapon); when
    /// both are one weapon, the next one in catalogue order is equipped at once.
    /// `hideDartGun` has no effect.
    void showPopup(int selectedWeaponId, std::function<void(int)> onEquiped, std::function<void()> onSkinUpdate,
                   int ignoreWeaponId, bool hideDartGun);
    void OnEquipClicked();
    void ClosePopup();
    /// Shows the previewed weapon: its model, name, stats, skin options and the equip state.
    void UpdateUI();
    void updateSkinPopup();
    /// Builds the models and the weapon toggles.
    void setupPopup();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    [[nodiscard]] std::shared_ptr<WeaponInfo> PreviewedWeapon() const;
    void PutSkinOnModel(const std::string& skinId);
};

}  // namespace game
