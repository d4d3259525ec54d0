#pragma once

#include <game/home/HomeScene/Leaderboard/LeaderboardRow.h>

#include <base/Json.h>

namespace engine {
class Archive;
}

namespace game {

/// A games-won board row.
class LeaderboardItem final : public LeaderboardRow {
public:
    void SetData(const base::Json& row, const SpriteList& backgrounds, const SpriteList& icons);
    void Serialize(engine::Archive& archive) { LeaderboardRow::Serialize(archive); }
};

}  // namespace game
