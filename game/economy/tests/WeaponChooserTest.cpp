// The weapon chooser on the shipped catalogue and real toggles: the other slot's weapon left
// out, a loadout naming one weapon twice moved on at once, stats and the equip state, skins
// tried on or chosen, and the uploads each change makes.
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/Loadout/WeaponSelectionPopup.h>
#include <game/economy/Loadout/WeaponSelectionUI.h>
#include <game/server/GeneralFunction.h>

#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

/// A toggle template with `images` child images (the last one inactive when `lastInactive`).
Ref<ui::Toggle> ToggleTemplate(const char* name, const Ref<SceneObject>& parent, int images, bool lastInactive) {
    // The images are made in index order, and that order counts: the test for locked skins reads
    // the lock mark as the last of the four.
    const Ref<SceneObject> root = SceneObject::Create(name, parent);
    (void)root->AddComponent<ui::Rect>();
    const Ref<ui::Toggle> toggle = root->AddComponent<ui::Toggle>();
    for (int i = 0; i < images; ++i) {
        const Ref<SceneObject> child = SceneObject::Create("Image" + std::to_string(i), root);
        (void)child->AddComponent<ui::Rect>();
        (void)child->AddComponent<ui::Image>();
        if (lastInactive && i == images - 1) child->SetActive(false);
    }
    // The template itself stays inactive, so it does not appear as an item beside the copies.
    root->SetActive(false);
    return toggle;
}

// Builds by hand the objects that the popup's fields point to. The item lists are filled when the
// popup starts, so a caller has to advance a frame before it reads the toggles.
Ref<WeaponSelectionPopup> MakePopup() {
    const Ref<SceneObject> root = SceneObject::Create("WeaponChooser");
    (void)root->AddComponent<ui::Rect>();
    const Ref<WeaponSelectionPopup> popup = root->AddComponent<WeaponSelectionPopup>();
    popup->previewContent = SceneObject::Create("Preview", root);
    const Ref<SceneObject> items = SceneObject::Create("Items", root);
    popup->itemContent = items;
    popup->itemGroup = items->AddComponent<ui::ToggleGroup>();
    popup->itemPrefab = ToggleTemplate("WeaponItem", root, 3, false);
    const Ref<SceneObject> skins = SceneObject::Create("Skins", root);
    popup->skinItemGroup = skins->AddComponent<ui::ToggleGroup>();
    // The skin option has one image more than the weapon item: the fourth, inactive in the
    // template, is the lock mark.
    popup->skinItemPrefab = ToggleTemplate("SkinItem", root, 4, true);
    popup->weaponName = SceneObject::Create("Name", root)->AddComponent<ui::Label>();
    // The label under this button carries the equip state, and EquipText reads it from there.
    const Ref<SceneObject> equip = SceneObject::Create("Equip", root);
    popup->equipedBtn = equip->AddComponent<ui::Button>();
    (void)SceneObject::Create("Text", equip)->AddComponent<ui::Label>();
    popup->damageSlider = SceneObject::Create("Damage", root)->AddComponent<ui::Slider>();
    // The slider's value is compared directly with a weapon's damageValue, so the range has to
    // hold those values unscaled.
    popup->damageSlider->model.SetRange(0, 100);
    popup->AmmoclipInfo = SceneObject::Create("Ammo", root)->AddComponent<ui::Label>();
    return popup;
}

// Position of a weapon in the catalogue, which is also its position among the toggles and
// previews. A missing id gives -1, and since callers cast the result to an unsigned index, they
// must ask for weapons that exist.
int WeaponIndex(WeaponIdName id) {
    const auto& weapons = GameData::intance().weaponList;
    for (std::size_t i = 0; i < weapons.size(); ++i) {
        if (weapons[i]->weaponId == id) return static_cast<int>(i);
    }
    return -1;
}

// Names the weapons whose toggle is active. Toggle i stands for weapon i, so the list must not be
// longer than the catalogue; empty entries are passed over.
std::vector<std::string> Shown(const std::vector<Ref<ui::Toggle>>& toggles) {
    std::vector<std::string> names;
    const auto& weapons = GameData::intance().weaponList;
    for (std::size_t i = 0; i < toggles.size(); ++i) {
        if (toggles[i] && toggles[i]->Owner()->IsActiveSelf()) names.push_back(weapons[i]->AssetId);
    }
    return names;
}

