#pragma once

#include "Core.h"
#include "match/MatchCore.h"
#include "party/Parties.h"
#include "play/Card.h"

#include <memory>
#include <optional>
#include <string>

namespace gameserver::play {

// What the party, matchmaking, match and custom-room edges share on the logic strand.

[[nodiscard]] Presence PresenceOf(GameServer::Core& state, const std::string& userId);
/// Sends to the user's bound connection, if any.
void PushTo(GameServer::Core& state, const std::string& userId, std::string_view event, const Json& data);

/// The user's party (solo with the user's own selection when new).
party::Party& PartyOf(GameServer::Core& state, const std::string& userId);
/// `ownLook`, when given, is a copy of `own`'s card look to take for that member's row instead
/// of copying the card's once more.
[[nodiscard]] Json PartyStateJson(GameServer::Core& state, const party::Party& party, const std::string* own = nullptr,
                                  Json* ownLook = nullptr);
/// "ON_PARTY_UPDATE_DATA" to every member the push rules allow (Hub and Queued), but `skip`.
void PushParty(GameServer::Core& state, const party::Party& party, const std::string& skip = "");

/// A MatchPlayerRecord of a real player.
[[nodiscard]] Json PlayerRecord(const PlayerCard& card, int team, int mode, bool alive);
/// A fresh match in Setup with its id, password, rules and (mineral hunt) point table.
[[nodiscard]] std::shared_ptr<match::Match> NewMatch(GameServer::Core& state, int mode, int level);
/// Registers the match (presence, parties, relay roster) and pushes Setup to its audience.
void OpenMatch(GameServer::Core& state, const std::shared_ptr<match::Match>& m);
/// Pushes to every participant that has not left and every watcher.
void Broadcast(GameServer::Core& state, const match::Match& m, std::string_view event, const Json& data);
void PushStarting(GameServer::Core& state, const match::Match& m, const std::optional<Json>& lastDeath = std::nullopt);
/// Setup -> Canceled: pushes Canceled, refunds fees, returns parties and players to idle.
void CancelMatch(GameServer::Core& state, const std::shared_ptr<match::Match>& m);
/// Starting -> GameOver: results (one transaction), then `then` (a reporter's 200), then the
/// GameOver push to the audience.
void EndMatch(GameServer::Core& state, const std::shared_ptr<match::Match>& m,
              const std::optional<std::string>& technicalReporter, const Json& report, std::function<void()> then);
/// Releases a user from its match (presence back to Hub, party idle when nobody plays).
void ReleasePlayer(GameServer::Core& state, match::Match& m, const std::string& userId);
void SyncRoster(GameServer::Core& state, const match::Match& m);

/// Takes a queued party out of the queue with Canceled to its members (but `skip`).
void CancelQueued(GameServer::Core& state, party::Party& party, const std::string& skip = "");
/// One matchmaking step: forms matches and sends the group counts.
void StepMatchmaking(GameServer::Core& state);
/// The 1 s step of everything live: matchmaking, Setup time-outs, fallback end timers, clean-up.
void TickPlay(GameServer::Core& state);
/// A user's socket went away.
void OnDisconnected(GameServer::Core& state, const std::string& userId);
/// The user logged out or was deleted: its party leaves the queue (Canceled to the others) and
/// the user leaves the party at once, the next member becoming host; no grace period.
void OnSignedOut(GameServer::Core& state, const std::string& userId);
/// Completes a LOGIN or GET_PROFILE snapshot with the live party and unfinished match.
/// `spareLook`, when given, is a value the same as `card.look` that the snapshot may take.
void CompleteSnapshot(GameServer::Core& state, const PlayerCard& card, Json& snapshot, bool isLogin,
                      Json* spareLook = nullptr);

}  // namespace gameserver::play
