#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace game {

/// One player's row of the team scoreboard.
struct PlayerInfo {
    std::int32_t actId = 0;  ///< the player's actor number in the room
    std::int64_t teamId = 0;
    std::int16_t totalKill = 0;
    std::int16_t totalDeath = 0;
    /// What the row's labels show: kills, and kills to deaths.
    std::string killText;
    std::string killDeathText;
};

/// The death-match mode's team scoreboard, as far as the player sync changes it. One per
/// match scene (`Instance`). Main loop only.
class DeathMatchManager : public engine::Component {
public:
    static inline thread_local engine::Ref<DeathMatchManager> Instance;

    std::vector<PlayerInfo> playerInfo;
    /// Kills of team 0 and of every other team, as last computed.
    std::array<std::int32_t, 2> teamKills{};
    std::array<std::string, 2> teamKillText;

    /// One more kill or death on a row, held at the counter's top.
    static void AddKill(PlayerInfo& row);
    static void AddDeath(PlayerInfo& row);
    /// Recomputes both teams' kill totals from `playerInfo` and refreshes every row's labels.
    virtual void UpdateUiData();

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~DeathMatchManager() override = default;
};

}  // namespace game
