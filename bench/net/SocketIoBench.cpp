// Emit-with-acknowledgement round trips of many clients against our Socket.IO server with 1, 2
// and 3 I/O threads and, in the same run, against the reference server script, as one process
// and as a cluster of as many processes as our server has I/O threads. Each client keeps one
// emit in flight. Prints throughput, p99 latency and the servers' CPU per round trip, and the
// ratios.
#include <net/HttpListener.h>
#include <net/IoThread.h>
#include <net/SocketIoClient.h>
#include <net/SocketIoServer.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using net::sio::Json;

// Time every client spends emitting before the first CPU reading, so start-up cost stays out of
// the figures. Replies that arrive in it are not recorded.
constexpr auto kWarmup = 500ms;
// Length of the measured window. It is also reported as each benchmark's manual time, so the time
// column shows this constant rather than set-up and drain.
constexpr auto kMeasure = 3s;
constexpr int kClientThreads = 4;

// The result of one run. A throughput of 0 means no usable result, and main leaves such entries
// out of its table.
struct Figures {
    double throughput = 0;  // acknowledged round trips per second
    double p50Us = 0;
    double p99Us = 0;
    // Counted from the first emit to the end of the drain, so it can include emits outside the
    // measured window.
    std::size_t failures = 0;
    double cpuUsPerOp = 0;  // the server's CPU (every thread or process of it) per round trip
    double cores = 0;       // the server's CPU over the measured time
};
// Filled by Report while the benchmarks run and read by main afterwards. Keys are
// "ours/clients/threads", "npm/clients" and "cluster/clients/workers", for example "ours/1000/2";
// main builds the same strings to look them up.
std::map<std::string, Figures> gFigures;

/// CPU seconds a process and its children (one level: cluster workers) have used so far.
double ProcessTreeCpu(pid_t pid) {
    const auto stat = [](pid_t p) {
        std::ifstream in("/proc/" + std::to_string(p) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The second field is the command name in parentheses and may itself hold spaces or
        // parentheses, so fields are counted from the last closing one. An unreadable or vanished
        // process gives empty text and counts as 0.
        const auto close = text.rfind(')');
        if (close == std::string::npos) return 0.0;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double ticks = 0;
        // Skipping the parenthesis and the space after it makes the process state, field 3, the
        // first one read; hence the loop starts at 3 and can stop at 15.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14 || i == 15) ticks += std::atof(field.c_str());  // utime, stime
        }
        // The kernel reports these times in clock ticks: 250 ticks at 100 per second are 2.5
        // seconds.
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    };
    double total = stat(pid);
    // The kernel lists the children of the process's main thread here, separated by spaces. If the
    // list cannot be opened, the loop reads nothing and the total is the process alone.
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = 0;
    while (children >> child) total += stat(child);
    return total;
}

