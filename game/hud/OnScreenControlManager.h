#pragma once

#include <game/hud/OnScreenControlInventory.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/player/MP_vThrowManager.h>

#include <character/CharacterController.h>
#include <character/ItemManager.h>
#include <character/ParachuteController.h>
#include <character/ShooterManager.h>
#include <character/ShooterMeleeInput.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

#include <vector>

namespace engine {
class Archive;
class SceneObject;
class SpriteAsset;
}  // namespace engine
namespace kit {
class CharacterController;
class ItemManager;
class ParachuteController;
class ShooterManager;
class ShooterMeleeInput;
}  // namespace kit
namespace ui {
class Canvas;
class Image;
}  // namespace ui

namespace game {

class MP_vThrowManager;
class OnScreenControlInventory;
class PlayerControllerParent;

/// Which touch controls show and which of the character's inputs listen, derived every time
/// from the switches (everything off, mini map off, tutorial step) and the local player's state
/// (dead, parachute, gun, throwable). Keeps no history. Main loop only.
class OnScreenControlManager final : public engine::Component {
public:
    /// Other HUD objects: shown unless everything is off or the player spectates.
    std::vector<engine::Ref<engine::SceneObject>> otherUIControll;
    engine::Ref<engine::SceneObject> jump;
    engine::Ref<engine::SceneObject> crouch;
    engine::Ref<engine::SceneObject> analog;
    engine::Ref<engine::SceneObject> healthBar;
    engine::Ref<engine::SceneObject> minimap;
    engine::Ref<engine::SceneObject> shoot;
    engine::Ref<engine::SceneObject> shoot2;
    engine::Ref<engine::SceneObject> reload;
    engine::Ref<engine::SceneObject> scopeView;
    engine::Ref<ui::Image> shootIcon;
    engine::Ref<ui::Image> shootIcon2;
    engine::Ref<engine::SpriteAsset> shootSprite;
    engine::Ref<engine::SpriteAsset> nedSprite;
    engine::Ref<engine::SpriteAsset> smokeSprite;
    engine::Ref<ui::Image> jumpIcon;
    engine::Ref<engine::SpriteAsset> jumpSprite;
    engine::Ref<engine::SpriteAsset> parachuteSprite;
    engine::Ref<engine::SceneObject> specialAction;
    /// Bound by `UpdateLocalPlayer`.
    engine::Ref<PlayerControllerParent> localPlayer;
    engine::Ref<kit::CharacterController> tpController;
    engine::Ref<kit::ShooterMeleeInput> shooterMeleeInput;
    engine::Ref<kit::ShooterManager> shooterManager;
    engine::Ref<kit::ItemManager> itemManager;
    engine::Ref<MP_vThrowManager> throwManager;
    engine::Ref<kit::ParachuteController> parachuteController;
    engine::Ref<ui::Canvas> aimUiCanvas;
    engine::Ref<OnScreenControlInventory> inventoryControls;
    /// A desktop build hides the touch buttons but keeps their inputs.
    bool isPcBuild = false;

    [[nodiscard]] bool isAutoShootEnabled() const noexcept { return _isAutoShootEnabled; }
    void isAutoShootEnabled(bool value);
    [[nodiscard]] bool disableMinimap() const noexcept { return _disableMinimap; }
    void disableMinimap(bool value);
    [[nodiscard]] bool disableAllControll() const noexcept { return _disableAllControll; }
    void disableAllControll(bool value);
    [[nodiscard]] int currentTutorialPart() const noexcept { return _currentTutorialPart; }
    void currentTutorialPart(int value);

    /// The player's state as the rules read it.
    [[nodiscard]] bool isDead() const;
    [[nodiscard]] bool isEquipGun() const;
    [[nodiscard]] bool isEquipNed() const;
    [[nodiscard]] bool isUsingParachute() const;
    [[nodiscard]] bool isTravelInPlane() const;
    [[nodiscard]] bool canParachuteJump() const;
    [[nodiscard]] bool isSpecialActionEnable() const;

    /// Binds the level's local player and its parts, listens to its state changes, then
    /// recomputes.
    void UpdateLocalPlayer();
    void UpdateControlls();
    void UpdateControllsDelay(float delay);

    void SetSpecialActionControl(bool b);
    void SetHealthBarUI(bool b);
    void SetAimCanvasUI(bool b);
    void SetJumpControl(bool b);
    void SetCrouchControl(bool b);
    void SetAnalogControl(bool b);
    void SetMinimapControl(bool b);
    void SetShootControl(bool b);
    void SetReloadControl(bool b);
    void SetScopeViewControl(bool b);
    void SetInventoryControl(bool b);
    void SetGun1Control(bool b);
    void SetGun2Control(bool b);
    void SetNedControl(bool b);
    void SetCameraControl(bool b);
    void SetGun1ControlInputOnly(bool b);
    void SetGun2ControlInputOnly(bool b);

    void Serialize(engine::Archive& archive);

protected:
    void OnDestroyed() override;

private:
    /// Shown on touch builds only.
    void ShowTouch(const engine::Ref<engine::SceneObject>& control, bool b) const;
    void SlotInput(std::size_t slot, bool b);

    bool _isAutoShootEnabled = false;
    bool _disableMinimap = false;
    bool _disableAllControll = false;
    int _currentTutorialPart = 0;
};

}  // namespace game
