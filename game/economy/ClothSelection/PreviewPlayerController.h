#pragma once

#include <game/core/LevelScript/WeaponSelectionInfo.h>
#include <game/economy/ClothSelection/ClothManager.h>

#include <base/Json.h>
#include <character/ShooterManager.h>
#include <character/ShooterWeapon.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>

#include <string>

namespace game {

class PlayerEmoteManager;

/// A menu character that does not play: one weapon in the hand, others holstered on the back,
/// weapon skins, emotes and the dissolve look. Its outfit is its `ClothManager`'s. The weapons
/// it shows never talk to the room service. Main loop only.
class PreviewPlayerController final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    /// Where holstered models go: the high holder for weapons drawn from "HighRight" or
    /// "HighLeft", the low one for the others.
    engine::Ref<engine::SceneObject> highWeaponHolder, lowWeaponHolder;
    /// Where a weapon in that hand goes; the hand bones when not set.
    engine::Ref<engine::SceneObject> rightHandler, leftHandler;
    /// The weapon number in hand; -1 for none (a template's other value is equipped at start).
    int currentEquipWeapon = -1;
    std::string playerId;
    engine::Ref<ClothManager> clothManager;
    engine::Ref<kit::ShooterManager> shooterManager;
    engine::Ref<PlayerEmoteManager> playerEmoteManager;
    engine::Ref<kit::ShooterWeapon> primaryWeapon;
    WeaponIdName testWeaponID = WeaponIdName::M416;
    bool isPlayerDissolve = false;

    void EquipPrimaryWeapon(int id, const base::Json& skinData);
    /// Equips after 0.1 s when `id` is not in hand; re-skins the weapon in hand at once otherwise.
    void SetEquipWeapon(int id, const base::Json& skinData);
    void SetHoldingWeapon(int secondaryId, const base::Json& skinData);
    void SetBothAsHoldingWeapon(int primaryId, int secondaryId, const base::Json& skinData);
    void UpdateWeaponSelection(const WeaponSelectionInfo& selection, const base::Json& skinData);
    void UnEquipPrimaryWeapon();
    void UnEquipSecondaryWeapon();
    void UnEquipWeapon();
    void PlayEmoteAnimation(const std::string& animName, float delay);
    void DissolvePlayer(bool dissolve, float animTime);
    /// Re-applies the stored dissolve state at once, so new parts match the look.
    void UpdatePlayerDissolve();
    void ResetPlayerPosition();
    void EquipNextWeapon();

    /// A copy of the agent's menu template under `parent` (unturned, `playerId` set); empty,
    /// with a logged error, when the agent or its template is missing.
    [[nodiscard]] static engine::Ref<PreviewPlayerController> Create(std::string_view agentId,
                                                                     const engine::Ref<engine::SceneObject>& parent);
    /// Dresses the model from a player look and arms it with the look's loadout under
    /// `loadoutKey` ("deathMatchWeapon" or "storyModeWeapon") and its weapon skins.
    void ShowLook(const base::Json& look, std::string_view loadoutKey);
    /// A row's or slot's character: `model` becomes the agent's under `content` (handed to the
    /// content's drag viewer) unless it already is, then is shown; stays empty when the agent's
    /// model cannot be made.
    static void ShowAgentIn(engine::Ref<PreviewPlayerController>& model, const std::string& agentId,
                            const engine::Ref<engine::SceneObject>& content);
    /// Dresses and arms `model` from a look after `ShowAgentIn` with the look's agent, with the
    /// loadout of the current game mode; a look that is no object hides the model.
    static void ShowLookIn(engine::Ref<PreviewPlayerController>& model, const base::Json& look,
                           const engine::Ref<engine::SceneObject>& content);
    /// Places a panel of the enclosing canvas over `pinPoint` as the main camera sees it.
    static void PinOver(const engine::Ref<ui::Rect>& panel, const engine::Ref<engine::SceneObject>& pinPoint);

protected:
    void OnStart() override;

private:
    engine::Routine EquipAfter(int id, base::Json skinData);
    engine::Routine EmoteAfter(std::string animName, float delay);
    void EmptyHolders();
    /// A holstered copy of the weapon in its holder, skinned.
    void PlaceHolding(int id, const base::Json& skinData);
};

}  // namespace game
