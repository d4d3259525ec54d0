/*
 * Keeps point tournaments in the database and builds the leaderboard replies from them. A moment
 * in time is mapped to a calendar month and to a week inside it, and the row for each is looked up
 * or inserted on demand. Match results are scored with the points table and added to the totals of
 * both periods. Winners aren't stored: they are worked out from the totals whenever a reply is
 * built. Creating a period is a select followed by an insert, so calls that may create one belong
 * inside a transaction.
 */
#include "leaderboard/LeaderboardStore.h"

#include "Wire.h"
#include "documents/Documents.h"

#include <chrono>

namespace gameserver::leaderboard {
namespace {

using storage::Statement;
using namespace std::chrono;

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// Seconds since 1970 at midnight UTC of the given day.
std::int64_t Unix(sys_days day) { return duration_cast<seconds>(day.time_since_epoch()).count(); }

struct Span {
    std::int64_t start = 0, end = 0;  ///< end exclusive
    std::string name;
};

// Finds the UTC month around `now`. Adding a month to a year/month pair carries into the next
// year, so December 2024 ends at 1 January 2025. The name holds no year and repeats every twelve
// months, which is why EnsureRow identifies rows by their times.
Span MonthOf(std::int64_t now) {
    const year_month_day ymd{floor<days>(sys_seconds{seconds{now}})};
    const sys_days first{ymd.year() / ymd.month() / 1};
    const sys_days next{(ymd.year() / ymd.month() + months{1}) / 1};
    return Span{Unix(first), Unix(next),
                std::string(kMonthNames[static_cast<unsigned>(ymd.month()) - 1]) + " Tournament"};
}

// Takes the whole weeks passed since the 1st, capped at index 3. On the 10th, 9 days have passed
// and 9 / 7 = 1, giving "Week 2" from the 8th up to the 15th. On the 30th, 29 / 7 = 4 is capped to
// 3, giving "Week 4". `month` must be the span that holds `now`, or the index could go negative.
Span ChildOf(std::int64_t now, const Span& month) {
    const std::int64_t index = std::min<std::int64_t>((now - month.start) / 86400 / 7, 3);
    const std::int64_t start = month.start + index * 7 * 86400;
    // The fourth week ends with the month and so lasts 7 to 10 days, depending on the month's
    // length.
    const std::int64_t end = index == 3 ? month.end : start + 7 * 86400;
    return Span{start, end, "Week " + std::to_string(index + 1)};
}

// Returns the same id for the same span and parent on repeated calls, inserting only when the
// lookup finds nothing. The name plays no part in the lookup.
std::int64_t EnsureRow(storage::Database& db, const Span& span, std::optional<std::int64_t> parent) {
    {
        // Month rows have a NULL parent, which never compares equal in SQL, so a missing parent is
        // turned into 0 on both sides.
        Statement q(db, "SELECT id FROM tournaments WHERE starts_at = ?1 AND ends_at = ?2 AND "
                        "COALESCE(parent_id, 0) = ?3");
        q.Bind(1, span.start).Bind(2, span.end).Bind(3, parent.value_or(0));
        if (q.Step()) return q.Int(0);
    }
    Statement insert(db, "INSERT INTO tournaments (name, parent_id, starts_at, ends_at) VALUES (?1, ?2, ?3, ?4)");
    insert.Bind(1, span.name);
    // Months must be stored with a real NULL, since Boards and Winners find them by "parent_id IS
    // NULL".
    if (parent) insert.Bind(2, *parent);
    else insert.BindNull(2);
    insert.Bind(3, span.start).Bind(4, span.end).Run();
    return db.LastInsertId();
}

// Reads four neighbouring columns starting at `from`: image type, image, frame and social id.
// Queries that feed it must select them in that order.
Json Avatar(Statement& q, int from) {
    Json row = Json::object();
    row["ProfileImageType"] = q.Int(from);
    row["ProfileImage"] = q.Text(from + 1);
    row["ProfileImageFrame"] = q.Text(from + 2);
    row["SocialId"] = q.Text(from + 3);
    return row;
}

/// The best row of a period, {} when nobody scored.
Json BestOf(storage::Database& db, std::int64_t period) {
    // Uses the same filter and order as the user list in Boards, so a period's winner is the
    // player who held rank 1. On equal points the earlier reached_at wins, then the smaller user
    // id. Accounts with login type 0 get a blank social id.
    Statement q(db,
                "SELECT p.user_id, a.name, p.points, a.profile_image_type, a.profile_image, a.profile_frame, "
                "CASE WHEN a.login_type = 0 THEN '' ELSE a.social_id END FROM tournament_points p JOIN accounts a ON a.user_id = p.user_id "
                "WHERE p.period = ?1 AND p.points > 0 AND a.deleted_at IS NULL "
                "ORDER BY p.points DESC, p.reached_at ASC, p.user_id ASC LIMIT 1");
    q.Bind(1, period);
    if (!q.Step()) return Json::object();
    Json row = Json::object();
    row["UserId"] = q.Text(0);
    row["Name"] = q.Text(1);
    row["Points"] = q.Int(2);
    row.update(Avatar(q, 3));
    return row;
}

// Lists the winners of a month's weeks that ended by `before`, oldest first. Boards passes the
// current time and gets the weeks finished so far; Winners passes the month's end and gets all of
// them. Weeks in which nobody scored are left out.
Json ChildrenWinners(storage::Database& db, std::int64_t month, std::int64_t before) {
    Json out = Json::array();
    Statement q(db, "SELECT id, name FROM tournaments WHERE parent_id = ?1 AND ends_at <= ?2 ORDER BY starts_at");
    q.Bind(1, month).Bind(2, before);
    while (q.Step()) {
        Json best = BestOf(db, q.Int(0));
        if (best.empty()) continue;
        best["LeaderboardChildName"] = q.Text(1);
        out.push_back(std::move(best));
    }
    return out;
}

}  // namespace

// The month goes first because the week's row stores the month's id as its parent.
Periods EnsurePeriods(storage::Database& db, std::int64_t now) {
    const Span month = MonthOf(now);
    const std::int64_t monthId = EnsureRow(db, month, std::nullopt);
    const std::int64_t childId = EnsureRow(db, ChildOf(now, month), monthId);
    return Periods{monthId, childId};
}

// The settings object replaces the defaults as a whole and is not merged with them, so a mode it
// leaves out earns nothing in MatchPoints.
Json PointsTable(const Json& doc) {
    if (doc.is_object() && doc.contains("LeaderboardPoints") && doc["LeaderboardPoints"].is_object()) {
        return doc["LeaderboardPoints"];
    }
    return Json{{"StoryMode", {{"EnemyKill", 1}, {"Death", 0}, {"CreatureKill", 2}, {"GameWin", 10}, {"GameLose", 2}}},
                {"DeathMatch", {{"EnemyKill", 2}, {"Death", -1}, {"GameWin", 10}, {"GameLose", 2}}},
                {"MineralHunt",
                 {{"EnemyKill", 1}, {"Death", -1}, {"MineralCollect", 3}, {"GameWin", 10}, {"GameLose", 2}}}};
}

// Scores one match from the mode's row. With the default table, a won DeathMatch with 12 kills and
// 5 deaths gives 12 * 2 - 5 + 10 = 29. The result may be negative: 8 deaths, no kills and a loss
// give -8 + 2 = -6, and AddPoints keeps the total from falling below 0.
std::int64_t MatchPoints(const Json& table, int mode, std::int64_t kills, std::int64_t deaths,
                         std::int64_t creatureKills, std::int64_t minerals, bool won) {
    const char* key = mode == 0 ? "StoryMode" : mode == 1 ? "DeathMatch" : mode == 3 ? "MineralHunt" : nullptr;
    if (key == nullptr || !table.contains(key) || !table[key].is_object()) return 0;
    const Json& row = table[key];
    // An entry without an integer counts as 0, and the clamp bounds what a mistyped setting can
    // multiply the counts by.
    auto value = [&](const char* name) {
        const auto v = wire::Integer(row, name).value_or(0);
        return std::clamp<std::int64_t>(v, -10000, 10000);
    };
    std::int64_t points = kills * value("EnemyKill") + deaths * value("Death") + (won ? value("GameWin") : value("GameLose"));
    // Creature kills and minerals count in their own mode only, even if another mode's row in the
    // settings lists a value for them.
    if (mode == 0) points += creatureKills * value("CreatureKill");
    if (mode == 3) points += minerals * value("MineralCollect");
    return points;
}

// Week and month are floored at 0 separately, so the month needn't equal the sum of its weeks.
// Adding -6 to a week at 2 and a month at 20 leaves 0 and 14.
void AddPoints(storage::Database& db, const std::string& userId, std::int64_t points, std::int64_t now) {
    const Periods periods = EnsurePeriods(db, now);
    // The first insert floors the points themselves, while an update adds the raw, possibly
    // negative value and floors the sum. The conflict clause needs (period, user_id) to be unique.
    // reached_at takes the time of the latest add and later breaks ties.
    Statement upsert(db,
                     "INSERT INTO tournament_points (period, user_id, points, reached_at) VALUES (?1, ?2, MAX(0, ?3), ?4) "
                     "ON CONFLICT (period, user_id) DO UPDATE SET points = MAX(0, points + ?3), reached_at = ?4");
    for (std::int64_t period : {periods.child, periods.month}) {
        // The same prepared statement runs once per period, so it must be reset before it is bound
        // again.
        upsert.Reset();
        upsert.Bind(1, period).Bind(2, userId).Bind(3, points).Bind(4, now).Run();
    }
}

Json Boards(storage::Database& db, const Env& env) {
    const std::int64_t now = env.Now();
    const Json doc = documents::LoadSettingsDocument(db);
    // Done before the queries below, which look up the current month and week by these ids.
    const Periods periods = EnsurePeriods(db, now);
    Json gamesWon = Json::array();
    {
        // Sums the wins of modes 0 to 3 per account over all recorded statistics, independent of
        // tournament periods. HAVING drops accounts without a win.
        Statement q(db,
                    "SELECT a.user_id, a.name, SUM(s.games_won) AS won, a.profile_image_type, a.profile_image, "
                    "a.profile_frame, CASE WHEN a.login_type = 0 THEN '' ELSE a.social_id END FROM statistics s JOIN accounts a ON a.user_id = s.user_id "
                    "WHERE a.deleted_at IS NULL AND s.mode BETWEEN 0 AND 3 GROUP BY a.user_id HAVING won > 0 "
                    "ORDER BY won DESC, a.user_id ASC LIMIT 50");
        while (q.Step()) {
            Json row = Json::object();
            row["UserId"] = q.Text(0);
            row["Name"] = q.Text(1);
            row["TotalGamesWon"] = q.Int(2);
            row.update(Avatar(q, 3));
            gamesWon.push_back(std::move(row));
        }
    }
    Json users = Json::array();
    {
        Statement q(db,
                    "SELECT p.user_id, a.name, p.points, a.profile_image_type, a.profile_image, a.profile_frame, "
                    "CASE WHEN a.login_type = 0 THEN '' ELSE a.social_id END FROM tournament_points p JOIN accounts a ON a.user_id = p.user_id "
                    "WHERE p.period = ?1 AND p.points > 0 AND a.deleted_at IS NULL "
                    "ORDER BY p.points DESC, p.reached_at ASC, p.user_id ASC LIMIT 100");
        q.Bind(1, periods.child);
        // Ranks simply count the sorted rows, so players with equal points get consecutive ranks,
        // not a shared one.
        std::int64_t rank = 0;
        while (q.Step()) {
            Json row = Json::object();
            row["UserId"] = q.Text(0);
            row["Name"] = q.Text(1);
            row["Points"] = q.Int(2);
            row["Rank"] = ++rank;
            row.update(Avatar(q, 3));
            users.push_back(std::move(row));
        }
    }
    std::string childName, monthName;
    std::int64_t childEnd = now, monthStart = now;
    {
        Statement q(db, "SELECT name, ends_at FROM tournaments WHERE id = ?1");
        q.Bind(1, periods.child);
        if (q.Step()) {
            childName = q.Text(0);
            childEnd = q.Int(1);
        }
    }
    {
        Statement q(db, "SELECT name, starts_at FROM tournaments WHERE id = ?1");
        q.Bind(1, periods.month);
        if (q.Step()) {
            monthName = q.Text(0);
            monthStart = q.Int(1);
        }
    }
    Json child = Json::object();
    child["Users"] = std::move(users);
    child["Name"] = childName;
    child["LeaderboardName"] = monthName;
    child["EndTime"] = wire::IsoUtc(childEnd);
    child["Rules"] = doc.is_object() ? doc.value("LeaderboardRules", std::string()) : std::string();
    child["LeaderboardRewardsImageUrl"] = doc.is_object() ? doc.value("LeaderboardRewardsImageUrl", std::string()) : "";
    child["RewardsImageUrl"] = doc.is_object() ? doc.value("RewardsImageUrl", std::string()) : "";
    child["Points"] = PointsTable(doc);
    Json point = Json::object();
    point["CurrentChild"] = std::move(child);
    point["PreviousChildrenWinners"] = ChildrenWinners(db, periods.month, now);
    Json boards = Json::object();
    boards["GamesWon"] = std::move(gamesWon);
    boards["Point"] = std::move(point);
    {
        // The running month starts at the moment the previous one ends, so "<=" includes the
        // previous one. Months are created on first use, so after a gap this is the latest month
        // that has a row. When nobody scored in it, the reply has no "PreviousLeaderboardWinner"
        // key.
        Statement q(db, "SELECT id, name FROM tournaments WHERE parent_id IS NULL AND ends_at <= ?1 "
                        "ORDER BY starts_at DESC LIMIT 1");
        q.Bind(1, monthStart);
        if (q.Step()) {
            Json best = BestOf(db, q.Int(0));
            if (!best.empty()) {
                best["PreviousLeaderboardName"] = q.Text(1);
                boards["PreviousLeaderboardWinner"] = std::move(best);
            }
        }
    }
    Json content = Json::object();
    content["Leaderboards"] = std::move(boards);
    return content;
}

// Pages through finished months: page 2 with a limit of 10 skips the 20 newest. A month without a
// scorer is still listed, with an empty "Winner" object.
Json Winners(storage::Database& db, const Env& env, std::int64_t page, std::int64_t limit) {
    Json list = Json::array();
    Statement q(db, "SELECT id, name, starts_at, ends_at FROM tournaments WHERE parent_id IS NULL AND ends_at <= ?1 "
                    "ORDER BY starts_at DESC LIMIT ?2 OFFSET ?3");
    q.Bind(1, env.Now()).Bind(2, limit).Bind(3, page * limit);
    while (q.Step()) {
        Json item = Json::object();
        item["Name"] = q.Text(1);
        item["StartTime"] = wire::IsoUtc(q.Int(2));
        item["EndTime"] = wire::IsoUtc(q.Int(3));
        item["Winner"] = BestOf(db, q.Int(0));
        // Passing the month's own end as the bound takes in the fourth week, which ends at that
        // same moment.
        item["ChildrenWinners"] = ChildrenWinners(db, q.Int(0), q.Int(3));
        list.push_back(std::move(item));
    }
    Json content = Json::object();
    content["PointLeaderboardWinners"] = std::move(list);
    return content;
}

}  // namespace gameserver::leaderboard
