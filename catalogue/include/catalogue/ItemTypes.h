/*
 * Fixes the numbers and spellings of the enumerations that catalogue records use, and pairs each
 * one with an EnumTable specialisation. NameOf, FromName and FromNumber walk that table's members
 * array, so an enumerator without an entry there has no name and cannot be read from text or
 * number. A new enumerator therefore needs its table entry and a larger array size in the same
 * change. Some numbers are also used in arithmetic or casts by the catalogue's reader, so
 * renumbering changes more than the stored form.
 */
#pragma once

#include <catalogue/EnumNames.h>

#include <array>

/// The enumerations of the catalogue's records, numbered and named as content and the
/// server's documents write them. Each has its one name table here.
namespace catalogue {

// The five Cloth_ values must stay consecutive and in this order: IsClothing tests them as a
// range, and the reference check adds a clothing slot's position to Cloth_HeadGear.
enum class AssetType {
    DPImage2D = 0, DPBorder2d = 1, Character3D = 2, WeaponSkin = 3, Cloth_HeadGear = 4,
    Cloth_Suit = 5, Cloth_Shirt = 6, Cloth_Pant = 7, Cloth_Gloves = 8, Weapon = 9,
};
/// The currency an item is bought with.
enum class AssetPriceOption { Both = 0, SpaceCoins = 1, GoldCoins = 2, None = 3 };
// ReadItem casts this straight to WeaponKind, so both must keep the same numbers.
enum class WeaponType { PrimaryWeapon = 0, SecondaryWeapon = 1 };
// The numbers have gaps, so 4 or 6, for example, names no member and FromNumber returns nothing
// for it.
enum class WeaponIdName {
    None = -1, Pistol = 0, M416 = 1, AKM = 2, Bucky = 3, Oprator = 5, DartGun = 7,
    SPD = 20, P9 = 21, SPSMG9 = 26, CSRX300 = 28,
};
// Female and Male share their numbers with DBPlayerInfoGender, which lets GenderOf take either
// enumeration as an int.
enum class ClothAllowedType { Female = 0, Male = 1, Both = 2 };
enum class ClothRank { Common = 0, Rare = 1, Epic = 2 };
enum class DBPlayerInfoGender { Female = 0, Male = 1 };
enum class ChestType { Common = 0, Uncommon = 1, Epic = 2, Legendary = 3 };

/// True for the clothing slots (head gear to gloves).
[[nodiscard]] constexpr bool IsClothing(AssetType type) noexcept {
    return type >= AssetType::Cloth_HeadGear && type <= AssetType::Cloth_Gloves;
}

template <> struct EnumTable<AssetType> {
    static constexpr std::array<EnumMember<AssetType>, 10> members{{
        {"DPImage2D", AssetType::DPImage2D}, {"DPBorder2d", AssetType::DPBorder2d},
        {"Character3D", AssetType::Character3D}, {"WeaponSkin", AssetType::WeaponSkin},
        {"Cloth_HeadGear", AssetType::Cloth_HeadGear}, {"Cloth_Suit", AssetType::Cloth_Suit},
        {"Cloth_Shirt", AssetType::Cloth_Shirt}, {"Cloth_Pant", AssetType::Cloth_Pant},
        {"Cloth_Gloves", AssetType::Cloth_Gloves}, {"Weapon", AssetType::Weapon}}};
};
template <> struct EnumTable<AssetPriceOption> {
    static constexpr std::array<EnumMember<AssetPriceOption>, 4> members{{
        {"Both", AssetPriceOption::Both}, {"SpaceCoins", AssetPriceOption::SpaceCoins},
        {"GoldCoins", AssetPriceOption::GoldCoins}, {"None", AssetPriceOption::None}}};
};
template <> struct EnumTable<WeaponType> {
    static constexpr std::array<EnumMember<WeaponType>, 2> members{{
        {"PrimaryWeapon", WeaponType::PrimaryWeapon}, {"SecondaryWeapon", WeaponType::SecondaryWeapon}}};
};
// The array size is written by hand. A size above the number of entries would compile and add an
// entry with an empty name and value 0, so FromName would turn empty text into Pistol.
template <> struct EnumTable<WeaponIdName> {
    static constexpr std::array<EnumMember<WeaponIdName>, 11> members{{
        {"None", WeaponIdName::None}, {"Pistol", WeaponIdName::Pistol}, {"M416", WeaponIdName::M416},
        {"AKM", WeaponIdName::AKM}, {"Bucky", WeaponIdName::Bucky}, {"Oprator", WeaponIdName::Oprator},
        {"DartGun", WeaponIdName::DartGun}, {"SPD", WeaponIdName::SPD}, {"P9", WeaponIdName::P9},
        {"SPSMG9", WeaponIdName::SPSMG9}, {"CSRX300", WeaponIdName::CSRX300}}};
};
template <> struct EnumTable<ClothAllowedType> {
    static constexpr std::array<EnumMember<ClothAllowedType>, 3> members{{
        {"Female", ClothAllowedType::Female}, {"Male", ClothAllowedType::Male}, {"Both", ClothAllowedType::Both}}};
};
template <> struct EnumTable<ClothRank> {
    static constexpr std::array<EnumMember<ClothRank>, 3> members{{
        {"Common", ClothRank::Common}, {"Rare", ClothRank::Rare}, {"Epic", ClothRank::Epic}}};
};
template <> struct EnumTable<DBPlayerInfoGender> {
    static constexpr std::array<EnumMember<DBPlayerInfoGender>, 2> members{{
        {"Female", DBPlayerInfoGender::Female}, {"Male", DBPlayerInfoGender::Male}}};
};
// ReadChests uses the size of this table as the required row count and indexes it by row, so
// entries must follow the numbers from 0 without gaps.
template <> struct EnumTable<ChestType> {
    static constexpr std::array<EnumMember<ChestType>, 4> members{{
        {"Common", ChestType::Common}, {"Uncommon", ChestType::Uncommon}, {"Epic", ChestType::Epic},
        {"Legendary", ChestType::Legendary}}};
};

}  // namespace catalogue