std::string EquipText(const WeaponSelectionPopup& popup) {
    return popup.equipedBtn->Owner()->FindInChildren<ui::Label>(true)->Text();
}

TEST(WeaponChooser, TheOtherSlotsWeaponIsLeftOutAndALoadoutNamingOneWeaponTwiceMovesOn) {
    RunGameClient([](engine::Client& client) {
        const Ref<WeaponSelectionPopup> popup = MakePopup();
        client.Advance(0.02);
        ASSERT_EQ(WeaponSelectionPopup::intance, popup);
        const std::size_t count = GameData::intance().weaponList.size();
        // Both lists are as long as the catalogue, so a weapon that is left out is skipped or
        // hidden without shifting the indices of the others.
        ASSERT_EQ(popup->allToggles.size(), count);
        ASSERT_EQ(popup->previewWeaponObjs.size(), count);

        std::vector<int> equipped;
        // The arguments are the weapon in this slot, the equip callback, the callback for a
        // changed skin, and the weapon in the other slot.
        popup->showPopup(static_cast<int>(WeaponIdName::M416), [&](int id) { equipped.push_back(id); }, nullptr,
                         static_cast<int>(WeaponIdName::Pistol), false);
        // Another type is listed; the other slot's weapon and one under development are not.
        const std::vector<std::string> shown = Shown(popup->allToggles);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "Pistol"), 0);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "P9"), 1) << "a weapon of the other type is listed";
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "CSRX300"), 0) << "under development";
        // Opening with two different weapons reports no change; the callback runs during opening
        // only in the case further down.
        EXPECT_TRUE(equipped.empty());
        EXPECT_EQ(popup->weaponName->Text(), GameData::intance().GetWeaponInfo(WeaponIdName::M416)->AssetName);
        EXPECT_FLOAT_EQ(popup->damageSlider->Value(), GameData::intance().GetWeaponInfo(WeaponIdName::M416)->damageValue);
        EXPECT_EQ(EquipText(*popup), "Equiped");
        // The weapon shown is the one already in the slot, so there is nothing to equip.
        EXPECT_FALSE(popup->equipedBtn->Interactable());
        const int m416 = WeaponIndex(WeaponIdName::M416);
        EXPECT_TRUE(popup->previewWeaponObjs[static_cast<std::size_t>(m416)]->IsActiveSelf());

        // Primary equal to secondary: the next weapon in catalogue order, equipped at once.
        popup->showPopup(static_cast<int>(WeaponIdName::M416), [&](int id) { equipped.push_back(id); }, nullptr,
                         static_cast<int>(WeaponIdName::M416), false);
        // Nothing was pressed, so this one call came from showPopup itself, which resolves the
        // clash before the player does anything.
        ASSERT_EQ(equipped.size(), 1u);
        // The index m416 + 1 takes for granted that the M416 is not the last weapon of the
        // catalogue.
        EXPECT_EQ(equipped[0], static_cast<int>(GameData::intance().weaponList[static_cast<std::size_t>(m416 + 1)]->weaponId));
        EXPECT_EQ(popup->currentSelectedIndex, m416 + 1);
        // The last one wraps to the first.
        const auto last = GameData::intance().weaponList.back()->weaponId;
        popup->showPopup(static_cast<int>(last), [&](int id) { equipped.push_back(id); }, nullptr, static_cast<int>(last), false);
        // The list has grown since the first clash, so the newest entry is checked and not the
        // count.
        EXPECT_EQ(equipped.back(), static_cast<int>(GameData::intance().weaponList.front()->weaponId));

        // Previewing another weapon offers the equip button; pressing it equips and closes.
        popup->showPopup(static_cast<int>(WeaponIdName::M416), [&](int id) { equipped.push_back(id); }, nullptr,
                         static_cast<int>(WeaponIdName::Pistol), false);
        // Switching a toggle on stands for the player's tap: it selects the weapon for preview and
        // leaves the slot as it is.
        popup->allToggles[static_cast<std::size_t>(WeaponIndex(WeaponIdName::AKM))]->SetIsOn(true);
        EXPECT_EQ(EquipText(*popup), "Equip");
        EXPECT_TRUE(popup->equipedBtn->Interactable());
        // Drops the ids of the two clashes above, so that the comparison below sees the press
        // alone.
        equipped.clear();
        popup->equipedBtn->Press();
        EXPECT_EQ(equipped, std::vector<int>{static_cast<int>(WeaponIdName::AKM)});
        // After the press the AKM is the weapon in the slot, so the label goes back to its
        // equipped state.
        EXPECT_EQ(EquipText(*popup), "Equiped");
    });
}

