#pragma once

#include <game/home/HomeScene/Leaderboard/LeaderboardRow.h>

#include <base/Json.h>

namespace engine {
class Archive;
}

namespace game {

/// A tournament board row (also the player's own row, shown without sprite lists).
class LeaderboardItemTournament final : public LeaderboardRow {
public:
    base::Json data;
    void SetData(const base::Json& row, const SpriteList* backgrounds, const SpriteList* icons);
    void Serialize(engine::Archive& archive) { LeaderboardRow::Serialize(archive); }
};

}  // namespace game
