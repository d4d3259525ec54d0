/*
 * Turns the settings document into the numbers that queueing, matches, lobbies and bot teams run
 * on. Single integers go through IntSetting, which swaps a missing or out-of-range value for a
 * default. The functions hold no state, so a changed document counts from the next call on.
 */
#include "play/Rules.h"

#include <algorithm>

namespace gameserver::play {

// An out-of-range value gives the fallback, not the nearest bound: 25 survival teams with range 2
// to 20 become 4, not 20. The value is checked as 64 bits before it is narrowed to int.
int IntSetting(const Json& doc, const char* key, int fallback, int low, int high) {
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_number_integer()) return fallback;
    const std::int64_t v = doc[key].get<std::int64_t>();
    return v < low || v > high ? fallback : static_cast<int>(v);
}

// Bad entries are skipped one by one, while order and duplicates stay: [3, -1, 3, 1000] gives [3,
// 3].
std::vector<int> QuickMatchMaps(const Json& doc) {
    std::vector<int> out;
    if (doc.is_object() && doc.contains("DeathMatchLevelOptions") && doc["DeathMatchLevelOptions"].is_array()) {
        for (const auto& v : doc["DeathMatchLevelOptions"]) {
            if (v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() < 1000) {
                out.push_back(v.get<int>());
            }
        }
    }
    return out;
}

// Only survival sets the number of teams; the team modes keep the default of matchmaking::Rules.
std::optional<matchmaking::Rules> QueueRules(const Json& doc, const ServerSettings& settings, int mode) {
    matchmaking::Rules rules;
    rules.partialAfter = std::chrono::seconds(settings.partialMatchAfterSeconds);
    switch (mode) {
    case static_cast<int>(match::Mode::DeathMatch):
        rules.teamSize = IntSetting(doc, "DeathMatchMaximumMembers", 5, 1, 5);
        break;
    case static_cast<int>(match::Mode::MineralHunt):
        rules.teamSize = IntSetting(doc, "MineralHuntMaximumMemberInTeam", 5, 1, 5);
        break;
    case static_cast<int>(match::Mode::Survival):
        rules.teamSize = IntSetting(doc, "SurvivalModeMaximumMemberInTeam", 1, 1, 5);
        rules.teams = IntSetting(doc, "SurvivalModeNumberOfTeamInMatch", 4, 2, 20);
        break;
    default:
        return std::nullopt;
    }
    if (match::IsTeamMode(mode) && doc.is_object() && doc.value("DeathMatchIsRandomLevel", false) == true) {
        rules.randomLevels = QuickMatchMaps(doc);
    }
    return rules;
}

// Every mode but mineral hunt takes its duration from the death match key. The last three limits
// come from the server settings, not the document.
match::MatchRules MatchRulesOf(const Json& doc, const ServerSettings& settings, int mode) {
    match::MatchRules rules;
    rules.targetKills = IntSetting(doc, "DeathMatchTargetKill", 10, 1, 1000);
    rules.matchSeconds = mode == static_cast<int>(match::Mode::MineralHunt)
                             ? IntSetting(doc, "MineralHuntMatchTimeInSeconds", 300, 10, 7200)
                             : IntSetting(doc, "DeathMatchTimeInSeconds", 300, 10, 7200);
    rules.maxDamagePerHit = settings.maxDamagePerHit;
    rules.survivalMaxSeconds = settings.survivalMaxSeconds;
    rules.storyGoldMax = settings.storyGoldMaxPerLevel;
    return rules;
}

// Without a lobby list, an empty id gets a built-in lobby with no fee and no prize, while a named
// id finds nothing.
std::optional<Json> LobbyOf(const Json& doc, const std::string& lobbyId) {
    if (!doc.is_object() || !doc.contains("Lobbies") || !doc["Lobbies"].is_array() || doc["Lobbies"].empty()) {
        if (!lobbyId.empty()) return std::nullopt;
        return Json{{"LobbyId", "free"}, {"Name", "Free"}, {"EntryFee", 0}, {"WinAmount", 0}};
    }
    for (const auto& lobby : doc["Lobbies"]) {
        if (!lobby.is_object()) continue;
        // An empty id matches at once, so it takes the first entry that is an object.
        if (lobbyId.empty() || lobby.value("LobbyId", std::string()) == lobbyId) return lobby;
    }
    return std::nullopt;
}

// Modes without a bot key leave the pointer null, which must be tested before the document is
// searched with it.
std::optional<int> BotTeamSize(const Json& doc, int mode) {
    const char* key = mode == static_cast<int>(match::Mode::DeathMatch)    ? "DeathMatchBot"
                      : mode == static_cast<int>(match::Mode::MineralHunt) ? "MineralHuntBot"
                                                                             : nullptr;
    if (key == nullptr || !doc.is_object() || !doc.contains(key) || !doc[key].is_object()) return std::nullopt;
    const Json& bot = doc[key];
    if (bot.value("Status", false) != true) return std::nullopt;
    return IntSetting(bot, "TotalMembersInTeam", 2, 1, 5);
}

}  // namespace gameserver::play
