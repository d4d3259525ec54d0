/*
 * Describes a profile picture asset, whose preview is the image path itself, not its object path.
 */
#pragma once

#include <game/core/LevelScript/AssetItemInfo.h>

#include <string>

namespace game {

class ProfileImageInfo final : public AssetItemInfo {
public:
    std::string profileImagePath;
    std::string profileImageObjectPath;

    [[nodiscard]] std::string GetPreviewSpritePath() const override { return profileImagePath; }
};

}  // namespace game
