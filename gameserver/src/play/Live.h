#pragma once

#include "match/MatchCore.h"
#include <gameserver/Matchmaker.h>
#include "party/Parties.h"
#include "play/Card.h"

#include <gameserver/MatchRoster.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace gameserver::play {

/// What players do together, live on the logic strand: parties, the queue, matches and the
/// subscriptions of custom rooms. Nothing here survives a restart; matches' results do.
struct Live {
    Live();

    party::Parties parties;
    matchmaking::Matchmaker matchmaker;
    std::map<std::string, std::shared_ptr<match::Match>> matches;  ///< by room id
    std::map<std::string, std::string> matchOf;                    ///< user -> room id (not left)
    std::map<std::string, PlayerCard> cards;                       ///< last authenticated card per user
    std::map<std::string, std::set<std::string>> roomSubscribers;  ///< custom room code -> users
    std::map<std::string, base::UtcTime> afterMatchSince;
    std::map<std::string, base::UtcTime> offlineSince;                 ///< party members without a session
    std::shared_ptr<MatchRoster> roster = std::make_shared<MatchRoster>();
    std::mt19937_64 random;
    Json settings = Json::object();  ///< the settings document as last read from storage
    int ticks = 0;

    [[nodiscard]] std::uint64_t Random() { return random(); }
    [[nodiscard]] std::shared_ptr<match::Match> MatchOf(const std::string& userId) const;
    [[nodiscard]] std::shared_ptr<match::Match> Find(const std::string& roomId) const;
};

}  // namespace gameserver::play
