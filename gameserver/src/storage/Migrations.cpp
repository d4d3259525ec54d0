/*
 * Holds the database schema as a list of SQL steps and brings a file up to the newest of them.
 * Migrate reads the highest version recorded in schema_version, refuses a file that is ahead of
 * the list, then walks the list upwards from there. A step's SQL and the row that records it
 * commit together, so an interrupted start leaves the file at a whole version and the next start
 * goes on from it. The storage worker calls Migrate before its thread exists, so jobs meet only
 * the finished schema.
 */
#include "storage/Database.h"

#include <base/Log.h>

#include <string>
#include <vector>

namespace gameserver::storage {
namespace {

struct Migration {
    // Must be above the version of the entry before it, because Migrate skips a number that is not
    // above the last one applied. With 5 listed ahead of 4, a new file would take 5 and then pass
    // over 4.
    int version;
    // May hold several statements, since it goes through Database::Exec. It points at a string
    // literal, so nothing has to own or free it.
    const char* sql;
};

// Numbered and append-only: a released migration is never edited, a change is a new one.
const std::vector<Migration>& Migrations() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The columns that steps 2 and 5 add are nullable, so rows stored before those steps
    // read null there.
    static const std::vector<Migration> migrations = {
        {1, R"sql(
CREATE TABLE accounts (
  user_id TEXT PRIMARY KEY,
  login_type INTEGER NOT NULL,
  email TEXT UNIQUE,
  password_hash TEXT,
  social_id TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  profile_image_type INTEGER NOT NULL DEFAULT 0,
  profile_image TEXT NOT NULL DEFAULT '',
  profile_frame TEXT NOT NULL DEFAULT '',
  is_ads_free INTEGER NOT NULL DEFAULT 0,
  is_developer INTEGER NOT NULL DEFAULT 0,
  gold INTEGER NOT NULL DEFAULT 0 CHECK (gold >= 0),
  space INTEGER NOT NULL DEFAULT 0 CHECK (space >= 0),
  active_device_id TEXT,
  notification_id TEXT NOT NULL DEFAULT '',
  app_version TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  last_login_at INTEGER,
  deleted_at INTEGER,
  email_reward_state INTEGER NOT NULL DEFAULT 0,
  last_ads_grant_at INTEGER
);
CREATE INDEX accounts_by_social ON accounts (login_type, social_id);
CREATE TABLE coin_ledger (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL,
  delta_gold INTEGER NOT NULL,
  delta_space INTEGER NOT NULL,
  reason TEXT NOT NULL,
  reference TEXT NOT NULL DEFAULT '',
  at INTEGER NOT NULL
);
CREATE INDEX coin_ledger_by_user ON coin_ledger (user_id);
CREATE TABLE grant_ledger (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL,
  asset_id TEXT NOT NULL,
  reason TEXT NOT NULL,
  reference TEXT NOT NULL DEFAULT '',
  at INTEGER NOT NULL
);
CREATE INDEX grant_ledger_by_user ON grant_ledger (user_id);
CREATE TABLE owned_assets (
  user_id TEXT NOT NULL,
  asset_id TEXT NOT NULL,
  at INTEGER NOT NULL,
  source TEXT NOT NULL,
  PRIMARY KEY (user_id, asset_id)
);
CREATE TABLE player_data (
  user_id TEXT PRIMARY KEY,
  look TEXT NOT NULL,
  xp_total INTEGER NOT NULL DEFAULT 0,
  xp_allowance INTEGER NOT NULL DEFAULT 0,
  rewarded_xp_level INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE selection (
  user_id TEXT PRIMARY KEY,
  mode INTEGER NOT NULL DEFAULT 0,
  story_level INTEGER NOT NULL DEFAULT 0,
  unlocked_story_level INTEGER NOT NULL DEFAULT 0,
  team_map INTEGER NOT NULL DEFAULT 0,
  survival_map INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE statistics (
  user_id TEXT NOT NULL,
  mode INTEGER NOT NULL,
  total_games INTEGER NOT NULL DEFAULT 0,
  games_won INTEGER NOT NULL DEFAULT 0,
  enemy_kill INTEGER NOT NULL DEFAULT 0,
  death_count INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, mode)
);
CREATE TABLE story_creatures (
  user_id TEXT NOT NULL, slug TEXT NOT NULL,
  kills INTEGER NOT NULL DEFAULT 0, captures INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, slug)
);
CREATE TABLE minerals (
  user_id TEXT NOT NULL, mineral_type INTEGER NOT NULL, amount INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, mineral_type)
);
CREATE TABLE installed_content (
  user_id TEXT PRIMARY KEY,
  human_levels TEXT NOT NULL DEFAULT '[]',
  team_maps TEXT NOT NULL DEFAULT '[]',
  survival_maps TEXT NOT NULL DEFAULT '[]'
);
CREATE TABLE friendships (
  user_a TEXT NOT NULL, user_b TEXT NOT NULL, status INTEGER NOT NULL,
  requested_by TEXT NOT NULL, at INTEGER NOT NULL,
  PRIMARY KEY (user_a, user_b)
);
CREATE TABLE daily_rewards (
  user_id TEXT PRIMARY KEY,
  days TEXT NOT NULL,
  last_date TEXT NOT NULL
);
CREATE TABLE daily_counters (
  user_id TEXT NOT NULL, day TEXT NOT NULL, key TEXT NOT NULL, count INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, day, key)
);
CREATE TABLE news (
  news_id TEXT PRIMARY KEY,
  type INTEGER NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  extra TEXT NOT NULL DEFAULT '{}',
  repeat_minutes INTEGER NOT NULL DEFAULT 0,
  starts_at INTEGER NOT NULL,
  ends_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE user_news (
  user_news_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL,
  type INTEGER NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  extra TEXT NOT NULL DEFAULT '{}',
  is_seen INTEGER NOT NULL DEFAULT 0,
  rewards_granted INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX user_news_by_user ON user_news (user_id);
CREATE TABLE custom_rooms (
  room_code TEXT PRIMARY KEY, record TEXT NOT NULL, creator TEXT NOT NULL,
  status INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL
);
CREATE TABLE match_history (
  room_id TEXT PRIMARY KEY, mode INTEGER NOT NULL, level INTEGER NOT NULL,
  custom_room_code TEXT, result TEXT NOT NULL, at INTEGER NOT NULL
);
CREATE TABLE tournaments (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, parent_id INTEGER,
  starts_at INTEGER NOT NULL, ends_at INTEGER NOT NULL
);
CREATE TABLE tournament_points (
  period INTEGER NOT NULL, user_id TEXT NOT NULL, points INTEGER NOT NULL DEFAULT 0,
  reached_at INTEGER NOT NULL, PRIMARY KEY (period, user_id)
);
CREATE TABLE tournament_winners (
  period INTEGER NOT NULL, user_id TEXT NOT NULL, points INTEGER NOT NULL,
  PRIMARY KEY (period, user_id)
);
CREATE TABLE bug_reports (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL,
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  description TEXT NOT NULL,
  device_type INTEGER NOT NULL,
  device_id TEXT NOT NULL,
  app_version TEXT NOT NULL,
  file_data TEXT NOT NULL,
  content_hash TEXT NOT NULL UNIQUE,
  at INTEGER NOT NULL
);
CREATE TABLE feedback (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL,
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  description TEXT NOT NULL,
  device_type INTEGER NOT NULL,
  device_id TEXT NOT NULL,
  app_version TEXT NOT NULL,
  content_hash TEXT NOT NULL UNIQUE,
  at INTEGER NOT NULL
);
CREATE TABLE settings_document (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  json TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE assets (
  slug TEXT PRIMARY KEY,
  asset_type INTEGER NOT NULL,
  name TEXT NOT NULL,
  price_in_space_coins INTEGER NOT NULL DEFAULT 0,
  price_in_gold_coins INTEGER NOT NULL DEFAULT 0,
  ads_to_watch_for_reward INTEGER NOT NULL DEFAULT 0,
  gold_coins_reward_for_duplicate INTEGER NOT NULL DEFAULT 0,
  buy_through INTEGER NOT NULL DEFAULT 3,
  is_free INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE server_state (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE mail_outbox (
  id INTEGER PRIMARY KEY,
  to_address TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE password_resets (
  email TEXT PRIMARY KEY,
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE last_story_reward (
  user_id TEXT PRIMARY KEY,
  room_id TEXT NOT NULL,
  gold INTEGER NOT NULL,
  ended_at INTEGER NOT NULL,
  multiplied INTEGER NOT NULL DEFAULT 0
);
)sql"},
        // Sign-in tokens (only their hash, bound to the active device) and the operator's
        // grants that the running server applies and pushes itself.
        {2, R"sql(
ALTER TABLE accounts ADD COLUMN login_token_hash TEXT;
CREATE TABLE admin_grants (
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL,
  gold INTEGER NOT NULL,
  space INTEGER NOT NULL,
  asset_ids TEXT NOT NULL,
  reason TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  applied_at INTEGER,
  result TEXT
);
)sql"},
        // A player's incoming friend requests are read at every sign-in: the pairs naming the
        // player second are found by index, not by reading every pair.
        {3, R"sql(
CREATE INDEX friendships_by_user_b ON friendships (user_b);
)sql"},
        // A guest is found by its sign-in token (several guests of one device share a social id);
        // the start-up finds the entry fees of matches that never ended by their reason.
        {4, R"sql(
CREATE INDEX accounts_by_login_token ON accounts (login_token_hash);
CREATE INDEX coin_ledger_by_reason ON coin_ledger (reason, reference);
)sql"},
        // The tutorial is played offline: its end is recorded once, and it unlocks the first
        // mission as a completed story level unlocks the next.
        {5, R"sql(
ALTER TABLE selection ADD COLUMN tutorial_played_at INTEGER;
)sql"},
    };
    return migrations;
}

}  // namespace

// Takes the number of the last entry, so it is right only while the list is not empty and its
// highest version stands last.
int LatestSchemaVersion() { return Migrations().back().version; }

// A new file starts at 0, runs 1 to 5 and returns 5; a file at 3 runs only 4 and 5. When a step
// fails, the exception leaves this function: that step's Transaction is destroyed without Commit
// and undoes it, while the steps before it stay committed.
int Migrate(Database& db) {
    // The table that records the steps cannot be a step itself, because it has to be readable
    // before step 1 is chosen. IF NOT EXISTS lets this line run at every start.
    db.Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL)");
    int current = 0;
    {
        // MAX over an empty table gives one row holding null, which COALESCE turns into 0, below
        // every step. The block ends the statement before the steps start, so this read is no
        // longer open while they change the schema.
        Statement query(db, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
        if (query.Step()) current = static_cast<int>(query.Int(0));
    }
    // A file at version 6 is refused by a build that knows 5, since that build cannot tell what
    // step 6 changed. The throw comes before any step runs.
    if (current > LatestSchemaVersion()) {
        throw StorageError("the database has schema version " + std::to_string(current) +
                           ", newer than this server knows (" + std::to_string(LatestSchemaVersion()) + ")");
    }
    for (const Migration& migration : Migrations()) {
        if (migration.version <= current) continue;
        // Opened inside the loop, so each step commits by itself. SQLite undoes CREATE and ALTER
        // on rollback like other writes, so a step that fails halfway leaves none of its tables
        // behind.
        Transaction transaction(db);
        db.Exec(migration.sql);
        // Recorded in the step's own transaction: a step stored without its row would run again at
        // the next start and fail on a table, column or index that already exists. strftime yields
        // Unix seconds as text, which the INTEGER column stores as a number.
        Statement mark(db, "INSERT INTO schema_version (version, applied_at) VALUES (?1, strftime('%s','now'))");
        mark.Bind(1, migration.version).Run();
        transaction.Commit();
        // Logged after the commit, so the log names only steps that are stored.
        base::Log::Info("gameserver.storage", "applied schema migration " + std::to_string(migration.version));
        current = migration.version;
    }
    // Equals LatestSchemaVersion() on a normal return: a higher version has thrown above, and a
    // lower one has been raised by the loop.
    return current;
}

}  // namespace gameserver::storage