TEST(WeaponChooser, ALockedSkinIsOnlyTriedOnAndAChosenOneIsUploadedOnce) {
    RunGameClient([](engine::Client& client) {
        const Ref<WeaponSelectionPopup> popup = MakePopup();
        client.Advance(0.02);
        const auto m416 = GameData::intance().GetWeaponInfo(WeaponIdName::M416);
        // The catalogue record keeps the chosen skin, so it is reset first to start from the
        // default look.
        m416->currentSkinId = "";
        // Two counters keep the two ways to an upload apart: equipping a weapon, and closing with
        // a changed skin.
        int equips = 0;
        int skinUpdates = 0;
        const auto open = [&] {
            popup->showPopup(static_cast<int>(WeaponIdName::M416), [&](int) { ++equips; }, [&] { ++skinUpdates; },
                             static_cast<int>(WeaponIdName::Pistol), false);
        };
        open();
        // The default look and the M416's two skins, each named after its id.
        ASSERT_EQ(popup->skinOptionList.size(), 3u);
        // rfind with position 0 looks at the start of the name alone, so this is a prefix check.
        EXPECT_EQ(popup->skinOptionList[1]->Owner()->Name().rfind("SkinOption_M416_Skin_", 0), 0u);
        Ref<ui::Toggle> locked;
        // The option is found by name and not by index, so the order of the skins in the catalogue
        // does not matter.
        for (const auto& option : popup->skinOptionList) {
            if (option->Owner()->Name() == "SkinOption_M416_Skin_0") locked = option;
        }
        ASSERT_TRUE(locked);
        const std::vector<Ref<ui::Image>> images = locked->Owner()->FindAllInChildren<ui::Image>(true);
        ASSERT_EQ(images.size(), 4u);
        EXPECT_TRUE(images[3]->IsEnabled()) << "the lock mark of a skin that cannot be used";
        // Switching on a locked skin may change the preview, but the catalogue record keeps its
        // value, so closing has nothing to report.
        locked->SetIsOn(true);
        EXPECT_EQ(m416->currentSkinId, "") << "only tried on";
        popup->ClosePopup();
        EXPECT_EQ(skinUpdates, 0);
        EXPECT_EQ(equips, 0);

        // A usable skin chosen, then the weapon equipped: one upload, through the equip.
        for (const auto& skin : GameData::intance().weaponSkinInfos) {
            if (skin->AssetId == "M416_Skin_1") skin->IsUnlock = true;
        }
        open();
        // Goes to the AKM and back before choosing. The options belong to the selected weapon, so
        // they are searched after the return to the M416.
        popup->allToggles[static_cast<std::size_t>(WeaponIndex(WeaponIdName::AKM))]->SetIsOn(true);
        popup->allToggles[static_cast<std::size_t>(WeaponIndex(WeaponIdName::M416))]->SetIsOn(true);
        for (const auto& option : popup->skinOptionList) {
            if (option->Owner()->Name() == "SkinOption_M416_Skin_1") option->SetIsOn(true);
        }
        EXPECT_EQ(m416->currentSkinId, "M416_Skin_1");
        // The flag remembers a skin change that is not yet reported. The equip settles it, so
        // closing finds nothing left to send.
        EXPECT_TRUE(popup->isSkinUpdate);
        popup->OnEquipClicked();
        EXPECT_EQ(equips, 1);
        EXPECT_EQ(skinUpdates, 0) << "the equip uploads; closing does not again";

        // A usable skin chosen and closed without equipping: one upload on closing.
        open();
        // The default look has no skin id, so its option's name ends after the underscore;
        // choosing it clears the stored skin again.
        for (const auto& option : popup->skinOptionList) {
            if (option->Owner()->Name() == "SkinOption_") option->SetIsOn(true);
        }
        EXPECT_EQ(m416->currentSkinId, "");
        // The skin changed but no weapon was equipped, so closing is the one moment left to report
        // it.
        popup->ClosePopup();
        EXPECT_EQ(skinUpdates, 1);

        // A weapon with only its default look shows no options; the pool is reused.
        const std::size_t made = popup->skinItemGroup->Owner()->GetTransform().Children().size();
        popup->allToggles[static_cast<std::size_t>(WeaponIndex(WeaponIdName::Bucky))]->SetIsOn(true);
        ASSERT_EQ(popup->skinOptionList.size(), 1u);
        // The one option still exists in the list but is hidden, since there is nothing to choose
        // between.
        EXPECT_FALSE(popup->skinOptionList[0]->Owner()->IsActiveSelf());
        EXPECT_LE(popup->skinItemGroup->Owner()->GetTransform().Children().size(), made);
    });
}

