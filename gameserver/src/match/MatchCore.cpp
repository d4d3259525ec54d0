/*
 * Applies the rules of a match to a Match held in memory and builds the JSON that tells clients
 * about it. Gameplay events such as births, hits, deaths and pickups count only in the Starting
 * phase, and they keep each player's `record`, which is what gets sent, in step with the plain
 * fields. Damage notes who hit whom, and Death later uses that to credit a kill. MayEnd judges
 * whether a reported end is acceptable; Finish closes the match and stores `result`, which
 * WinningTeams reads. Nothing here locks or reads a clock, so callers must serialise access to a
 * Match and pass the time in.
 */
#include "match/MatchCore.h"

#include <algorithm>
#include <cctype>

namespace gameserver::match {
namespace {

constexpr std::int64_t kMaxCount = 1000;  // kills, deaths and amounts one match can plausibly hold

// Reads a number from client JSON leniently, as an integer, a float or numeric text, and bounds
// it. A missing key or an unusable value gives `low`. Text is parsed from its start, so "12abc"
// gives 12 while "abc" gives `low`.
std::int64_t Clamp(const Json& object, const char* key, std::int64_t low, std::int64_t high) {
    if (!object.is_object() || !object.contains(key)) return low;
    const Json& v = object[key];
    std::int64_t n = low;
    if (v.is_number_integer()) n = v.get<std::int64_t>();
    else if (v.is_number_float()) n = static_cast<std::int64_t>(std::clamp(v.get<double>(), -1e12, 1e12));
    else if (v.is_string()) {
        try {
            n = std::stoll(v.get<std::string>());
        } catch (const std::exception&) {
            // stoll throws both for text without a leading number and for one too large for its
            // type.
            n = low;
        }
    }
    return std::clamp(n, low, high);
}

// One recorded death is enough to be out, which is the Survival rule. `alive` is deliberately not
// consulted: a player who hasn't been born yet still counts as in, and a birth after a death
// doesn't bring anyone back.
bool IsOut(const Participant& p) {
    return p.left || p.disconnectedSince.has_value() || p.record.value("DeathCount", 0) > 0;
}

std::set<int> SurvivingTeams(const Match& m) {
    std::set<int> teams;
    for (const Participant& p : m.players) {
        if (!IsOut(p)) teams.insert(p.team);
    }
    return teams;
}

// Teams are numbered from 0, so the count is the highest number plus one. A gap counts as a team:
// players in teams 0 and 2 give 3.
int TeamCount(const Match& m) {
    int teams = 0;
    for (const Participant& p : m.players) teams = std::max(teams, p.team + 1);
    return teams;
}

}  // namespace

// The pointer leads into `players` and holds only as long as that list isn't changed.
Participant* Match::Find(const std::string& userId) {
    for (Participant& p : players) {
        if (p.userId == userId) return &p;
    }
    return nullptr;
}

const Participant* Match::Find(const std::string& userId) const {
    for (const Participant& p : players) {
        if (p.userId == userId) return &p;
    }
    return nullptr;
}

// Lists who should receive pushes: human players who haven't left, then the watchers. Disconnected
// players stay listed, since they may come back.
std::vector<std::string> Match::Audience() const {
    std::vector<std::string> out;
    for (const Participant& p : players) {
        if (!p.isBot && !p.left) out.push_back(p.userId);
    }
    for (const std::string& w : watchers) out.push_back(w);
    return out;
}

// Gives "M" plus 15 hex digits, 16 characters in all. It doesn't check whether the id is already
// in use.
std::string NewRoomId(const std::function<std::uint64_t()>& random) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string id = "M";
    for (int i = 0; i < 15; ++i) id += kHex[random() % 16];
    return id;
}

Json PlayersJson(const Match& m) {
    Json out = Json::array();
    for (const Participant& p : m.players) out.push_back(p.record);
    return out;
}

namespace {
// Keys are team numbers as text, so scores of 12 and 9 become {"0": 12, "1": 9}.
Json Scores(const Match& m) {
    Json scores = Json::object();
    for (std::size_t i = 0; i < m.teamScores.size(); ++i) scores[std::to_string(i)] = m.teamScores[i];
    return scores;
}
}  // namespace

