/*
 * Tests that accounts, coins and owned items stay consistent when two server cores write to the
 * same data folder and when a process is killed in the middle of its writes. Requests go to a
 * core, their answers come back through a queue that the test itself drains, and the outcome is
 * then read from the database with plain SQL and compared with the ledgers. The race tests shut
 * the fixture's server down before opening their two nodes and start it again after closing them.
 * The crash test has no fixture: it forks a child that buys as fast as it can, kills it, and
 * compares what the child reported with what is on disk.
 */
#include "ServerFixture.h"

#include <gameserver/Admin.h>

#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace gameserver::test {
namespace {

/// A second core on the same data folder: its own storage worker and SQLite connection, so
/// its transactions really run at the same time as the first one's.
struct Node {
    // Holds the core's logic jobs until Pump drains them on the calling thread. It is declared
    // before the server, so it is destroyed after it.
    std::shared_ptr<base::QueueExecutor> logic = std::make_shared<base::QueueExecutor>();
    std::unique_ptr<GameServer> server;

    explicit Node(const ServerSettings& settings) {
        GameServer::Options options;
        options.settings = settings;
        options.logic = logic;
        std::string error;
        server = GameServer::Create(options, error);
        // On failure the server is null and the reason is in error. An ASSERT cannot be used in a
        // constructor, so a test that needs to stop checks the server itself.
        EXPECT_TRUE(server) << error;
    }
    void Send(ConnectionId connection, const std::string& event, const Json& payload, std::optional<Reply>& out) {
        // The reply is written through a reference once the answer is delivered, so the caller's
        // variable must outlive the request. Until then it stays empty, which is how callers tell
        // that they must pump again.
        server->HandleSocket(connection, event, payload, [&out](Reply r) { out = std::move(r); });
    }
    // Storage is waited for first, because its finished jobs queue their answers on the logic
    // executor and draining earlier would miss them. A logic job may ask storage for more, so
    // callers repeat this until their reply is there.
    void Pump() {
        server->WaitForStorage();
        logic->Drain();
    }
    /// A connection bound to the user by the proof its CONNECT carries.
    void Open(ConnectionId connection, const std::string& userId, const std::string& device, const std::string& token) {
        server->OnConnect(connection, "127.0.0.1");
        bool answered = false;
        server->AuthoriseConnection(connection, Json{{"UserId", userId}, {"DeviceId", device}, {"LoginToken", token}},
                                    [&](std::optional<Json> refusal) {
                                        answered = true;
                                        EXPECT_FALSE(refusal) << refusal->dump();
                                    });
        // The bound turns an answer that never comes into a failed expectation instead of a hang.
        for (int i = 0; i < 100 && !answered; ++i) Pump();
        EXPECT_TRUE(answered);
    }
};

// Holds each balance against the sum of its ledger entries, and the number of grants against the
// number of owned items. A coin change written without its ledger row, or the reverse, shows up
// here. COALESCE is needed because SUM over no rows gives NULL, not 0.
void ExpectLedgerMatchesBalance(const std::string& dir, const std::string& userId) {
    const std::string where = " WHERE user_id = '" + userId + "'";
    EXPECT_EQ(Scalar(dir, "SELECT COALESCE(SUM(delta_gold), 0) FROM coin_ledger" + where),
              Scalar(dir, "SELECT gold FROM accounts" + where));
    EXPECT_EQ(Scalar(dir, "SELECT COALESCE(SUM(delta_space), 0) FROM coin_ledger" + where),
              Scalar(dir, "SELECT space FROM accounts" + where));
    EXPECT_EQ(Scalar(dir, "SELECT COUNT(*) FROM grant_ledger" + where),
              Scalar(dir, "SELECT COUNT(*) FROM owned_assets" + where));
}

class Storage : public ServerFixture {};

TEST_F(Storage, MigratesOnceInWalModeAndKeepsDataAcrossRestarts) {
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT group_concat(version) FROM schema_version"), "1,2,3,4,5");
    // WAL mode is recorded in the database file itself, so it can be read back from outside the
    // server.
    EXPECT_EQ(Scalar(dir_.Path(), "PRAGMA journal_mode"), "wal");
    const std::string userId = RegisterGuest("dev_S");
    Restart();
    // Still five rows after the second start: a migration that ran again would have added to them
    // or failed.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM schema_version"), "5");
    EXPECT_EQ(Web("auth/login", TokenLogin("dev_S")).content.value("UserId", ""), userId);
}

TEST_F(Storage, TwoConcurrentPurchasesBeyondTheBalanceLetExactlyOneThrough) {
    // One round may happen to run the two purchases one after the other, so the race is tried ten
    // times, each with a new account and a full balance.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const std::string device = "dev_race" + std::to_string(round);
        const std::string userId = RegisterGuest(device);
        GrantCoins(userId, 900);  // 1000 gold: Suit_0 (800) or Head_4 (400), not both
        // Closes the fixture's server, leaving the two nodes as the only cores on this folder.
        server_.reset();
        Node a(settings_), b(settings_);
        // Both nodes can use the same connection number, since each server keeps its own
        // connections.
        const ConnectionId connection{1};
        a.Open(connection, userId, device, tokens_[device]);
        b.Open(connection, userId, device, tokens_[device]);
        std::optional<Reply> first, second;
        // Both purchases are sent before either node is pumped, so that their transactions can
        // overlap. Together they cost 1200 of the 1000 gold.
        a.Send(connection, "BUY_ASSET", Json{{"UserId", userId}, {"DeviceId", device}, {"AssetId", "Suit_0"}, {"BuyThrough", 2}}, first);
        b.Send(connection, "BUY_ASSET", Json{{"UserId", userId}, {"DeviceId", device}, {"AssetId", "Head_4"}, {"BuyThrough", 2}}, second);
        for (int i = 0; i < 100 && !(first && second); ++i) {
            a.Pump();
            b.Pump();
        }
        ASSERT_TRUE(first && second);
        const int succeeded = (first->statusCode == 200) + (second->statusCode == 200);
        EXPECT_EQ(succeeded, 1) << first->statusCode << " " << second->statusCode;
        // The loser must be told that it cannot pay (402). Any other failure, such as one caused
        // by the database being locked, does not count as a proper refusal.
        EXPECT_TRUE(first->statusCode == 402 || second->statusCode == 402);
        const std::int64_t gold = GoldOf(userId);
        // 1000 - 800 leaves 200 if the suit was bought, and 1000 - 400 leaves 600 if the head was.
        EXPECT_TRUE(gold == 200 || gold == 600) << gold;
        ExpectLedgerMatchesBalance(dir_.Path(), userId);
        // Both nodes are closed before the fixture's server comes back, which the next round needs
        // for registering its guest.
        a.server.reset();
        b.server.reset();
        Start();
    }
}

