#pragma once

// Forward declarations of the game's most shared types, for headers that only need the names.
namespace game {

class GameManager;
class GameData;
class GameDataAsset;
class GameDataComponent;
class ItemListData;
class AssetItemInfo;
class DBPlayerInfo;
class ClothInfo;
class WeaponInfo;
class WeaponSkinInfo;
class ProfileImageInfo;
class ProfileFrameInfo;
struct WeaponSelectionInfo;
struct PlayerLevelXPInfo;
struct DeathMatchMap;
class Level;
class Mission;
class NotificationManager;
class QXLogFileManager;
class SecureEncryptor;

}  // namespace game
