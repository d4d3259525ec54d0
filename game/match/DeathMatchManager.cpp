#include <game/match/DeathMatchManager.h>

#include <cstdio>
#include <limits>

namespace game {

namespace {

void Increment(std::int16_t& counter) {
    if (counter < std::numeric_limits<std::int16_t>::max()) ++counter;
}

}  // namespace

void DeathMatchManager::OnCreate() {
    if (!Instance) Instance = engine::Ref<DeathMatchManager>(this);
}

void DeathMatchManager::OnDestroyed() {
    if (Instance.Get() == this) Instance = {};
}

void DeathMatchManager::AddKill(PlayerInfo& row) { Increment(row.totalKill); }

void DeathMatchManager::AddDeath(PlayerInfo& row) { Increment(row.totalDeath); }

void DeathMatchManager::UpdateUiData() {
    teamKills = {0, 0};
    for (PlayerInfo& row : playerInfo) {
        teamKills[row.teamId == 0 ? 0 : 1] += row.totalKill;
        row.killText = std::to_string(row.totalKill);
        // No deaths yet: the ratio is the kill count itself.
        const double ratio = row.totalDeath > 0 ? static_cast<double>(row.totalKill) / row.totalDeath : row.totalKill;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", ratio);
        row.killDeathText = text;
    }
    for (std::size_t team = 0; team < teamKills.size(); ++team) teamKillText[team] = std::to_string(teamKills[team]);
}

}  // namespace game
