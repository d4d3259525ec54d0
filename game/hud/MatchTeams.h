#pragma once

#include <game/core/GameManager.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Json.h>

#include <vector>

namespace game {

/// The match's player records split into the local player's team and the others, each in the
/// server's order. The records stay in `PartyManager.currentPlayerData`; read them before it
/// changes.
struct MatchTeams {
    std::vector<const base::Json*> own;
    std::vector<const base::Json*> others;

    [[nodiscard]] static MatchTeams FromRecords() {
        MatchTeams teams;
        if (!PartyManager::instance || !PartyManager::instance->currentPlayerData.is_array()) return teams;
        for (const base::Json& record : PartyManager::instance->currentPlayerData) {
            if (!record.is_object()) continue;
            (base::json::GetInt64(record, "TeamId", -1) == GameManager::MyTeamId ? teams.own : teams.others).push_back(&record);
        }
        return teams;
    }
};

}  // namespace game
