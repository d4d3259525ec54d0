#pragma once

#include <game/server/UI/ProfileImagePanel.h>

#include <base/Json.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

using SpriteList = std::vector<engine::Ref<engine::SpriteAsset>>;

/// The fields every leaderboard row shows: background, rank icon or number, name, score and
/// picture, with the top three's sparks.
class LeaderboardRow : public engine::Component {
public:
    engine::Ref<ui::Image> bgImage;
    engine::Ref<ui::Image> IconImage;
    engine::Ref<ui::Label> rankLbl;
    engine::Ref<ui::Label> nameLbl;
    engine::Ref<ui::Label> scoreLbl;
    engine::Ref<ProfileImagePanel> profileImagePanel;
    std::string lastUserId;
    std::vector<engine::Ref<engine::SceneObject>> sparksParticles;

    void Serialize(engine::Archive& archive);

protected:
    /// The background at rank - 1 (clamped) when `backgrounds` is given.
    void ShowBackground(std::int64_t rank, const SpriteList* backgrounds) const;
    /// Ranks 1 to 3 show their icon and sparks instead of the number.
    void ShowTopThree(std::int64_t rank, const SpriteList& icons) const;
    void ShowPicture(const base::Json& row) const;
};

/// "0" formatting of a rank or score: a plain decimal.
[[nodiscard]] std::string Decimal(const base::Json& row, std::string_view key);

/// Sets a board label's text; an absent label is left alone.
void ShowBoardText(const engine::Ref<ui::Label>& label, const std::string& text);

}  // namespace game
