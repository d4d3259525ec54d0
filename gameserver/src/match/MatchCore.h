#pragma once

#include <base/Clock.h>
#include <gameserver/Reply.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace gameserver::match {

/// `GameMode` as the client numbers it.
enum class Mode : int { Story = 0, DeathMatch = 1, Survival = 2, MineralHunt = 3 };
/// `MatchMatchingStatus` of the pushes.
enum class Status : int { None = -1, Request = 0, Setup = 1, Starting = 2, Canceled = 3, GameOver = 4 };
enum class Phase { Setup, Starting, GameOver, Canceled, Closed };
enum class WinType : int { HighestKillWin = 0, Draw = 1, TechnicalWin = 2 };

inline constexpr int kMaxHealth = 120;

[[nodiscard]] constexpr bool IsTeamMode(int mode) noexcept { return mode == 1 || mode == 3; }

struct Participant {
    Json record = Json::object();  ///< the MatchPlayerRecord sent on the wire
    std::string userId;
    int team = 0;
    bool isBot = false;
    int health = kMaxHealth;
    bool alive = false;
    bool left = false;
    std::optional<base::UtcTime> disconnectedSince;
    std::map<std::string, base::UtcTime> hitsBy;  ///< who hit this life, for kill credit
    int revives = 0;
};

/// Numbers of the settings document a match plays by.
struct MatchRules {
    int targetKills = 10;
    int matchSeconds = 300;
    int maxDamagePerHit = 200;
    int survivalMaxSeconds = 1800;
    int storyGoldMax = 500;
    /// The catalogue's creature kinds: a story report's creature of another kind is dropped.
    std::vector<std::string> creatureSlugs;
};

/// One match, live on the logic strand from Setup until it is dropped after GameOver.
struct Match {
    std::string roomId;
    std::string password;
    int mode = 1;
    int level = 0;
    bool hasBots = false;
    std::string creator;
    Phase state = Phase::Setup;
    base::UtcTime createdAt;
    std::optional<base::UtcTime> startingAt;
    std::optional<base::UtcTime> endedAt;
    std::vector<Participant> players;  ///< fixed from Setup on
    std::set<std::string> watchers;
    std::vector<int> teamScores;       ///< team modes: two entries
    Json minerals = Json::object();    ///< MineralPointTable
    int totalMinerals = 0;
    std::vector<int> eliminated;       ///< survival: teams in the order they went out
    std::string customRoomCode;
    Json lobby = Json::object();
    std::int64_t entryFee = 0;
    std::int64_t winAmount = 0;
    std::vector<std::uint64_t> partyIds;
    MatchRules rules;
    Json result = Json::object();      ///< the GameOver push, once over
    bool resultsStored = false;

    [[nodiscard]] Participant* Find(const std::string& userId);
    [[nodiscard]] const Participant* Find(const std::string& userId) const;
    /// Participants that have not left, and watchers: who hears the match's pushes.
    [[nodiscard]] std::vector<std::string> Audience() const;
    [[nodiscard]] bool IsOffline() const noexcept { return hasBots || mode == 0; }
};

/// "M" + 15 upper-case hexadecimal characters.
[[nodiscard]] std::string NewRoomId(const std::function<std::uint64_t()>& random);

// ---- pushes and replies ----
[[nodiscard]] Json SetupPush(const Match& m);
[[nodiscard]] Json StartingPush(const Match& m, const std::optional<Json>& lastDeath = std::nullopt);
[[nodiscard]] Json CanceledPush(int mode);
[[nodiscard]] Json HealthPush(const Match& m, const Json& lastDamage);
[[nodiscard]] Json RejoinContent(const Match& m);
[[nodiscard]] Json PlayersJson(const Match& m);

// ---- rules; each returns whether the match changed (a push is due) ----
/// A spawn: alive, full health, the last life's hits forgotten.
bool Birth(Match& m, const std::string& userId, std::int64_t health);
struct DeathOutcome {
    bool counted = false;
    Json lastDeath = Json::object();
    bool ends = false;  ///< target kills or last team standing
};
DeathOutcome Death(Match& m, const std::string& userId, const std::string& killedBy, const std::string& weaponId,
                   const Json& position, base::UtcTime now);
/// A hit; false (dropped) when it does not apply.
bool Damage(Match& m, const std::string& sender, const std::string& receiver, std::int64_t value, base::UtcTime now);
bool Heal(Match& m, const std::string& userId, std::int64_t health);
enum class CollectOutcome { Collected, AlreadyCollected, NotAllowed };
CollectOutcome Collect(Match& m, const std::string& userId, const std::string& pointId);
void PlaceMinerals(Match& m, const Json& points);
/// A leave; returns true when the match's records changed.
bool Leave(Match& m, const std::string& userId);

/// Whether a master's game-over report may end the match now (real-player matches), and
/// whether it ends as the reporter team's technical win.
enum class EndVerdict { Refused, Accepted, Technical };
[[nodiscard]] EndVerdict MayEnd(const Match& m, const std::string& reporter, bool technical, base::UtcTime now,
                          const std::function<bool(const std::string&)>& connected);
/// Ends the match with the server's own record (or, for bot and story matches, the report's
/// bounded values) and fills `m.result` with the GameOver push.
void Finish(Match& m, const std::optional<std::string>& technicalReporter, const Json& report);
/// The team ids that won (empty for a draw); story: the player when completed.
[[nodiscard]] std::set<int> WinningTeams(const Match& m);

/// A WeaponId fit for the kill feed: letters, digits and "_", at most 32 characters.
[[nodiscard]] std::string CleanWeaponId(const std::string& text);

}  // namespace gameserver::match