// Carries what a client needs to enter the room, including the password and the level, which
// StartingPush leaves out.
Json SetupPush(const Match& m) {
    Json push = Json::object();
    push["Status"] = static_cast<int>(Status::Setup);
    push["CurrentGameMode"] = m.mode;
    push["RoomId"] = m.roomId;
    push["Password"] = m.password;
    push["HasBotPlayer"] = m.hasBots;
    push["Level"] = m.level;
    push["CreatorUserId"] = m.creator;
    push["Players"] = PlayersJson(m);
    if (IsTeamMode(m.mode)) push["TeamScores"] = Scores(m);
    if (m.mode == static_cast<int>(Mode::MineralHunt)) {
        push["TotalMineralPoints"] = m.totalMinerals;
        push["MineralPoints"] = m.minerals;
    }
    return push;
}

Json StartingPush(const Match& m, const std::optional<Json>& lastDeath) {
    Json push = Json::object();
    push["Status"] = static_cast<int>(Status::Starting);
    push["CurrentGameMode"] = m.mode;
    push["RoomId"] = m.roomId;
    push["CreatorUserId"] = m.creator;
    push["Players"] = PlayersJson(m);
    if (IsTeamMode(m.mode)) push["TeamScores"] = Scores(m);
    if (m.mode == static_cast<int>(Mode::MineralHunt)) push["MineralPoints"] = m.minerals;
    if (lastDeath) push["LastPlayerDeath"] = *lastDeath;
    return push;
}

Json CanceledPush(int mode) {
    Json push = Json::object();
    push["Status"] = static_cast<int>(Status::Canceled);
    push["CurrentGameMode"] = mode;
    return push;
}

// Lists the health of all participants, not just the one hit, so a client can correct its whole
// picture from a single push.
Json HealthPush(const Match& m, const Json& lastDamage) {
    Json push = Json::object();
    push["LastDamage"] = lastDamage;
    Json healths = Json::array();
    for (const Participant& p : m.players) {
        Json row = Json::object();
        row["UserId"] = p.userId;
        row["Health"] = p.health;
        healths.push_back(std::move(row));
    }
    push["PlayersHealth"] = std::move(healths);
    return push;
}

// The answer shrinks with what is left to rejoin. An offline match gives just status and mode, a
// finished one adds the room id, and a running one gives the password, players and scores needed
// to step back in.
Json RejoinContent(const Match& m) {
    Json out = Json::object();
    const bool over = m.state == Phase::GameOver || m.state == Phase::Closed;
    out["Status"] = static_cast<int>(over ? Status::GameOver : Status::Starting);
    out["CurrentGameMode"] = m.mode;
    if (m.IsOffline()) return out;
    out["RoomId"] = m.roomId;
    if (over) return out;
    out["Password"] = m.password;
    out["Level"] = m.level;
    out["Players"] = PlayersJson(m);
    out["TeamScores"] = Scores(m);
    if (m.mode == static_cast<int>(Mode::MineralHunt)) {
        out["TotalMineralPoints"] = m.totalMinerals;
        out["MineralPoints"] = m.minerals;
    }
    return out;
}

// Puts a human player on the map, at first or again after a death. The reported health is brought
// into 1 to kMaxHealth, so nobody is born with none.
bool Birth(Match& m, const std::string& userId, std::int64_t health) {
    if (m.state != Phase::Starting) return false;
    Participant* p = m.Find(userId);
    if (p == nullptr || p->left || p->isBot) return false;
    p->alive = true;
    p->health = static_cast<int>(std::clamp<std::int64_t>(health, 1, kMaxHealth));
    // Hits from the previous life are forgotten, so they can't earn anyone a kill in this one.
    p->hitsBy.clear();
    p->record["IsAlive"] = true;
    return true;
}

// Keeps ASCII-style word characters up to 32 of them, so "AK-47!" becomes "AK47". The cast
// matters: isalnum on a negative char is undefined behaviour.
std::string CleanWeaponId(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (out.size() >= 32) break;
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') out += c;
    }
    return out;
}

