/*
 * Shows a gun's rounds on an inventory slot through two labels. AddItem takes the gun from the
 * item's model object, and ChangeDisplayAmmo turns its loaded and spare rounds into texts and a
 * measure of emptiness, which UpdateDisplayAmmo puts on the labels. A change reported by the
 * shooter manager above triggers a refresh. The weapon field links these steps: while it is empty,
 * the counters are blank.
 */
#include <game/player/Inventory/vEquipmentDisplayWithAmmo.h>

#include <game/player/Inventory/AmmoCounterText.h>

#include <character/ShooterManager.h>
#include <engine/anim/Tweens.h>
#include <engine/core/SceneObject.h>

#include <algorithm>

namespace game {

namespace {

void ShowText(const engine::Ref<ui::Label>& label, const std::string& text) {
    // It only switches a label on. For empty text the label stays as it is, and the caller blanks
    // its contents.
    if (label && !text.empty() && label->Owner() && !label->Owner()->IsActiveSelf()) label->Owner()->SetActive(true);
}

}  // namespace

void vEquipmentDisplayWithAmmo::Serialize(engine::Archive& a) {
    a.Field("colorOverAmmo", colorOverAmmo);
    a.Field("valueChangeAnimScale", valueChangeAnimScale);
    a.Field("valueChangeAnimTime", valueChangeAnimTime);
    a.Field("mainAmmoLbl", mainAmmoLbl);
    a.Field("secondaryAmmoLbl", secondaryAmmoLbl);
}

void vEquipmentDisplayWithAmmo::OnStart() {
    shooterManager_ = FindInParents<kit::ShooterManager>(true);
    if (!shooterManager_) return;
    const engine::Ref<vEquipmentDisplayWithAmmo> self(this);
    ammoListener_ = shooterManager_->ammoDisplayChanged.AddListener([self](const kit::AmmoDisplay&) {
        if (self) self->Refresh();
    });
}

void vEquipmentDisplayWithAmmo::OnDestroyed() {
    if (shooterManager_) shooterManager_->ammoDisplayChanged.RemoveListener(ammoListener_);
    shooterManager_ = {};
    weapon = {};
    ammo.reset();
    kit::EquipmentDisplay::OnDestroyed();
}

void vEquipmentDisplayWithAmmo::AddItem(const engine::Ref<kit::Item>& shown) {
    if (shown) {
        // The gun is set before the base call, so a ChangeDisplayAmmo made from there works with
        // the new one. An item without a model object gives no gun.
        weapon = shown->modelObject ? shown->modelObject->Get<kit::ShooterWeapon>() : engine::Ref<kit::ShooterWeapon>();
        ammo = WeaponAmmo(weapon);
    }
    kit::EquipmentDisplay::AddItem(shown);
}

void vEquipmentDisplayWithAmmo::RemoveItem() {
    weapon = {};
    ammo.reset();
    kit::EquipmentDisplay::RemoveItem();
    UpdateDisplayAmmo("", "", 0.0f);
}

std::optional<kit::AmmoRecord> vEquipmentDisplayWithAmmo::WeaponAmmo(const engine::Ref<kit::ShooterWeapon>& gun) const {
    if (!gun) return std::nullopt;
    const engine::Ref<kit::AmmoManager> manager = FindInParents<kit::AmmoManager>(true);
    if (!manager) return std::nullopt;
    // A manager without records still yields the gun's ammo id with a count of zero, unlike a
    // missing manager, which yields nothing.
    if (!manager->HasRecords()) return kit::AmmoRecord{gun->ammoId, 0};
    return manager->Find(gun->ammoId);
}

void vEquipmentDisplayWithAmmo::ChangeDisplayAmmo(const engine::Ref<kit::Item>& shown) {
    if (!weapon || !shown) {
        UpdateDisplayAmmo("", "", 0.0f);
        return;
    }
    // The record is read again: spare rounds change between refreshes.
    ammo = WeaponAmmo(weapon);
    const int loaded = shown->GetAttribute("AmmoCount").value_or(0);
    const int spare = ammo ? ammo->count : 0;
    std::string mainText;
    std::string secondaryText;
    if (!weapon->usesReload) {
        // Everything the gun has is in the main label: a lone "/" would read as a missing number.
        mainText = weapon->infiniteAmmo ? kInfiniteAmmoText : TwoDigitCount(loaded + spare);
    } else {
        mainText = TwoDigitCount(loaded);
        secondaryText = std::string("/") + (weapon->infiniteAmmo ? kInfiniteAmmoText : TwoDigitCount(spare));
    }
    // This is the empty share of the clip: 12 of 30 rounds give 1 - 0.4 = 0.6. A clip size of zero
    // would divide by zero and counts as full; a loaded count above the clip size goes negative
    // and is clamped before the colour lookup.
    const float fill = weapon->clipSize > 0 ? 1.0f - static_cast<float>(loaded) / static_cast<float>(weapon->clipSize) : 0.0f;
    UpdateDisplayAmmo(mainText, secondaryText, fill);
}

void vEquipmentDisplayWithAmmo::UpdateDisplayAmmo(const std::string& mainText, const std::string& secondaryText, float fill) {
    ammoText = mainText + secondaryText;
    ShowText(mainAmmoLbl, mainText);
    ShowText(secondaryAmmoLbl, secondaryText);
    if (mainAmmoLbl) {
        // The old text is compared before SetText below replaces it, so only a real change starts
        // the pulse.
        if (mainAmmoLbl->Text() != mainText && mainAmmoLbl->Owner()) {
            const engine::Ref<engine::SceneObject> object = mainAmmoLbl->Owner();
            engine::Tweens::Cancel(object);
            // An interrupted pulse leaves the label partly enlarged. Resetting to 1 makes the new
            // one start and end at normal size, as the two ping-pong loops go out to
            // valueChangeAnimScale and back.
            object->GetTransform().SetLocalScale(glm::vec3(1.0f));
            engine::Tweens::Start(engine::Tweens::Scale(object, glm::vec3(valueChangeAnimScale), valueChangeAnimTime)
                                      .Loops(engine::TweenLoop::PingPong, 2));
        }
        mainAmmoLbl->SetColor(colorOverAmmo.Evaluate(std::clamp(fill, 0.0f, 1.0f)));
        mainAmmoLbl->SetText(mainText);
    }
    if (secondaryAmmoLbl) secondaryAmmoLbl->SetText(secondaryText);
}

}  // namespace game
