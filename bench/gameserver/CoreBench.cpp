// Requests per second through the server core (storage, hashing, rules), without a network:
// the ceiling the transport works under. 200 simulated clients each sign in and buy. The
// benchmark's thread is the logic strand and runs each answer as it arrives, as the server's
// logic thread does. Beside the rate: CPU per request of the server's threads (all, the
// storage worker, the logic strand). Figures swing between runs on a busy machine: judge them
// over --benchmark_repetitions=5 (min, median and max are reported).
#include "ThreadCpu.h"

#include <gameserver/GameServer.h>

#include <base/Executor.h>
#include <base/Log.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using gameserver::ConnectionId;
using gameserver::Json;
using gameserver::Reply;

/// The logic strand on the benchmark's thread: jobs posted from the server's threads wake it.
class LogicQueue final : public base::Executor {
public:
    // Called from the server's threads as well as from jobs on this one. The lock is dropped
    // before the notify so that the woken thread does not run straight into a held mutex. One
    // notify is enough because a single thread waits in RunUntil.
    void Post(base::Job job) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        posted_.notify_one();
    }
    /// Runs jobs as they arrive until `done()` holds (checked after each job) or a minute
    /// passes with nothing to run.
    template <typename Done>
    bool RunUntil(Done done) {
        // `done` is evaluated before the first wait, so a round that is already complete returns
        // without needing another job. It runs without the lock, on the same thread that runs the
        // jobs.
        while (!done()) {
            base::Job job;
            {
                std::unique_lock lock(mutex_);
                // The predicate covers both spurious wake-ups and a job that was posted before the
                // wait began. The minute starts again for each job, so it limits silence and not
                // the length of the round.
                if (!posted_.wait_for(lock, std::chrono::minutes(1), [this] { return !jobs_.empty(); })) return false;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // The job was moved out and the lock released before it runs. A job that posts
            // follow-up work would otherwise deadlock on the non-recursive mutex in Post.
            job();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<base::Job> jobs_;
};

struct Core {
    std::string dir;
    std::shared_ptr<LogicQueue> logic = std::make_shared<LogicQueue>();
    std::unique_ptr<gameserver::GameServer> server;
    bench::ThreadCpu cpu;

    explicit Core(bool developer) {
        // mkdtemp overwrites the X characters in place, so after a successful call `pattern`
        // itself holds the name of the new directory.
        std::string pattern = (std::filesystem::temp_directory_path() / "sf-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp/sf-bench");
        gameserver::GameServer::Options options;
        options.settings.dataDir = dir;
        options.settings.contentDir = std::string(SF_SOURCE_DIR) + "/gameserver/tests/data/content";
        options.settings.developerMode = developer;
        // Every simulated client shares one address and a round sends hundreds of requests at
        // once. Limits this high keep the rate caps out of the measurement.
        options.settings.socketRequestsPerSecond = 1'000'000;
        options.settings.signInRequestsPerMinute = 1'000'000;
        options.logic = logic;
        std::string error;
        // The snapshot must precede Create: the threads found afterwards but missing from it are
        // taken as the server's own.
        const auto before = bench::ThreadIds();
        server = gameserver::GameServer::Create(options, error);
        cpu = bench::ThreadCpu(before);
        // This thread was in the snapshot, so it has to be added by hand. Its figure covers the
        // jobs it runs and also the benchmark's own work between Mark and Take, such as building
        // the requests.
        cpu.Add(static_cast<pid_t>(gettid()), "logic");
    }
    ~Core() {
        // The server goes first, so that it no longer uses the data directory when that is
        // deleted. The error_code overload keeps a failed deletion from throwing out of the
        // destructor.
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    /// Runs the logic strand until every reply of the round has arrived.
    void Settle(const std::vector<std::optional<Reply>>& replies) {
        // `next` lives across the calls of the predicate, so the scan resumes where it stopped and
        // a round costs linear time. If replies 0 and 2 arrive first, it stops at 1; once 1
        // arrives it moves straight to 3. An empty list is complete at once.
        std::size_t next = 0;
        logic->RunUntil([&] {
            while (next < replies.size() && replies[next].has_value()) ++next;
            return next == replies.size();
        });
    }
    /// Opens connection `id` bound to the user by its CONNECT proof, as the transport does.
    void Open(std::uint64_t id, const Json& auth) {
        server->OnConnect(gameserver::ConnectionId{id}, "10.0.0.1");
        std::vector<std::optional<Reply>> bound(1);
        // The slot only marks that the answer has come; the callback does not look at the value it
        // receives. Settling here keeps `bound` alive while the callback refers to it.
        server->AuthoriseConnection(gameserver::ConnectionId{id}, auth,
                                    [&bound](std::optional<Json>) { bound[0] = Reply::Success(); });
        Settle(bound);
    }
    /// CPU per request over the measured stretches.
    void Report(benchmark::State& state, double requests) const {
        // "sf-storage" is matched against a thread's system name, while "logic" is the label given
        // to this thread in the constructor.
        cpu.Report(state, requests, {"sf-storage", "logic"});
    }
};

Json GuestRegister(const std::string& device) {
    // The device string serves as both SocialId and DeviceId, so callers pass a different one for
    // each guest.
    return Json{{"Name", "Bench"}, {"LoginType", 0}, {"SocialId", device}, {"ProfileImageType", 0},
                {"ProfileImage", "profileImage0"}, {"ProfileImageFrame", "profileFrame0"}, {"DeviceType", 0},
                {"DeviceId", device}, {"PlayerData", Json::object()}};
}

/// The registered guests' proofs of account, {"UserId", "DeviceId", "LoginToken"} each.
std::vector<Json> RegisterClients(Core& core, int count) {
    // One slot per client, sized up front and never resized: callbacks write by index, so answers
    // may come in any order.
    std::vector<std::optional<Reply>> replies(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        core.server->HandleWeb("auth/register", GuestRegister("bench_" + std::to_string(i)), "10.0.0.1",
                               [&replies, i](Reply r) { replies[static_cast<std::size_t>(i)] = std::move(r); });
    }
    core.Settle(replies);
    std::vector<Json> ids;
    for (int i = 0; i < count; ++i) {
        const auto& r = replies[static_cast<std::size_t>(i)];
        // A missing reply yields empty strings instead of being skipped, which keeps position i in
        // the list equal to client i.
        ids.push_back(Json{{"UserId", r ? r->content.value("UserId", std::string()) : std::string()},
                           {"DeviceId", "bench_" + std::to_string(i)},
                           {"LoginToken", r ? r->content.value("LoginToken", std::string()) : std::string()}});
    }
    return ids;
}

void SocketLogins(benchmark::State& state) {
    base::ScopedLogSink quiet([](const base::LogLine&) {});
    base::Log::SetProcessSink([](const base::LogLine&) {});
    const int clients = static_cast<int>(state.range(0));
    Core core(false);
    const auto ids = RegisterClients(core, clients);
    // Client i uses connection i + 1, so client 0 is connection 1. The requests below repeat this
    // mapping and must stay in step with it.
    for (int i = 0; i < clients; ++i) core.Open(static_cast<std::uint64_t>(i + 1), ids[static_cast<std::size_t>(i)]);
    // Marked after registration and connecting, so the CPU spent on setup stays out of the
    // figures.
    core.cpu.Mark();
    for (auto _ : state) {
        std::vector<std::optional<Reply>> replies(static_cast<std::size_t>(clients));
        for (int i = 0; i < clients; ++i) {
            core.server->HandleSocket(ConnectionId{static_cast<std::uint64_t>(i + 1)}, "LOGIN",
                                      Json{{"UserId", ids[static_cast<std::size_t>(i)]["UserId"]},
                                           {"DeviceId", "bench_" + std::to_string(i)}},
                                      [&replies, i](Reply r) { replies[static_cast<std::size_t>(i)] = std::move(r); });
        }
        core.Settle(replies);
        for (const auto& r : replies) {
            // An empty slot means Settle gave up waiting; it counts as a failure just like a
            // status other than 200.
            if (!r || r->statusCode != 200) state.SkipWithError("a login failed");
        }
    }
    core.cpu.Take();
    // One iteration is one request per client: 10 iterations with 200 clients make 2,000 items.
    // The CPU figures below are divided by the same number.
    state.SetItemsProcessed(state.iterations() * clients);
    core.Report(state, static_cast<double>(state.iterations() * clients));
}
BENCHMARK(SocketLogins)->Arg(200)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::MinMax);

void Purchases(benchmark::State& state) {
    base::ScopedLogSink quiet([](const base::LogLine&) {});
    base::Log::SetProcessSink([](const base::LogLine&) {});
    const int clients = static_cast<int>(state.range(0));
    Core core(true);
    // Makes device names and connection ids unique across iterations. With 200 clients, round 0
    // uses connections 1 to 200 and round 1 uses 201 to 400.
    int round = 0;
    for (auto _ : state) {
        // Fresh paid-up buyers each round (not timed), then one real purchase each (timed).
        state.PauseTiming();
        std::vector<std::optional<Reply>> replies(static_cast<std::size_t>(clients));
        std::vector<Json> who;
        for (int i = 0; i < clients; ++i) {
            const std::string device = "buyer_" + std::to_string(round) + "_" + std::to_string(i);
            core.server->HandleWeb("auth/register", GuestRegister(device), "10.0.0.1",
                                   [&replies, i](Reply r) { replies[static_cast<std::size_t>(i)] = std::move(r); });
        }
        core.Settle(replies);
        for (int i = 0; i < clients; ++i) {
            const std::string device = "buyer_" + std::to_string(round) + "_" + std::to_string(i);
            who.push_back(Json{{"UserId", replies[static_cast<std::size_t>(i)]->content.value("UserId", std::string())},
                               {"DeviceId", device}});
            // The token goes only into this copy. `who` keeps just the user and device, the
            // identity that the grant and the purchase are built on.
            Json auth = who.back();
            auth["LoginToken"] = replies[static_cast<std::size_t>(i)]->content.value("LoginToken", std::string());
            core.Open(static_cast<std::uint64_t>(round * clients + i + 1), auth);
        }
        std::vector<std::optional<Reply>> grants(static_cast<std::size_t>(clients));
        for (int i = 0; i < clients; ++i) {
            Json grant = who[static_cast<std::size_t>(i)];
            grant.update(Json{{"GoldCoins", 400}, {"AssetIds", Json::array()}, {"Reason", "ForTesting"}});
            core.server->HandleSocket(ConnectionId{static_cast<std::uint64_t>(round * clients + i + 1)}, "GIVE_REWARDS",
                                      grant, [&grants, i](Reply r) { grants[static_cast<std::size_t>(i)] = std::move(r); });
        }
        // All grants are answered before any purchase is sent, so no buyer's purchase can overtake
        // its own gold.
        core.Settle(grants);
        state.ResumeTiming();
        // Marked and taken inside each iteration, unlike the login benchmark, because registration
        // and grants run between the measured stretches. The totals add up over the rounds.
        core.cpu.Mark();
        std::vector<std::optional<Reply>> bought(static_cast<std::size_t>(clients));
        for (int i = 0; i < clients; ++i) {
            Json buy = who[static_cast<std::size_t>(i)];
            buy.update(Json{{"AssetId", "Head_4"}, {"BuyThrough", 2}});
            core.server->HandleSocket(ConnectionId{static_cast<std::uint64_t>(round * clients + i + 1)}, "BUY_ASSET", buy,
                                      [&bought, i](Reply r) { bought[static_cast<std::size_t>(i)] = std::move(r); });
        }
        core.Settle(bought);
        // Taken before the replies are checked, so the checking loop adds nothing to the logic
        // strand's CPU.
        core.cpu.Take();
        for (const auto& r : bought) {
            if (!r || r->statusCode != 200) state.SkipWithError("a purchase failed");
        }
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * clients);
    core.Report(state, static_cast<double>(state.iterations() * clients));
}
BENCHMARK(Purchases)->Arg(200)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::MinMax);

}  // namespace

