#pragma once

#include <game/core/GameManager.h>

#include <base/Json.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <engine/core/Ref.h>

#include <cstdint>
#include <string>

namespace engine {
class Archive;
class SceneObject;
class SpriteAsset;
}  // namespace engine
namespace ui {
class Label;
}

namespace game {

class ProfileImagePanel;

/// One player's row of a score board: avatar, name, kills, deaths, minerals and the best
/// player's badge. The own row is written in yellow.
class ScoreBoardItem final : public engine::Component {
public:
    engine::Ref<ProfileImagePanel> profileImage;
    engine::Ref<ui::Label> playerName;
    engine::Ref<ui::Label> killCount;
    engine::Ref<ui::Label> deathCount;
    engine::Ref<ui::Label> mineralCount;
    engine::Ref<engine::SpriteAsset> winnerTeamMVP;
    /// The badge; optional.
    engine::Ref<engine::SceneObject> mvpObject;
    /// The mineral column, shown in mineral hunt only; optional.
    engine::Ref<engine::SceneObject> mineralObject;
    std::string userId;

    /// Fills the row from a match record ("UserId", "Name", the avatar keys, "IsMvp",
    /// "EnemyKill", "DeathCount", "MineralPointIds" or "Extra"."MineralPointCount").
    void SetupUI(const base::Json& data, GameMode gameMode);
    /// The three counts, at least two digits each.
    void UpdateCount(std::int64_t kill, std::int64_t death, std::int64_t mineral);
    void SetAsMVP(bool isMVP);
    /// A count as the boards show it: at least two digits ("00", "07", "123").
    [[nodiscard]] static std::string CountText(std::int64_t value);

    void Serialize(engine::Archive& archive);
};

}  // namespace game
