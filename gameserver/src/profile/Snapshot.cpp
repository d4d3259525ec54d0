/*
 * Turns a player's database rows into the JSON profile sent in replies, and writes the rows a new
 * account starts with. The public snapshot builders all end in Build, which gathers coins, owned
 * assets, selection, party, minerals, statistics and friend requests into one object. They differ
 * in who supplies the look and the selection, and in whether the party list is filled. Parsed
 * looks are kept per thread; everything else is queried again for each snapshot.
 */
#include "profile/Snapshot.h"

#include "ParsedJsonCache.h"
#include "Wire.h"
#include "documents/Documents.h"
#include "economy/Ledger.h"
#include "friends/FriendStore.h"
#include "profile/Look.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gameserver::profile {

// Ownership is tested first, so an owned item stays usable even when it is no longer free or
// active. An id missing from the asset table gives false.
bool IsUsable(storage::Database& db, const std::string& userId, const std::string& assetId) {
    if (economy::Owns(db, userId, assetId)) return true;
    const auto row = documents::FindAsset(db, assetId);
    return row && row->isFree && row->isActive;
}

namespace {

/// The last parsed look of each recent player on this thread.
thread_local ParsedJsonCache tParsedLooks;

}  // namespace

Json StoredLook(storage::Database& db, const Env& env, const std::string& userId) {
    storage::Statement q(db, "SELECT look FROM player_data WHERE user_id = ?1");
    q.Bind(1, userId);
    if (q.Step()) {
        // The text view points into memory held by q, so it is parsed while q is still on the row.
        // A null result falls through to the default look, as a missing row does. The caller gets
        // its own copy.
        if (const Json* look = tParsedLooks.Parsed(userId, q.TextView(0), Json::value_t::object)) return *look;
    }
    return DefaultLook(*env.catalogue);
}

// Opens no transaction itself, so the inserts succeed or fail as one only inside a transaction the
// caller holds. A failing insert throws and skips the rest.
void CreateProfileRows(storage::Database& db, const std::string& userId, const Json& look) {
    storage::Statement playerData(db, "INSERT INTO player_data (user_id, look, xp_total) VALUES (?1, ?2, 0)");
    playerData.Bind(1, userId).Bind(2, look.dump()).Run();
    storage::Statement selection(db, "INSERT INTO selection (user_id) VALUES (?1)");
    selection.Bind(1, userId).Run();
    storage::Statement statistics(db, "INSERT INTO statistics (user_id, mode) VALUES (?1, ?2)");
    for (int mode = 0; mode < 4; ++mode) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset must come before Bind on every round after the first.
        statistics.Reset();
        statistics.Bind(1, userId).Bind(2, mode).Run();
    }
    storage::Statement content(db, "INSERT INTO installed_content (user_id) VALUES (?1)");
    content.Bind(1, userId).Run();
}

// A NULL column also reads as 0, since SQLite converts it so.
StoredSelection ReadSelection(storage::Database& db, const std::string& userId) {
    StoredSelection selection;
    storage::Statement q(db,
                         "SELECT mode, story_level, unlocked_story_level, team_map, survival_map "
                         "FROM selection WHERE user_id = ?1");
    q.Bind(1, userId);
    if (q.Step()) {
        selection.mode = q.Int(0);
        selection.storyLevel = q.Int(1);
        selection.unlockedStoryLevel = q.Int(2);
        selection.teamMap = q.Int(3);
        selection.survivalMap = q.Int(4);
    }
    return selection;
}