// Records a reported death and applies the mode's consequences. Unless `counted` is set, the
// report was refused and nothing changed. `ends` tells the caller that this death decided the
// match; the phase itself isn't changed here.
DeathOutcome Death(Match& m, const std::string& userId, const std::string& killedBy, const std::string& weaponId,
                   const Json& position, base::UtcTime) {
    DeathOutcome outcome;
    if (m.state != Phase::Starting) return outcome;
    Participant* dead = m.Find(userId);
    // Requiring `alive` makes a repeated report of the same death harmless until the next Birth.
    if (dead == nullptr || dead->left || !dead->alive || dead->isBot) return outcome;
    const bool deathMatch = m.mode == static_cast<int>(Mode::DeathMatch);
    // Once a team has reached the target, later deaths no longer move the score.
    if (deathMatch && std::any_of(m.teamScores.begin(), m.teamScores.end(),
                                  [&](int s) { return s >= m.rules.targetKills; })) {
        return outcome;
    }
    outcome.counted = true;
    dead->alive = false;
    dead->health = 0;
    dead->record["IsAlive"] = false;
    // This must precede the Survival branch, because IsOut reads DeathCount and has to see this
    // player as out.
    dead->record["DeathCount"] = dead->record.value("DeathCount", 0) + 1;
    // "-1" stands for nobody. A kill is credited only to a living opponent still in the match who
    // has hit the victim since the victim's last birth.
    std::string credited = "-1";
    if (Participant* killer = m.Find(killedBy);
        killer != nullptr && killer != dead && killer->team != dead->team && killer->alive && !killer->left &&
        dead->hitsBy.contains(killedBy)) {
        killer->record["EnemyKill"] = killer->record.value("EnemyKill", 0) + 1;
        credited = killedBy;
    }
    dead->hitsBy.clear();
    if (deathMatch && m.teamScores.size() == 2) {
        // The other team scores for each death, whoever caused it, so a player who falls to their
        // own doing still gives a point away. With two teams numbered 0 and 1, 1 - team is the
        // opponent.
        m.teamScores[static_cast<std::size_t>(1 - dead->team)] += 1;
        outcome.ends = m.teamScores[static_cast<std::size_t>(1 - dead->team)] >= m.rules.targetKills;
    } else if (m.mode == static_cast<int>(Mode::MineralHunt)) {
        // Carried minerals return to the match's pool at the place of death. They are marked
        // unplaced, so Collect refuses them until PlaceMinerals has put them down again.
        Json carried = dead->record.value("MineralPointIds", Json::array());
        for (const auto& id : carried) {
            if (!id.is_string()) continue;
            Json point = Json::object();
            point["MineralPointId"] = id;
            point["IsPlaced"] = false;
            point["Position"] = position.is_object() ? position : Json();
            m.minerals[id.get<std::string>()] = std::move(point);
        }
        if (m.teamScores.size() == 2) {
            auto& score = m.teamScores[static_cast<std::size_t>(dead->team)];
            // Collect gave the team one point per mineral, and these are taken back: a score of 5
            // with 3 carried drops to 2.
            score = std::max(0, score - static_cast<int>(carried.size()));
        }
        dead->record["MineralPointIds"] = Json::array();
        dead->record["Extra"] = Json{{"MineralPointCount", 0}};
    } else if (m.mode == static_cast<int>(Mode::Survival)) {
        // The team is out once every member is. It is entered in `eliminated` just once, and the
        // order of entry matters, since Finish derives the ranking from it.
        bool teamOut = true;
        for (const Participant& p : m.players) {
            if (p.team == dead->team && !IsOut(p)) teamOut = false;
        }
        if (teamOut && std::find(m.eliminated.begin(), m.eliminated.end(), dead->team) == m.eliminated.end()) {
            m.eliminated.push_back(dead->team);
        }
        outcome.ends = SurvivingTeams(m).size() <= 1;
    }
    outcome.lastDeath["LastPlayerDeathUserId"] = userId;
    outcome.lastDeath["KilledByUserId"] = credited;
    outcome.lastDeath["WeaponId"] = CleanWeaponId(weaponId);
    return outcome;
}