TEST_F(Storage, AHammerOfPurchasesFromTwoNodesNeverOverspends) {
    const std::string userId = RegisterGuest("dev_hammer");
    GrantCoins(userId, 2900);  // 3000 gold for items worth far more
    server_.reset();
    Node a(settings_), b(settings_);
    const ConnectionId connection{1};
    a.Open(connection, userId, "dev_hammer", tokens_["dev_hammer"]);
    b.Open(connection, userId, "dev_hammer", tokens_["dev_hammer"]);
    const std::vector<std::string> items = {"profileImage2", "profileFrame1", "Head_4", "Suit_0", "Shirt_1",
                                            "Pant_1", "Glove_0", "Skin_M416_1", "Skin_AKM_1", "Weapon_P9",
                                            "Weapon_AKM", "Shirt_F0", "Pant_F0"};
    // Sized once and never grown, because each Send keeps a reference to its element. Item i has
    // its answer from node a at 2 * i and from node b at 2 * i + 1, so the 13 items fill 26
    // places.
    std::vector<std::optional<Reply>> replies(items.size() * 2);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Json payload{{"UserId", userId}, {"DeviceId", "dev_hammer"}, {"AssetId", items[i]}, {"BuyThrough", 2}};
        a.Send(connection, "BUY_ASSET", payload, replies[2 * i]);
        b.Send(connection, "BUY_ASSET", payload, replies[2 * i + 1]);  // the same item twice at once
    }
    auto allAnswered = [&] {
        return std::all_of(replies.begin(), replies.end(), [](const auto& r) { return r.has_value(); });
    };
    for (int i = 0; i < 200 && !allAnswered(); ++i) {
        a.Pump();
        b.Pump();
    }
    ASSERT_TRUE(allAnswered());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i]);
        // At most one, not exactly one: when the gold has run out, both nodes refuse the item.
        EXPECT_LE((replies[2 * i]->statusCode == 200) + (replies[2 * i + 1]->statusCode == 200), 1);
    }
    EXPECT_GE(GoldOf(userId), 0);
    ExpectLedgerMatchesBalance(dir_.Path(), userId);
    a.server.reset();
    b.server.reset();
    Start();
}

