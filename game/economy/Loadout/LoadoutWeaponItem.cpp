#include <game/economy/Loadout/LoadoutWeaponItem.h>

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

void LoadoutWeaponItem::OnStart() {
    if (!toggle) return;
    const engine::Ref<LoadoutWeaponItem> self(this);
    toggleListener_ = toggle->onValueChanged.AddListener([self](bool on) {
        if (self && self->nameLbl) self->nameLbl->SetColor(on ? self->selectedTextColor : self->normalTextColor);
    });
}

void LoadoutWeaponItem::OnDestroyed() {
    if (toggle) (void)toggle->onValueChanged.RemoveListener(toggleListener_);
    toggle = {};
}

}  // namespace game