// Values outside 1 to maxDamagePerHit are refused, not trimmed. Reaching 0 health doesn't kill by
// itself: the player stays `alive` until Death is reported, and further hits are refused
// meanwhile.
bool Damage(Match& m, const std::string& sender, const std::string& receiver, std::int64_t value, base::UtcTime now) {
    if (m.state != Phase::Starting) return false;
    if (value < 1 || value > m.rules.maxDamagePerHit) return false;
    Participant* target = m.Find(receiver);
    if (target == nullptr || target->left || !target->alive || target->health <= 0) return false;
    target->health = static_cast<int>(std::max<std::int64_t>(0, target->health - value));
    // Remembered for the kill credit in Death. The sender has to be a participant, and hurting
    // oneself doesn't count; teammates are noted too, but Death filters them by team.
    if (m.Find(sender) != nullptr && sender != receiver) target->hitsBy[sender] = now;
    return true;
}

// `health` is the new level, not an amount to add, and it can only rise. At 50, a report of 80
// sets 80, while a report of 40 is refused.
bool Heal(Match& m, const std::string& userId, std::int64_t health) {
    if (m.state != Phase::Starting) return false;
    Participant* p = m.Find(userId);
    if (p == nullptr || p->left || !p->alive) return false;
    const int next = static_cast<int>(std::clamp<std::int64_t>(health, 0, kMaxHealth));
    if (next <= p->health) return false;
    p->health = next;
    return true;
}

// Moves a mineral from the match's pool to the player's list, so a point is held in one place at a
// time. A point that is in nobody's list and not in the pool is unknown and not allowed.
CollectOutcome Collect(Match& m, const std::string& userId, const std::string& pointId) {
    if (m.state != Phase::Starting || m.mode != static_cast<int>(Mode::MineralHunt)) return CollectOutcome::NotAllowed;
    Participant* p = m.Find(userId);
    if (p == nullptr || p->left || !p->alive) return CollectOutcome::NotAllowed;
    if (!m.minerals.contains(pointId)) {
        // Separates a lost race, where another player was quicker, from an id that doesn't exist.
        for (const Participant& other : m.players) {
            for (const auto& id : other.record.value("MineralPointIds", Json::array())) {
                if (id == pointId) return CollectOutcome::AlreadyCollected;
            }
        }
        return CollectOutcome::NotAllowed;
    }
    // Only a point the master has placed lies on the map to be picked up.
    const Json& entry = m.minerals.at(pointId);
    // `entry` refers into the pool, so it must not be used after the erase below.
    if (!entry.is_object() || !entry.value("IsPlaced", false)) return CollectOutcome::NotAllowed;
    m.minerals.erase(pointId);
    Json carried = p->record.value("MineralPointIds", Json::array());
    carried.push_back(pointId);
    // The count is taken before the list is moved away on the next line.
    p->record["Extra"] = Json{{"MineralPointCount", carried.size()}};
    p->record["MineralPointIds"] = std::move(carried);
    if (m.teamScores.size() == 2) m.teamScores[static_cast<std::size_t>(p->team)] += 1;
    return CollectOutcome::Collected;
}

// Marks pooled points as lying on the map. Ids that aren't in the pool are skipped, and points
// already placed may be placed again elsewhere.
void PlaceMinerals(Match& m, const Json& points) {
    if (m.state != Phase::Starting || !points.is_object()) return;
    for (const auto& [id, entry] : points.items()) {
        // Collected points are never revived by a placement.
        if (!m.minerals.contains(id) || !entry.is_object()) continue;
        Json& point = m.minerals[id];
        point["IsPlaced"] = true;
        const Json position = entry.value("Position", Json());
        // A position that isn't an object, or that has more than 8 keys, is stored as null, which
        // bounds what is kept and sent on to the others.
        point["Position"] = position.is_object() && position.size() <= 8 ? position : Json();
    }
}