/// The child's burst: grants and purchases as fast as the core takes them, until killed. Each
/// request answered 200 is told to the parent on `answered` once its answer has arrived:
/// "G" for a grant, "B <item>" for a purchase.
[[noreturn]] void PurchaseBurst(ServerSettings settings, const std::string& userId, const std::string& token, int answered) {
    settings.developerMode = true;
    settings.socketRequestsPerSecond = 1'000'000;  // a burst, not a flood test
    Node node(settings);
    // This runs in a forked copy of the test process, so it leaves through _exit and skips the
    // exit handlers and static destructors inherited from the parent. The exit codes tell the ends
    // apart: 2 for no server, 3 for time run out, 4 for a failed write to the pipe.
    if (!node.server) _exit(2);
    const ConnectionId connection{1};
    node.Open(connection, userId, "dev_kill", token);
    const char* items[] = {"profileImage2", "profileFrame1", "Head_4", "Suit_0", "Shirt_1", "Pant_1", "Glove_0",
                           "Skin_M416_1", "Skin_AKM_1", "Weapon_P9", "Weapon_AKM", "Shirt_F0", "Pant_F0"};
    // Twice the parent's 30 seconds, so the child does not stop by itself while the parent is
    // still waiting for rows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::size_t i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
        std::vector<std::optional<Reply>> replies(8);
        // Even places hold grants and the odd place after each holds a purchase, giving four of
        // each per round.
        for (std::size_t k = 0; k < replies.size(); k += 2) {
            node.Send(connection, "GIVE_REWARDS",
                      Json{{"UserId", userId}, {"DeviceId", "dev_kill"}, {"GoldCoins", 37}, {"SpaceCoins", 1},
                           {"AssetIds", Json::array()}, {"Reason", "ForTesting"}}, replies[k]);
            node.Send(connection, "BUY_ASSET",
                      Json{{"UserId", userId}, {"DeviceId", "dev_kill"}, {"AssetId", items[(i + k) % std::size(items)]},
                           {"BuyThrough", 2}}, replies[k + 1]);
        }
        node.Pump();
        std::string told;
        for (std::size_t k = 0; k < replies.size(); ++k) {
            // A refused request promises nothing that the parent could look for later, so it is
            // not reported.
            if (!replies[k] || replies[k]->statusCode != 200) continue;
            // Here k is the purchase's own odd place, one above the k it was sent with, hence the
            // - 1. With i = 12, the purchase sent at k = 2 took item 14 % 13 = 1; its answer is at
            // k = 3, and 12 + 3 - 1 gives item 1 again.
            told += k % 2 == 0 ? std::string("G\n") : "B " + std::string(items[(i + k - 1) % std::size(items)]) + "\n";
        }
        if (!told.empty() && write(answered, told.data(), told.size()) != static_cast<ssize_t>(told.size())) _exit(4);
    }
    _exit(3);  // never reached when the parent kills on time
}

/// Reads what the child has told so far (all of it once the child is gone).
void ReadTold(int fd, std::string& told) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // Zero means every writing end is closed. A negative result on the non-blocking pipe
        // usually means that nothing is waiting right now. Both end the read and keep what was
        // gathered.
        if (n <= 0) return;
        told.append(buffer, static_cast<std::size_t>(n));
    }
}

