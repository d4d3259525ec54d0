/*
 * Swaps the visible weapon body between the default model and one cloned skin model. setSkinData
 * finds the skin id under the weapon's number and passes it to the virtual setSkin, so a
 * subclass's extra work runs on that path too. setSkin resolves the new model before it removes
 * the old copy, then shows either the default or a new clone standing in its place.
 */
#include <game/economy/ClothSelection/WeaponSkinManager.h>

#include <game/core/EnumNames.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/WeaponSkinInfo.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>

namespace game {

void WeaponSkinManager::Serialize(engine::Archive& a) {
    a.Field("weaponIdName", weaponIdName);
    a.Field("defultSkinObject", defultSkinObject);
}

void WeaponSkinManager::setSkinData(const base::Json& skinData) {
    const std::string key = std::to_string(static_cast<int>(weaponIdName));
    if (const base::Json* entry = skinData.is_object() ? base::json::Find(skinData, key) : nullptr) {
        setSkin(base::json::ValueText(*entry));
        return;
    }
    base::Log::Info("weapon.skin", "Key not found---------------> " + std::string(EnumName(weaponIdName)) +
                                       " data : " + (skinData.is_null() ? std::string() : skinData.dump()));
}

void WeaponSkinManager::setSkin(const std::string& skinId) {
    engine::Ref<engine::SceneObject> model;
    for (const auto& info : GameData::intance().weaponSkinInfos) {
        if (!info || info->AssetId != skinId) continue;
        if (!info->weapon3dObjectPath.empty()) model = ABResources::Load<engine::SceneObject>(info->weapon3dObjectPath);
        // The first entry with this id decides, even when it has no model path; the default model
        // is shown then.
        break;
    }
    if (currentSkinObject) {
        // Gone at once, so two skins in one frame never show together.
        engine::DestroyNow(currentSkinObject);
        currentSkinObject = {};
    }
    if (!model) {
        if (defultSkinObject) defultSkinObject->SetActive(true);
        return;
    }
    const engine::Ref<engine::SceneObject> place = defultSkinObject ? defultSkinObject : Owner();
    // The copy becomes a sibling of the default model, not its child, because a child would
    // disappear along with the hidden default. With no default, the owner serves as both place and
    // parent.
    const engine::Ref<engine::SceneObject> parent = defultSkinObject ? defultSkinObject->GetTransform().Parent() : Owner();
    if (defultSkinObject) defultSkinObject->SetActive(false);
    currentSkinObject = engine::Clone(model, place->GetTransform().Position(), place->GetTransform().Rotation(), parent);
    if (currentSkinObject) currentSkinObject->SetActive(true);
}

}  // namespace game