// Returns true only when a participant leaves for the first time. A watcher is removed silently,
// and an unknown or departed player changes nothing. The record stays in `players`, so the final
// result still lists them.
bool Leave(Match& m, const std::string& userId) {
    if (m.watchers.erase(userId) > 0) return false;
    Participant* p = m.Find(userId);
    if (p == nullptr || p->left) return false;
    p->left = true;
    p->alive = false;
    p->record["IsAlive"] = false;
    if (m.mode == static_cast<int>(Mode::Survival) && m.state == Phase::Starting) {
        // `left` is already set, so IsOut counts this player as out. As in Death, the team joins
        // `eliminated` once, and its place there decides its rank.
        bool teamOut = true;
        for (const Participant& other : m.players) {
            if (other.team == p->team && !IsOut(other)) teamOut = false;
        }
        if (teamOut && std::find(m.eliminated.begin(), m.eliminated.end(), p->team) == m.eliminated.end()) {
            m.eliminated.push_back(p->team);
        }
    }
    return true;
}

// Judges a client's claim that the match is over against the match's own state. Survival ends with
// one team left or on time. Other modes end technically, on time or, in DeathMatch, on reaching
// the target kills. Nothing is modified; acting on the verdict is up to the caller.
EndVerdict MayEnd(const Match& m, const std::string& reporter, bool technical, base::UtcTime now,
                  const std::function<bool(const std::string&)>& connected) {
    if (m.state != Phase::Starting || !m.startingAt) return EndVerdict::Refused;
    const auto elapsed = now - *m.startingAt;
    if (m.mode == static_cast<int>(Mode::Survival)) {
        // Five seconds of slack allow for a device clock running slightly ahead: with a limit of
        // 600 seconds, a report is accepted from 595 on.
        const bool over = SurvivingTeams(m).size() <= 1 || elapsed >= std::chrono::seconds(m.rules.survivalMaxSeconds - 5);
        return over ? EndVerdict::Accepted : EndVerdict::Refused;
    }
    if (technical) {
        // Only when nobody of the other team is still there to play on.
        const Participant* own = m.Find(reporter);
        // A reporter who isn't a participant can't claim a technical end, but the report may still
        // pass on time or score below.
        bool opponentsGone = own != nullptr;
        for (const Participant& p : m.players) {
            if (own != nullptr && p.team != own->team && !p.left && !p.disconnectedSince && connected(p.userId)) {
                opponentsGone = false;
            }
        }
        if (opponentsGone) return EndVerdict::Technical;
    }
    if (elapsed >= std::chrono::seconds(m.rules.matchSeconds - 5)) return EndVerdict::Accepted;
    if (m.mode == static_cast<int>(Mode::DeathMatch) &&
        std::any_of(m.teamScores.begin(), m.teamScores.end(), [&](int s) { return s >= m.rules.targetKills; })) {
        return EndVerdict::Accepted;
    }
    return EndVerdict::Refused;
}

// Needs the result that Finish stores; before that the set is empty. A completed story level is a
// win for team 0, a failed one has no winner, and neither does a draw.
std::set<int> WinningTeams(const Match& m) {
    std::set<int> out;
    if (!m.result.is_object() || !m.result.contains("Status")) return out;
    if (m.mode == static_cast<int>(Mode::Story)) {
        if (m.result.value("IsLevelCompleted", false)) out.insert(0);
        return out;
    }
    if (m.mode == static_cast<int>(Mode::Survival)) {
        out.insert(m.result.value("WinTeam", 0));
        return out;
    }
    if (m.result.value("WinType", 0) == static_cast<int>(WinType::Draw)) return out;
    out.insert(m.result.value("WinTeam", 0));
    return out;
}

