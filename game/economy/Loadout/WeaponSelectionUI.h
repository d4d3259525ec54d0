#pragma once

#include <game/core/GameManager.h>
#include <game/core/LevelScript/WeaponSelectionInfo.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

namespace engine {
class Archive;
}

namespace game {

/// The two slots of one loadout (story or online, by `gameMode`) as the weapon chooser shows
/// them; each opens `WeaponSelectionPopup` and uploads the player data after a change.
class WeaponSelectionUI final : public engine::Component {
public:
    /// StoryMode edits the story loadout, any other mode the online one.
    GameMode gameMode = GameMode::StoryMode;
    engine::Ref<ui::Label> mainWeaponName;
    engine::Ref<ui::Label> secondaryWeaponName;
    engine::Ref<ui::Image> mainWeaponImage;
    engine::Ref<ui::Image> secondaryWeaponImage;

    /// The loadout record `gameMode` selects.
    [[nodiscard]] WeaponSelectionInfo& currentSelection() const;

    void OnSelectMainWeapon();
    void OnSelectSecondaryWeapon();
    void UpdateUI();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;

private:
    void OpenFor(bool primary);
};

}  // namespace game
