/*
 * Lets the player preview weapons as models, try skins on them and equip one, reporting both
 * results through callbacks. `setupPopup` builds one model and one toggle per catalogue weapon,
 * and `showPopup` later picks the starting weapon and hides the one to leave out. A weapon toggle
 * sets `currentPreviewIndex` and calls `UpdateUI`, which refills the skin options and shows the
 * matching model. `currentSelectedIndex` marks the equipped weapon and follows the preview only in
 * `showPopup` and `OnEquipClicked`.
 */
#include <game/economy/Loadout/WeaponSelectionPopup.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/ClothSelection/WeaponSkinManager.h>
#include <game/economy/EconomyScreens.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>

#include <engine/content/Archive.h>

namespace game {

namespace {

const std::vector<std::shared_ptr<WeaponInfo>>& Weapons() { return GameData::intance().weaponList; }

// Gives the first match, or -1 for an id the catalogue lacks; null entries are passed over.
int IndexOf(int weaponId) {
    const auto& weapons = Weapons();
    for (std::size_t i = 0; i < weapons.size(); ++i) {
        if (weapons[i] && static_cast<int>(weapons[i]->weaponId) == weaponId) return static_cast<int>(i);
    }
    return -1;
}

/// The `n`-th image (from 0) below `root`: among its active images, or counting inactive ones.
engine::Ref<ui::Image> NthImage(const engine::Ref<ui::Toggle>& root, std::size_t n, bool includeInactive) {
    if (!root) return {};
    const std::vector<engine::Ref<ui::Image>> images = root->Owner()->FindAllInChildren<ui::Image>(includeInactive);
    return n < images.size() ? images[n] : engine::Ref<ui::Image>();
}

// Items under development are offered to developers only.
bool Viewable(const AssetItemInfo& item) { return !item.IsUnderDevelopment || GameManager::isDeveloper(); }

}  // namespace

void WeaponSelectionPopup::Serialize(engine::Archive& archive) {
    archive.Field("popup", popup);
    archive.Field("previewContent", previewContent);
    archive.Field("itemGroup", itemGroup);
    archive.Field("itemPrefab", itemPrefab);
    archive.Field("itemContent", itemContent);
    archive.Field("weaponName", weaponName);
    archive.Field("equipedBtn", equipedBtn);
    archive.Field("skinItemGroup", skinItemGroup);
    archive.Field("skinItemPrefab", skinItemPrefab);
    archive.Field("damageSlider", damageSlider);
    archive.Field("rangeSlider", rangeSlider);
    archive.Field("accuracySlider", accuracySlider);
    archive.Field("fireRateSlider", fireRateSlider);
    archive.Field("reloadSpeedSlider", reloadSpeedSlider);
    archive.Field("stabiliySlider", stabiliySlider);
    archive.Field("AmmoclipInfo", AmmoclipInfo);
    archive.Method("OnEquipClicked", &WeaponSelectionPopup::OnEquipClicked);
    archive.Method("ClosePopup", &WeaponSelectionPopup::ClosePopup);
    archive.Method("UpdateUI", &WeaponSelectionPopup::UpdateUI);
}

void WeaponSelectionPopup::OnStart() {
    // The first popup keeps the shared ref while it lives; a further one leaves it alone, and
    // `OnDestroyed` clears it only for its holder.
    if (!intance) intance = engine::Ref<WeaponSelectionPopup>(this);
    setupPopup();
}

// The toggles' listeners hold this popup: let go of them, or neither is ever freed.
void WeaponSelectionPopup::OnDestroyed() {
    if (intance.Get() == this) intance = {};
    for (const auto& list : {allToggles, skinOptionList}) {
        for (const auto& toggle : list) {
            if (toggle.Get()) toggle->onValueChanged.RemoveAllListeners();
        }
    }
    if (equipedBtn.Get()) equipedBtn->onClick.RemoveAllListeners();
    onWeaponEquiped = nullptr;
    onWeaponSkinUpdate = nullptr;
}

std::shared_ptr<WeaponInfo> WeaponSelectionPopup::PreviewedWeapon() const {
    const auto& weapons = Weapons();
    if (currentPreviewIndex < 0 || static_cast<std::size_t>(currentPreviewIndex) >= weapons.size()) return nullptr;
    return weapons[static_cast<std::size_t>(currentPreviewIndex)];
}

// `previewWeaponObjs` and `allToggles` share the index of the catalogue. A missing weapon, prefab
// or clone therefore still adds an empty ref, and the users of both lists test for it.
void WeaponSelectionPopup::setupPopup() {
    previewWeaponObjs.clear();
    allToggles.clear();
    const auto& weapons = Weapons();
    const engine::Ref<WeaponSelectionPopup> self(this);
    for (std::size_t i = 0; i < weapons.size(); ++i) {
        const std::shared_ptr<WeaponInfo>& weapon = weapons[i];
        engine::Ref<engine::SceneObject> model;
        if (weapon && previewContent) {
            if (const auto prefab = ABResources::Load<engine::SceneObject>(weapon->weapon3dPreviewPrefab)) {
                model = engine::Clone(prefab, previewContent);
            }
        }
        previewWeaponObjs.push_back(model);
        engine::Ref<ui::Toggle> toggle;
        if (itemPrefab && itemContent) toggle = engine::Clone(itemPrefab, itemContent);
        if (toggle) {
            // Activated before the picture is looked up, because `NthImage` with `false` counts
            // active images only.
            toggle->Owner()->SetActive(true);
            toggle->SetIsOnWithoutNotify(false);
            toggle->SetGroup(itemGroup);
            if (weapon) economy::ShowPicture(NthImage(toggle, 2, false), weapon->GetPreviewSpritePath());
            const int index = static_cast<int>(i);
            toggle->onValueChanged.AddListener([self, index](bool on) {
                if (!on || !self) return;
                self->currentPreviewIndex = index;
                self->UpdateUI();
            });
        }
        allToggles.push_back(toggle);
    }
    if (currentPreviewIndex >= 0 && static_cast<std::size_t>(currentPreviewIndex) < allToggles.size() &&
        allToggles[static_cast<std::size_t>(currentPreviewIndex)]) {
        allToggles[static_cast<std::size_t>(currentPreviewIndex)]->SetIsOn(true);
    }
    // Selecting the toggle above may already have led here through its listener; this call also
    // covers a missing toggle or one whose value did not change.
    UpdateUI();
    if (equipedBtn) {
        // Cleared first so that a repeated setup does not make one click equip twice.
        equipedBtn->onClick.RemoveAllListeners();
        equipedBtn->onClick.AddListener(self, &WeaponSelectionPopup::OnEquipClicked);
    }
}

// The callbacks replace those of the previous caller. With an empty catalogue they are stored but
// the popup stays closed. An unknown `selectedWeaponId` falls back to index 0.
void WeaponSelectionPopup::showPopup(int selectedWeaponId, std::function<void(int)> onEquiped,
                                     std::function<void()> onSkinUpdate, int ignoreWeaponId, bool /*hideDartGun*/) {
    onWeaponEquiped = std::move(onEquiped);
    onWeaponSkinUpdate = std::move(onSkinUpdate);
    isSkinUpdate = false;
    const auto& weapons = Weapons();
    if (weapons.empty()) return;
    int selected = std::max(IndexOf(selectedWeaponId), 0);
    const int ignored = IndexOf(ignoreWeaponId);
    // With 4 weapons and both ids at index 3, (3 + 1) % 4 gives 0, and the caller hears of the new
    // weapon at once. An unknown `ignoreWeaponId` gives -1, which never equals `selected`, so
    // nothing is replaced or left out.
    if (selected == ignored) {
        // The loadout names one weapon twice: the next one in catalogue order takes the slot.
        selected = (selected + 1) % static_cast<int>(weapons.size());
        if (onWeaponEquiped && weapons[static_cast<std::size_t>(selected)]) {
            onWeaponEquiped(static_cast<int>(weapons[static_cast<std::size_t>(selected)]->weaponId));
        }
    }
    // Both indices start equal, so the popup opens with the equip button disabled and reading
    // "Equiped".
    currentPreviewIndex = currentSelectedIndex = selected;
    for (std::size_t i = 0; i < allToggles.size() && i < weapons.size(); ++i) {
        const bool shown = static_cast<int>(i) != ignored && weapons[i] && Viewable(*weapons[i]);
        economy::SetShown(allToggles[i], shown);
    }
    if (static_cast<std::size_t>(selected) < allToggles.size() && allToggles[static_cast<std::size_t>(selected)]) {
        allToggles[static_cast<std::size_t>(selected)]->SetIsOn(true);
    }
    UpdateUI();
    if (popup) popup->Open();
}

// All models are hidden first, so at most the previewed one ends up visible. The skin options are
// refilled while it is still hidden, which puts its current skin on before it appears.
void WeaponSelectionPopup::UpdateUI() {
    for (const auto& model : previewWeaponObjs) {
        if (model) model->SetActive(false);
    }
    updateSkinPopup();
    const std::shared_ptr<WeaponInfo> weapon = PreviewedWeapon();
    if (!weapon) return;
    const std::size_t index = static_cast<std::size_t>(currentPreviewIndex);
    if (index < previewWeaponObjs.size() && previewWeaponObjs[index]) previewWeaponObjs[index]->SetActive(true);
    if (weaponName) weaponName->SetText(weapon->AssetName);
    const std::pair<engine::Ref<ui::Slider>, float> stats[] = {
        {damageSlider, weapon->damageValue},     {rangeSlider, weapon->rangeValue},
        {accuracySlider, weapon->accuracyValue}, {fireRateSlider, weapon->fireRateValue},
        {reloadSpeedSlider, weapon->reloadSpeedValue}, {stabiliySlider, weapon->stabilityValue}};
    for (const auto& [slider, value] : stats) {
        if (slider) slider->SetValueWithoutNotify(value);
    }
    if (AmmoclipInfo) AmmoclipInfo->SetText(weapon->ammoClipMax);
    if (!equipedBtn) return;
    const bool equipped = currentPreviewIndex == currentSelectedIndex;
    equipedBtn->SetInteractable(!equipped);
    if (const auto text = equipedBtn->Owner()->FindInChildren<ui::Label>(true)) text->SetText(equipped ? "Equiped" : "Equip");
}

void WeaponSelectionPopup::PutSkinOnModel(const std::string& skinId) {
    // A negative index turns into a huge unsigned value and fails the size test below, so it needs
    // no test of its own.
    const std::size_t index = static_cast<std::size_t>(currentPreviewIndex);
    if (index >= previewWeaponObjs.size() || !previewWeaponObjs[index]) return;
    // Inactive objects are searched too, because `UpdateUI` gets here while every model is hidden.
    if (const auto skins = previewWeaponObjs[index]->FindInChildren<WeaponSkinManager>(true)) skins->setSkin(skinId);
}

// Reuses the toggles of the previous weapon as a pool and clones more only when they run out.
// Going from 5 options to 3 reuses three and destroys two at the end; going from 3 to 5 clones
// two.
void WeaponSelectionPopup::updateSkinPopup() {
    std::vector<engine::Ref<ui::Toggle>> pool = std::move(skinOptionList);
    skinOptionList.clear();
    const std::shared_ptr<WeaponInfo> weapon = PreviewedWeapon();
    if (!weapon) return;
    const engine::Ref<WeaponSelectionPopup> self(this);
    std::size_t shown = 0;
    std::size_t next = 0;
    for (const std::shared_ptr<WeaponSkinInfo>& option : weapon->GetAllSkinOptions()) {
        if (!option) continue;
        engine::Ref<ui::Toggle> toggle;
        if (next < pool.size()) {
            toggle = pool[next];
            // Emptied so that the clean-up at the end destroys only toggles that were not taken.
            pool[next] = nullptr;
            ++next;
            // A reused toggle still carries the listener of its former option, which would write
            // that skin into the former weapon.
            if (toggle) toggle->onValueChanged.RemoveAllListeners();
        } else if (skinItemPrefab && skinItemGroup) {
            toggle = engine::Clone(skinItemPrefab, skinItemGroup->Owner());
        }
        if (!toggle) continue;
        toggle->Owner()->SetName("SkinOption_" + option->AssetId);
        // An earlier fill may have hidden this toggle. It is switched on for the active-image
        // lookup below, and its real visibility is set afterwards.
        toggle->Owner()->SetActive(true);
        if (option->AssetId == weapon->currentSkinId) {
            toggle->SetIsOnWithoutNotify(true);
            PutSkinOnModel(option->AssetId);
        } else {
            toggle->SetIsOnWithoutNotify(false);
        }
        toggle->SetGroup(skinItemGroup);
        economy::ShowPicture(NthImage(toggle, 2, false), option->weapon3dPreviewImagePath);
        if (const auto lock = NthImage(toggle, 3, true)) lock->SetEnabled(!option->canUse());
        // The options are records of their own (the default one is made anew per call).
        toggle->onValueChanged.AddListener([self, option, weapon](bool on) {
            if (!on || !self) return;
            self->PutSkinOnModel(option->AssetId);
            // A locked skin is only tried on.
            if (!option->canUse()) return;
            // The catalogue record changes at once, and the flag makes `ClosePopup` tell the
            // caller. Returning before this for a locked skin leaves both untouched, so only the
            // model shows it.
            weapon->currentSkinId = option->AssetId;
            self->isSkinUpdate = true;
        });
        const bool visible = option->IsActive && Viewable(*option);
        toggle->Owner()->SetActive(visible);
        if (visible) ++shown;
        skinOptionList.push_back(toggle);
    }
    // A weapon with only its default look shows no options.
    if (shown <= 1 && !skinOptionList.empty() && skinOptionList.front()) skinOptionList.front()->Owner()->SetActive(false);
    for (const auto& leftover : pool) {
        if (leftover) engine::DestroyNow(leftover->Owner());
    }
}

// The flag is cleared before `ClosePopup`, so equipping calls `onWeaponEquiped` alone and not the
// skin callback as well. The preview becomes the selection before `UpdateUI`, which compares the
// two for the button.
void WeaponSelectionPopup::OnEquipClicked() {
    isSkinUpdate = false;
    currentSelectedIndex = currentPreviewIndex;
    UpdateUI();
    const std::shared_ptr<WeaponInfo> weapon = PreviewedWeapon();
    if (onWeaponEquiped && weapon) onWeaponEquiped(static_cast<int>(weapon->weaponId));
    ClosePopup();
    if (GeneralFunction::intance) GeneralFunction::intance->playBtnClick();
}

// Several skin changes in one visit lead to a single callback here, and the reset keeps a second
// close from repeating it.
void WeaponSelectionPopup::ClosePopup() {
    if (isSkinUpdate && onWeaponSkinUpdate) onWeaponSkinUpdate();
    isSkinUpdate = false;
    if (popup) popup->Close();
}

}  // namespace game