/// The reference server as a child process (`script` with `argument`); ended when destroyed.
class NodeServer {
public:
    explicit NodeServer(const char* scriptName = "server.js", const char* argument = "0") {
        const std::string script = std::string(SF_SOURCE_DIR) + "/tests/peers/" + scriptName;
        // Without the installed package no process is started: the port stays 0, which the
        // benchmarks take as unavailable, and the destructor has nothing to end.
        if (!std::filesystem::exists(std::string(SF_SOURCE_DIR) + "/tests/peers/node_modules/socket.io")) {
            return;
        }
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            // The child's standard output becomes the pipe, through which the script announces its
            // port.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execlp("node", "node", script.c_str(), argument, nullptr);
            // Reached only if node could not be started. Leaves without running the exit handlers
            // or flushing the stdio buffers copied from the parent.
            _exit(127);
        }
        // The parent must give up its write end, or a child that exits early would never show as
        // end of file and the loop below would wait out its full 10 seconds.
        close(out[1]);
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline && text.find('\n') == std::string::npos) {
            // Waits in steps of 100 ms so that the deadline is checked even when the child prints
            // nothing.
            pollfd fd{out[0], POLLIN, 0};
            if (poll(&fd, 1, 100) > 0) {
                char chunk[256];
                const auto n = read(out[0], chunk, sizeof chunk);
                if (n <= 0) {
                    break;
                }
                text.append(chunk, static_cast<std::size_t>(n));
            }
        }
        close(out[0]);
        // Only output that begins with this prefix sets the port: "PORT 4321" gives 4321. Anything
        // else, or nothing before the deadline, leaves it at 0.
        if (text.rfind("PORT ", 0) == 0) {
            port_ = std::atoi(text.c_str() + 5);
        }
    }
    ~NodeServer() {
        if (pid_ > 0) {
            // a cluster's primary ends its workers on SIGTERM
            kill(pid_, SIGTERM);
            // A result of 0 means the child is still running, so this allows it up to 2 seconds
            // (200 times 10 ms) to end by itself.
            for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    [[nodiscard]] int Port() const noexcept { return port_; }
    [[nodiscard]] double CpuSeconds() const { return pid_ > 0 ? ProcessTreeCpu(pid_) : 0.0; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

/// Our server with the game server's layout: connections spread over `ioThreads` I/O threads
/// (the first also accepts), handlers on one logic thread of its own.
struct OurServer {
    // Members are destroyed in reverse order, so the server and the listener go before the threads
    // they run on. Keep the threads declared first.
    net::IoThread io;
    std::vector<std::unique_ptr<net::IoThread>> extra;
    net::IoThread logic;
    net::HttpListener listener{io};
    std::unique_ptr<net::SocketIoServer> server;

    explicit OurServer(int ioThreads) {
        net::SocketIoServer::Options options;
        // Both limits are far above the 1000 clients of the largest run, which all connect from
        // one address within a short time.
        options.handshakeBurst = 100000;
        options.handshakesPerSecond = 100000;
        std::vector<std::reference_wrapper<net::IoThread>> threads{io};
        // The first thread is already in the list, so 3 I/O threads mean two extra ones. They are
        // held by pointer, so the references stay valid when the vector grows.
        for (int i = 1; i < ioThreads; ++i) {
            extra.push_back(std::make_unique<net::IoThread>());
            threads.emplace_back(*extra.back());
        }
        server = std::make_unique<net::SocketIoServer>(threads, logic.MakeExecutor(), options);
        server->OnConnection([](const net::SocketIoSocketPtr& socket) {
            socket->On("echo", [](const Json& args, const net::SocketIoAck& ack) { ack(args); });
        });
        server->Mount(listener);
        // Port 0 lets the system choose a free port; the benchmark reads it back from the
        // listener.
        if (!listener.Listen("127.0.0.1", 0)) {
            std::fprintf(stderr, "bench: cannot listen\n");
        }
        CpuSeconds();  // names the server's threads before any client, so profiles see all of their work
    }
    ~OurServer() {
        server->Stop();
        listener.Stop();
    }
    /// CPU seconds of the server's threads (I/O and logic).
    double CpuSeconds() {
        // The first call looks up each thread's CPU clock and keeps it for later calls. Our server
        // shares the process with the load's client threads, so process-wide CPU time would count
        // both.
        if (clocks.empty()) {
            std::vector<net::IoThread*> all{&io, &logic};
            for (auto& e : extra) all.push_back(e.get());
            for (net::IoThread* t : all) {
                // The lookup has to run on the thread itself, and the caller blocks until it has.
                // Calling this first from one of the server's own threads would therefore
                // deadlock.
                std::promise<clockid_t> id;
                t->MakeExecutor()->Post([&id] {
                    pthread_setname_np(pthread_self(), "sio-server");  // for profiles of the server alone
                    clockid_t c{};
                    pthread_getcpuclockid(pthread_self(), &c);
                    id.set_value(c);
                });
                clocks.push_back(id.get_future().get());
            }
        }
        double total = 0;
        for (clockid_t c : clocks) {
            timespec t{};
            clock_gettime(c, &t);
            total += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
        }
        return total;
    }
    std::vector<clockid_t> clocks;
};

// State shared by the main thread and the clients' callbacks. The callbacks hold its address, so
// it must outlive every emit.
struct Load {
    std::vector<std::unique_ptr<net::IoThread>> threads;
    std::vector<std::unique_ptr<net::SocketIoClient>> clients;
    // Microseconds, one vector per client and sized before the first emit, so callbacks of
    // different clients never append to the same one.
    std::vector<std::vector<std::uint32_t>> latencies;
    std::atomic<bool> measuring{false};
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> connected{0};
    std::atomic<std::size_t> failures{0};
    std::atomic<std::size_t> inFlight{0};
    Json payload = Json::array({{{"Data", std::string(64, 'Q')}}});

    void Fire(std::size_t i) {
        if (stopping) {
            return;
        }
        // Counted before the emit, so that a quick reply cannot take the unsigned counter below
        // zero.
        ++inFlight;
        const auto start = std::chrono::steady_clock::now();
        clients[i]->Emit("echo", payload, [this, i, start](const net::SocketIoAckReply& reply) {
            --inFlight;
            if (!reply.ok) {
                ++failures;
            } else if (measuring) {
                latencies[i].push_back(static_cast<std::uint32_t>(
                    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count()));
            }
            // The reply sends the next emit, after failures too, which keeps one emit per client
            // in flight until stopping is set.
            Fire(i);
        });
    }
};

Figures Run(int port, std::size_t clientCount, const std::function<double()>& serverCpu) {
    Load load;
    for (int t = 0; t < kClientThreads; ++t) {
        load.threads.push_back(std::make_unique<net::IoThread>());
    }
    load.latencies.resize(clientCount);
    const auto executor = std::make_shared<base::InlineExecutor>();
    net::SocketIoClient::Options options;
    options.rttProbeInterval = 0ms;
    options.timeout = 20s;
    options.ackTimeout = 20s;
    for (std::size_t i = 0; i < clientCount; ++i) {
        // Clients are dealt out in turn: 1000 clients on 4 threads make 250 each.
        auto client = std::make_unique<net::SocketIoClient>(*load.threads[i % kClientThreads],
                                                            "http://127.0.0.1:" + std::to_string(port), options,
                                                            executor);
        client->On("connect", [&load](const Json&, const net::SocketIoAck&) { ++load.connected; });
        client->Connect();
        load.clients.push_back(std::move(client));
        if (i % 100 == 99) {
            std::this_thread::sleep_for(20ms);  // pace the handshakes a little
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (load.connected < clientCount && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    Figures figures;
    // A partial load would not be comparable, so the run gives up with all figures at 0.
    if (load.connected < clientCount) {
        std::fprintf(stderr, "bench: only %zu of %zu clients connected\n", load.connected.load(), clientCount);
        return figures;
    }
    for (std::size_t i = 0; i < clientCount; ++i) {
        load.Fire(i);
    }
    std::this_thread::sleep_for(kWarmup);
    // The CPU readings bracket the window while the load keeps running; stopping is set only after
    // the second one, so neither sees the drain.
    const double cpu0 = serverCpu();
    load.measuring = true;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kMeasure);
    load.measuring = false;
    // Measured rather than assumed, since a sleep may last longer than asked.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = serverCpu() - cpu0;
    load.stopping = true;
    const auto drain = std::chrono::steady_clock::now() + 10s;
    while (load.inFlight > 0 && std::chrono::steady_clock::now() < drain) {
        std::this_thread::sleep_for(5ms);
    }
    std::vector<std::uint32_t> all;
    for (auto& samples : load.latencies) {
        all.insert(all.end(), samples.begin(), samples.end());
    }
    // Clients go before the threads they were given, and both while the rest of the load still
    // exists for late callbacks.
    load.clients.clear();
    load.threads.clear();
    if (all.empty()) {
        return figures;
    }
    std::sort(all.begin(), all.end());
    figures.throughput = static_cast<double>(all.size()) / seconds;
    figures.p50Us = all[all.size() / 2];
    // With 200 samples this is index 198 of the sorted list, the second largest.
    figures.p99Us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    figures.failures = load.failures;
    // For example, 2.4 CPU seconds over 120000 round trips in 3 seconds are 20 microseconds each
    // and 0.8 cores.
    figures.cpuUsPerOp = cpu * 1e6 / static_cast<double>(all.size());
    figures.cores = cpu / seconds;
    return figures;
}

void Report(benchmark::State& state, const std::string& key, const Figures& figures) {
    gFigures[key] = figures;
    state.counters["round_trips_per_s"] = figures.throughput;
    state.counters["p50_us"] = figures.p50Us;
    state.counters["p99_us"] = figures.p99Us;
    state.counters["failures"] = static_cast<double>(figures.failures);
    state.counters["server_cpu_us_per_op"] = figures.cpuUsPerOp;
    state.counters["server_cores"] = figures.cores;
}

/// Arguments: clients, I/O threads.
void BM_OurServer(benchmark::State& state) {
    const auto clients = static_cast<std::size_t>(state.range(0));
    const auto threads = static_cast<int>(state.range(1));
    for (auto _ : state) {
        OurServer server(threads);
        const auto figures = Run(server.listener.Port(), clients, [&server] { return server.CpuSeconds(); });
        state.SetIterationTime(std::chrono::duration<double>(kMeasure).count());
        Report(state, "ours/" + std::to_string(clients) + "/" + std::to_string(threads), figures);
    }
}

void BM_ReferenceServer(benchmark::State& state) {
    const auto clients = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        NodeServer server;
        // No figures are stored for a skipped run, so main prints no row for it.
        if (server.Port() == 0) {
            state.SkipWithError("reference server unavailable (run scripts/setup.sh)");
            return;
        }
        const auto figures = Run(server.Port(), clients, [&server] { return server.CpuSeconds(); });
        state.SetIterationTime(std::chrono::duration<double>(kMeasure).count());
        Report(state, "npm/" + std::to_string(clients), figures);
    }
}

/// Arguments: clients, worker processes.
void BM_ReferenceCluster(benchmark::State& state) {
    const auto clients = static_cast<std::size_t>(state.range(0));
    const std::string workers = std::to_string(state.range(1));
    for (auto _ : state) {
        NodeServer server("cluster.js", workers.c_str());
        if (server.Port() == 0) {
            state.SkipWithError("reference cluster unavailable (run scripts/setup.sh)");
            return;
        }
        const auto figures = Run(server.Port(), clients, [&server] { return server.CpuSeconds(); });
        state.SetIterationTime(std::chrono::duration<double>(kMeasure).count());
        Report(state, "cluster/" + std::to_string(clients) + "/" + workers, figures);
    }
}

// One iteration is enough, as each run holds its own warm-up and timed window. The product gives
// six cases, clients by threads.
BENCHMARK(BM_OurServer)
    ->ArgsProduct({{100, 1000}, {1, 2, 3}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceServer)->Arg(100)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceCluster)
    ->ArgsProduct({{100, 1000}, {1, 2, 3}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Writing to a connection the other side has closed then returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nour server: N I/O threads and one logic thread; npm: one node process, and a cluster of N\n");
    std::printf("%-8s %-3s %-8s %10s %10s %10s %8s %12s %14s\n", "clients", "N", "server", "rt/s", "p99 us",
                "cpu us/rt", "cores", "rt/s/core", "ours per core");
    for (const char* clients : {"100", "1000"}) {
        for (const char* threads : {"1", "2", "3"}) {
            const auto ours = gFigures.find(std::string("ours/") + clients + "/" + threads);
            // Every ratio in the group is relative to our server, so without its result, for
            // instance when a filter left it out, the group is skipped.
            if (ours == gFigures.end() || ours->second.throughput == 0) continue;
            // The single node process has no N, so its one result is repeated in each group for
            // comparison.
            for (const std::string& key : {std::string("ours/") + clients + "/" + threads, std::string("npm/") + clients,
                                           std::string("cluster/") + clients + "/" + threads}) {
                const auto it = gFigures.find(key);
                if (it == gFigures.end() || it->second.throughput == 0) continue;
                const Figures& f = it->second;
                const double perCore = f.cores > 0 ? f.throughput / f.cores : 0.0;
                double ratio = 0;
                if (ours->second.cores > 0 && perCore > 0) {
                    // For example, 60000 round trips on 1.5 cores against 20000 on 1 core are
                    // 40000 to 20000 per core, printed as 2.00x. Our own row is 1.00x.
                    ratio = ours->second.throughput / ours->second.cores / perCore;
                }
                std::printf("%-8s %-3s %-8s %10.0f %10.0f %10.1f %8.2f %12.0f %13.2fx\n", clients,
                            threads, key.substr(0, key.find('/')).c_str(), f.throughput, f.p99Us, f.cpuUsPerOp,
                            f.cores, perCore, ratio);
            }
        }
    }
    return 0;
}
