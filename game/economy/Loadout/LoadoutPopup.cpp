/*
 * Edits two weapon pairs and a working copy of the skin choices, `currentWeaponSkinData`.
 * `OpenPopup` loads that copy, and the slot buttons go through `OpenSlot` into
 * `ShowSelectionPopup`, whose toggles move `currentSelectedWeaponIndex` and redraw stats, skins
 * and the party character. `CloseSelectionPopup` settles locked picks and hands the weapon to the
 * slot's callback, which writes it into `GameData`. `ClosePopup` writes the skin copy back whole
 * and starts the upload, so `OpenPopup` must have run before it. Purchases and rewarded ads end in
 * `SkinUnlocked`, which refreshes the same views.
 */
#include <game/economy/Loadout/LoadoutPopup.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/EconomyScreens.h>
#include <game/economy/Store/BuyAssetManager.h>
#include <game/economy/Store/StoreManager.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/server/Ads/AdManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/UI/ResponsiveBG.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>

#include <algorithm>

namespace game {

namespace {

using economy::CoolDownText;
using economy::SetShown;
using economy::ShowPicture;

constexpr std::string_view kLog = "game.loadout";

void DestroyChildrenNow(const engine::Ref<engine::Component>& holder) {
    if (holder) economy::DestroyChildrenNow(engine::Ref<engine::SceneObject>(holder->Owner()));
}

// Returns an empty ref when the template, the group or the clone is missing; both callers then
// stop filling their list. The explicit activation makes the row show even if the template is kept
// inactive.
engine::Ref<LoadoutWeaponItem> AddItem(const engine::Ref<LoadoutWeaponItem>& prefab, const engine::Ref<ui::ToggleGroup>& group) {
    if (!prefab || !group) return {};
    const engine::Ref<LoadoutWeaponItem> item = engine::Clone(prefab, group->Owner());
    if (!item) return {};
    item->Owner()->SetActive(true);
    return item;
}

// Static because the reference outlives the call: `OpenSlot` passes the list's address on to
// `ShowSelectionPopup`.
const std::vector<WeaponIdName>& OnlineHiddenWeapons() {
    static const std::vector<WeaponIdName> hidden{WeaponIdName::Oprator, WeaponIdName::CSRX300};
    return hidden;
}

}  // namespace

void LoadoutPopup::Serialize(engine::Archive& a) {
    a.Field("mainPopup", mainPopup);
    a.Field("missionModePrimaryWeaponImage", missionModePrimaryWeaponImage);
    a.Field("missionModeSecondaryWeaponImage", missionModeSecondaryWeaponImage);
    a.Field("multiplayerModePrimaryWeaponImage", multiplayerModePrimaryWeaponImage);
    a.Field("multiplayerModeSecondaryWeaponImage", multiplayerModeSecondaryWeaponImage);
    a.Field("loadoutCameraObject", loadoutCameraObject);
    a.Field("selectionPopup", selectionPopup);
    a.Field("titleLbl", titleLbl);
    a.Field("weaponContentGroup", weaponContentGroup);
    a.Field("weaponPrefab", weaponPrefab);
    a.Field("weaponSkinContentGroup", weaponSkinContentGroup);
    a.Field("weaponSkinPrefab", weaponSkinPrefab);
    a.Field("weaponName", weaponName);
    a.Field("damageSlider", damageSlider);
    a.Field("rangeSlider", rangeSlider);
    a.Field("accuracySlider", accuracySlider);
    a.Field("fireRateSlider", fireRateSlider);
    a.Field("reloadSpeedSlider", reloadSpeedSlider);
    a.Field("stabilitySlider", stabilitySlider);
    a.Field("ammoClipInfo", ammoClipInfo);
    a.Field("unlockWeaponInfoLbl", unlockWeaponInfoLbl);
    a.Field("buySkinBtn", buySkinBtn);
    a.Field("buySkinBtnLbl", buySkinBtnLbl);
    a.Field("buySkinAdsBuyBtn", buySkinAdsBuyBtn);
    a.Field("buySkinAdsCountLbl", buySkinAdsCountLbl);
    a.Field("buySkinIntervalLbl", buySkinIntervalLbl);
    a.Method("OpenPopup", &LoadoutPopup::OpenPopup);
    a.Method("ClosePopup", &LoadoutPopup::ClosePopup);
    a.Method("OnMissionModePrimaryWeaponClick", &LoadoutPopup::OnMissionModePrimaryWeaponClick);
    a.Method("OnMissionModeSecondaryWeaponClick", &LoadoutPopup::OnMissionModeSecondaryWeaponClick);
    a.Method("OnMultiplayerModePrimaryWeaponClick", &LoadoutPopup::OnMultiplayerModePrimaryWeaponClick);
    a.Method("OnMultiplayerModeSecondaryWeaponClick", &LoadoutPopup::OnMultiplayerModeSecondaryWeaponClick);
    a.Method("CloseSelectionPopup", &LoadoutPopup::CloseSelectionPopup);
    a.Method("OnSkinBuy", &LoadoutPopup::OnSkinBuy);
    a.Method("OnSkinBuyAds", &LoadoutPopup::OnSkinBuyAds);
}

// `intance` is thread-local, so only the thread that creates the popup sees it. A popup created
// later replaces the earlier one, which is why `OnDestroyed` compares before clearing.
void LoadoutPopup::OnCreate() { intance = engine::Ref<LoadoutPopup>(this); }

void LoadoutPopup::OnDestroyed() {
    // The wait-time handler and the slot callback both capture a ref to this popup and are dropped
    // here, or the popup would keep holding itself. Removal from the ads manager comes first
    // because it needs the handler before that is reset.
    if (GeneralFunction::intance && GeneralFunction::intance->adsManager) {
        GeneralFunction::intance->adsManager->rewardAdsWaitingTime.RemoveOnChange(adsWaiting_);
    }
    adsWaiting_ = {};
    onWeaponEquippedAction = nullptr;
    if (intance.Get() == this) intance = {};
}

// Builds one row per catalogue weapon of either type, once; later openings only show or hide them.
// Row `i` must stay the row of `weaponList[i]`, since `ShowSelectionPopup` walks both lists with
// one index.
void LoadoutPopup::OnStart() {
    if (loadoutCameraObject) loadoutCameraObject->SetActive(false);
    if (mainPopup) mainPopup->SetToClosePos();
    if (selectionPopup) selectionPopup->SetToClosePos();
    weaponItems.clear();
    DestroyChildrenNow(weaponContentGroup);
    const auto& weapons = GameData::intance().weaponList;
    const engine::Ref<LoadoutPopup> self(this);
    for (std::size_t i = 0; i < weapons.size(); ++i) {
        const engine::Ref<LoadoutWeaponItem> item = AddItem(weaponPrefab, weaponContentGroup);
        // Stopping instead of skipping keeps rows and weapons in step: if index 3 failed and index
        // 4 were still added, its row would sit at position 3.
        if (!item) break;
        item->weaponInfo = weapons[i];
        // Rows are named after their items, as the other item lists are.
        item->Owner()->SetName(weapons[i]->AssetId);
        item->Show(weapons[i]->AssetName, weapons[i]->GetPreviewSpritePath());
        if (item->toggle) {
            item->toggle->SetGroup(weaponContentGroup);
            item->toggle->SetIsOnWithoutNotify(i == 0);
            const int index = static_cast<int>(i);
            item->toggle->onValueChanged.AddListener([self, index](bool on) {
                // The event of the toggle going off is ignored, so a switch between two rows
                // refreshes once.
                if (!on || !self) return;
                self->currentSelectedWeaponIndex = index;
                self->UpdateSelectionPopupAndPlayerModel();
                self->SetupSkinDataList();
            });
        }
        weaponItems.push_back(item);
    }
    if (GeneralFunction::intance && GeneralFunction::intance->adsManager) {
        adsWaiting_ = ChangeHandler<std::int32_t>([self](const std::int32_t& seconds) { self->OnRewardAdsWaitingTimeChange(seconds); },
                                                  [self] { return static_cast<bool>(self); });
        GeneralFunction::intance->adsManager->rewardAdsWaitingTime.AddOnChange(adsWaiting_);
    }
}

// The passed seconds go unused because the refresh reads the wait through `AdsWaitingTime`. A
// closed popup needs no redraw: `ShowSelectionPopup` refreshes before it opens.
void LoadoutPopup::OnRewardAdsWaitingTimeChange(std::int32_t /*seconds*/) {
    if (selectionPopup && selectionPopup->isOpen) UpdateSelectionPopupAndPlayerModel();
}

void LoadoutPopup::OpenPopup() {
    economy::OpenOverHub(mainPopup);
    // Loaded before `UpdateUI`, which picks the preview pictures from this copy. Skin clicks
    // change the copy alone until `ClosePopup` stores it.
    currentWeaponSkinData = GameData::intance().GetWeaponSkinData();
    GameManager::ReportEvent("Dashboard_LoadOut_ButtonClicked", "");
    if (loadoutCameraObject) loadoutCameraObject->SetActive(true);
    UpdateUI();
}

void LoadoutPopup::UpdateUI() {
    const GameData& data = GameData::intance();
    const auto show = [this, &data](const engine::Ref<ui::Image>& image, WeaponIdName id) {
        const auto weapon = data.GetWeaponInfo(id);
        ShowPicture(image, weapon ? weapon->GetSkinInfo(currentWeaponSkinData)->weapon3dPreviewImagePath : std::string());
    };
    show(missionModePrimaryWeaponImage, data.storyModeWeapon.primaryWeaponId);
    show(missionModeSecondaryWeaponImage, data.storyModeWeapon.secondaryWeaponId);
    show(multiplayerModePrimaryWeaponImage, data.deathMatchWeapon.primaryWeaponId);
    show(multiplayerModeSecondaryWeaponImage, data.deathMatchWeapon.secondaryWeaponId);
    // The character wears the story pair in story mode and the online pair in any other. A slot's
    // callback sets the mode before it calls `UpdateUI`, so the pair just edited is the one on
    // show.
    if (const auto own = economy::OwnPartyCharacter()) {
        own->UpdateWeaponSelection(GameManager::currentGameMode() == GameMode::StoryMode ? data.storyModeWeapon : data.deathMatchWeapon,
                                   currentWeaponSkinData);
    }
}

// Serves the four slot buttons. With `story` true and the secondary type, it opens on
// `storyModeWeapon.secondaryWeaponId`, passes the story primary as the other weapon, refuses
// locked weapons, hides none and reports `Dashboard_OnMissionModeSecondaryWeaponClick`. The online
// slots accept locked weapons but leave out those in `OnlineHiddenWeapons`.
void LoadoutPopup::OpenSlot(bool story, WeaponType type) {
    GameData& data = GameData::intance();
    WeaponSelectionInfo& loadout = story ? data.storyModeWeapon : data.deathMatchWeapon;
    const bool primary = type == WeaponType::PrimaryWeapon;
    const engine::Ref<LoadoutPopup> self(this);
    ShowSelectionPopup(
        type, primary ? loadout.primaryWeaponId : loadout.secondaryWeaponId,
        primary ? loadout.secondaryWeaponId : loadout.primaryWeaponId,
        [self, story, primary](WeaponIdName id) {
            // The loadout is looked up again from the captured flags, because the callback usually
            // runs long after `OpenSlot` has returned. It can also run inside
            // `ShowSelectionPopup`, when a locked weapon is replaced.
            GameData& catalogue = GameData::intance();
            WeaponSelectionInfo& slot = story ? catalogue.storyModeWeapon : catalogue.deathMatchWeapon;
            GameManager::currentGameMode(story ? GameMode::StoryMode : GameMode::DeathMatch);
            (primary ? slot.primaryWeaponId : slot.secondaryWeaponId) = id;
            if (self) self->UpdateUI();
        },
        !story, story ? nullptr : &OnlineHiddenWeapons());
    GameManager::ReportEvent(std::string("Dashboard_On") + (story ? "MissionMode" : "MultiplayerMode") +
                                 (primary ? "PrimaryWeaponClick" : "SecondaryWeaponClick"),
                             "");
}

void LoadoutPopup::OnMissionModePrimaryWeaponClick() { OpenSlot(true, WeaponType::PrimaryWeapon); }
void LoadoutPopup::OnMissionModeSecondaryWeaponClick() { OpenSlot(true, WeaponType::SecondaryWeapon); }
void LoadoutPopup::OnMultiplayerModePrimaryWeaponClick() { OpenSlot(false, WeaponType::PrimaryWeapon); }
void LoadoutPopup::OnMultiplayerModeSecondaryWeaponClick() { OpenSlot(false, WeaponType::SecondaryWeapon); }

std::shared_ptr<WeaponInfo> LoadoutPopup::SelectedWeapon() const {
    const auto& weapons = GameData::intance().weaponList;
    if (currentSelectedWeaponIndex < 0 || currentSelectedWeaponIndex >= static_cast<int>(weapons.size())) return nullptr;
    return weapons[static_cast<std::size_t>(currentSelectedWeaponIndex)];
}

// Reads the working copy, so a locked skin that is only tried on is found too, and that brings up
// the buy buttons. An id the catalogue does not know gives null and is treated like the default
// look.
std::shared_ptr<WeaponSkinInfo> LoadoutPopup::SelectedSkin(const WeaponInfo& weapon) const {
    const std::string id = base::json::GetValueText(currentWeaponSkinData, weapon.weaponIdKey());
    if (id.empty()) return nullptr;
    for (const auto& skin : GameData::intance().weaponSkinInfos) {
        if (skin && skin->AssetId == id) return skin;
    }
    return nullptr;
}

// `selectedUnEquipId` is the weapon of the slot's partner, which the character holds beside the
// chosen one. `hideWeaponList` may be null for nothing hidden and is read only during the call.
// When no weapon has the id `selectedWeaponId`, the selection starts at index 0.
void LoadoutPopup::ShowSelectionPopup(WeaponType weaponType, WeaponIdName selectedWeaponId, WeaponIdName selectedUnEquipId,
                                      std::function<void(WeaponIdName)> onEquipped, bool canSelectLock,
                                      const std::vector<WeaponIdName>* hideWeaponList) {
    if (mainPopup) mainPopup->Close();
    canSelectLockWeapon = canSelectLock;
    currentWeaponType = weaponType;
    if (titleLbl) titleLbl->SetText(weaponType == WeaponType::PrimaryWeapon ? "Primary Weapons" : "Secondary Weapons");
    onWeaponEquippedAction = std::move(onEquipped);
    const auto& weapons = GameData::intance().weaponList;
    currentSelectedWeaponIndex = 0;
    for (std::size_t i = 0; i < weapons.size(); ++i) {
        if (weapons[i]->weaponId == selectedWeaponId) currentSelectedWeaponIndex = static_cast<int>(i);
    }
    otherWeaponId = selectedUnEquipId;
    const auto selected = SelectedWeapon();
    // If the slot names index 4, which is locked, and the usable weapons of its type are 1 and 2,
    // index 1 is selected and the callback stores it at once. With no usable weapon of the type,
    // the locked index stays.
    if (selected && !selected->canUse() && !canSelectLockWeapon) {
        // The loadout is corrected before the popup shows: the first usable weapon of the slot.
        for (std::size_t i = 0; i < weapons.size(); ++i) {
            if (weapons[i]->canUse() && weapons[i]->weaponType == currentWeaponType) {
                currentSelectedWeaponIndex = static_cast<int>(i);
                if (onWeaponEquippedAction) onWeaponEquippedAction(weapons[i]->weaponId);
                break;
            }
        }
    }
    // Taken after the correction, so the fallback in `CloseSelectionPopup` is the corrected weapon
    // and not the locked one the slot named.
    lastSelectedWeaponIndex = currentSelectedWeaponIndex;
    for (std::size_t i = 0; i < weaponItems.size() && i < weapons.size(); ++i) {
        const auto& weapon = weapons[i];
        const bool hidden = hideWeaponList != nullptr &&
                            std::find(hideWeaponList->begin(), hideWeaponList->end(), weapon->weaponId) != hideWeaponList->end();
        // Primary and secondary rows share one container; the type test is what separates them.
        SetShown(weaponItems[i], weapon->weaponType == currentWeaponType && weapon->canView() && !hidden);
        if (weaponItems[i]->lockObject) weaponItems[i]->lockObject->SetActive(!weapon->canUse() && !canSelectLockWeapon);
    }
    const auto index = static_cast<std::size_t>(currentSelectedWeaponIndex);
    // The toggle's listener may already refresh the popup here. The direct calls below make sure
    // of it when the toggle was on before or the row is missing.
    if (index < weaponItems.size() && weaponItems[index]->toggle) weaponItems[index]->toggle->SetIsOn(true);
    UpdateSelectionPopupAndPlayerModel();
    SetupSkinDataList();
    if (selectionPopup) selectionPopup->Open();
}

// Redraws what depends on the selected weapon and the working skins, and changes no selection
// itself. Weapon and skin toggles, a watched ad, an unlock and a change of the ad wait all lead
// here.
void LoadoutPopup::UpdateSelectionPopupAndPlayerModel() {
    const auto weapon = SelectedWeapon();
    if (!weapon) return;
    if (const auto own = economy::OwnPartyCharacter()) {
        own->SetEquipWeapon(static_cast<int>(weapon->weaponId), currentWeaponSkinData);
        own->SetHoldingWeapon(static_cast<int>(otherWeaponId), currentWeaponSkinData);
    }
    if (weaponName) weaponName->SetText(weapon->AssetName);
    const std::pair<const engine::Ref<ui::Slider>*, float> stats[] = {
        {&damageSlider, weapon->damageValue},     {&rangeSlider, weapon->rangeValue},
        {&accuracySlider, weapon->accuracyValue}, {&fireRateSlider, weapon->fireRateValue},
        {&reloadSpeedSlider, weapon->reloadSpeedValue}, {&stabilitySlider, weapon->stabilityValue}};
    for (const auto& [slider, value] : stats) {
        if (!*slider) continue;
        // A slider may still be moving from the previous weapon; its tween is cancelled first, or
        // two animations would write the same value.
        engine::Tweens::Cancel(engine::Ref<engine::SceneObject>((*slider)->Owner()));
        ExtentionMethods::SetValueWithAnim(*slider, value, 0.5F);
    }
    if (ammoClipInfo) ammoClipInfo->SetText(weapon->ammoClipMax);
    if (unlockWeaponInfoLbl) {
        unlockWeaponInfoLbl->SetText(weapon->canUse() || canSelectLockWeapon ? std::string() : weapon->UnlockDescription);
        if (const auto background = unlockWeaponInfoLbl->Owner()->FindInParents<ResponsiveBG>()) background->UpdateSize();
    }
    const auto skin = SelectedSkin(*weapon);
    // A null skin is the default look, which has nothing to sell, and a usable one needs no offer,
    // so both cases hide the two buttons.
    if (!skin || skin->canUse()) {
        SetShown(buySkinBtn, false);
        SetShown(buySkinAdsBuyBtn, false);
        return;
    }
    SetShown(buySkinBtn, true);
    if (buySkinBtnLbl) buySkinBtnLbl->SetText(skin->PriceText());
    if (!skin->canUnlockByAds()) {
        SetShown(buySkinAdsBuyBtn, false);
        return;
    }
    SetShown(buySkinAdsBuyBtn, true);
    // After 1 of 3 ads the counter reads "1/3". While a wait runs, the ad button is disabled and
    // the time left is shown; at 0 or below the button works and the interval label is empty.
    if (buySkinAdsCountLbl) {
        buySkinAdsCountLbl->SetText(std::to_string(skin->AdsWatchedForUnlock()) + "/" + std::to_string(skin->AdsToWatchForReward));
    }
    const std::int32_t wait = economy::AdsWaitingTime();
    if (buySkinAdsBuyBtn) buySkinAdsBuyBtn->SetInteractable(wait <= 0);
    if (buySkinIntervalLbl) buySkinIntervalLbl->SetText(wait <= 0 ? std::string() : CoolDownText(wait));
}

// Rebuilds the skin rows of the selected weapon from nothing. The skin rows' own listener must not
// call this, because the rebuild would destroy the toggle whose event is still running.
void LoadoutPopup::SetupSkinDataList() {
    const auto weapon = SelectedWeapon();
    if (!weapon) return;
    skinItems.clear();
    DestroyChildrenNow(weaponSkinContentGroup);
    const std::string key = weapon->weaponIdKey();
    const std::string chosen = base::json::GetValueText(currentWeaponSkinData, key);
    const engine::Ref<LoadoutPopup> self(this);
    for (const auto& option : weapon->GetAllSkinOptions()) {
        const engine::Ref<LoadoutWeaponItem> item = AddItem(weaponSkinPrefab, weaponSkinContentGroup);
        if (!item) break;
        item->weaponInfo = weapon;
        item->Owner()->SetName(option->AssetId.empty() ? std::string("Default") : option->AssetId);
        item->Show(option->AssetName, option->weapon3dPreviewImagePath);
        SetShown(item, option->canView());
        if (item->lockObject) item->lockObject->SetActive(!option->canUse());
        if (item->toggle) {
            item->toggle->SetGroup(weaponSkinContentGroup);
            item->toggle->SetIsOnWithoutNotify(chosen == option->AssetId);
            const std::string id = option->AssetId;
            item->toggle->onValueChanged.AddListener([self, key, id](bool on) {
                if (!on || !self) return;
                // Locked skins are written to the working copy as well, so that the character can
                // show them; `validateSkinData` takes them out again when the selection popup
                // closes.
                self->currentWeaponSkinData[key] = id;
                self->UpdateSelectionPopupAndPlayerModel();
            });
        }
        skinItems.push_back(item);
    }
}

// Covers every weapon in the working copy, since skins of several may have been tried on in one
// visit. If skin 5 is stored and the locked skin 7 is tried on, the entry goes back to 5, while a
// usable skin 6 would stay. Empty ids mean the default look and are left alone. The loop replaces
// values and adds no keys, so its iteration stays valid.
void LoadoutPopup::validateSkinData() {
    const base::Json stored = GameData::intance().GetWeaponSkinData();
    if (!currentWeaponSkinData.is_object()) currentWeaponSkinData = base::Json::object();
    for (auto& [key, value] : currentWeaponSkinData.items()) {
        const std::string id = base::json::ValueText(value);
        if (id.empty()) continue;
        const auto skin = GameData::intance().GetAssetItemInfo(id);
        // A locked skin is only tried on: the stored choice comes back.
        if (!skin || !skin->canUse()) value = base::json::GetValueText(stored, key);
    }
}

// Skins are validated before the callback runs, because a slot's callback ends in `UpdateUI`,
// which draws from the working copy. The callback runs even if the player changed nothing, so
// closing also switches the current mode to that of the slot.
void LoadoutPopup::CloseSelectionPopup() {
    const auto weapon = SelectedWeapon();
    if (weapon && !weapon->canUse() && !canSelectLockWeapon) currentSelectedWeaponIndex = lastSelectedWeaponIndex;
    validateSkinData();
    if (const auto chosen = SelectedWeapon(); chosen && onWeaponEquippedAction) onWeaponEquippedAction(chosen->weaponId);
    if (selectionPopup) selectionPopup->Close();
    if (mainPopup) mainPopup->Open();
}

// The skins go into `GameData` before the party update or the upload starts, so that what is sent
// holds the new choice. Without a party manager there is no reply to wait for, and the upload
// starts directly.
void LoadoutPopup::ClosePopup() {
    economy::CloseOverHub(mainPopup);
    GameData::intance().SetWeaponSkinData(currentWeaponSkinData);
    // The party data carries the mode; its reply uploads the look with both loadouts.
    if (PartyManager::instance) {
        PartyManager::instance->EmitUpdatePartyData([] { GeneralFunction::UpdatePlayerData(); });
    } else {
        GeneralFunction::UpdatePlayerData();
    }
    if (HomeScene::instance) HomeScene::instance->UpdateUI();
    if (loadoutCameraObject) loadoutCameraObject->SetActive(false);
}

// The balance check, the player's confirmation and `BuyAsset` must succeed in turn, and only the
// last callback unlocks the skin. The callbacks capture `skin` itself, so the purchase stays with
// the skin clicked here even if the selection moves on.
void LoadoutPopup::OnSkinBuy() {
    const auto weapon = SelectedWeapon();
    const auto skin = weapon ? SelectedSkin(*weapon) : nullptr;
    if (!skin) return;
    // The balance of the currency the skin is sold in, against its price in that currency.
    if (!economy::CanAfford(*skin)) {
        StoreManager::ShowUnsufficientGoldCoins("You don't have enough coins!", "GunSkinBuy");
        return;
    }
    if (!BuyAssetManager::intance) {
        base::Log::Error(kLog, "no purchase confirmation in this scene for " + skin->AssetId);
        return;
    }
    const engine::Ref<LoadoutPopup> self(this);
    BuyAssetManager::intance->ShowPurchaseConfirm({skin}, skin->BuyThrough, skin->CommanPrice(), [self, skin] {
        if (!GeneralFunction::intance) return;
        GeneralFunction::intance->BuyAsset(skin->AssetId, skin->BuyThrough, [self, skin] {
            if (self) self->SkinUnlocked(skin);
            GameManager::ReportEvent("GunSkin_Purchased", skin->AssetName);
        });
    });
}

void LoadoutPopup::OnSkinBuyAds() {
    const auto weapon = SelectedWeapon();
    const auto skin = weapon ? SelectedSkin(*weapon) : nullptr;
    if (!skin || !GeneralFunction::intance || !GeneralFunction::intance->adsManager) return;
    GameManager::ReportEvent("GunSkin_Purchase_Ads_Click", skin->AssetName);
    const engine::Ref<LoadoutPopup> self(this);
    // With 3 ads needed and 1 watched, this callback makes it 2, and 2 < 3 only refreshes the
    // counter. The next one makes it 3 and requests the skin through `GiveRewards`, whose own
    // callback unlocks it.
    GeneralFunction::intance->adsManager->ShowFreeRewardsAds([self, skin] {
        skin->AdsWatchedForUnlock(skin->AdsWatchedForUnlock() + 1);
        if (skin->AdsWatchedForUnlock() < skin->AdsToWatchForReward) {
            if (self) self->UpdateSelectionPopupAndPlayerModel();
            return;
        }
        if (!GeneralFunction::intance) return;
        GeneralFunction::intance->GiveRewards(
            "WeaponSkinByAds",
            [self, skin](const base::Json&) {
                if (self) self->SkinUnlocked(skin);
                GameManager::ReportEvent("GunSkin_Purchased_Ads", skin->AssetName);
            },
            {skin->AssetId}, 0, 0);
    });
}

// The flag is set before the two refreshes, since they ask the skin whether it can be used when
// they draw the lock and the buy buttons.
void LoadoutPopup::SkinUnlocked(const std::shared_ptr<WeaponSkinInfo>& skin) {
    skin->IsUnlock = true;
    UpdateSelectionPopupAndPlayerModel();
    SetupSkinDataList();
    if (BuyAssetManager::intance) BuyAssetManager::intance->ShowCongratulations({skin});
}

}  // namespace game
