/*
 * Keeps each custom room as one JSON record in the custom_rooms table, with creator, status and
 * dates copied into columns that the queries can filter and sort on. The record is the source of
 * truth: functions that change a room load it, edit the JSON and hand it to SaveRoom, which
 * rewrites record and columns together. A match moves a room to Completed through CompleteRoom or
 * back to Waiting through ReopenRoom, and both first compare the match's RoomId with the stored
 * one. Expire later clears idle rooms.
 */
#include "customroom/RoomStore.h"

namespace gameserver::customroom {
namespace {

using storage::Statement;

constexpr std::int64_t kKeepSeconds = 7 * 86400;

}  // namespace

std::optional<Json> LoadRoom(storage::Database& db, const std::string& code) {
    Statement q(db, "SELECT record FROM custom_rooms WHERE room_code = ?1");
    q.Bind(1, code);
    if (!q.Step()) return std::nullopt;
    // Parsing with exceptions off turns damaged text into a discarded value, which is not an
    // object, so a damaged record reads as a missing room instead of throwing.
    Json record = Json::parse(q.Text(0), nullptr, false);
    if (!record.is_object()) return std::nullopt;
    return record;
}

void SaveRoom(storage::Database& db, const Json& record, std::int64_t now) {
    // created_at is set on insert and left out of the update, so saving a room again keeps its
    // place in the newest-first lists, while updated_at moves and postpones its expiry.
    Statement q(db,
                "INSERT INTO custom_rooms (room_code, record, creator, status, created_at, updated_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?5) ON CONFLICT (room_code) DO UPDATE SET record = ?2, creator = ?3, "
                "status = ?4, updated_at = ?5");
    q.Bind(1, record.value("RoomCode", std::string()))
        .Bind(2, record.dump())
        .Bind(3, record.value("CreatorUserId", std::string()))
        .Bind(4, record.value("Status", 0))
        .Bind(5, now)
        .Run();
}

LeftRooms RemoveFromRooms(storage::Database& db, std::int64_t now, const std::string& userId) {
    LeftRooms out;
    out.userId = userId;
    // The records are gathered before the loop below, because that loop updates and deletes rows
    // of the same table, which must not happen under an open SELECT.
    std::vector<Json> rooms;
    {
        // The roster holds ids as quoted texts: a quoted id finds the rooms that name it.
        Statement q(db, "SELECT record FROM custom_rooms WHERE creator = ?1 OR instr(record, ?2) > 0");
        q.Bind(1, userId).Bind(2, "\"" + userId + "\"");
        while (q.Step()) {
            Json record = Json::parse(q.Text(0), nullptr, false);
            if (record.is_object()) rooms.push_back(std::move(record));
        }
    }
    for (Json& record : rooms) {
        if (!record.contains("Players") || !record["Players"].is_array()) record["Players"] = Json::array();
        Json& players = record["Players"];
        const bool waiting = record.value("Status", 0) == static_cast<int>(RoomStatus::Waiting);
        bool changed = false;
        // The roster shrinks only while the room waits; once a match has begun the seat stays in
        // the record. The text search may also match the id elsewhere in the record, so the UserId
        // is compared here.
        if (waiting) {
            for (auto it = players.begin(); it != players.end();) {
                if (it->is_object() && it->value("UserId", std::string()) == userId) {
                    it = players.erase(it);
                    changed = true;
                } else {
                    ++it;
                }
            }
        }
        if (record.value("CreatorUserId", std::string()) == userId) {
            const Json* next = nullptr;
            for (const Json& e : players) {
                if (!e.is_object() || e.value("UserId", std::string()) == userId) continue;
                // A seated player replaces a candidate without a team, but not one that has a
                // team. With TeamIds -1, 0, 1 in roster order, the first is taken, then replaced
                // by the second, and the third changes nothing. The pointer is taken after the
                // erasures above, which would have shifted the entries under it.
                if (next == nullptr || (next->value("TeamId", -1) < 0 && e.value("TeamId", -1) >= 0)) next = &e;
            }
            if (next == nullptr) {
                const std::string code = record.value("RoomCode", std::string());
                DeleteRoom(db, code);
                out.deleted.push_back(code);
                continue;
            }
            record["CreatorUserId"] = next->value("UserId", std::string());
            record["CreatorUserName"] = next->value("Name", std::string());
            changed = true;
        }
        // A room that merely mentions the user, such as a running match created by someone else,
        // is not rewritten, so its updated_at stays as it was.
        if (!changed) continue;
        SaveRoom(db, record, now);
        out.changed.push_back(std::move(record));
    }
    return out;
}

void DeleteRoom(storage::Database& db, const std::string& code) {
    Statement q(db, "DELETE FROM custom_rooms WHERE room_code = ?1");
    q.Bind(1, code).Run();
}

std::string NewCode(storage::Database& db, const std::function<std::uint64_t()>& random) {
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    for (;;) {
        std::string code;
        // The alphabet has 24 letters and 8 digits, so the remainder 0..31 covers it exactly: 0
        // gives A, 31 gives 9. Six draws make 32^6, about 1.07 billion codes, and a code already
        // taken leads to a fresh draw.
        for (int i = 0; i < 6; ++i) code += kAlphabet[random() % 32];
        if (!LoadRoom(db, code)) return code;
    }
}

Json OwnRooms(storage::Database& db, const std::string& userId, std::int64_t page, std::int64_t limit) {
    Json rooms = Json::array();
    Statement q(db, "SELECT record FROM custom_rooms WHERE creator = ?1 ORDER BY created_at DESC, rowid DESC "
                    "LIMIT ?2 OFFSET ?3");
    // Pages count from 1: page 3 with a limit of 20 skips 40 rows.
    q.Bind(1, userId).Bind(2, limit).Bind(3, (page - 1) * limit);
    while (q.Step()) {
        Json record = Json::parse(q.Text(0), nullptr, false);
        if (record.is_object()) rooms.push_back(std::move(record));
    }
    return rooms;
}

Json PublicRooms(storage::Database& db) {
    Json rooms = Json::array();
    // Statuses 0 and 1 are Waiting and InProgress. RoomType has no column of its own, so it is
    // read from the record; a record without it yields NULL and is not listed.
    Statement q(db, "SELECT record FROM custom_rooms WHERE status IN (0, 1) AND "
                    "json_extract(record, '$.RoomType') = 0 ORDER BY created_at DESC, rowid DESC LIMIT 50");
    while (q.Step()) {
        Json record = Json::parse(q.Text(0), nullptr, false);
        if (record.is_object()) rooms.push_back(std::move(record));
    }
    return rooms;
}

void Expire(storage::Database& db, std::int64_t now) {
    // Status 1, InProgress, is spared however old it is. The comparison is strict, so a room last
    // saved exactly 604800 seconds ago survives.
    Statement q(db, "DELETE FROM custom_rooms WHERE updated_at < ?1 AND status != 1");
    q.Bind(1, now - kKeepSeconds).Run();
}

std::optional<Json> CompleteRoom(storage::Database& db, const Env& env, const std::string& code,
                                 const std::string& roomId, const Json& gameOver) {
    auto record = LoadRoom(db, code);
    if (!record || record->value("RoomId", std::string()) != roomId) return std::nullopt;
    (*record)["Status"] = static_cast<int>(RoomStatus::Completed);
    (*record)["WinType"] = gameOver.value("WinType", 0);
    (*record)["WinTeamId"] = gameOver.value("WinTeam", 0);
    (*record)["Extra"] = Json{{"TeamScores", gameOver.value("TeamScores", Json::object())}};
    const bool minerals = record->value("GameMode", 1) == 3;
    std::map<std::string, Json> byUser;
    // Results are indexed by user so the roster can be matched in its own order; if a user appears
    // twice, the later entry wins. Roster entries without a result keep their old values.
    for (const auto& p : gameOver.value("Players", Json::array())) {
        if (p.is_object()) byUser[p.value("UserId", std::string())] = p;
    }
    for (auto& entry : (*record)["Players"]) {
        auto it = byUser.find(entry.value("UserId", std::string()));
        if (it == byUser.end()) continue;
        entry["EnemyKill"] = it->second.value("EnemyKill", 0);
        entry["DeathCount"] = it->second.value("DeathCount", 0);
        if (minerals) {
            const Json ids = it->second.value("MineralPointIds", Json::array());
            entry["MineralPointIds"] = ids;
            entry["Extra"] = Json{{"MineralPointCount", ids.size()}};
        }
    }
    SaveRoom(db, *record, env.Now());
    return record;
}

std::optional<Json> ReopenRoom(storage::Database& db, const Env& env, const std::string& code,
                               const std::string& roomId) {
    auto record = LoadRoom(db, code);
    // Clearing RoomId below also means that a late result for the cancelled match no longer passes
    // the RoomId comparison in CompleteRoom.
    if (!record || record->value("RoomId", std::string()) != roomId) return std::nullopt;
    (*record)["Status"] = static_cast<int>(RoomStatus::Waiting);
    (*record)["RoomId"] = "";
    SaveRoom(db, *record, env.Now());
    return record;
}

}  // namespace gameserver::customroom
