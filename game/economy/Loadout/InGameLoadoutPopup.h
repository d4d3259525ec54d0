#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/economy/Loadout/LoadoutWeaponItem.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Routine.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <vector>

namespace game {

/// The in-match loadout change of the team modes: after a spawn a loadout button shows for a
/// few seconds with a count-down; it opens a popup in which the player picks a new primary and
/// secondary weapon, applied at once to the local player's character. Lives on the HUD; main
/// loop only.
class InGameLoadoutPopup : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<AnimPopup> mainPopup;
    engine::Ref<ui::ToggleGroup> primaryWeaponContentGroup;
    engine::Ref<ui::ToggleGroup> secondaryWeaponContentGroup;
    engine::Ref<LoadoutWeaponItem> weaponPrefab;
    engine::Ref<engine::SceneObject> loadoutBtn;
    engine::Ref<ui::Label> loadoutText;
    /// Weapons never offered in a match.
    std::vector<WeaponIdName> hideWeaponList{WeaponIdName::Oprator, WeaponIdName::CSRX300};
    engine::Ref<engine::SceneObject> tapFingerAnimationObject;
    std::vector<engine::Ref<LoadoutWeaponItem>> primaryWeaponItems;
    std::vector<engine::Ref<LoadoutWeaponItem>> secondaryWeaponItems;
    WeaponIdName primaryWeaponId = WeaponIdName::M416;
    WeaponIdName secondaryWeaponId = WeaponIdName::Pistol;

    /// Builds both weapon lists from the catalogue and closes the popup.
    void SetupPopup();
    /// The loadout button's action.
    void OpenPopup();
    /// Hides the button and closes the popup; with `saveChanges` the chosen weapons go to the
    /// local player first.
    void ClosePopup(bool saveChanges);
    /// Shows the loadout button for `timeout` seconds with a count-down.
    void EnableLoadOutButton(float timeout);

protected:
    void OnStart() override;

private:
    engine::Routine CountDown(float timeout);
    /// The local player's loadout into the two stored ids.
    void TakeLocalSelection();
    [[nodiscard]] bool Hidden(WeaponIdName id) const;
};

}  // namespace game
