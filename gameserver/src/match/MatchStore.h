#pragma once

#include "Core.h"
#include "match/MatchCore.h"
#include "storage/Database.h"

#include <optional>
#include <string>

namespace gameserver::match {

/// Everything a finished match grants, built on the strand from the server's own record.
[[nodiscard]] Json ResultSheet(const Match& m, bool botLobbyRewards);

/// Writes a finished match in one transaction: its history row, statistics, coins (story
/// gold, lobby winnings, draw refunds) through the ledger, story progress, minerals and
/// creatures, the XP allowance, tournament points and the custom room's board. A match
/// already written (its history row exists) changes nothing, so a repeat never pays twice.
/// The custom room's record comes back when the match had one, for the room's subscribers.
struct StoredMatch {
    std::optional<Json> room;
};
[[nodiscard]] With<StoredMatch> StoreResults(storage::Database& db, const Env& env, const Json& sheet);

/// The players who could not pay an entry fee (then nobody was charged); empty when all paid.
struct ChargedFees {
    Json shortOf = Json::array();
};
/// Charges each player the lobby's entry fee, all or nothing.
[[nodiscard]] With<ChargedFees> ChargeEntryFees(storage::Database& db, const Env& env, const Json& players,
                                                std::int64_t fee, const std::string& reference);
/// Gives the fees back after a cancelled match (once per match and player).
[[nodiscard]] Outcome RefundEntryFees(storage::Database& db, const Env& env, const Json& players,
                                      std::int64_t fee, const std::string& reference);

/// Refunds, once, the entry fees of matches that ended without a result (the server stopped
/// or crashed while they ran): every fee in the ledger whose match has no stored result and
/// no refund yet. Run at start-up, before any match opens. Answers how many were refunded.
[[nodiscard]] std::int64_t RefundUnfinishedMatches(storage::Database& db, std::int64_t now);

}  // namespace gameserver::match