namespace {

/// The owned asset ids in the order they were got, then by id. Sorted here rather than by an
/// ORDER BY: that needs SQLite's sorter, whose set-up allocates a page-sized buffer per use.
Json OwnedAssets(storage::Database& db, const std::string& userId) {
    // The time comes first in the pair, so plain pair comparison gives the wanted order: (5, b),
    // (5, a), (3, z) becomes z, a, b.
    std::vector<std::pair<std::int64_t, std::string>> rows;
    {
        // The inner scope hands the statement back, ending its read, before the sort starts.
        storage::Statement q(db, "SELECT at, asset_id FROM owned_assets WHERE user_id = ?1");
        q.Bind(1, userId);
        while (q.Step()) rows.emplace_back(q.Int(0), q.Text(1));
    }
    // std::string orders bytes as unsigned, as SQLite's BINARY collation does.
    std::sort(rows.begin(), rows.end());
    Json assets = Json::array();
    assets.get_ref<Json::array_t&>().reserve(rows.size());
    for (auto& row : rows) assets.push_back(std::move(row.second));
    return assets;
}

Json Build(storage::Database& db, const accounts::Account& account, Json dailyRewards, const Json& look,
           const StoredSelection& selection, bool liveParty) {
    const std::string& userId = account.userId;
    Json snapshot = Json::object();
    // At most 15 keys are set below, which leaves room for five more.
    wire::ReserveKeys(snapshot, 20);
    snapshot["PlayerData"] = look;
    snapshot["Assets"] = OwnedAssets(db, userId);
    snapshot["SpaceCoins"] = account.space;
    snapshot["GoldCoins"] = account.gold;

    // The logic strand replaces the party keys with the live party.
    snapshot["CurrentGameMode"] = selection.mode;
    snapshot["StorymodeHumanLevel"] = selection.storyLevel;
    snapshot["StorymodeUnlockedHumanLevel"] = selection.unlockedStoryLevel;
    snapshot["DeathMatchMapIndex"] = selection.teamMap;
    snapshot["SurvivalModeMapIndex"] = selection.survivalMap;
    snapshot["PartyHostUserId"] = userId;
    Json players = Json::array();
    // Without a live party the player is shown as host and sole member of their own. With one, the
    // array stays empty and the second copy of the look is saved.
    if (!liveParty) {
        Json member = Json::object();
        wire::ReserveKeys(member, 8);
        member["UserId"] = userId;
        member["Name"] = account.name;
        member["PlayerData"] = look;
        member["PartyStatus"] = 0;
        member["ProfileImageType"] = account.profileImageType;
        member["ProfileImage"] = account.profileImage;
        member["ProfileImageFrame"] = account.profileFrame;
        member["SocialId"] = accounts::PublicSocialId(account);  // party records reach other players
        players.push_back(std::move(member));
    }
    snapshot["PartyPlayers"] = std::move(players);

    // Amounts are keyed by the type as text: a row (2, 15) becomes "2": 15. A player without rows
    // gets an empty object, not null.
    Json minerals = Json::object();
    {
        storage::Statement q(db, "SELECT mineral_type, amount FROM minerals WHERE user_id = ?1 ORDER BY mineral_type");
        q.Bind(1, userId);
        while (q.Step()) minerals[std::to_string(q.Int(0))] = q.Int(1);
    }
    Json statistics = Json::object();
    wire::ReserveKeys(statistics, 4);
    // Zeros go in first, so a mode without a statistics row still appears in the reply.
    for (int m = 0; m < 4; ++m) {
        Json row = Json::object();
        wire::ReserveKeys(row, m == 0 ? 6 : 4);  // mode 0 gains creatures and minerals
        row["TotalGames"] = 0;
        row["GamesWon"] = 0;
        row["EnemyKill"] = 0;
        row["DeathCount"] = 0;
        statistics[std::to_string(m)] = std::move(row);
    }
    {
        storage::Statement q(db,
                             "SELECT mode, total_games, games_won, enemy_kill, death_count FROM statistics "
                             "WHERE user_id = ?1 AND mode BETWEEN 0 AND 3");
        q.Bind(1, userId);
        while (q.Step()) {
            // The query's range filter keeps this key among the four made above, so the lookup
            // never adds another.
            Json& row = statistics[std::to_string(q.Int(0))];
            row["TotalGames"] = q.Int(1);
            row["GamesWon"] = q.Int(2);
            row["EnemyKill"] = q.Int(3);
            row["DeathCount"] = q.Int(4);
        }
    }
    Json creatures = Json::array();
    {
        storage::Statement q(db, "SELECT slug, kills, captures FROM story_creatures WHERE user_id = ?1 ORDER BY slug");
        q.Bind(1, userId);
        while (q.Step()) {
            Json creature = Json::object();
            wire::ReserveKeys(creature, 3);
            creature["CreatureSlug"] = q.Text(0);
            creature["Kill"] = q.Int(1);
            creature["Capture"] = q.Int(2);
            creatures.push_back(std::move(creature));
        }
    }
    // This reference points into statistics, so both additions must be made before statistics is
    // moved into the snapshot.
    Json& firstMode = statistics["0"];
    firstMode["Creatures"] = std::move(creatures);
    // Copied here because the same object is moved to the top level below; moving it first would
    // leave nothing to copy.
    firstMode["Minerals"] = minerals;
    snapshot["Statistics"] = std::move(statistics);
    snapshot["Minerals"] = std::move(minerals);
    // Anything but an array, such as null, leaves the key out altogether.
    if (dailyRewards.is_array()) snapshot["DailyRewards"] = std::move(dailyRewards);
    snapshot["FriendRequests"] = friends::IncomingRequests(db, userId);
    return snapshot;
}

}  // namespace

Json BuildSnapshot(storage::Database& db, const Env& env, const accounts::Account& account,
                   const Json& dailyRewards) {
    return BuildSnapshot(db, env, account, dailyRewards, StoredLook(db, env, account.userId));
}

// The environment goes unused because the look, whose default needs the catalogue, is already
// settled.
Json BuildSnapshot(storage::Database& db, const Env&, const accounts::Account& account, const Json& dailyRewards,
                   const Json& look) {
    return Build(db, account, dailyRewards, look, ReadSelection(db, account.userId), false);
}

// Skips the selection query by taking the caller's values, but still reads assets, minerals,
// statistics and friend requests from the database.
Json BuildSnapshotForLiveParty(storage::Database& db, const accounts::Account& account, Json dailyRewards,
                               const Json& look, const StoredSelection& selection) {
    return Build(db, account, std::move(dailyRewards), look, selection, true);
}

}  // namespace gameserver::profile
