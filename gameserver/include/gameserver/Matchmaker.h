#pragma once

#include <base/Clock.h>

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace gameserver::matchmaking {

/// Who may meet: same mode, map (unless random), region, app major version and lobby.
struct QueueKey {
    int mode = 1;
    int level = 0;  ///< -1 when the map is drawn at formation
    std::string region;
    std::string appMajor;
    std::string lobbyId;
    auto operator<=>(const QueueKey&) const = default;
};

/// One queued party.
struct Ticket {
    std::uint64_t partyId = 0;
    std::string host;
    std::vector<std::string> players;  ///< the party's members, host first
    QueueKey key;
    base::UtcTime since;
    /// Maps each bundled player has installed (random map keys only); empty set = any.
    std::vector<std::set<int>> installedMaps;
};

/// How a mode's matches are cut.
struct Rules {
    int teams = 2;
    int teamSize = 2;
    std::chrono::seconds partialAfter{45};
    std::vector<int> randomLevels;  ///< random-map keys: the options to draw from
};

struct Formed {
    QueueKey key;
    int level = 0;
    std::vector<std::vector<Ticket>> teams;  ///< by team id
    std::string creator;                      ///< host of the largest party, earliest first
};

/// The matchmaking queue: a step function on the logic strand. Nothing here reads a clock;
/// the caller passes now, so tests step it.
class Matchmaker final {
public:
    using RulesFn = std::function<std::optional<Rules>(int mode)>;
    /// Draws an index below the bound (random map and team sides); tests pass a fixed one.
    using RandomFn = std::function<std::size_t(std::size_t bound)>;

    explicit Matchmaker(RandomFn random);

    void Enqueue(Ticket ticket);
    /// Takes a party out of the queue; false when it was not queued.
    bool Remove(std::uint64_t partyId);
    [[nodiscard]] const Ticket* Find(std::uint64_t partyId) const;
    [[nodiscard]] std::size_t QueuedPlayers() const noexcept { return players_; }

    struct StepResult {
        std::vector<Formed> formed;
        /// Keys whose queued player count changed since the last step, with the tickets
        /// still queued under them (for the group pushes).
        std::map<QueueKey, std::vector<const Ticket*>> changed;
    };
    /// Forms every match that can form now; formed tickets leave the queue.
    StepResult Step(base::UtcTime now, const RulesFn& rules);
    /// The size of a full match of the key's mode (group counts are capped at it).
    [[nodiscard]] static int MatchSize(const Rules& rules) { return rules.teams * rules.teamSize; }

private:
    std::optional<Formed> TryForm(std::list<Ticket>& tickets, const Rules& rules, base::UtcTime now);
    RandomFn random_;
    std::map<QueueKey, std::list<Ticket>> queues_;  ///< each in enqueue order
    std::map<std::uint64_t, QueueKey> byParty_;
    std::map<QueueKey, std::size_t> reported_;      ///< the count each key's players last heard
    std::set<QueueKey> dirty_;
    std::size_t players_ = 0;
};

}  // namespace gameserver::matchmaking
