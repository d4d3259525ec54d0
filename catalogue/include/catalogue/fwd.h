/*
 * Lets a header name the catalogue's types without including their definitions; Gender and
 * WeaponKind repeat the int underlying type that their definitions state.
 */
#pragma once

// Forward declarations of the catalogue's public types.
namespace catalogue {

class Catalogue;
struct CatalogueItem;
struct XpLevelRow;
struct ChestRow;
struct ItemListEntry;
struct AssetItemRecord;
template <typename E>
struct EnumMember;
template <typename E>
struct EnumTable;
enum class AssetType;
enum class AssetPriceOption;
enum class WeaponType;
enum class WeaponIdName;
enum class ClothAllowedType;
enum class ClothRank;
enum class DBPlayerInfoGender;
enum class ChestType;
enum class Gender : int;
enum class WeaponKind : int;

}  // namespace catalogue
