/*
 * Describes a skin tied to one weapon by weaponId; its preview is the image path, not the 3D
 * object path.
 */
#pragma once

#include <game/core/LevelScript/AssetItemInfo.h>

#include <string>

namespace game {

class WeaponSkinInfo final : public AssetItemInfo {
public:
    WeaponIdName weaponId = WeaponIdName::M416;
    std::string weapon3dPreviewImagePath;
    std::string weapon3dObjectPath;

    [[nodiscard]] std::string GetPreviewSpritePath() const override { return weapon3dPreviewImagePath; }
};

}  // namespace game
