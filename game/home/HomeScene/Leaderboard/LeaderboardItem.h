#pragma once

#include <game/server/UI/ProfileImagePanel.h>

#include <base/Json.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <string>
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

/// A games-won board row.
class LeaderboardItem final : public LeaderboardRow {
public:
    void SetData(const base::Json& row, const SpriteList& backgrounds, const SpriteList& icons);
    void Serialize(engine::Archive& archive) { LeaderboardRow::Serialize(archive); }
};

/// A tournament board row (also the player's own row, shown without sprite lists).
class LeaderboardItemTournament final : public LeaderboardRow {
public:
    base::Json data;
    void SetData(const base::Json& row, const SpriteList* backgrounds, const SpriteList* icons);
    void Serialize(engine::Archive& archive) { LeaderboardRow::Serialize(archive); }
};

/// A winner tile of the tournament board's strip.
class LeaderboardWinnerItem final : public engine::Component {
public:
    engine::Ref<ui::Label> nameLbl;
    engine::Ref<ui::Label> scoreLbl;
    /// May be absent.
    engine::Ref<ui::Label> titleLbl;
    engine::Ref<ProfileImagePanel> profileImagePanel;
    std::string lastUserId;
    std::vector<engine::Ref<engine::SceneObject>> sparksParticles;

    void SetData(const base::Json& row);
    void Serialize(engine::Archive& archive);
};

/// One past tournament of the winners popup, expandable.
class LeaderboardWinnerPopupItem final : public engine::Component {
public:
    engine::Ref<ui::Label> mainTitleLbl;
    engine::Ref<ui::Label> timeLbl;
    engine::Ref<engine::SceneObject> closeBtn;
    engine::Ref<engine::SceneObject> expandBtn;
    engine::Ref<ui::Image> mainBGImage;
    engine::Ref<engine::SpriteAsset> openBg;
    engine::Ref<engine::SpriteAsset> closeBg;
    engine::Ref<engine::SceneObject> winnerContent;
    engine::Ref<ui::Label> seasonWinnerPlayerNameLbl;
    engine::Ref<ProfileImagePanel> seasonWinnerPlayerProfile;
    engine::Ref<ui::Label> weekTitleLbl;
    engine::Ref<engine::SceneObject> weekWinnerContent;
    engine::Ref<engine::SceneObject> weekWinnerPrefab;

    void SetData(const base::Json& tournament);
    void Open();
    void Close();
    void Serialize(engine::Archive& archive);

private:
    void Expand(bool open);
};

/// "0" formatting of a rank or score: a plain decimal.
[[nodiscard]] std::string Decimal(const base::Json& row, std::string_view key);

}  // namespace game
