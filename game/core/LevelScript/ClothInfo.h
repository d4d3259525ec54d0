/*
 * Describes one piece of clothing as an item record, adding who may wear it and which image stands
 * for it.
 */
#pragma once

#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/core/LevelScript/DBPlayerInfo.h>

#include <string>

namespace game {

class ClothInfo final : public AssetItemInfo {
public:
    // Unless set otherwise, a record fits only female agents.
    ClothAllowedType clothAllowedType = ClothAllowedType::Female;
    ClothRank clothRank = ClothRank::Common;
    std::string clothPreviewImagePath;
    std::string cloth3DModelPath;
    bool DisableHair = false;

    [[nodiscard]] bool canFitWithPlayer(const DBPlayerInfo& player) const;
    [[nodiscard]] std::string GetPreviewSpritePath() const override { return clothPreviewImagePath; }
};

}  // namespace game
