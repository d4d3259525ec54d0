/*
 * Builds and drives the menu character: a copy of an agent's preview model, dressed through its
 * ClothManager, with one weapon in the hand and others hanging in a high and a low holder.
 * ShowLookIn is the widest entrance: it picks or creates the character through ShowAgentIn and
 * Create, then ShowLook applies clothes and loadout from a JSON look. The weapon in the hand is
 * tracked by primaryWeapon and currentEquipWeapon, which is -1 for an empty hand; holstered
 * weapons are known just as children of their holders. Methods that add models finish with
 * UpdatePlayerDissolve, so that new parts take on the current dissolve state.
 */
#include <game/economy/ClothSelection/PreviewPlayerController.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/DBPlayerInfo.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/WeaponInfo.h>
#include <game/economy/ClothSelection/Weapon3dPreview.h>
#include <game/economy/ClothSelection/WeaponSkinManager.h>
#include <game/multiplayer/Objects/Shooter/MP_ShooterWeapon.h>
#include <game/player/PlayerEmoteManager.h>
#include <game/player/PlayerShaderEffect.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>
#include <engine/render/RenderComponents.h>
#include <engine/ui/Canvas.h>
#include <character/ShooterMeleeInput.h>

namespace game {

namespace {

constexpr std::string_view kLog = "preview";

// Decides the holder in PlaceHolding: these two exact names lead to the high one, and other
// values, an empty one included, to the low one.
bool DrawnHigh(const std::string& equipAnimation) { return equipAnimation == "HighRight" || equipAnimation == "HighLeft"; }

/// The first humanoid bone of that name under the character.
engine::Ref<engine::SceneObject> BoneNamed(const engine::Ref<engine::SceneObject>& root, std::string_view name) {
    engine::Ref<engine::SceneObject> found;
    root->VisitTree(true, [&](const engine::SceneObject& at) {
        // Returning true continues the walk and false ends it, so the first match is the one kept.
        if (at.Name() != name) return true;
        found = engine::Ref<engine::SceneObject>(const_cast<engine::SceneObject*>(&at));
        return false;
    });
    return found;
}

/// A look keeps each loadout as JSON text; an object is taken as it is.
WeaponSelectionInfo LoadoutOf(const base::Json& value) {
    if (value.is_string()) {
        // Text that does not parse is replaced by an empty object, so a damaged loadout is read
        // like one without entries.
        return WeaponSelectionInfo::FromJson(base::json::TryParse(value.get<std::string>()).value_or(base::Json::object()));
    }
    return WeaponSelectionInfo::FromJson(value);
}

void Skin(const engine::Ref<engine::SceneObject>& model, const base::Json& skinData) {
    // A missing model, or one without a WeaponSkinManager, is passed over silently, so callers
    // need not check.
    if (const auto skins = model ? model->FindInChildren<WeaponSkinManager>(true) : engine::Ref<WeaponSkinManager>()) {
        skins->setSkinData(skinData);
    }
}

}  // namespace

void PreviewPlayerController::Serialize(engine::Archive& a) {
    a.Field("highWeaponHolder", highWeaponHolder);
    a.Field("lowWeaponHolder", lowWeaponHolder);
    a.Field("rightHandler", rightHandler);
    a.Field("leftHandler", leftHandler);
    a.Field("currentEquipWeapon", currentEquipWeapon);
    a.Field("clothManager", clothManager);
    a.Field("testWeaponID", testWeaponID);
}

void PreviewPlayerController::OnStart() {
    shooterManager = Get<kit::ShooterManager>();
    playerEmoteManager = Get<PlayerEmoteManager>();
    // Authored references win; the searches here fill just those left empty.
    if (!clothManager) clothManager = FindInChildren<ClothManager>(true);
    if (!rightHandler) rightHandler = BoneNamed(Owner(), "RightHand");
    if (!leftHandler) leftHandler = BoneNamed(Owner(), "LeftHand");
    if (const auto input = Get<kit::ShooterMeleeInput>()) input->lockShooterInput = true;
    if (currentEquipWeapon != -1) {
        const int id = currentEquipWeapon;
        // The archived id names a weapon that has not been created yet. It is reset first so that,
        // if no model is found, the field says the hand is empty; otherwise SetEquipWeapon would
        // later take the same id for already equipped.
        currentEquipWeapon = -1;
        EquipPrimaryWeapon(id, GameData::intance().GetWeaponSkinData());
    }
    if (const auto effect = Get<PlayerShaderEffect>()) effect->LoadGameDataSetting(true);
}

void PreviewPlayerController::EquipPrimaryWeapon(int id, const base::Json& skinData) {
    const std::optional<ItemListEntry> item = GameData::intance().GetItem(id);
    // The model is loaded before the old weapon is touched, so an unknown id or a failed load
    // leaves the character holding what it had. An unknown id is not logged here; an item without
    // a model is.
    const engine::Ref<engine::SceneObject> model =
        item && !item->modelPath.empty() ? ABResources::Load<engine::SceneObject>(item->modelPath) : engine::Ref<engine::SceneObject>();
    if (item && !model) base::Log::Error(kLog, "no model for weapon " + std::to_string(id) + " at " + item->modelPath);
    if (model) {
        // Has to come before the new id is stored below, because it sets currentEquipWeapon back
        // to -1.
        UnEquipPrimaryWeapon();
        // The hand of a menu character; no flag in the item list sends a gun to the left hand.
        const engine::Ref<engine::SceneObject> hand = rightHandler ? rightHandler : Owner();
        const engine::Ref<engine::SceneObject> copy = engine::Clone(model, hand);
        // The menu weapon never talks to the room service: its networked part goes at once.
        if (const auto networked = copy->Get<MP_ShooterWeapon>()) copy->RemoveComponentNow(networked);
        copy->SetActive(true);
        engine::Transform& t = copy->GetTransform();
        t.SetLocalPosition(glm::vec3(0.0f));
        t.SetLocalEulerAngles(glm::vec3(0.0f));
        t.SetLocalScale(glm::vec3(1.0f));
        primaryWeapon = copy->Get<kit::ShooterWeapon>();
        currentEquipWeapon = id;
        if (shooterManager) shooterManager->rightWeapon = primaryWeapon;
        Skin(copy, skinData);
    }
    UpdatePlayerDissolve();
}

void PreviewPlayerController::UnEquipPrimaryWeapon() {
    currentEquipWeapon = -1;
    // The object is reached through primaryWeapon, so it is destroyed before that reference is
    // cleared. The shooter manager's reference goes too, or it would still name the destroyed
    // weapon.
    if (primaryWeapon) engine::DestroyNow(primaryWeapon->Owner());
    primaryWeapon = {};
    if (shooterManager) shooterManager->rightWeapon = {};
}

// No list of holstered weapons is kept, so this also removes a primary weapon that
// SetBothAsHoldingWeapon has put in a holder.
void PreviewPlayerController::UnEquipSecondaryWeapon() { EmptyHolders(); }

void PreviewPlayerController::UnEquipWeapon() {
    UnEquipPrimaryWeapon();
    UnEquipSecondaryWeapon();
}

void PreviewPlayerController::EmptyHolders() {
    for (const auto& holder : {highWeaponHolder, lowWeaponHolder}) {
        if (!holder) continue;
        // Whatever hangs under a holder is destroyed, so nothing permanent may be placed there.
        for (const auto& child : holder->GetTransform().Children()) engine::DestroyNow(child);
    }
}

// Hangs one weapon in a holder without emptying it; callers run EmptyHolders first, which lets
// SetBothAsHoldingWeapon call this twice and keep both weapons.
void PreviewPlayerController::PlaceHolding(int id, const base::Json& skinData) {
    const std::shared_ptr<WeaponInfo> info = GameData::intance().GetWeaponInfo(static_cast<WeaponIdName>(id));
    if (!info) {
        base::Log::Warning(kLog, "no weapon " + std::to_string(id) + " to holster");
        return;
    }
    const std::optional<ItemListEntry> item = GameData::intance().GetItem(id);
    // The weapon record supplies the model and the item list supplies the holder; a weapon with no
    // item entry goes to the low one.
    const engine::Ref<engine::SceneObject> holder = item && DrawnHigh(item->equipAnimation) ? highWeaponHolder : lowWeaponHolder;
    const engine::Ref<engine::SceneObject> model = ABResources::Load<engine::SceneObject>(info->weaponHoldingPrefab);
    if (!holder || !model) {
        base::Log::Error(kLog, "weapon " + std::to_string(id) + " has no holster or no holstered model");
        return;
    }
    const engine::Ref<engine::SceneObject> copy = engine::Clone(model, Owner());
    copy->GetTransform().SetParent(holder, false);
    // The quaternion takes w first, so 1, 0, 0, 0 is no rotation. Position and rotation are set
    // after SetParent because they are relative to the holder.
    copy->GetTransform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    copy->GetTransform().SetLocalPosition(glm::vec3(0.0f));
    copy->SetActive(true);
    Skin(copy, skinData);
}

void PreviewPlayerController::SetHoldingWeapon(int secondaryId, const base::Json& skinData) {
    EmptyHolders();
    PlaceHolding(secondaryId, skinData);
    UpdatePlayerDissolve();
}

void PreviewPlayerController::SetBothAsHoldingWeapon(int primaryId, int secondaryId, const base::Json& skinData) {
    // The hand is emptied as well, since both weapons are shown holstered. They share a holder
    // when their equip animations lead to the same one.
    UnEquipPrimaryWeapon();
    EmptyHolders();
    PlaceHolding(primaryId, skinData);
    PlaceHolding(secondaryId, skinData);
    UpdatePlayerDissolve();
}

void PreviewPlayerController::SetEquipWeapon(int id, const base::Json& skinData) {
    // A new id is equipped by a delayed routine, while the id already held just gets its skin
    // again. With 3 in the hand, a call with 3 reskins it at once and a call with 7 starts the
    // routine; currentEquipWeapon stays 3 until that routine equips the new weapon.
    if (id != currentEquipWeapon) {
        StartRoutine(EquipAfter(id, skinData));
    } else if (primaryWeapon) {
        Skin(primaryWeapon->Owner(), skinData);
    }
    UpdatePlayerDissolve();
}

// The skin data is taken by value because the routine goes on after the caller has returned; a
// reference could by then point at a destroyed object.
engine::Routine PreviewPlayerController::EquipAfter(int id, base::Json skinData) {
    co_await engine::Seconds(0.1);
    EquipPrimaryWeapon(id, skinData);
}

void PreviewPlayerController::UpdateWeaponSelection(const WeaponSelectionInfo& selection, const base::Json& skinData) {
    // The primary weapon may arrive 0.1 seconds later than the holstered one, as SetEquipWeapon
    // delays a change while SetHoldingWeapon acts at once.
    SetEquipWeapon(static_cast<int>(selection.primaryWeaponId), skinData);
    SetHoldingWeapon(static_cast<int>(selection.secondaryWeaponId), skinData);
}

void PreviewPlayerController::PlayEmoteAnimation(const std::string& animName, float delay) {
    StartRoutine(EmoteAfter(animName, delay));
}

// The name is a copy for the same reason as the skin data in EquipAfter: it is read after the
// wait.
engine::Routine PreviewPlayerController::EmoteAfter(std::string animName, float delay) {
    co_await engine::Seconds(delay);
    if (playerEmoteManager) playerEmoteManager->PlayEmoteAnimationLocal(animName);
}

void PreviewPlayerController::DissolvePlayer(bool dissolve, float animTime) {
    // Stored before the effect is looked up, so the wanted state is remembered even on a model
    // without the effect.
    isPlayerDissolve = dissolve;
    const auto effect = Get<PlayerShaderEffect>();
    if (!effect) return;
    if (dissolve) {
        effect->Dissolve(animTime);
    } else {
        effect->DissolveToNormal(animTime);
    }
}

// Applies the remembered state again with an animation time of zero, for parts that were added
// after the last DissolvePlayer.
void PreviewPlayerController::UpdatePlayerDissolve() { DissolvePlayer(isPlayerDissolve, 0.0f); }

void PreviewPlayerController::ResetPlayerPosition() { Owner()->GetTransform().SetLocalPosition(glm::vec3(0.0f)); }

// Returns an empty Ref for an unknown agent, a model that does not load, or a model without this
// component; callers have to check.
engine::Ref<PreviewPlayerController> PreviewPlayerController::Create(std::string_view agentId,
                                                                    const engine::Ref<engine::SceneObject>& parent) {
    const std::shared_ptr<DBPlayerInfo> agent = GameData::intance().GetPlayerInfoById(agentId);
    const engine::Ref<engine::SceneObject> model =
        agent ? ABResources::Load<engine::SceneObject>(agent->previewPlayer3dPath) : engine::Ref<engine::SceneObject>();
    if (!model) {
        base::Log::Error(kLog, "no menu model for agent " + std::string(agentId));
        return {};
    }
    const engine::Ref<engine::SceneObject> copy = engine::Clone(model, parent);
    copy->SetActive(true);
    copy->GetTransform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    const engine::Ref<PreviewPlayerController> preview = copy->Get<PreviewPlayerController>();
    if (!preview) {
        base::Log::Error(kLog, "the menu model of agent " + std::string(agentId) + " is no preview character");
        // The copy already hangs under the parent, so it is removed before giving up, or a
        // character that nobody controls would stay on the screen.
        engine::DestroyNow(copy);
        return {};
    }
    // ShowAgentIn compares this id to tell whether the character on show can be reused.
    preview->playerId = agent->AssetId;
    return preview;
}

void PreviewPlayerController::ShowLook(const base::Json& look, std::string_view loadoutKey) {
    if (clothManager) clothManager->UpdateClothData(look);
    UpdatePlayerDissolve();
    const base::Json* loadout = base::json::Find(look, loadoutKey);
    // A look without this loadout key falls back to a default WeaponSelectionInfo; missing skin
    // data is likewise no reason to stop.
    UpdateWeaponSelection(loadout ? LoadoutOf(*loadout) : WeaponSelectionInfo{},
                          base::json::GetObject(look, "WeaponSkinData"));
}

void PreviewPlayerController::ShowAgentIn(engine::Ref<PreviewPlayerController>& model, const std::string& agentId,
                                          const engine::Ref<engine::SceneObject>& content) {
    // The caller's reference is replaced in place. If it already shows "Male_0" and "Male_0" is
    // asked for, the character is kept and just switched on; for another agent the old one is
    // destroyed first, so a failed Create leaves the reference empty.
    if (!model || model->playerId != agentId) {
        if (model) engine::DestroyNow(model->Owner());
        model = Create(agentId, content);
        if (!model) return;
        // The viewer is told just when a new character was made, since its former model has been
        // destroyed.
        if (const auto viewer = content ? content->Get<Weapon3dPreview>() : engine::Ref<Weapon3dPreview>()) {
            viewer->UpdateModel(model->Owner());
        }
    }
    // A kept character may have been hidden by ShowLookIn, which switches it off for a look that
    // is no object.
    model->Owner()->SetActive(true);
}

void PreviewPlayerController::ShowLookIn(engine::Ref<PreviewPlayerController>& model, const base::Json& look,
                                         const engine::Ref<engine::SceneObject>& content) {
    if (!look.is_object()) {
        if (model) model->Owner()->SetActive(false);
        return;
    }
    ShowAgentIn(model, base::json::GetValueText(look, "currentPlayerId"), content);
    if (!model) return;
    // The game mode chooses which of the look's two loadouts is shown; modes other than StoryMode
    // use the death match one.
    model->ShowLook(look, GameManager::currentGameMode() == GameMode::StoryMode ? "storyModeWeapon" : "deathMatchWeapon");
}

void PreviewPlayerController::PinOver(const engine::Ref<ui::Rect>& panel, const engine::Ref<engine::SceneObject>& pinPoint) {
    if (!pinPoint || !panel) return;
    const engine::Ref<engine::Camera> camera = engine::Camera::Main();
    const engine::Ref<ui::Canvas> canvas = panel->FindInParents<ui::Canvas>(true);
    if (!camera || !canvas) return;
    const glm::vec3 viewport = camera->Placed().WorldToViewportPoint(pinPoint->GetTransform().Position());
    const engine::Ref<ui::Rect> canvasRect = canvas->Get<ui::Rect>();
    const glm::vec2 size = canvasRect ? canvasRect->Size() : glm::vec2(0.0f);
    // Viewport coordinates run from 0 to 1 from a corner, while this result is measured from the
    // canvas centre, so the panel has to be anchored there. On a 1920 by 1080 canvas the viewport
    // point 0.75, 0.5 gives 1440 - 960 = 480 and 540 - 540 = 0.
    panel->SetAnchoredPosition({viewport.x * size.x - size.x / 2, viewport.y * size.y - size.y / 2});
}

// Equips the weapon set in testWeaponID; it does not step through a list, so repeated calls with
// the same value just renew the skin once that weapon is held.
void PreviewPlayerController::EquipNextWeapon() {
    SetEquipWeapon(static_cast<int>(testWeaponID), GameData::intance().GetWeaponSkinData());
}

}  // namespace game
