/*
 * Describes a profile frame asset, whose preview picture is the frame's own path, not its object
 * path.
 */
#pragma once

#include <game/core/LevelScript/AssetItemInfo.h>

#include <string>

namespace game {

class ProfileFrameInfo final : public AssetItemInfo {
public:
    std::string profileFramePath;
    std::string profileFrameObjectPath;

    [[nodiscard]] std::string GetPreviewSpritePath() const override { return profileFramePath; }
};

}  // namespace game
