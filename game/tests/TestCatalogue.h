/*
 * Builds a small game catalogue in memory, so that tests can look up players, clothes and weapons
 * without reading content files. Generic records get an id that doubles as their name, clothes add
 * who may wear them, and the whole is registered before it is handed back. Entries refer to each
 * other by id text, as a player's default suit does, so a renamed id has to change everywhere it
 * is used.
 */
#pragma once

#include <game/core/LevelScript/GameData.h>

#include <memory>
#include <string>

namespace game::test {

template <typename T>
std::shared_ptr<T> Record(std::string id, bool free = true) {
    auto record = std::make_shared<T>();
    record->AssetId = std::move(id);
    record->AssetName = record->AssetId;
    record->IsFree = free;
    return record;
}

inline std::shared_ptr<ClothInfo> Cloth(std::string id, ClothAllowedType allowed = ClothAllowedType::Both,
                                        bool free = true) {
    auto cloth = Record<ClothInfo>(std::move(id), free);
    cloth->clothAllowedType = allowed;
    return cloth;
}

/// A small catalogue registered as this thread's: two agents (the second, "Male_0", with a
/// default suit), clothes, three weapons with skins, a three-row XP table.
inline GameData& MakeTestCatalogue() {
    auto data = std::make_shared<GameData>();
    auto female = Record<DBPlayerInfo>("Female_0");
    female->gender = DBPlayerInfoGender::Female;
    female->defaultShirt = "Shirt_0";
    female->defaultPant = "Pant_0";
    auto male = Record<DBPlayerInfo>("Male_0");
    male->gender = DBPlayerInfoGender::Male;
    male->defaultSuit = "Suit_0";
    male->defaultHeadGear = "Head_0";
    data->players = {female, male};
    data->headGears = {Cloth("Head_0")};
    data->suits = {Cloth("Suit_0"), Cloth("Suit_Female", ClothAllowedType::Female), Cloth("Suit_Locked", ClothAllowedType::Both, false)};
    data->shirts = {Cloth("Shirt_0")};
    data->pants = {Cloth("Pant_0")};
    data->gloves = {Cloth("Glove_0")};
    for (const auto& [id, name] : std::vector<std::pair<WeaponIdName, std::string>>{
             {WeaponIdName::Pistol, "Pistol"}, {WeaponIdName::M416, "M416"}, {WeaponIdName::SPSMG9, "SPSMG9"}}) {
        auto weapon = Record<WeaponInfo>("Weapon_" + name);
        weapon->weaponId = id;
        data->weaponList.push_back(weapon);
        // Each weapon gets a matching item whose id is the number of its weapon id, so the two
        // lists can be joined.
        ItemListEntry item;
        item.id = static_cast<int>(id);
        item.name = name;
        item.iconPath = "Icons/" + name;
        data->itemListData.push_back(item);
    }
    // The skins cover three states: not free but unlocked, not free and still locked, and free.
    auto skinOwned = Record<WeaponSkinInfo>("Skin_M416_Gold", false);
    skinOwned->weaponId = WeaponIdName::M416;
    skinOwned->IsUnlock = true;
    auto skinLocked = Record<WeaponSkinInfo>("Skin_M416_Red", false);
    skinLocked->weaponId = WeaponIdName::M416;
    auto skinPistol = Record<WeaponSkinInfo>("Skin_Pistol_Blue");
    skinPistol->weaponId = WeaponIdName::Pistol;
    data->weaponSkinInfos = {skinLocked, skinOwned, skinPistol};
    data->profileImages = {Record<ProfileImageInfo>("profileImage0")};
    data->profileFrames = {Record<ProfileFrameInfo>("profileFrame0")};
    data->playerLevelXPInfos = {{"Rookie", 100, {"Suit_0"}, 10, 5}, {"Private", 200, {}, 20, 0}, {"Corporal", 300, {}, 30, 7}};
    // The local pointer ends with this function, so the returned reference stays valid only while
    // the registration keeps the catalogue alive.
    GameData::Register(data);
    return *data;
}

}  // namespace game::test