// Closes the match and builds its final push, which becomes `m.result`. Story takes the devices'
// numbers within limits, Survival ranks the teams by elimination, and the other modes compare
// scores. The phase changes first, so later gameplay events are refused. In each branch the
// records must be complete before PlayersJson copies them.
void Finish(Match& m, const std::optional<std::string>& technicalReporter, const Json& report) {
    m.state = Phase::GameOver;
    Json push = Json::object();
    push["Status"] = static_cast<int>(Status::GameOver);
    push["CurrentGameMode"] = m.mode;
    push["RoomId"] = m.roomId;
    const Json states = report.value("UsersState", Json::object());
    if (m.mode == static_cast<int>(Mode::Story)) {
        const bool completed = report.value("IsLevelCompleted", false) == true;
        for (Participant& p : m.players) {
            const Json entry = states.is_object() ? states.value(p.userId, Json::object()) : Json::object();
            // Gold is paid only for a completed level, while minerals, kills and creatures are
            // kept from a failed one too.
            const std::int64_t gold = completed ? Clamp(entry, "GoldCoins", 0, m.rules.storyGoldMax) : 0;
            Json minerals = Json::object();
            if (entry.is_object() && entry.contains("Minerals") && entry["Minerals"].is_object()) {
                for (const auto& [type, amount] : entry["Minerals"].items()) {
                    // Mineral types are single digits from 0 to 7; other keys are ignored, as are
                    // amounts that come out as 0.
                    if (type.size() != 1 || type[0] < '0' || type[0] > '7') continue;
                    // Clamp reads from an object by key, so the bare amount is wrapped in one.
                    Json holder = Json{{"v", amount}};
                    const std::int64_t n = Clamp(holder, "v", 0, kMaxCount);
                    if (n > 0) minerals[type] = n;
                }
            }
            Json creatures = Json::array();
            if (entry.is_object() && entry.contains("Creatures") && entry["Creatures"].is_array()) {
                for (const auto& c : entry["Creatures"]) {
                    if (!c.is_object() || !c.contains("CreatureSlug") || !c["CreatureSlug"].is_string()) continue;
                    const std::string slug = c["CreatureSlug"].get<std::string>();
                    // Skips empty or overlong slugs and stops at 64 creatures per player. The next
                    // check admits only slugs the rules know.
                    if (slug.empty() || slug.size() > 64 || creatures.size() >= 64) continue;
                    if (std::find(m.rules.creatureSlugs.begin(), m.rules.creatureSlugs.end(), slug) == m.rules.creatureSlugs.end()) continue;
                    creatures.push_back(Json{{"Kill", Clamp(c, "Kill", 0, kMaxCount)},
                                             {"Capture", Clamp(c, "Capture", 0, kMaxCount)},
                                             {"CreatureSlug", slug}});
                }
            }
            p.record["EnemyKill"] = Clamp(entry, "EnemyKill", 0, kMaxCount);
            p.record["DeathCount"] = Clamp(entry, "DeathCount", 0, kMaxCount);
            p.record["Creatures"] = std::move(creatures);
            p.record["Rewards"] = Json{{"Minerals", std::move(minerals)}, {"GoldCoins", gold}};
        }
        push["Players"] = PlayersJson(m);
        push["IsLevelCompleted"] = completed;
        m.result = std::move(push);
        return;
    }
    if (m.mode == static_cast<int>(Mode::Survival)) {
        // Survivors rank first, then the teams in reverse order of elimination.
        const int teams = TeamCount(m);
        // With teams 0, 1 and 2 and `eliminated` holding 2 and then 0, the order is 1, 0, 2, so
        // team 1 ranks first and team 2 third. Several surviving teams are ordered by their
        // number.
        std::vector<int> order;
        for (int t = 0; t < teams; ++t) {
            if (std::find(m.eliminated.begin(), m.eliminated.end(), t) == m.eliminated.end()) order.push_back(t);
        }
        for (auto it = m.eliminated.rbegin(); it != m.eliminated.rend(); ++it) order.push_back(*it);
        for (Participant& p : m.players) {
            const auto place = std::find(order.begin(), order.end(), p.team) - order.begin();
            p.record["Rank"] = static_cast<int>(place) + 1;
        }
        push["Players"] = PlayersJson(m);
        push["WinType"] = static_cast<int>(WinType::HighestKillWin);
        push["WinTeam"] = order.empty() ? 0 : order.front();
        m.result = std::move(push);
        return;
    }
    // These defaults stand unless a technical win or the score comparison below replaces them.
    WinType winType = WinType::HighestKillWin;
    int winTeam = 0;
    if (m.hasBots) {
        // The device counted everything: take its numbers within what a match can hold.
        const Json scores = report.value("TeamScores", Json::object());
        // A team can score no more than the target kills in DeathMatch, or than the minerals that
        // exist in the match. The scores are bounded before the players, whose caps are derived
        // from them.
        const int cap = m.mode == static_cast<int>(Mode::DeathMatch) ? m.rules.targetKills : m.totalMinerals;
        for (std::size_t t = 0; t < m.teamScores.size(); ++t) {
            m.teamScores[t] = static_cast<int>(Clamp(scores, std::to_string(t).c_str(), 0, cap));
        }
        // Nobody kills more than the match allows: in team death match a team's score is its
        // opponents' deaths, so a record's kills stay within its team's clamped score and its
        // deaths within the opponents'; every count stays within the target kills. The
        // statistics, the XP allowance and the tournament points all read these records.
        const bool deathMatch = m.mode == static_cast<int>(Mode::DeathMatch);
        const std::int64_t targetKills = std::max<std::int64_t>(0, m.rules.targetKills);
        for (Participant& p : m.players) {
            const Json entry = states.is_object() ? states.value(p.userId, Json::object()) : Json::object();
            // With a target of 50 and scores of 30 to 20, a DeathMatch player in team 0 keeps at
            // most 30 kills and 20 deaths. Other modes use the target alone for both.
            std::int64_t killCap = targetKills;
            std::int64_t deathCap = targetKills;
            if (deathMatch && p.team >= 0 && static_cast<std::size_t>(p.team) < m.teamScores.size()) {
                killCap = std::min<std::int64_t>(killCap, m.teamScores[static_cast<std::size_t>(p.team)]);
                std::int64_t opponents = 0;
                for (std::size_t t = 0; t < m.teamScores.size(); ++t) {
                    if (static_cast<int>(t) != p.team) opponents = std::max<std::int64_t>(opponents, m.teamScores[t]);
                }
                deathCap = std::min(deathCap, opponents);
            }
            p.record["EnemyKill"] = Clamp(entry, "EnemyKill", 0, killCap);
            p.record["DeathCount"] = Clamp(entry, "DeathCount", 0, deathCap);
            if (m.mode == static_cast<int>(Mode::MineralHunt)) {
                Json ids = Json::array();
                if (entry.is_object() && entry.contains("MineralPointIds") && entry["MineralPointIds"].is_array()) {
                    for (const auto& id : entry["MineralPointIds"]) {
                        // Keeps text ids of up to 16 bytes, and no more per player than the match
                        // has minerals.
                        if (id.is_string() && id.get<std::string>().size() <= 16 &&
                            static_cast<int>(ids.size()) < m.totalMinerals) {
                            ids.push_back(id);
                        }
                    }
                }
                p.record["Extra"] = Json{{"MineralPointCount", ids.size()}};
                p.record["MineralPointIds"] = std::move(ids);
            }
        }
    } else if (technicalReporter) {
        // A technical win goes to the reporter's team. If the reporter isn't found, the scores
        // decide as usual.
        if (const Participant* own = m.Find(*technicalReporter)) {
            winType = WinType::TechnicalWin;
            winTeam = own->team;
        }
    }
    // A technical win stands whatever the score, so only the other outcomes are settled by
    // comparing the two teams.
    if (winType != WinType::TechnicalWin && m.teamScores.size() == 2) {
        if (m.teamScores[0] == m.teamScores[1]) {
            winType = WinType::Draw;
            winTeam = 0;  // a spectator adopts it; -1 would leave it without a team
        } else {
            winTeam = m.teamScores[0] > m.teamScores[1] ? 0 : 1;
        }
    }
    push["Players"] = PlayersJson(m);
    push["TeamScores"] = Scores(m);
    push["WinType"] = static_cast<int>(winType);
    push["WinTeam"] = winTeam;
    push["Lobby"] = m.lobby;
    if (m.mode == static_cast<int>(Mode::MineralHunt)) push["MineralPoints"] = m.minerals;
    m.result = std::move(push);
}

}  // namespace gameserver::match
