#pragma once

#include "Core.h"
#include "storage/Database.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gameserver::customroom {

/// `CustomRoomStatus` as the client numbers it.
enum class RoomStatus : int { None = -1, Waiting = 0, InProgress = 1, Completed = 2 };

[[nodiscard]] std::optional<Json> LoadRoom(storage::Database& db, const std::string& code);
/// Inserts or replaces the room (its status column follows the record).
void SaveRoom(storage::Database& db, const Json& record, std::int64_t now);
void DeleteRoom(storage::Database& db, const std::string& code);
/// Six characters of "ABCDEFGHJKLMNPQRSTUVWXYZ23456789" no live room uses.
[[nodiscard]] std::string NewCode(storage::Database& db, const std::function<std::uint64_t()>& random);
/// The caller's own rooms, newest first; and the public rooms open or playing (at most 50).
[[nodiscard]] Json OwnRooms(storage::Database& db, const std::string& userId, std::int64_t page, std::int64_t limit);
[[nodiscard]] Json PublicRooms(storage::Database& db);
/// What removing a deleted account from its rooms changed: the rooms as now stored (the roster
/// without it, a new creator) and the codes of rooms it left empty, which are gone.
struct LeftRooms {
    std::string userId;
    std::vector<Json> changed;
    std::vector<std::string> deleted;
};
/// Takes the user out of every live room it is seated in or created: out of a waiting room's
/// roster, and a room it created passes to the first remaining team player (else the first
/// remaining one); a room with nobody left is deleted. Inside the caller's transaction.
[[nodiscard]] LeftRooms RemoveFromRooms(storage::Database& db, std::int64_t now, const std::string& userId);
/// The strand's part of `RemoveFromRooms`: the rooms' subscribers hear of it.
void OnAccountDeleted(GameServer::Core& state, const LeftRooms& rooms);

/// Drops rooms untouched for seven days.
void Expire(storage::Database& db, std::int64_t now);

/// The room's board after its match: Completed with the results. Nullopt when the room is
/// gone or plays another match. Inside the caller's transaction.
[[nodiscard]] std::optional<Json> CompleteRoom(storage::Database& db, const Env& env, const std::string& code,
                                               const std::string& roomId, const Json& gameOver);
/// A room whose match was cancelled opens again.
[[nodiscard]] std::optional<Json> ReopenRoom(storage::Database& db, const Env& env, const std::string& code,
                                             const std::string& roomId);

}  // namespace gameserver::customroom
