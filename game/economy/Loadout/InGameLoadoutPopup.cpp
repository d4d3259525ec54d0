/*
 * Lets the player pick a primary and a secondary weapon from two toggle lists during a match.
 * SetupPopup builds the items, whose toggles write the picked ids into primaryWeaponId and
 * secondaryWeaponId. Those ids are a draft: they are refilled from the local player when the
 * button or the popup is brought up, and reach the player only through ClosePopup(true).
 * EnableLoadOutButton offers the button for a limited time, with a routine counting down on its
 * label.
 */
#include <game/economy/Loadout/InGameLoadoutPopup.h>

#include <game/core/EnumNames.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/hud/LevelUI.h>
#include <game/hud/OnScreenControlManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <engine/content/AssetViews.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>

#include <algorithm>
#include <cstdio>

namespace game {

namespace {

// Empty while there is no level manager, so callers test the result before using it.
engine::Ref<MyPlayerController> LocalPlayer() {
    if (!LevelManager::instance) return {};
    return engine::RefCast<MyPlayerController>(LevelManager::instance->localPlayerController);
}

void SetControlsHidden(bool hidden) {
    if (LevelUI::instance && LevelUI::instance->onScreenControlManager) {
        LevelUI::instance->onScreenControlManager->disableAllControll(hidden);
    }
}

}  // namespace

void InGameLoadoutPopup::Serialize(engine::Archive& a) {
    a.Field("mainPopup", mainPopup);
    a.Field("primaryWeaponContentGroup", primaryWeaponContentGroup);
    a.Field("secondaryWeaponContentGroup", secondaryWeaponContentGroup);
    a.Field("weaponPrefab", weaponPrefab);
    a.Field("loadoutBtn", loadoutBtn);
    a.Field("loadoutText", loadoutText);
    a.Field("tapFingerAnimationObject", tapFingerAnimationObject);
    a.Method("OpenPopup", &InGameLoadoutPopup::OpenPopup);
    a.Method("ClosePopup", &InGameLoadoutPopup::ClosePopup);
}

void InGameLoadoutPopup::OnStart() { SetupPopup(); }

bool InGameLoadoutPopup::Hidden(WeaponIdName id) const {
    return std::find(hideWeaponList.begin(), hideWeaponList.end(), id) != hideWeaponList.end();
}

void InGameLoadoutPopup::SetupPopup() {
    // Old entries and their objects go first, so calling this again rebuilds the lists instead of
    // adding to them.
    primaryWeaponItems.clear();
    secondaryWeaponItems.clear();
    for (const engine::Ref<ui::ToggleGroup>& group : {primaryWeaponContentGroup, secondaryWeaponContentGroup}) {
        if (group) ExtentionMethods::DestroyImidateAllChild(&group->Owner()->GetTransform());
    }
    if (tapFingerAnimationObject) tapFingerAnimationObject->SetActive(false);
    if (loadoutBtn) loadoutBtn->SetActive(false);
    for (const std::shared_ptr<WeaponInfo>& weapon : GameData::intance().weaponList) {
        if (!weapon || !weaponPrefab) continue;
        const bool secondary = weapon->weaponType == WeaponType::SecondaryWeapon;
        // Weapons that are neither primary nor secondary get no item in either list.
        if (!secondary && weapon->weaponType != WeaponType::PrimaryWeapon) continue;
        const engine::Ref<ui::ToggleGroup> group = secondary ? secondaryWeaponContentGroup : primaryWeaponContentGroup;
        if (!group) continue;
        const engine::Ref<engine::SceneObject> made = engine::Clone(weaponPrefab->Owner(), group->Owner());
        const engine::Ref<LoadoutWeaponItem> item = made ? made->Get<LoadoutWeaponItem>() : nullptr;
        if (!item) continue;
        // Switched on explicitly, so the template itself may be kept inactive.
        made->SetActive(true);
        item->weaponInfo = weapon;
        if (item->nameLbl) item->nameLbl->SetText(weapon->AssetName);
        if (item->weaponImage) {
            if (const auto skin = weapon->GetCurrentSkinInfo()) {
                item->weaponImage->SetSprite(engine::SpriteOf(ABResources::Load<engine::SpriteAsset>(skin->GetPreviewSpritePath())));
            }
        }
        if (item->toggle) {
            item->toggle->SetGroup(group);
            // The starting state is set silently and before the listener is added, so building the
            // list cannot change the chosen ids.
            item->toggle->SetIsOnWithoutNotify(weapon->weaponId == (secondary ? secondaryWeaponId : primaryWeaponId));
            const engine::Ref<InGameLoadoutPopup> self(this);
            const WeaponIdName id = weapon->weaponId;
            item->toggle->onValueChanged.AddListener([self, id, secondary](bool on) {
                // Picking a weapon also switches off the former one in its group. Only the switch
                // to on stores an id, so the order of the two events does not matter.
                if (!self || !on) return;
                (secondary ? self->secondaryWeaponId : self->primaryWeaponId) = id;
            });
        }
        (secondary ? secondaryWeaponItems : primaryWeaponItems).push_back(item);
    }
    // Starts closed; passing false keeps the draft ids from being sent to the player.
    ClosePopup(false);
}

void InGameLoadoutPopup::TakeLocalSelection() {
    // With no local player the ids keep the values they had.
    if (const engine::Ref<MyPlayerController> player = LocalPlayer()) {
        primaryWeaponId = player->currentWeaponSelection.primaryWeaponId;
        secondaryWeaponId = player->currentWeaponSelection.secondaryWeaponId;
    }
}

void InGameLoadoutPopup::OpenPopup() {
    SetControlsHidden(true);
    // Has to run before the loop below, which marks the toggles by these ids. It also drops picks
    // left over from an earlier opening that was closed without saving.
    TakeLocalSelection();
    for (const auto* list : {&primaryWeaponItems, &secondaryWeaponItems}) {
        // A copy is taken because SetIsOn further down may run the toggle listeners, which write
        // to these same ids while the loop is still comparing.
        const WeaponIdName chosen = list == &primaryWeaponItems ? primaryWeaponId : secondaryWeaponId;
        for (const engine::Ref<LoadoutWeaponItem>& item : *list) {
            if (!item || !item->weaponInfo) continue;
            // Locked weapons may be chosen in a match.
            item->Owner()->SetActive(item->weaponInfo->canView() && !Hidden(item->weaponInfo->weaponId));
            if (item->lockObject) item->lockObject->SetActive(false);
            if (item->toggle) item->toggle->SetIsOn(item->weaponInfo->weaponId == chosen);
        }
    }
    if (mainPopup) mainPopup->Open();
    // Records that the popup has been opened, after which EnableLoadOutButton no longer shows the
    // finger hint.
    GameManager::IsInGameLoadoutSuggestionShow(true);
    if (tapFingerAnimationObject) tapFingerAnimationObject->SetActive(false);
    GameManager::ReportEvent("InGameLoadout_Open", "");
}

void InGameLoadoutPopup::ClosePopup(bool saveChanges) {
    if (loadoutBtn) loadoutBtn->SetActive(false);
    // Must be asked before Close changes the popup's state. Controls are given back only if the
    // popup was open or moving, so the closing call during setup does not touch them.
    if (mainPopup && (mainPopup->isOpen || mainPopup->isPlaying())) SetControlsHidden(false);
    if (saveChanges) {
        if (const engine::Ref<MyPlayerController> player = LocalPlayer()) {
            player->UpdateCurrentWeaponSelection(static_cast<int>(primaryWeaponId), static_cast<int>(secondaryWeaponId));
        }
        GameManager::ReportEventWithData("InGameLoadout_Save",
                                         base::Json{{"PrimaryWeapon", std::string(EnumName(primaryWeaponId))},
                                                    {"SecondaryWeapon", std::string(EnumName(secondaryWeaponId))}});
    }
    if (mainPopup) mainPopup->Close();
}

void InGameLoadoutPopup::EnableLoadOutButton(float timeout) {
    TakeLocalSelection();
    StartRoutine(CountDown(timeout));
    const bool suggested = GameManager::IsInGameLoadoutSuggestionShow();
    // The finger and the event below go together: both happen only while the popup has not yet
    // been recorded as opened.
    if (tapFingerAnimationObject) tapFingerAnimationObject->SetActive(!suggested);
    if (!suggested) GameManager::ReportEvent("IsInGameLoadoutSuggestionShow", "");
}

engine::Routine InGameLoadoutPopup::CountDown(float timeout) {
    if (!loadoutBtn) co_return;
    loadoutBtn->SetActive(true);
    const double start = engine::Clock::Current().RealTime();
    // Hiding the button (the popup's close) ends the count at its next step.
    while (loadoutBtn && loadoutBtn->IsActiveInHierarchy()) {
        // Measured from the start time rather than by adding up steps, so late frames do not
        // stretch the count. With a timeout of 10, the label reads "Loadout (6.8s)" at 3.24
        // seconds.
        const double remaining = timeout - (engine::Clock::Current().RealTime() - start);
        if (remaining <= 0) break;
        if (loadoutText) {
            char text[32];
            std::snprintf(text, sizeof text, "Loadout (%.1fs)", remaining);
            loadoutText->SetText(text);
        }
        // The label shows tenths of a second, so a finer step would not be seen.
        co_await engine::Seconds(0.1);
    }
    // Tested again because the button may have gone while the routine was waiting.
    if (loadoutBtn) loadoutBtn->SetActive(false);
}

}  // namespace game
