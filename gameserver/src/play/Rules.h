#pragma once

#include "match/MatchCore.h"
#include <gameserver/Matchmaker.h>

#include <gameserver/Reply.h>
#include <gameserver/Settings.h>

#include <optional>
#include <string>

namespace gameserver::play {

/// Readers of the settings document's match numbers. Each falls back to the client's own
/// default when the document lacks a value or holds one out of range.
[[nodiscard]] int IntSetting(const Json& doc, const char* key, int fallback, int low, int high);
/// How the queue cuts matches of a mode; nullopt for story (never queued) and unknown modes.
[[nodiscard]] std::optional<matchmaking::Rules> QueueRules(const Json& doc, const ServerSettings& settings, int mode);
[[nodiscard]] match::MatchRules MatchRulesOf(const Json& doc, const ServerSettings& settings, int mode);
/// The lobby record of "Lobbies" with that id; the first lobby for an empty id.
[[nodiscard]] std::optional<Json> LobbyOf(const Json& doc, const std::string& lobbyId);
/// The bot team size of a team mode whose bot switch is on.
[[nodiscard]] std::optional<int> BotTeamSize(const Json& doc, int mode);
/// The team maps quick matches may use ("DeathMatchLevelOptions").
[[nodiscard]] std::vector<int> QuickMatchMaps(const Json& doc);

}  // namespace gameserver::play
