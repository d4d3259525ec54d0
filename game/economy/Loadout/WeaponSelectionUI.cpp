/*
 * Paints the two weapon slots of a loadout and hands the chosen slot to the shared weapon chooser.
 * Reads and writes go through currentSelection(), so the loadout record is looked up afresh each
 * time and never kept. The chooser answers through two callbacks: an equip writes the slot,
 * uploads and repaints, while a skin change only uploads and repaints, the catalogue record being
 * changed already.
 */
#include <game/economy/Loadout/WeaponSelectionUI.h>

#include <game/core/ArchiveEnums.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/EconomyScreens.h>
#include <game/economy/Loadout/WeaponSelectionPopup.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <engine/content/Archive.h>

namespace game {

void WeaponSelectionUI::Serialize(engine::Archive& archive) {
    archive.Field("gameMode", gameMode);
    archive.Field("mainWeaponName", mainWeaponName);
    archive.Field("secondaryWeaponName", secondaryWeaponName);
    archive.Field("mainWeaponImage", mainWeaponImage);
    archive.Field("secondaryWeaponImage", secondaryWeaponImage);
    archive.Method("OnSelectMainWeapon", &WeaponSelectionUI::OnSelectMainWeapon);
    archive.Method("OnSelectSecondaryWeapon", &WeaponSelectionUI::OnSelectSecondaryWeapon);
    archive.Method("UpdateUI", &WeaponSelectionUI::UpdateUI);
}

// The result refers into the GameData singleton, so writing through it edits the live loadout
// although the method is const.
WeaponSelectionInfo& WeaponSelectionUI::currentSelection() const {
    GameData& data = GameData::intance();
    return gameMode == GameMode::StoryMode ? data.storyModeWeapon : data.deathMatchWeapon;
}

void WeaponSelectionUI::OnStart() { UpdateUI(); }

void WeaponSelectionUI::UpdateUI() {
    const WeaponSelectionInfo& selection = currentSelection();
    const GameData& data = GameData::intance();
    const auto show = [&data](WeaponIdName id, const engine::Ref<ui::Label>& name, const engine::Ref<ui::Image>& image) {
        // An id without a catalogue entry leaves the slot's old name and picture standing.
        const std::shared_ptr<WeaponInfo> weapon = data.GetWeaponInfo(id);
        if (!weapon) return;
        if (name) name->SetText(weapon->AssetName);
        const std::shared_ptr<WeaponSkinInfo> skin = weapon->GetCurrentSkinInfo();
        economy::ShowPicture(image, skin ? skin->weapon3dPreviewImagePath : std::string());
    };
    show(selection.primaryWeaponId, mainWeaponName, mainWeaponImage);
    show(selection.secondaryWeaponId, secondaryWeaponName, secondaryWeaponImage);
}

void WeaponSelectionUI::OnSelectMainWeapon() { OpenFor(true); }

void WeaponSelectionUI::OnSelectSecondaryWeapon() { OpenFor(false); }

void WeaponSelectionUI::OpenFor(bool primary) {
    const engine::Ref<WeaponSelectionPopup> chooser = WeaponSelectionPopup::intance;
    if (!chooser) {
        base::Log::Error("game.loadout", "no weapon chooser in this scene");
        return;
    }
    const WeaponSelectionInfo& selection = currentSelection();
    const int selected = static_cast<int>(primary ? selection.primaryWeaponId : selection.secondaryWeaponId);
    const int other = static_cast<int>(primary ? selection.secondaryWeaponId : selection.primaryWeaponId);
    // The chooser can call back long after this method has returned, so both callbacks hold a Ref
    // and test it before use.
    const engine::Ref<WeaponSelectionUI> self(this);
    chooser->showPopup(
        selected,
        [self, primary](int id) {
            if (!self) return;
            // The slot has to be written before the upload and the repaint, which follow it.
            WeaponSelectionInfo& slot = self->currentSelection();
            (primary ? slot.primaryWeaponId : slot.secondaryWeaponId) = static_cast<WeaponIdName>(id);
            GeneralFunction::UpdatePlayerData();
            self->UpdateUI();
        },
        [self] {
            // The skin belongs to the catalogue, not to this screen, so the upload goes ahead even
            // when the screen is gone.
            GeneralFunction::UpdatePlayerData();
            if (self) self->UpdateUI();
        },
        other, false);
}

}  // namespace game
