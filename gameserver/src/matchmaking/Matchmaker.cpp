/*
 * Keeps waiting parties in one queue per key and turns them into matches. Enqueue and Remove
 * change the queues and mark their key as dirty; Step then forms as many matches as it can and
 * reports the dirty queues whose player count differs from the last report. The party index and
 * the player total must change together with the queues, which is why TryForm updates them as it
 * takes tickets out. Empty queues stay until Step has settled their count.
 */
#include <gameserver/Matchmaker.h>

#include <algorithm>
#include <numeric>

namespace gameserver::matchmaking {

// The function is called with a count n and its answer is used as an index, so it must return a
// value from 0 to n - 1.
Matchmaker::Matchmaker(RandomFn random) : random_(std::move(random)) {}

void Matchmaker::Enqueue(Ticket ticket) {
    // A party holds one ticket at most; queueing again drops the old one, and with it the party's
    // place and waiting time in line.
    if (byParty_.contains(ticket.partyId)) Remove(ticket.partyId);
    byParty_[ticket.partyId] = ticket.key;
    dirty_.insert(ticket.key);
    // Counted before the ticket is moved into the queue, since its player list is gone afterwards.
    players_ += ticket.players.size();
    queues_[ticket.key].push_back(std::move(ticket));
}

bool Matchmaker::Remove(std::uint64_t partyId) {
    auto it = byParty_.find(partyId);
    if (it == byParty_.end()) return false;
    auto queue = queues_.find(it->second);
    if (queue != queues_.end()) {
        for (auto t = queue->second.begin(); t != queue->second.end(); ++t) {
            if (t->partyId == partyId) {
                players_ -= t->players.size();
                queue->second.erase(t);
                break;
            }
        }
        // An emptied queue is left for Step to erase, which also clears its reported count.
        dirty_.insert(it->second);
    }
    byParty_.erase(it);
    return true;
}

// The pointer leads into the queue itself and is valid until that ticket is removed or placed in a
// match.
const Ticket* Matchmaker::Find(std::uint64_t partyId) const {
    auto it = byParty_.find(partyId);
    if (it == byParty_.end()) return nullptr;
    auto queue = queues_.find(it->second);
    if (queue == queues_.end()) return nullptr;
    for (const Ticket& t : queue->second) {
        if (t.partyId == partyId) return &t;
    }
    return nullptr;
}

// Forms at most one match from one queue. Nothing is taken out until the match is certain, so a
// failed try leaves the tickets as they were. The front ticket is taken to be the oldest.
std::optional<Formed> Matchmaker::TryForm(std::list<Ticket>& tickets, const Rules& rules, base::UtcTime now) {
    if (tickets.empty() || rules.teams < 1 || rules.teamSize < 1) return std::nullopt;
    // A random-map key plays a map every bundled player has.
    std::vector<int> levels = rules.randomLevels;
    // Keeps the levels that each listed player has installed. An empty set sets no limit, so a
    // player without maps must be given a set that matches none.
    auto fits = [&](const Ticket& t, const std::vector<int>& options) {
        std::vector<int> out;
        for (int level : options) {
            bool all = true;
            for (const auto& installed : t.installedMaps) {
                if (!installed.empty() && !installed.contains(level)) all = false;
            }
            if (all) out.push_back(level);
        }
        return out;
    };
    // Largest parties first, each into the team with the most free seats that can hold it;
    // within a size the earliest first.
    std::vector<std::list<Ticket>::iterator> order;
    for (auto it = tickets.begin(); it != tickets.end(); ++it) order.push_back(it);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a->players.size() > b->players.size(); });
    std::vector<int> free(static_cast<std::size_t>(rules.teams), rules.teamSize);
    std::vector<std::vector<std::list<Ticket>::iterator>> teams(static_cast<std::size_t>(rules.teams));
    int seated = 0;
    const int size = MatchSize(rules);
    for (auto it : order) {
        const int n = static_cast<int>(it->players.size());
        // Narrowed on a copy, so a party that is skipped does not cost the others their maps. From
        // {1, 2, 3}, a party with {2, 3} leaves {2, 3}, and a later one with just {1} is passed
        // over.
        std::vector<int> narrowed = levels;
        if (!rules.randomLevels.empty()) {
            narrowed = fits(*it, levels);
            if (narrowed.empty()) continue;
        }
        int best = -1;
        for (int team = 0; team < rules.teams; ++team) {
            // On equal free seats the lower team wins. With two teams of 3 and parties of 2, 2, 1
            // and 1, the pairs go to different teams and the singles fill the last seat of each.
            if (free[static_cast<std::size_t>(team)] >= n && (best < 0 || free[static_cast<std::size_t>(team)] > free[static_cast<std::size_t>(best)])) {
                best = team;
            }
        }
        if (best < 0) continue;
        free[static_cast<std::size_t>(best)] -= n;
        teams[static_cast<std::size_t>(best)].push_back(it);
        levels = std::move(narrowed);
        seated += n;
        if (seated == size) break;
    }
    int teamsWithPlayers = 0;
    for (const auto& team : teams) teamsWithPlayers += team.empty() ? 0 : 1;
    const bool full = seated == size;
    // Only the oldest party's wait allows a smaller match.
    const bool partial = !full && now - tickets.front().since >= rules.partialAfter && teamsWithPlayers >= 2;
    if (!full && !partial) return std::nullopt;
    if (partial) {
        // The oldest party must be in a partial match it unlocked.
        bool oldestIn = false;
        for (const auto& team : teams) {
            for (auto it : team) oldestIn = oldestIn || it == tickets.begin();
        }
        if (!oldestIn) return std::nullopt;
    }
    if (!rules.randomLevels.empty() && levels.empty()) return std::nullopt;

    Formed formed;
    formed.key = tickets.front().key;
    formed.level = rules.randomLevels.empty() ? formed.key.level : levels[random_(levels.size())];
    // Random which side gets which team id.
    std::vector<std::size_t> sides(teams.size());
    std::iota(sides.begin(), sides.end(), 0);
    for (std::size_t i = sides.size(); i > 1; --i) std::swap(sides[i - 1], sides[random_(i)]);
    formed.teams.resize(teams.size());
    // The creator is the host of the largest party, and of equal ones the party that waited
    // longest. This is settled before the tickets are moved away below.
    const Ticket* creator = nullptr;
    for (std::size_t t = 0; t < teams.size(); ++t) {
        for (auto it : teams[t]) {
            if (creator == nullptr || it->players.size() > creator->players.size() ||
                (it->players.size() == creator->players.size() && it->since < creator->since)) {
                creator = &*it;
            }
        }
    }
    formed.creator = creator != nullptr ? creator->host : std::string();
    for (std::size_t t = 0; t < teams.size(); ++t) {
        for (auto it : teams[t]) {
            // Size and party id are read before the move empties the ticket. Erasing from a
            // std::list leaves the other stored iterators valid.
            players_ -= it->players.size();
            byParty_.erase(it->partyId);
            formed.teams[sides[t]].push_back(std::move(*it));
            tickets.erase(it);
        }
    }
    return formed;
}

