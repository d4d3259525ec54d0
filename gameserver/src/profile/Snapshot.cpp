#include "profile/Snapshot.h"

#include "Wire.h"
#include "documents/Documents.h"
#include "economy/Ledger.h"
#include "friends/FriendStore.h"
#include "profile/Look.h"

#include <string_view>
#include <unordered_map>

namespace gameserver::profile {

bool IsUsable(storage::Database& db, const std::string& userId, const std::string& assetId) {
    if (economy::Owns(db, userId, assetId)) return true;
    const auto row = documents::FindAsset(db, assetId);
    return row && row->isFree && row->isActive;
}

namespace {

/// The last parsed look of each recent player on this thread. An entry answers only for the
/// very text it was parsed from, so a changed look is parsed again and nothing stale is served.
struct ParsedLooks {
    static constexpr std::size_t kMaxEntries = 4096;
    struct Entry {
        std::string text;
        Json look;
    };
    std::unordered_map<std::string, Entry> entries;

    const Json* Find(const std::string& userId, std::string_view text) const {
        const auto it = entries.find(userId);
        return it != entries.end() && it->second.text == text ? &it->second.look : nullptr;
    }
    void Keep(const std::string& userId, std::string_view text, const Json& look) {
        if (entries.size() >= kMaxEntries && !entries.contains(userId)) entries.clear();
        entries[userId] = Entry{std::string(text), look};
    }
};

thread_local ParsedLooks tParsedLooks;

}  // namespace

Json StoredLook(storage::Database& db, const Env& env, const std::string& userId) {
    storage::Statement q(db, "SELECT look FROM player_data WHERE user_id = ?1");
    q.Bind(1, userId);
    if (q.Step()) {
        const std::string text = q.Text(0);
        if (const Json* known = tParsedLooks.Find(userId, text)) return *known;
        Json look = Json::parse(text, nullptr, false);
        if (look.is_object()) {
            tParsedLooks.Keep(userId, text, look);
            return look;
        }
    }
    return DefaultLook(*env.catalogue);
}

void CreateProfileRows(storage::Database& db, const std::string& userId, const Json& look) {
    storage::Statement playerData(db, "INSERT INTO player_data (user_id, look, xp_total) VALUES (?1, ?2, 0)");
    playerData.Bind(1, userId).Bind(2, look.dump()).Run();
    storage::Statement selection(db, "INSERT INTO selection (user_id) VALUES (?1)");
    selection.Bind(1, userId).Run();
    storage::Statement statistics(db, "INSERT INTO statistics (user_id, mode) VALUES (?1, ?2)");
    for (int mode = 0; mode < 4; ++mode) {
        statistics.Reset();
        statistics.Bind(1, userId).Bind(2, mode).Run();
    }
    storage::Statement content(db, "INSERT INTO installed_content (user_id) VALUES (?1)");
    content.Bind(1, userId).Run();
}

Json BuildSnapshot(storage::Database& db, const Env& env, const accounts::Account& account,
                   const Json& dailyRewards) {
    return BuildSnapshot(db, env, account, dailyRewards, StoredLook(db, env, account.userId));
}

Json BuildSnapshot(storage::Database& db, const Env&, const accounts::Account& account, const Json& dailyRewards,
                   const Json& look) {
    const std::string& userId = account.userId;
    Json snapshot = Json::object();
    wire::ReserveKeys(snapshot, 20);
    snapshot["PlayerData"] = look;

    Json assets = Json::array();
    {
        storage::Statement q(db, "SELECT asset_id FROM owned_assets WHERE user_id = ?1 ORDER BY at, asset_id");
        q.Bind(1, userId);
        while (q.Step()) assets.push_back(q.Text(0));
    }
    snapshot["Assets"] = std::move(assets);
    snapshot["SpaceCoins"] = account.space;
    snapshot["GoldCoins"] = account.gold;

    std::int64_t mode = 0, storyLevel = 0, unlocked = 0, teamMap = 0, survivalMap = 0;
    {
        storage::Statement q(db,
                             "SELECT mode, story_level, unlocked_story_level, team_map, survival_map "
                             "FROM selection WHERE user_id = ?1");
        q.Bind(1, userId);
        if (q.Step()) {
            mode = q.Int(0);
            storyLevel = q.Int(1);
            unlocked = q.Int(2);
            teamMap = q.Int(3);
            survivalMap = q.Int(4);
        }
    }
    // The logic strand replaces the party keys with the live party.
    snapshot["CurrentGameMode"] = mode;
    snapshot["StorymodeHumanLevel"] = storyLevel;
    snapshot["StorymodeUnlockedHumanLevel"] = unlocked;
    snapshot["DeathMatchMapIndex"] = teamMap;
    snapshot["SurvivalModeMapIndex"] = survivalMap;
    snapshot["PartyHostUserId"] = userId;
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
    snapshot["PartyPlayers"] = Json::array({member});

    Json minerals = Json::object();
    {
        storage::Statement q(db, "SELECT mineral_type, amount FROM minerals WHERE user_id = ?1 ORDER BY mineral_type");
        q.Bind(1, userId);
        while (q.Step()) minerals[std::to_string(q.Int(0))] = q.Int(1);
    }
    Json statistics = Json::object();
    for (int m = 0; m < 4; ++m) {
        Json row = Json::object();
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
            creature["CreatureSlug"] = q.Text(0);
            creature["Kill"] = q.Int(1);
            creature["Capture"] = q.Int(2);
            creatures.push_back(std::move(creature));
        }
    }
    statistics["0"]["Creatures"] = std::move(creatures);
    statistics["0"]["Minerals"] = minerals;
    snapshot["Statistics"] = std::move(statistics);
    snapshot["Minerals"] = std::move(minerals);
    if (dailyRewards.is_array()) snapshot["DailyRewards"] = dailyRewards;
    snapshot["FriendRequests"] = friends::IncomingRequests(db, userId);
    return snapshot;
}

}  // namespace gameserver::profile