TEST(StorageCrash, KilledInABurstOfPurchasesRestartsWithBalanceMatchingTheLedger) {
    TempDir dir;
    const ServerSettings settings = TestSettings(dir.Path());
    std::string userId;
    std::string token;
    {
        // The account is registered in a scope of its own, so that this node and its storage
        // worker are gone before the fork.
        Node node(settings);
        ASSERT_TRUE(node.server);
        std::optional<Reply> reply;
        node.server->HandleWeb("auth/register", ServerFixture::GuestRegister("dev_kill"), "127.0.0.1",
                               [&](Reply r) { reply = std::move(r); });
        for (int i = 0; i < 100 && !reply; ++i) node.Pump();
        ASSERT_TRUE(reply && reply->IsOk());
        userId = reply->content["UserId"];
        token = reply->content["LoginToken"];
    }  // no worker thread left in this process before the fork

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The child gets a copy of the calling thread alone. A worker running at this moment would not
    // exist there, and a lock it held would stay locked for good.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        PurchaseBurst(settings, userId, token, pipeEnds[1]);
    }
    // The parent's copy of the writing end must go, or the last read would wait for an end of file
    // that never comes.
    close(pipeEnds[1]);
    // Non-blocking, so the loop can go back and forth between the pipe and the row count. Emptying
    // the pipe as it goes also keeps the child from stalling on a full one.
    fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);

    // Wait (bounded) until the burst is well under way (long enough for the log to be copied
    // into the file several times), then kill it mid-write.
    std::string told;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::int64_t rows = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        ReadTold(pipeEnds[0], told);
        const std::string count = Scalar(dir.Path(), "SELECT COUNT(*) FROM coin_ledger");
        // std::stoll throws on empty text, so a count that could not be read is taken as no rows
        // yet and asked for again.
        rows = count.empty() ? 0 : std::stoll(count);
        if (rows >= 3000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // SIGKILL cannot be caught, so the child gets no chance to finish a transaction or close the
    // database.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // The child has been reaped and its end of the pipe is closed, so a blocking read now returns
    // everything left and then stops at the end of file.
    fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) & ~O_NONBLOCK);
    ReadTold(pipeEnds[0], told);
    close(pipeEnds[0]);
    // Far below the 3000 rows aimed for, so a slow machine that reaches the deadline first still
    // gives a useful run.
    ASSERT_GE(rows, 200) << "the burst never got going (child status " << status << ")";
    // An exit code of 2, 3 or 4 lands here, because it means the child was not ended by the
    // signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << status;

    Node restarted(settings);
    ASSERT_TRUE(restarted.server);
    ExpectLedgerMatchesBalance(dir.Path(), userId);
    EXPECT_EQ(Scalar(dir.Path(), "PRAGMA integrity_check"), "ok");
    // Nothing answered as done was lost.
    std::int64_t grants = 0;
    std::set<std::string> bought;
    std::size_t start = 0;
    // Only text closed by a newline is taken as a report, so a last line cut short is ignored.
    for (std::size_t end = told.find('\n'); end != std::string::npos; start = end + 1, end = told.find('\n', start)) {
        const std::string line = told.substr(start, end - start);
        if (line == "G") ++grants;
        if (line.rfind("B ", 0) == 0) bought.insert(line.substr(2));
    }
    EXPECT_GT(grants, 0);
    const std::string where = " WHERE user_id = '" + userId + "'";
    // The amount 37 picks out the burst's grants. The ledger may hold more of them than were
    // reported, since the kill can fall between a commit and its report, but never fewer.
    EXPECT_GE(std::stoll(Scalar(dir.Path(), "SELECT COUNT(*) FROM coin_ledger" + where + " AND delta_gold = 37")), grants);
    for (const std::string& item : bought) {
        EXPECT_EQ(Scalar(dir.Path(), "SELECT COUNT(*) FROM owned_assets" + where + " AND asset_id = '" + item + "'"), "1")
            << item;
    }
    std::optional<Reply> login;
    restarted.Open(ConnectionId{1}, userId, "dev_kill", token);
    restarted.Send(ConnectionId{1}, "LOGIN", Json{{"UserId", userId}, {"DeviceId", "dev_kill"}}, login);
    for (int i = 0; i < 100 && !login; ++i) restarted.Pump();
    ASSERT_TRUE(login && login->IsOk());
    // The balance the restarted server gives to a client must match the ledger too, not just the
    // number in the accounts table.
    EXPECT_EQ(std::to_string(login->content["GoldCoins"].get<std::int64_t>()),
              Scalar(dir.Path(), "SELECT SUM(delta_gold) FROM coin_ledger WHERE user_id = '" + userId + "'"));
}

}  // namespace
}  // namespace gameserver::test
