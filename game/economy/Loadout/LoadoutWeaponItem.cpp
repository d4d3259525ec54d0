/*
 * Fills one row of a weapon or skin list and tints its name with the toggle's state. `Show` can
 * run right after cloning, whereas the tint starts with the listener that `OnStart` attaches and
 * `OnDestroyed` removes.
 */
#include <game/economy/Loadout/LoadoutWeaponItem.h>

#include <game/economy/EconomyScreens.h>

#include <engine/content/Archive.h>

namespace game {

void LoadoutWeaponItem::Serialize(engine::Archive& a) {
    a.Field("nameLbl", nameLbl);
    a.Field("weaponImage", weaponImage);
    a.Field("lockObject", lockObject);
    a.Field("patentImage", patentImage);
    a.Field("toggle", toggle);
    a.Field("normalTextColor", normalTextColor);
    a.Field("selectedTextColor", selectedTextColor);
    a.Field("normalPatentColor", normalPatentColor);
    a.Field("selectedPatentColor", selectedPatentColor);
}

void LoadoutWeaponItem::Show(const std::string& name, const std::string& spritePath) {
    if (nameLbl) nameLbl->SetText(name);
    economy::ShowPicture(weaponImage, spritePath);
}

void LoadoutWeaponItem::OnStart() {
    if (!toggle) return;
    const engine::Ref<LoadoutWeaponItem> self(this);
    // The id is kept so that this listener alone can be removed later; `LoadoutPopup` adds its own
    // selection listener to the same event.
    toggleListener_ = toggle->onValueChanged.AddListener([self](bool on) {
        if (self && self->nameLbl) self->nameLbl->SetColor(on ? self->selectedTextColor : self->normalTextColor);
    });
}

void LoadoutWeaponItem::OnDestroyed() {
    // The toggle's listener holds this row: let go, or neither is ever freed.
    if (toggle) (void)toggle->onValueChanged.RemoveListener(toggleListener_);
    toggle = {};
}

}  // namespace game
