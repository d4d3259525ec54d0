/*
 * Turns a finished match into a JSON sheet, pays that sheet out, and moves entry fees in and out
 * of the coin ledger. ResultSheet works on the Match alone, and StoreResults never sees the Match,
 * just the sheet, so the two can run apart. The room id ties the steps together: it is stored in
 * the history row, serves as the reference of the payouts, and is what the refunds look for. Fees
 * must therefore be charged under the match's room id, or RefundUnfinishedMatches cannot tell that
 * the match was stored.
 */
#include "match/MatchStore.h"

#include "customroom/RoomStore.h"
#include "documents/Documents.h"
#include "economy/Ledger.h"
#include "leaderboard/LeaderboardStore.h"

#include <base/Log.h>

namespace gameserver::match {
namespace {

using storage::Statement;

// Reads a counter defensively: a missing key, a fraction, text or a negative number all give 0, so
// a bad record can never lower a stored total.
std::int64_t Count(const Json& record, const char* key) {
    const Json v = record.value(key, Json());
    return v.is_number_integer() ? std::max<std::int64_t>(0, v.get<std::int64_t>()) : 0;
}

/// The most XP the client can award for a match (the upload check uses it up).
std::int64_t XpBound(int mode, std::int64_t kills, std::int64_t creatureKills, std::int64_t minerals, bool completed) {
    // Each further kill is worth 20 more than the one before: 3 kills give 100 + 120 + 140, which
    // the formula reaches as 300 + 20 * 3 * 2 / 2 = 360.
    if (IsTeamMode(mode)) return 100 * kills + 20 * kills * (kills - 1) / 2;
    if (mode == static_cast<int>(Mode::Story)) {
        // A completed level with 2 kills, 3 creature kills and 1 mineral has a base of 500 + 200 +
        // 600 + 100 = 1400; the extra quarter makes the bound 1750.
        const std::int64_t base = (completed ? 500 : 0) + 100 * kills + 200 * creatureKills + 100 * minerals;
        return base + base / 4;
    }
    // The remaining modes give no allowance; StoreResults skips its update on 0.
    return 0;
}

}  // namespace

Json ResultSheet(const Match& m, bool botLobbyRewards) {
    Json sheet = Json::object();
    sheet["roomId"] = m.roomId;
    sheet["mode"] = m.mode;
    sheet["level"] = m.level;
    sheet["customRoomCode"] = m.customRoomCode;
    sheet["result"] = m.result;
    const std::set<int> winners = WinningTeams(m);
    // A draw exists in team modes alone, and a result without WinType reads as 0.
    const bool draw = IsTeamMode(m.mode) && m.result.value("WinType", 0) == static_cast<int>(WinType::Draw);
    // With bots in the match and bot rewards switched off, fee and winnings go into the sheet as
    // 0, which makes StoreResults skip both the win payment and the draw refund.
    const bool paid = !m.hasBots || botLobbyRewards;
    sheet["entryFee"] = paid ? m.entryFee : 0;
    sheet["winAmount"] = paid ? m.winAmount : 0;
    sheet["draw"] = draw;
    sheet["completed"] = m.result.value("IsLevelCompleted", false);
    Json players = Json::array();
    for (const Participant& p : m.players) {
        // Bots get no row, so StoreResults writes no statistics, coins or points for them.
        if (p.isBot) continue;
        Json row = Json::object();
        row["userId"] = p.userId;
        // A player who left early does not win, even when their team does.
        row["won"] = !draw && winners.contains(p.team) && !p.left;
        row["kills"] = Count(p.record, "EnemyKill");
        row["deaths"] = Count(p.record, "DeathCount");
        // The number of collected points is the length of the id list, not a counter sent beside
        // it.
        row["minerals"] = p.record.value("MineralPointIds", Json::array()).size();
        std::int64_t creatureKills = 0;
        // Kills are summed over all creatures for XP and points; the full list is kept below as
        // well, because story progress is stored per creature.
        for (const auto& c : p.record.value("Creatures", Json::array())) creatureKills += Count(c, "Kill");
        row["creatureKills"] = creatureKills;
        row["creatures"] = p.record.value("Creatures", Json::array());
        const Json rewards = p.record.value("Rewards", Json::object());
        row["storyGold"] = Count(rewards, "GoldCoins");
        row["storyMinerals"] = rewards.value("Minerals", Json::object());
        row["team"] = p.team;
        players.push_back(std::move(row));
    }
    sheet["players"] = std::move(players);
    return sheet;
}

With<StoredMatch> StoreResults(storage::Database& db, const Env& env, const Json& sheet) {
    // One timestamp serves the whole match, so its ledger rows, points and story reward agree.
    const std::int64_t now = env.Now();
    const std::string roomId = sheet.value("roomId", std::string());
    const int mode = sheet.value("mode", 1);
    const int level = sheet.value("level", 0);
    const std::string code = sheet.value("customRoomCode", std::string());
    storage::Transaction transaction(db);
    {
        // The history row goes in first because it is the guard against paying twice: for a room
        // already stored the insert is ignored, Changes() is 0, and the function returns before
        // any grant, with no custom room record.
        Statement history(db,
                          "INSERT OR IGNORE INTO match_history (room_id, mode, level, custom_room_code, result, at) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        history.Bind(1, roomId).Bind(2, mode).Bind(3, level);
        // A match outside a custom room stores NULL here instead of empty text.
        if (code.empty()) history.BindNull(4);
        else history.Bind(4, code);
        history.Bind(5, sheet.value("result", Json::object()).dump()).Bind(6, now).Run();
        if (db.Changes() == 0) return Outcome::Of(Reply::Success());  // written before
    }
    const Json doc = documents::LoadSettingsDocument(db);
    const Json pointsTable = leaderboard::PointsTable(doc);
    const bool draw = sheet.value("draw", false);
    const bool completed = sheet.value("completed", false);
    const std::int64_t fee = sheet.value("entryFee", std::int64_t{0});
    const std::int64_t win = sheet.value("winAmount", std::int64_t{0});
    for (const auto& row : sheet.value("players", Json::array())) {
        const std::string userId = row.value("userId", std::string());
        const bool won = row.value("won", false);
        const std::int64_t kills = row.value("kills", std::int64_t{0});
        const std::int64_t deaths = row.value("deaths", std::int64_t{0});
        const std::int64_t minerals = row.value("minerals", std::int64_t{0});
        const std::int64_t creatureKills = row.value("creatureKills", std::int64_t{0});
        // The first match in a mode creates the row and later ones add to it. A draw or an early
        // exit still counts as a game played, just not as a win.
        Statement stats(db,
                        "INSERT INTO statistics (user_id, mode, total_games, games_won, enemy_kill, death_count) "
                        "VALUES (?1, ?2, 1, ?3, ?4, ?5) ON CONFLICT (user_id, mode) DO UPDATE SET "
                        "total_games = total_games + 1, games_won = games_won + ?3, enemy_kill = enemy_kill + ?4, "
                        "death_count = death_count + ?5");
        stats.Bind(1, userId).Bind(2, mode).Bind(3, won ? 1 : 0).Bind(4, kills).Bind(5, deaths).Run();

        // A row is never won in a draw, so a player gets the winnings or the fee back, not both.
        if (won && win > 0) economy::ChangeCoins(db, userId, win, 0, "MatchWin", roomId, now);
        if (draw && fee > 0) economy::ChangeCoins(db, userId, fee, 0, "MatchDrawRefund", roomId, now);

        if (mode == static_cast<int>(Mode::Story)) {
            const std::int64_t gold = row.value("storyGold", std::int64_t{0});
            if (gold > 0) economy::ChangeCoins(db, userId, gold, 0, "StoryModeGameOver", roomId, now);
            Statement mineral(db, "INSERT INTO minerals (user_id, mineral_type, amount) VALUES (?1, ?2, ?3) "
                                  "ON CONFLICT (user_id, mineral_type) DO UPDATE SET amount = amount + ?3");
            const Json storyMinerals = row.value("storyMinerals", Json::object());
            // The keys are mineral types written as text; std::stoi throws on one that is not a
            // number. Amounts that are not integers are passed over.
            for (const auto& [type, amount] : storyMinerals.items()) {
                if (!amount.is_number_integer()) continue;
                // The prepared statement is reused for each entry and has to be reset before it
                // takes new values.
                mineral.Reset();
                mineral.Bind(1, userId).Bind(2, std::stoi(type)).Bind(3, amount.get<std::int64_t>()).Run();
            }
            Statement creature(db, "INSERT INTO story_creatures (user_id, slug, kills, captures) VALUES (?1, ?2, ?3, ?4) "
                                   "ON CONFLICT (user_id, slug) DO UPDATE SET kills = kills + ?3, captures = captures + ?4");
            for (const auto& c : row.value("creatures", Json::array())) {
                creature.Reset();
                creature.Bind(1, userId)
                    .Bind(2, c.value("CreatureSlug", std::string()))
                    .Bind(3, Count(c, "Kill"))
                    .Bind(4, Count(c, "Capture"))
                    .Run();
            }
            if (completed) {
                // Finishing a level opens the next, never beyond the last index. With 10 levels,
                // finishing level 9 gives MIN(9, MAX(9, 10)) = 9, and replaying level 2 with 6
                // unlocked keeps 6.
                const int last = std::max(0, env.catalogue->StoryLevelCount() - 1);
                Statement unlock(db, "UPDATE selection SET unlocked_story_level = "
                                     "MIN(?3, MAX(unlocked_story_level, ?2)) WHERE user_id = ?1");
                unlock.Bind(1, userId).Bind(2, level + 1).Bind(3, last).Run();
            }
            // One row per player holds just the latest story match. It is written even for 0 gold,
            // and multiplied returns to 0 because the row now describes a new reward.
            Statement story(db, "INSERT INTO last_story_reward (user_id, room_id, gold, ended_at, multiplied) "
                                "VALUES (?1, ?2, ?3, ?4, 0) ON CONFLICT (user_id) DO UPDATE SET room_id = ?2, "
                                "gold = ?3, ended_at = ?4, multiplied = 0");
            story.Bind(1, userId).Bind(2, roomId).Bind(3, gold).Bind(4, now).Run();
        }
        const std::int64_t xp = XpBound(mode, kills, creatureKills, minerals, completed);
        if (xp > 0) {
            Statement allowance(db, "UPDATE player_data SET xp_allowance = xp_allowance + ?2 WHERE user_id = ?1");
            allowance.Bind(1, userId).Bind(2, xp).Run();
        }
        // Survival earns no leaderboard points. A story match has no winning side to go by, so
        // completing the level counts as the win.
        if (mode != static_cast<int>(Mode::Survival)) {
            const bool storyWin = mode == static_cast<int>(Mode::Story) ? completed : won;
            leaderboard::AddPoints(db, userId,
                                   leaderboard::MatchPoints(pointsTable, mode, kills, deaths, creatureKills, minerals,
                                                            storyWin),
                                   now);
        }
    }
    With<StoredMatch> outcome(Outcome::Of(Reply::Success()));
    // Done before the commit, so the room's board and the players' rewards are saved together or
    // not at all.
    if (!code.empty()) {
        outcome.data.room = customroom::CompleteRoom(db, env, code, roomId, sheet.value("result", Json::object()));
    }
    transaction.Commit();
    return outcome;
}

With<ChargedFees> ChargeEntryFees(storage::Database& db, const Env& env, const Json& players, std::int64_t fee,
                                  const std::string& reference) {
    storage::Transaction transaction(db);
    Json shortOf = Json::array();
    for (const auto& id : players) {
        // The loop goes on after a failure so that shortOf names everyone who cannot pay, not just
        // the first.
        if (!economy::ChangeCoins(db, id.get<std::string>(), -fee, 0, "MatchEntryFee", reference, env.Now())) {
            shortOf.push_back(id);
        }
    }
    // The reply is a success even when somebody was short and nothing was committed, so callers
    // have to check shortOf too.
    if (shortOf.empty()) transaction.Commit();
    return With<ChargedFees>(Outcome::Of(Reply::Success()), ChargedFees{std::move(shortOf)});
}

Outcome RefundEntryFees(storage::Database& db, const Env& env, const Json& players, std::int64_t fee,
                        const std::string& reference) {
    storage::Transaction transaction(db);
    for (const auto& id : players) {
        // An earlier refund under the same reference skips that one player, so a repeated call
        // still pays those who were missed.
        Statement done(db, "SELECT COUNT(*) FROM coin_ledger WHERE user_id = ?1 AND reason = 'MatchRefund' AND "
                           "reference = ?2");
        done.Bind(1, id.get<std::string>()).Bind(2, reference);
        if (done.Step() && done.Int(0) > 0) continue;
        economy::ChangeCoins(db, id.get<std::string>(), fee, 0, "MatchRefund", reference, env.Now());
    }
    transaction.Commit();
    return Outcome::Of(Reply::Success());
}

std::int64_t RefundUnfinishedMatches(storage::Database& db, std::int64_t now) {
    storage::Transaction transaction(db);
    struct Fee {
        std::string userId, reference;
        std::int64_t gold;
    };
    // The query is read to its end and closed before the first refund, because the refunds add
    // rows to the ledger it scans.
    std::vector<Fee> owed;
    {
        // Fees are summed per player and match: two charges of 50 under one reference come back as
        // a single refund of 100. The result therefore counts pairs of player and match.
        Statement q(db,
                    "SELECT l.user_id, l.reference, -SUM(l.delta_gold) FROM coin_ledger l "
                    "WHERE l.reason = 'MatchEntryFee' AND l.delta_gold < 0 "
                    "AND NOT EXISTS (SELECT 1 FROM match_history h WHERE h.room_id = l.reference) "
                    "AND NOT EXISTS (SELECT 1 FROM coin_ledger r WHERE r.reason = 'MatchRefund' "
                    "AND r.reference = l.reference AND r.user_id = l.user_id) "
                    "GROUP BY l.user_id, l.reference ORDER BY MIN(l.id)");
        while (q.Step()) owed.push_back(Fee{q.Text(0), q.Text(1), q.Int(2)});
    }
    for (const Fee& fee : owed) economy::ChangeCoins(db, fee.userId, fee.gold, 0, "MatchRefund", fee.reference, now);
    transaction.Commit();
    return static_cast<std::int64_t>(owed.size());
}

}  // namespace gameserver::match