Matchmaker::StepResult Matchmaker::Step(base::UtcTime now, const RulesFn& rules) {
    StepResult result;
    for (auto queue = queues_.begin(); queue != queues_.end();) {
        // A mode without rules forms no matches; its parties keep waiting.
        const auto modeRules = rules(queue->first.mode);
        if (modeRules) {
            while (auto formed = TryForm(queue->second, *modeRules, now)) {
                dirty_.insert(queue->first);
                result.formed.push_back(std::move(*formed));
            }
        }
        ++queue;
    }
    for (const QueueKey& key : dirty_) {
        auto queue = queues_.find(key);
        std::size_t count = 0;
        std::vector<const Ticket*> tickets;
        if (queue != queues_.end()) {
            for (const Ticket& t : queue->second) {
                count += t.players.size();
                tickets.push_back(&t);
            }
        }
        // A new key starts at 0, so parties that came and left between two steps cause no report.
        // An emptied queue has nobody left to tell and is not listed. The reported pointers lead
        // into the queues and must be used before these change again.
        if (reported_[key] != count) {
            reported_[key] = count;
            if (!tickets.empty()) result.changed[key] = std::move(tickets);
        }
        if (count == 0) reported_.erase(key);
        if (queue != queues_.end() && queue->second.empty()) queues_.erase(queue);
    }
    dirty_.clear();
    return result;
}

}  // namespace gameserver::matchmaking
