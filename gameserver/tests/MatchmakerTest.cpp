// The queue's step function on its own: no server, the caller's clock.
#include <gameserver/Matchmaker.h>

#include <gtest/gtest.h>

namespace gameserver::matchmaking {
namespace {

// A fixed instant 1000 hours past the epoch, so waits depend on no real clock and going back some
// seconds stays well above zero.
base::UtcTime T0() { return base::UtcTime{} + std::chrono::hours(1000); }

// Builds a queued party whose players are named from its id, so parties with different ids share
// no player. Party(2, 2, 3) holds u2_0 and u2_1, is hosted by u2_0 and has waited 3 seconds at T0.
// The size must be at least 1, because front() on an empty list is undefined.
Ticket Party(std::uint64_t id, int size, int secondsAgo, const std::string& region = "eu", int level = 1) {
    Ticket t;
    t.partyId = id;
    for (int i = 0; i < size; ++i) t.players.push_back('u' + std::to_string(id) + '_' + std::to_string(i));
    t.host = t.players.front();
    t.key = QueueKey{1, level, region, "1", "free"};
    t.since = T0() - std::chrono::seconds(secondsAgo);
    return t;
}

TEST(Matchmaker, FormsTeamsByTheRules) {
    struct Case {
        const char* what;
        std::vector<Ticket> queue;
        int teamSize;
        std::size_t matches;
        std::vector<std::size_t> teamPlayers;  // of the first match
        std::size_t left;                      // players still queued
    };
    const std::vector<Case> cases = {
        {"four solos fill two teams of two", {Party(1, 1, 4), Party(2, 1, 3), Party(3, 1, 2), Party(4, 1, 1)}, 2, 1, {2, 2}, 0},
        {"three solos wait", {Party(1, 1, 4), Party(2, 1, 3), Party(3, 1, 2)}, 2, 0, {}, 3},
        {"a pair and a solo wait", {Party(1, 2, 4), Party(2, 1, 3)}, 2, 0, {}, 3},
        {"a pair and two solos play", {Party(1, 1, 4), Party(2, 2, 3), Party(3, 1, 2)}, 2, 1, {2, 2}, 0},
        {"two fives meet", {Party(1, 5, 4), Party(2, 5, 3)}, 5, 1, {5, 5}, 0},
        {"regions never meet", {Party(1, 1, 4), Party(2, 1, 3, "us"), Party(3, 1, 2), Party(4, 1, 1, "us")}, 1, 2, {1, 1}, 0},
        {"maps never meet", {Party(1, 1, 4, "eu", 0), Party(2, 1, 3, "eu", 2)}, 1, 0, {}, 2},
        {"after the wait two players may start", {Party(1, 1, 50), Party(2, 1, 3)}, 2, 1, {1, 1}, 0},
        {"the wait needs two teams", {Party(1, 2, 50)}, 2, 0, {}, 2},
        {"ten solos make one match of five a side", {Party(1, 1, 10), Party(2, 1, 9), Party(3, 1, 8), Party(4, 1, 7),
                                                    Party(5, 1, 6), Party(6, 1, 5), Party(7, 1, 4), Party(8, 1, 3),
                                                    Party(9, 1, 2), Party(10, 1, 1), Party(11, 1, 0)}, 5, 1, {5, 5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The picker returns 0 whatever it is asked, so a choice made through it is the same in
        // each run.
        Matchmaker mm([](std::size_t) { return 0; });
        for (const Ticket& t : c.queue) mm.Enqueue(t);
        // Two teams of c.teamSize, and 45 seconds of waiting before a smaller match may start. The
        // case with waits of 50 and 3 seconds plays one against one, so a single ticket past the
        // 45 is enough.
        const auto result = mm.Step(T0(), [&](int) { return Rules{2, c.teamSize, std::chrono::seconds(45), {}}; });
        ASSERT_EQ(result.formed.size(), c.matches);
        if (c.matches > 0) {
            const Formed& f = result.formed.front();
            ASSERT_EQ(f.teams.size(), 2u);
            std::vector<std::size_t> sizes;
            for (const auto& team : f.teams) {
                std::size_t n = 0;
                for (const auto& t : team) n += t.players.size();
                sizes.push_back(n);
            }
            // Sorting leaves the order of the teams open, so teamPlayers has to be listed smallest
            // first.
            std::sort(sizes.begin(), sizes.end());
            EXPECT_EQ(sizes, c.teamPlayers);
            // The creator hosts the largest party, the earliest first.
            const Ticket* largest = &c.queue.front();
            // The strict comparison keeps the earlier ticket on a tie: four solos expect u1_0,
            // while a pair between two solos expects u2_0. The whole queue is searched, so this
            // holds only while the first match contains that ticket.
            for (const Ticket& t : c.queue) {
                if (t.players.size() > largest->players.size()) largest = &t;
            }
            EXPECT_EQ(f.creator, largest->host);
        }
        EXPECT_EQ(mm.QueuedPlayers(), c.left);
    }
}

TEST(Matchmaker, GroupCountsChangeOnlyWhenTheQueueDoes) {
    Matchmaker mm([](std::size_t) { return 0; });
    auto rules = [](int) { return std::optional<Rules>(Rules{2, 2, std::chrono::seconds(45), {}}); };
    mm.Enqueue(Party(1, 1, 0));
    auto first = mm.Step(T0(), rules);
    ASSERT_EQ(first.changed.size(), 1u);
    EXPECT_EQ(first.changed.begin()->second.size(), 1u);
    // Nothing was enqueued or removed since the last step, so no group is reported.
    EXPECT_TRUE(mm.Step(T0(), rules).changed.empty());
    mm.Enqueue(Party(2, 1, 0));
    // Two solos cannot fill two teams of two and have waited 0 seconds, so they stay queued and
    // the group grows to 2.
    EXPECT_EQ(mm.Step(T0(), rules).changed.begin()->second.size(), 2u);
    EXPECT_TRUE(mm.Remove(1));
    EXPECT_FALSE(mm.Remove(1));
    EXPECT_EQ(mm.Step(T0(), rules).changed.begin()->second.size(), 1u);
}

TEST(Matchmaker, RandomMapsArePlayedOnlyWhereEveryBundledPlayerHasThem) {
    Matchmaker mm([](std::size_t) { return 0; });
    Ticket a = Party(1, 1, 0, "eu", -1), b = Party(2, 1, 0, "eu", -1);
    // The rules below allow maps 0, 1 and 2; this player has 0 and 2, the other only 2, so 2 is
    // the one map in common. With the picker fixed at 0, taking the first map without regard to
    // the second player would give 0.
    a.installedMaps = {{0, 2}};
    b.installedMaps = {{2}};
    mm.Enqueue(a);
    mm.Enqueue(b);
    const auto result = mm.Step(T0(), [](int) { return std::optional<Rules>(Rules{2, 1, std::chrono::seconds(45), {0, 1, 2}}); });
    ASSERT_EQ(result.formed.size(), 1u);
    EXPECT_EQ(result.formed[0].level, 2);
}

}  // namespace
}  // namespace gameserver::matchmaking