TEST(WeaponChooser, TheSlotsEditTheirLoadoutAndShowItsWeapons) {
    RunGameClient([](engine::Client& client) {
        const Ref<WeaponSelectionPopup> popup = MakePopup();
        const Ref<SceneObject> slots = SceneObject::Create("Slots");
        const Ref<WeaponSelectionUI> online = slots->AddComponent<WeaponSelectionUI>();
        // The mode decides which loadout these slots read and write, here the death-match one.
        online->gameMode = GameMode::DeathMatch;
        online->mainWeaponName = SceneObject::Create("Main", slots)->AddComponent<ui::Label>();
        online->secondaryWeaponName = SceneObject::Create("Second", slots)->AddComponent<ui::Label>();
        // Set before the first frame, so that the labels take their names from this loadout when
        // the component starts.
        GameData::intance().deathMatchWeapon = {WeaponIdName::AKM, WeaponIdName::P9};
        client.Advance(0.02);
        EXPECT_EQ(online->mainWeaponName->Text(), GameData::intance().GetWeaponInfo(WeaponIdName::AKM)->AssetName);
        EXPECT_EQ(online->secondaryWeaponName->Text(), GameData::intance().GetWeaponInfo(WeaponIdName::P9)->AssetName);

        // The request counter may already hold earlier uploads, so the test compares the
        // difference and not the total.
        const int uploadsBefore = GeneralFunction::RecordedRequests().updatePlayerData;
        online->OnSelectSecondaryWeapon();
        // The second slot opens the chooser on its own weapon, the P9, and passes the main slot's
        // AKM as the one to leave out.
        EXPECT_EQ(popup->currentSelectedIndex, WeaponIndex(WeaponIdName::P9));
        EXPECT_FALSE(popup->allToggles[static_cast<std::size_t>(WeaponIndex(WeaponIdName::AKM))]->Owner()->IsActiveSelf());
        // Selecting changes the preview; the loadout is written when the equip is clicked.
        popup->allToggles[static_cast<std::size_t>(WeaponIndex(WeaponIdName::Pistol))]->SetIsOn(true);
        popup->OnEquipClicked();
        EXPECT_EQ(GameData::intance().deathMatchWeapon.secondaryWeaponId, WeaponIdName::Pistol);
        EXPECT_EQ(GameData::intance().storyModeWeapon.secondaryWeaponId, WeaponIdName::Pistol) << "the story loadout as it was";
        // The slot's label is refreshed by the same equip, with no frame played in between.
        EXPECT_EQ(online->secondaryWeaponName->Text(), GameData::intance().GetWeaponInfo(WeaponIdName::Pistol)->AssetName);
        // Exactly one upload for the whole change, although the equip both writes the loadout and
        // closes the popup.
        EXPECT_EQ(GeneralFunction::RecordedRequests().updatePlayerData, uploadsBefore + 1);
    });
}

}  // namespace
}  // namespace game::test
