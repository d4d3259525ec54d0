#pragma once

#include <game/core/LevelScript/AssetItemInfo.h>

#include <memory>
#include <string>
#include <vector>

namespace game {

class DBPlayerInfo final : public AssetItemInfo {
public:
    DBPlayerInfoGender gender = DBPlayerInfoGender::Female;
    std::string playerPrefabPath;
    std::string previewPlayer3dPath;
    std::string botPlayerPrefabPath;
    std::string taglineAudioClipPath;
    std::string previewPlayer2dPath;
    std::string defaultHeadGear, defaultSuit, defaultShirt, defaultPant, defaultGlove;
    std::string defaultEmote;
    std::string mvpEmote;

    /// The records of the non-empty default clothes, head gear to glove.
    [[nodiscard]] std::vector<std::shared_ptr<AssetItemInfo>> GetDefaultClothList() const;
    /// GetDefaultClothList with the agent's own catalogue record last.
    [[nodiscard]] std::vector<std::shared_ptr<AssetItemInfo>> GetDefaultClothListWithPlayerInfo() const;
    [[nodiscard]] std::string GetPreviewSpritePath() const override { return previewPlayer2dPath; }
};

}  // namespace game
