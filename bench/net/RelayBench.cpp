// Rooms of ten streaming at 20 Hz through the relay: delivered messages per second, relay CPU
// per delivered message and, over real sockets, the delivery delay. Fixed sizes, no randomness.
#include <relay/LoopbackHub.h>
#include <relay/Relay.h>
#include <relay/RelayEndpoint.h>

#include <net/HttpListener.h>
#include <net/IoThread.h>
#include <net/StageTrace.h>
#include <net/room/Protocol.h>
#include <net/room/RoomClient.h>
#include <net/room/WebSocketTransport.h>

#include <base/Executor.h>
#include <base/Json.h>

#include <benchmark/benchmark.h>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using net::room::Dictionary;
using net::room::ObjectArray;
using net::room::Op;
using net::room::Value;

class AnyToken final : public relay::Authenticator {
public:
    std::optional<relay::Identity> Authenticate(std::string_view token) override {
        return relay::Identity{std::string(token), std::string(token)};
    }
    Membership CheckMatchMembership(const relay::Identity&, std::string_view) override { return Membership::NotAMatch; }
};

class CountingLink final : public relay::PeerLink {
public:
    void Send(std::shared_ptr<const base::Bytes> frame) override {
        ++frames;
        bytes += frame->size();
    }
    void Close() override {}
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
};

/// A player's stream as the character sync writes it: flags, pose, velocity and a few animator values.
ObjectArray PlayerStream(int tick) {
    return ObjectArray{Value(false), Value(true), Value(net::room::Vector3{1.0f * tick, 2, 3}),
                       Value(net::room::Quaternion{0, 0.7f, 0, 0.7f}), Value(net::room::Vector3{0.5f, 0, 0}),
                       Value(true), Value(0.25f), Value(1), Value(false), Value(0.5f), Value(false)};
}

/// The counters every delivery-over-sockets run reports: throughput, the relay's CPU per delivered
/// message and per room, and the delay percentiles of `delays` (nanoseconds; reordered here).
/// How often the relay's threads went to sleep (voluntary context switches: each is a later
/// wake-up) and were preempted, summed over its threads.
struct Switches {
    std::int64_t sleeps = 0;
    std::int64_t preempted = 0;
    Switches operator-(const Switches& o) const { return {sleeps - o.sleeps, preempted - o.preempted}; }
    Switches& operator+=(const Switches& o) {
        sleeps += o.sleeps;
        preempted += o.preempted;
        return *this;
    }
};

void ReportDelivery(benchmark::State& state, std::vector<std::int64_t>& delays, std::int64_t delivered, double seconds,
                    std::chrono::nanoseconds relayCpu, std::chrono::nanoseconds processCpu, int rooms,
                    Switches switches) {
    const auto percentile = [&](double p) {
        if (delays.empty()) return 0.0;
        auto at = delays.begin() + static_cast<std::ptrdiff_t>(p * static_cast<double>(delays.size() - 1));
        std::nth_element(delays.begin(), at, delays.end());
        return static_cast<double>(*at) / 1e6;
    };
    const double n = std::max<double>(1.0, static_cast<double>(delivered));
    state.SetItemsProcessed(delivered);
    state.counters["delivered_per_s"] = static_cast<double>(delivered) / seconds;
    state.counters["relay_cpu_us_per_msg"] = std::chrono::duration<double, std::micro>(relayCpu).count() / n;
    state.counters["relay_core_pct"] = std::chrono::duration<double>(relayCpu).count() / seconds * 100.0;
    // the share of one core that one 10-player room costs
    state.counters["room_core_pct"] = std::chrono::duration<double>(relayCpu).count() / seconds * 100.0 / rooms;
    state.counters["process_cpu_us_per_msg"] = std::chrono::duration<double, std::micro>(processCpu).count() / n;
    // the clients tick at 20 Hz: what one tick of every room costs the relay
    const double ticks = std::max(1.0, seconds * 20.0);
    state.counters["relay_cpu_ms_per_tick"] = std::chrono::duration<double, std::milli>(relayCpu).count() / ticks;
    state.counters["relay_sleeps_per_tick"] = static_cast<double>(switches.sleeps) / ticks;
    state.counters["relay_preempted_per_tick"] = static_cast<double>(switches.preempted) / ticks;
    state.counters["p50_delay_ms"] = percentile(0.50);
    state.counters["p90_delay_ms"] = percentile(0.90);
    state.counters["p99_delay_ms"] = percentile(0.99);
    state.counters["p999_delay_ms"] = percentile(0.999);
}

void RelayStreams(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    constexpr int kPerRoom = 10;
    auto clock = std::make_shared<base::ManualMonotonicClock>(std::chrono::seconds(1));
    relay::Relay relay({}, std::make_shared<AnyToken>(), clock);
    std::vector<std::shared_ptr<CountingLink>> links;
    std::vector<relay::Relay::PeerId> peers;
    for (int r = 0; r < rooms; ++r) {
        for (int p = 0; p < kPerRoom; ++p) {
            auto link = std::make_shared<CountingLink>();
            const auto id = relay.Attach(link);
            const std::string user = "u" + std::to_string(r) + "-" + std::to_string(p);
            relay.Receive(id, net::room::WriteFrame(Op::Hello, {Value("bench"), Value("1"), Value("eu"), Value(user),
                                                                Value(user), Value("")}));
            const std::string room = "room-" + std::to_string(r);
            if (p == 0) {
                relay.Receive(id, net::room::WriteFrame(Op::CreateRoom, {Value(room), Value(Dictionary{}), Value(""),
                                                                         Value(Dictionary{}), Value(user)}));
            } else {
                relay.Receive(id, net::room::WriteFrame(Op::JoinRoom, {Value(room), Value(""), Value(Dictionary{}), Value(user)}));
            }
            const std::int32_t view = (p + 1) * net::room::kViewIdsPerActor + 1;
            relay.Receive(id, net::room::WriteFrame(Op::Instantiate, {Value(view), Value("Players/Hero"),
                                                                      Value(net::room::Vector3{}), Value(net::room::Quaternion{}),
                                                                      Value(std::uint8_t{0}), Value(), Value(false)}));
            links.push_back(std::move(link));
            peers.push_back(id);
        }
    }
    // each client's frame for the tick, encoded ahead as a client would
    std::vector<base::Bytes> frames;
    for (int i = 0; i < rooms * kPerRoom; ++i) {
        const std::int32_t view = (i % kPerRoom + 1) * net::room::kViewIdsPerActor + 1;
        frames.push_back(net::room::WriteFrame(Op::Stream, {Value(view), Value(std::uint8_t{0}), Value(PlayerStream(i)), Value(1.0)}));
    }
    std::uint64_t before = 0;
    for (const auto& l : links) before += l->frames;
    std::chrono::nanoseconds busy{0};
    std::int64_t ticks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < peers.size(); ++i) relay.Receive(peers[i], frames[i]);
        relay.Step();
        busy += std::chrono::steady_clock::now() - start;
        clock->Advance(std::chrono::milliseconds(50));
        ++ticks;
    }
    std::uint64_t after = 0;
    for (const auto& l : links) after += l->frames;
    const double delivered = static_cast<double>(after - before);
    const double seconds = std::chrono::duration<double>(busy).count();
    state.SetItemsProcessed(static_cast<std::int64_t>(delivered));
    state.counters["delivered_per_s"] = benchmark::Counter(delivered, benchmark::Counter::kIsRate);
    state.counters["cpu_ns_per_msg"] = seconds * 1e9 / delivered;
    // one room's share of a core when its ten players stream at 20 Hz
    state.counters["room_core_pct"] = seconds / static_cast<double>(ticks) / rooms * 20.0 * 100.0;
}
BENCHMARK(RelayStreams)->Arg(100)->Unit(benchmark::kMillisecond);

/// The same load end to end: real room clients writing streams, the loopback relay, and the
/// clients decoding what they receive. Delivery delay is in frames of the shared clock.
void RoomClientsStreams(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    constexpr int kPerRoom = 10;
    auto clock = std::make_shared<base::ManualMonotonicClock>(std::chrono::seconds(1));
    relay::LoopbackHub hub({}, std::make_shared<AnyToken>(), clock);
    struct Counter final : net::room::RoomCallbacks {
        void OnStream(const net::room::StreamData&) override { ++received; }
        std::uint64_t received = 0;
    };
    std::vector<std::unique_ptr<net::room::RoomClient>> clients;
    std::vector<std::shared_ptr<Counter>> counters;
    net::room::RoomClientOptions options;
    options.transports = hub.Factory();
    options.clock = clock;
    options.serializationRate = 20;
    const auto frame = [&] {
        clock->Advance(std::chrono::milliseconds(50));
        hub.Step();
        for (auto& c : clients) c->Service();
    };
    for (int r = 0; r < rooms; ++r) {
        for (int p = 0; p < kPerRoom; ++p) {
            auto c = std::make_unique<net::room::RoomClient>(options);
            auto counter = std::make_shared<Counter>();
            c->AddCallbackTarget(counter);
            const std::string user = "u" + std::to_string(r) + "-" + std::to_string(p);
            c->Connect({"bench", "1", "eu", user, user});
            clients.push_back(std::move(c));
            counters.push_back(std::move(counter));
        }
    }
    for (int i = 0; i < 3; ++i) frame();
    for (int r = 0; r < rooms; ++r) {
        for (int p = 0; p < kPerRoom; ++p) {
            auto& c = clients[static_cast<std::size_t>(r * kPerRoom + p)];
            const std::string room = "room-" + std::to_string(r);
            if (p == 0) {
                c->CreateRoom(room, {});
                for (int i = 0; i < 2; ++i) frame();
            } else {
                c->JoinRoom(room);
            }
        }
    }
    for (int i = 0; i < 3; ++i) frame();
    int tick = 0;
    for (auto& c : clients) {
        net::room::InstantiateData hero;
        hero.viewId = c->AllocateViewId();
        hero.path = "Players/Hero";
        c->Instantiate(hero, false);
        c->SetStreamSource([&tick](net::room::ViewId) { return PlayerStream(tick); });
    }
    for (int i = 0; i < 3; ++i) frame();
    std::uint64_t before = 0;
    for (const auto& k : counters) before += k->received;
    for (auto _ : state) {
        ++tick;
        frame();
    }
    std::uint64_t after = 0;
    for (const auto& k : counters) after += k->received;
    const double delivered = static_cast<double>(after - before);
    state.SetItemsProcessed(static_cast<std::int64_t>(delivered));
    state.counters["delivered_per_s"] = benchmark::Counter(delivered, benchmark::Counter::kIsRate);
    state.counters["ns_per_msg"] =
        benchmark::Counter(delivered, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(RoomClientsStreams)->Arg(100)->Unit(benchmark::kMillisecond);

#if defined(SF_STAGE_TRACE)
constexpr bool kStageTrace = true;
#else
constexpr bool kStageTrace = false;
#endif

void StageRecording([[maybe_unused]] bool on) {
#if defined(SF_STAGE_TRACE)
    if (on) net::stage_trace::Clear();
    net::stage_trace::SetRecording(on);
#endif
}

/// The delivery delay split by stage (a build with SF_STAGE_TRACE): every mark of every stage
/// as its offset from the tick it belongs to on the clients' shared schedule (tick k at
/// origin + k * tick), so each stage's percentiles say how late in the tick it happens. The
/// stages in order: the stamp written, the sender's socket write, the relay's read, its
/// handling, the hold's end, its write, the receiver's read and its decoded report.
void ReportStages([[maybe_unused]] const std::string& label, [[maybe_unused]] std::int64_t originNs,
                  [[maybe_unused]] std::chrono::nanoseconds tick, [[maybe_unused]] const std::vector<std::int64_t>& sent,
                  [[maybe_unused]] const std::vector<std::int64_t>& decoded) {
#if defined(SF_STAGE_TRACE)
    using net::stage_trace::Stage;
    const auto offset = [&](std::int64_t t) {
        const std::int64_t d = (t - originNs) % tick.count();
        return d < 0 ? d + tick.count() : d;
    };
    struct Row {
        std::string name;
        std::vector<std::int64_t> offsets;
    };
    std::vector<Row> rows{{"sent (stamp)", {}},   {"sender write", {}},  {"relay read", {}},
                          {"relay handled", {}},  {"hold released", {}}, {"relay write", {}},
                          {"receiver read", {}},  {"receiver decoded", {}}};
    for (std::int64_t t : sent) rows[0].offsets.push_back(offset(t));
    for (std::int64_t t : decoded) rows[7].offsets.push_back(offset(t));
    for (const auto& thread : net::stage_trace::Threads()) {
        std::lock_guard lock(thread->mutex);
        const bool relayThread = thread->threadName == "relay-io";
        const bool clientThread = thread->threadName == "bench-clients";
        for (const auto& m : thread->marks) {
            int row = -1;
            if (clientThread && m.stage == Stage::Written) row = 1;
            if (relayThread && m.stage == Stage::Read) row = 2;
            if (relayThread && m.stage == Stage::Handled) row = 3;
            if (relayThread && m.stage == Stage::Released) row = 4;
            if (relayThread && m.stage == Stage::Written) row = 5;
            if (clientThread && m.stage == Stage::Read) row = 6;
            if (row >= 0) rows[static_cast<std::size_t>(row)].offsets.push_back(offset(m.steadyNs));
        }
    }
    std::printf("stages of %s (ms after the tick)\n  %-18s %9s %8s %8s %8s %8s\n", label.c_str(), "stage",
                "marks", "p10", "p50", "p90", "p99");
    for (auto& row : rows) {
        auto& v = row.offsets;
        const auto at = [&v](double p) {
            if (v.empty()) return 0.0;
            auto it = v.begin() + static_cast<std::ptrdiff_t>(p * static_cast<double>(v.size() - 1));
            std::nth_element(v.begin(), it, v.end());
            return static_cast<double>(*it) / 1e6;
        };
        std::printf("  %-18s %9zu %8.3f %8.3f %8.3f %8.3f\n", row.name.c_str(), v.size(), at(0.10), at(0.50),
                    at(0.90), at(0.99));
    }
    std::fflush(stdout);
#endif
}

/// The relay on 127.0.0.1 with `threads` I/O threads of its own, the connections' sockets spread
/// over them, and the threads' CPU clocks.
class RelayUnderTest {
public:
    RelayUnderTest(std::chrono::microseconds hold, int threads) {
        for (int i = 0; i < std::max(1, threads); ++i) {
            threads_.push_back(std::make_unique<net::IoThread>());
            refs_.emplace_back(*threads_.back());
        }
        listener_ = std::make_unique<net::HttpListener>(*threads_.front());
        relay::RelaySettings settings;
        settings.deliveryHold = hold;
        endpoint_ = std::make_unique<relay::RelayEndpoint>(refs_, settings, std::make_shared<AnyToken>());
        endpoint_->Mount(*listener_, "/relay");
        if (!listener_->Listen("127.0.0.1", 0)) {
            error_ = "the relay cannot listen on 127.0.0.1";
            return;
        }
        url_ = "ws://127.0.0.1:" + std::to_string(listener_->Port()) + "/relay";
        for (auto& thread : threads_) {
            std::promise<std::optional<clockid_t>> id;
            thread->MakeExecutor()->Post([this, &id] {
                pthread_setname_np(pthread_self(), "relay-io");
                tids_.push_back(static_cast<long>(syscall(SYS_gettid)));
                clockid_t c{};
                id.set_value(pthread_getcpuclockid(pthread_self(), &c) == 0 ? std::optional(c) : std::nullopt);
            });
            const auto got = id.get_future().get();
            if (!got) {
                error_ = "no CPU clock for a relay I/O thread";
                return;
            }
            clocks_.push_back(*got);
        }
    }
    ~RelayUnderTest() { Stop(); }

    [[nodiscard]] const std::string& Error() const { return error_; }
    [[nodiscard]] const std::string& Url() const { return url_; }
    /// The relay's timers, run here; their CPU is counted with the I/O threads'.
    void Step() {
        const auto before = Cpu(CLOCK_THREAD_CPUTIME_ID);
        endpoint_->Step();
        stepCpu_ += Cpu(CLOCK_THREAD_CPUTIME_ID) - before;
    }
    /// Every socket read, decode, fan-out and write of the relay, and its steps.
    [[nodiscard]] std::chrono::nanoseconds CpuUsed() const {
        std::chrono::nanoseconds sum = stepCpu_;
        for (clockid_t c : clocks_) sum += Cpu(c);
        return sum;
    }
    /// The relay threads' context switches so far, from /proc.
    [[nodiscard]] Switches SwitchesSoFar() const {
        Switches sum;
        for (long tid : tids_) {
            std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                const auto value = [&line] { return std::atoll(line.c_str() + line.find(':') + 1); };
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sum.sleeps += value();
                if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) sum.preempted += value();
            }
        }
        return sum;
    }
    void Stop() {
        listener_->Stop();
        endpoint_->Stop();
    }
    static std::chrono::nanoseconds Cpu(clockid_t c) {
        timespec t{};
        clock_gettime(c, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }

private:
    std::vector<std::unique_ptr<net::IoThread>> threads_;
    std::vector<std::reference_wrapper<net::IoThread>> refs_;
    std::unique_ptr<net::HttpListener> listener_;
    std::unique_ptr<relay::RelayEndpoint> endpoint_;
    std::vector<clockid_t> clocks_;
    std::vector<long> tids_;  // filled before the constructor returns, read only after
    std::chrono::nanoseconds stepCpu_{0};
    std::string error_;
    std::string url_;
};

/// The same rooms over real WebSocket on 127.0.0.1, the old way (aligned=0): the relay mounted
/// on a listener with I/O threads of its own, the clients' sockets on other I/O threads, every
/// client serviced from the benchmark's thread in one pass with a 1 ms sleep, so one room's ten
/// sends are spread over the pass and the delay includes the sleep. Each stream carries its steady-clock send time, so the delay on receipt covers
/// the client's encode and socket, the relay and the receiver's next `Service()` pass. Once the
/// relay's rooms thread is saturated (100 rooms offer 180,000 deliveries a second) the delay is
/// the time spent queued and grows with the window; relay_core_pct (all its threads) shows it.
/// process_cpu_us_per_msg counts the clients too, for comparison only.
void SerialClients(benchmark::State& state) {
    using namespace std::chrono_literals;
    using Steady = std::chrono::steady_clock;
    const int rooms = static_cast<int>(state.range(0));
    constexpr int kPerRoom = 10;
    constexpr int kClientThreads = 4;
    const std::chrono::seconds kWindow(std::max<std::int64_t>(1, state.range(4)));
    constexpr auto kSetupBound = 30s;

    RelayUnderTest relay(std::chrono::microseconds(state.range(1)), static_cast<int>(state.range(3)));
    if (!relay.Error().empty()) {
        state.SkipWithError(relay.Error().c_str());
        return;
    }
    const std::string url = relay.Url();
    std::vector<std::unique_ptr<net::IoThread>> clientIo;
    for (int i = 0; i < kClientThreads; ++i) clientIo.push_back(std::make_unique<net::IoThread>());
    const auto cpu = &RelayUnderTest::Cpu;

    struct Receiver final : net::room::RoomCallbacks {
        void OnInstantiate(const net::room::InstantiateData&) override { ++views; }
        void OnStream(const net::room::StreamData& s) override {
            if (!counting || s.values.empty()) return;
            const auto* sent = s.values.front().As<std::int64_t>();
            if (sent == nullptr) return;
            delays->push_back(Steady::now().time_since_epoch().count() - *sent);
        }
        int views = 0;
        bool counting = false;
        std::vector<std::int64_t>* delays = nullptr;
    };
    std::vector<std::int64_t> delays;
    delays.reserve(static_cast<std::size_t>(rooms) * kPerRoom * (kPerRoom - 1) * 20 * static_cast<std::size_t>(kWindow.count() + 1));
    std::vector<std::unique_ptr<net::room::RoomClient>> clients;
    std::vector<std::shared_ptr<Receiver>> receivers;
    bool streaming = false;
    for (int i = 0; i < rooms * kPerRoom; ++i) {
        net::room::RoomClientOptions options;
        options.transports =
            net::room::WebSocketTransports(*clientIo[static_cast<std::size_t>(i % kClientThreads)],
                                           [url](const std::string&) { return url; });
        options.serializationRate = 20;
        options.sendRate = 20;
        auto c = std::make_unique<net::room::RoomClient>(options);
        auto r = std::make_shared<Receiver>();
        r->delays = &delays;
        c->AddCallbackTarget(r);
        c->SetStreamSource([&streaming, i](net::room::ViewId) -> std::optional<ObjectArray> {
            if (!streaming) return std::nullopt;
            ObjectArray values = PlayerStream(i);
            values.insert(values.begin(), Value(std::int64_t{Steady::now().time_since_epoch().count()}));
            return values;
        });
        clients.push_back(std::move(c));
        receivers.push_back(std::move(r));
    }

    auto nextStep = Steady::now();
    // One pass: every client handles what arrived and sends what it wrote at once (the stream
    // is stamped when written, so it must not wait for the next regular send).
    const auto pass = [&] {
        for (auto& c : clients) {
            c->Service();
            c->FlushOutgoing();
        }
        if (Steady::now() >= nextStep) {
            relay.Step();
            nextStep += 100ms;
        }
        std::this_thread::sleep_for(1ms);  // the I/O threads do the work meanwhile
    };
    const auto until = [&](const std::function<bool()>& done) {
        const auto deadline = Steady::now() + kSetupBound;
        while (Steady::now() < deadline) {
            pass();
            if (done()) return true;
        }
        return false;
    };
    const auto all = [&](const std::function<bool(std::size_t)>& f) {
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (!f(i)) return false;
        }
        return true;
    };
    const auto fail = [&](const char* what) {
        state.SkipWithError(what);
        clients.clear();
        relay.Stop();
    };

    for (std::size_t i = 0; i < clients.size(); ++i) {
        const std::string user = "u" + std::to_string(i);
        clients[i]->Connect({"bench", "1", "eu", user, user});
    }
    if (!until([&] { return all([&](std::size_t i) { return clients[i]->IsConnectedAndReady(); }); })) {
        return fail("clients did not connect in time");
    }
    for (int r = 0; r < rooms; ++r) clients[static_cast<std::size_t>(r * kPerRoom)]->CreateRoom("room-" + std::to_string(r), {});
    if (!until([&] { return all([&](std::size_t i) { return i % kPerRoom != 0 || clients[i]->InRoom(); }); })) {
        return fail("rooms were not created in time");
    }
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (i % kPerRoom != 0) clients[i]->JoinRoom("room-" + std::to_string(i / kPerRoom));
    }
    if (!until([&] { return all([&](std::size_t i) { return clients[i]->InRoom(); }); })) {
        return fail("clients did not join in time");
    }
    for (auto& c : clients) {
        net::room::InstantiateData hero;
        hero.viewId = c->AllocateViewId();
        hero.path = "Players/Hero";
        c->Instantiate(hero, false);
    }
    if (!until([&] { return all([&](std::size_t i) { return receivers[i]->views >= kPerRoom - 1; }); })) {
        return fail("heroes were not seen in every room in time");
    }

    std::int64_t delivered = 0;
    double seconds = 0;
    std::chrono::nanoseconds relayCpu{0};
    std::chrono::nanoseconds processCpu{0};
    Switches switches;
    for (auto _ : state) {
        streaming = true;
        for (auto& r : receivers) r->counting = true;
        const auto cpu0 = relay.CpuUsed();
        const auto switches0 = relay.SwitchesSoFar();
        const auto proc0 = cpu(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = Steady::now();
        while (Steady::now() - start < kWindow) pass();
        seconds += std::chrono::duration<double>(Steady::now() - start).count();
        relayCpu += relay.CpuUsed() - cpu0;
        switches += relay.SwitchesSoFar() - switches0;
        processCpu += cpu(CLOCK_PROCESS_CPUTIME_ID) - proc0;
        for (auto& r : receivers) r->counting = false;
        streaming = false;
        delivered += static_cast<std::int64_t>(delays.size());
    }
    clients.clear();
    relay.Stop();

    ReportDelivery(state, delays, delivered, seconds, relayCpu, processCpu, rooms, switches);
}

/// The rooms with the clients' ticks aligned (aligned=1): the rooms are split into groups, each
/// group's clients owned by a thread of their own that also runs their sockets, and every client
/// sends its stream on one shared 20 Hz schedule, so a room's ten streams reach the relay
/// together. Reports are handled as they arrive (a job on the owner thread, no polling), so the
/// delay runs from the stamp written just before the send to the receiver's decoded report.
/// Each client's stream is written in a turn of its own, before the next client's is encoded.
void AlignedClients(benchmark::State& state) {
    using namespace std::chrono_literals;
    using Steady = std::chrono::steady_clock;
    const int rooms = static_cast<int>(state.range(0));
    constexpr int kPerRoom = 10;
    constexpr int kMaxGroups = 10;
    constexpr auto kTick = 50ms;
    constexpr auto kSetupBound = 30s;
    const int groupCount = std::min(rooms, kMaxGroups);
    // long enough that p99 is not decided by one or two bad ticks (20 Hz: 200 ticks in 10 s)
    const std::chrono::seconds kWindow(std::max<std::int64_t>(1, state.range(4)));

    RelayUnderTest relay(std::chrono::microseconds(state.range(1)), static_cast<int>(state.range(3)));
    if (!relay.Error().empty()) {
        state.SkipWithError(relay.Error().c_str());
        return;
    }
    std::atomic<bool> streaming{false};

    struct Receiver final : net::room::RoomCallbacks {
        void OnInstantiate(const net::room::InstantiateData&) override { ++views; }
        void OnStream(const net::room::StreamData& s) override {
            if (!counting->load(std::memory_order_relaxed) || s.values.empty()) return;
            const auto* sent = s.values.front().As<std::int64_t>();
            if (sent == nullptr) return;
            const std::int64_t now = Steady::now().time_since_epoch().count();
            delays->push_back(now - *sent);
            if (decoded != nullptr) decoded->push_back(now);
        }
        int views = 0;
        const std::atomic<bool>* counting = nullptr;
        std::vector<std::int64_t>* delays = nullptr;
        std::vector<std::int64_t>* decoded = nullptr;  // the stage split's (SF_STAGE_TRACE)
    };
    // Everything of a group is touched on its thread only.
    struct Group {
        std::unique_ptr<net::IoThread> io;
        std::shared_ptr<base::Executor> strand;
        std::unique_ptr<boost::asio::steady_timer> timer;
        std::vector<int> index;  // the clients' global numbers (room * kPerRoom + seat)
        std::vector<std::unique_ptr<net::room::RoomClient>> clients;
        std::vector<std::shared_ptr<Receiver>> receivers;
        std::vector<net::room::ViewId> views;
        std::vector<std::int64_t> delays;
        std::vector<std::int64_t> sent;     // the stamps, for the stage split
        std::vector<std::int64_t> decoded;  // when receivers had them, for the stage split
    };
    // A group's streams for one tick, one client a turn from `i` on; declared before the groups
    // so that it outlives their threads.
    std::function<void(Group&, std::size_t)> sendFrom;
    std::vector<Group> groups(static_cast<std::size_t>(groupCount));
    const auto on = [](Group& g, const std::function<bool()>& job) {
        std::promise<bool> done;
        g.strand->Post([&] { done.set_value(job()); });
        return done.get_future().get();
    };
    const auto onAll = [&](const std::function<bool(Group&, std::size_t)>& each) {
        bool all = true;
        for (auto& g : groups) {
            all = on(g, [&] {
                      for (std::size_t i = 0; i < g.clients.size(); ++i) {
                          if (!each(g, i)) return false;
                      }
                      return true;
                  }) &&
                  all;
        }
        return all;
    };
    const auto until = [&](const std::function<bool(Group&, std::size_t)>& done) {
        const auto deadline = Steady::now() + kSetupBound;
        while (Steady::now() < deadline) {
            if (onAll(done)) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };

    const auto start = Steady::now() + 100ms;  // the shared schedule: tick k is at start + k * kTick
    for (int gi = 0; gi < groupCount; ++gi) {
        Group& g = groups[static_cast<std::size_t>(gi)];
        g.io = std::make_unique<net::IoThread>();
        g.strand = g.io->MakeExecutor();
        for (int r = gi; r < rooms; r += groupCount) {
            for (int p = 0; p < kPerRoom; ++p) g.index.push_back(r * kPerRoom + p);
        }
        on(g, [&] {
            pthread_setname_np(pthread_self(), "bench-clients");
            for (std::size_t i = 0; i < g.index.size(); ++i) {
                net::room::RoomClientOptions options;
                options.transports = net::room::WebSocketTransports(
                    *g.io, [url = relay.Url()](const std::string&) { return url; });
                options.executor = g.strand;
                options.serializationRate = 20;
                options.sendRate = 20;
                auto c = std::make_unique<net::room::RoomClient>(options);
                auto r = std::make_shared<Receiver>();
                r->counting = &streaming;
                r->delays = &g.delays;
                if (kStageTrace) r->decoded = &g.decoded;
                c->AddCallbackTarget(r);
                g.clients.push_back(std::move(c));
                g.receivers.push_back(std::move(r));
                g.views.push_back(net::room::ViewId{});
            }
            g.delays.reserve(g.index.size() * (kPerRoom - 1) * 20 * static_cast<std::size_t>(kWindow.count() + 1));
            g.timer = std::make_unique<boost::asio::steady_timer>(g.io->Context());
            return true;
        });
    }
    // What a turn of the thread sends leaves at its end: the next client's turn is posted after
    // this one's write, so no stream waits for the others' encoding.
    sendFrom = [&](Group& g, std::size_t i) {
        while (i < g.clients.size() && g.views[i] == net::room::ViewId{}) ++i;
        if (i >= g.clients.size() || !streaming.load(std::memory_order_relaxed)) return;
        ObjectArray values = PlayerStream(g.index[i]);
        const std::int64_t stamp = Steady::now().time_since_epoch().count();
        if (kStageTrace) g.sent.push_back(stamp);
        values.insert(values.begin(), Value(stamp));
        g.clients[i]->SendStream(g.views[i], std::move(values));
        g.clients[i]->FlushOutgoing();
        boost::asio::post(g.io->Context(), [&g, &sendFrom, i] { sendFrom(g, i + 1); });
    };
    // Each tick every client of the group services its timers, then sends its stream.
    std::function<void(Group&, std::int64_t)> arm = [&](Group& g, std::int64_t tick) {
        g.timer->expires_at(start + tick * kTick);
        g.timer->async_wait([&g, &arm, &sendFrom, tick](const boost::system::error_code& error) {
            if (error || !g.timer) return;  // a tick that expired just before the group stopped
            for (auto& c : g.clients) c->Service();
            sendFrom(g, 0);
            arm(g, tick + 1);
        });
    };
    for (auto& g : groups) {
        on(g, [&] {
            arm(g, 0);
            return true;
        });
    }

    const auto stopAll = [&] {
        for (auto& g : groups) {
            on(g, [&] {
                g.timer.reset();  // cancels the pending tick
                g.clients.clear();
                return true;
            });
        }
        relay.Stop();
    };
    const auto fail = [&](const char* what) {
        state.SkipWithError(what);
        stopAll();
    };

    onAll([](Group& g, std::size_t i) {
        const std::string user = "u" + std::to_string(g.index[i]);
        return g.clients[i]->Connect({"bench", "1", "eu", user, user});
    });
    if (!until([](Group& g, std::size_t i) { return g.clients[i]->IsConnectedAndReady(); })) {
        return fail("clients did not connect in time");
    }
    onAll([](Group& g, std::size_t i) {
        if (g.index[i] % kPerRoom == 0) g.clients[i]->CreateRoom("room-" + std::to_string(g.index[i] / kPerRoom), {});
        return true;
    });
    if (!until([](Group& g, std::size_t i) { return g.index[i] % kPerRoom != 0 || g.clients[i]->InRoom(); })) {
        return fail("rooms were not created in time");
    }
    onAll([](Group& g, std::size_t i) {
        if (g.index[i] % kPerRoom != 0) g.clients[i]->JoinRoom("room-" + std::to_string(g.index[i] / kPerRoom));
        return true;
    });
    if (!until([](Group& g, std::size_t i) { return g.clients[i]->InRoom(); })) {
        return fail("clients did not join in time");
    }
    onAll([](Group& g, std::size_t i) {
        net::room::InstantiateData hero;
        hero.viewId = g.clients[i]->AllocateViewId();
        hero.path = "Players/Hero";
        g.views[i] = g.clients[i]->Instantiate(hero, false) ? hero.viewId : net::room::ViewId{};
        return true;
    });
    if (!until([](Group& g, std::size_t i) { return g.receivers[i]->views >= kPerRoom - 1; })) {
        return fail("heroes were not seen in every room in time");
    }

    double seconds = 0;
    std::chrono::nanoseconds relayCpu{0};
    std::chrono::nanoseconds processCpu{0};
    Switches switches;
    for (auto _ : state) {
        const auto cpu0 = relay.CpuUsed();
        const auto switches0 = relay.SwitchesSoFar();
        const auto proc0 = RelayUnderTest::Cpu(CLOCK_PROCESS_CPUTIME_ID);
        const auto begin = Steady::now();
        streaming = true;
        StageRecording(true);
        auto nextStep = begin;
        while (Steady::now() - begin < kWindow) {
            std::this_thread::sleep_until(nextStep);
            relay.Step();
            nextStep += 100ms;
        }
        streaming = false;
        seconds += std::chrono::duration<double>(Steady::now() - begin).count();
        relayCpu += relay.CpuUsed() - cpu0;
        switches += relay.SwitchesSoFar() - switches0;
        processCpu += RelayUnderTest::Cpu(CLOCK_PROCESS_CPUTIME_ID) - proc0;
        std::this_thread::sleep_for(100ms);  // the last tick's deliveries land
        StageRecording(false);
    }
    std::vector<std::int64_t> delays;
    std::vector<std::int64_t> sent;
    std::vector<std::int64_t> decoded;
    for (auto& g : groups) {
        on(g, [&] {
            delays.insert(delays.end(), g.delays.begin(), g.delays.end());
            sent.insert(sent.end(), g.sent.begin(), g.sent.end());
            decoded.insert(decoded.end(), g.decoded.begin(), g.decoded.end());
            return true;
        });
    }
    stopAll();
    if (kStageTrace) {
        ReportStages("rooms " + std::to_string(rooms) + ", hold " + std::to_string(state.range(1)) + " us, threads " +
                         std::to_string(state.range(3)),
                     start.time_since_epoch().count(), kTick, sent, decoded);
    }

    ReportDelivery(state, delays, static_cast<std::int64_t>(delays.size()), seconds, relayCpu, processCpu, rooms,
                   switches);
}

/// Arguments: rooms; the relay's delivery hold in microseconds (0 sends every frame at once);
/// aligned: 1 for clients on several threads ticking together, 0 for the old single-thread pass;
/// threads: the relay's I/O threads; seconds: the measured window.
void RelayOverWebSocket(benchmark::State& state) {
    if (state.range(2) != 0) {
        AlignedClients(state);
    } else {
        SerialClients(state);
    }
}
/// The 10-room aligned runs are the latency goal's own condition: threads x hold, 10 s each,
/// so p99 covers 200 ticks rather than the worst of 60.
void RelayRows(benchmark::internal::Benchmark* b) {
    for (int threads : {1, 2, 3, 4}) {
        for (int hold : {0, 250, 500}) b->Args({10, hold, 1, threads, 10});
    }
    b->Args({10, 1000, 1, 2, 10});
    // one room: the relay nearly idle, so the delay is the sockets' and the machine's own
    b->Args({1, 0, 1, 1, 10});
    b->Args({1, 500, 1, 2, 10});
    b->Args({100, 0, 1, 2, 3});
    b->Args({100, 500, 1, 2, 3});
    // a hundred rooms' bursts are each thread's serial work: more threads share it
    b->Args({100, 500, 1, 4, 3});
    b->Args({100, 500, 1, 8, 3});
    for (int hold : {0, 500, 1000}) b->Args({10, hold, 0, 2, 3});
    b->Args({100, 0, 0, 2, 3});
    b->Args({100, 1000, 0, 2, 3});
}
BENCHMARK(RelayOverWebSocket)
    ->ArgNames({"rooms", "hold_us", "aligned", "threads", "seconds"})
    ->Apply(RelayRows)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

/// A child process whose standard output is read line by line; ended when destroyed.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~Child() {
        if (out_ >= 0) close(out_);
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 300 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    [[nodiscard]] pid_t Pid() const noexcept { return pid_; }
    /// The next line, running `meanwhile` every 100 ms while it waits; empty once `limit` passed
    /// or the output ended.
    std::string Line(std::chrono::seconds limit, const std::function<void()>& meanwhile = {}) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (out_ >= 0 && std::chrono::steady_clock::now() < deadline) {
            if (const auto nl = text_.find('\n'); nl != std::string::npos) {
                std::string line = text_.substr(0, nl);
                text_.erase(0, nl + 1);
                return line;
            }
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, 100) > 0) {
                char chunk[4096];
                const auto n = read(out_, chunk, sizeof chunk);
                if (n <= 0) break;
                text_.append(chunk, static_cast<std::size_t>(n));
            }
            if (meanwhile) meanwhile();
        }
        return {};
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string text_;
};

/// Our relay and the reference room relay (tests/peers/relay-room.js) under one outside load
/// (tests/peers/relay-load.js: the same rooms of ten at 20 Hz on one schedule, delays taken at the
/// receivers, each relay's whole-process CPU from /proc), one after the other in one run. Ours
/// runs in this process with the shipped settings (2 I/O threads, the 0.5 ms hold); this
/// process does nothing else meanwhile but wait for the load to end.
void RelayAgainstReference(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    const std::string seconds = std::to_string(state.range(1));
    const std::string peers = std::string(SF_SOURCE_DIR) + "/tests/peers/";
    if (!std::filesystem::exists(peers + "node_modules/@colyseus/core")) {
        state.SkipWithError("the npm peers are not installed (scripts/setup.sh)");
        return;
    }
    const auto load = [&](const std::string& target, const std::string& url, pid_t pid,
                          const std::function<void()>& meanwhile) -> std::optional<base::Json> {
        Child generator({"node", peers + "relay-load.js", "--target", target, "--url", url, "--pid", std::to_string(pid),
                         "--rooms", std::to_string(rooms), "--seconds", seconds});
        const std::string line = generator.Line(std::chrono::seconds(state.range(1) + 120), meanwhile);
        auto figures = base::json::TryParse(line);
        if (!figures || !figures->is_object() || !figures->contains("p99Ms")) return std::nullopt;
        return figures;
    };
    std::optional<base::Json> ours;
    std::optional<base::Json> reference;
    for (auto _ : state) {
        {
            RelayUnderTest relay(std::chrono::microseconds(500), 2);
            if (!relay.Error().empty()) {
                state.SkipWithError(relay.Error().c_str());
                return;
            }
            ours = load("squadfall", relay.Url(), getpid(), [&relay] { relay.Step(); });
            relay.Stop();
        }
        Child room({"node", peers + "relay-room.js", "0"});
        const std::string ready = room.Line(std::chrono::seconds(20));
        if (ready.rfind("PORT ", 0) != 0) {
            state.SkipWithError("the reference relay did not start");
            return;
        }
        reference = load("colyseus", "ws://127.0.0.1:" + ready.substr(5), room.Pid(), {});
    }
    if (!ours || !reference) {
        state.SkipWithError("a load run gave no figures");
        return;
    }
    const auto figure = [](const base::Json& j, const char* key) { return j.value(key, 0.0); };
    const auto both = [&](const std::string& name, const char* key) {
        const double a = figure(*ours, key);
        const double b = figure(*reference, key);
        state.counters["ours_" + name] = a;
        state.counters["ref_" + name] = b;
        state.counters["ratio_" + name] = b > 0 ? a / b : 0.0;
    };
    both("cpu_us_per_msg", "serverCpuUsPerMessage");
    both("core_pct", "serverCorePercent");
    both("p50_ms", "p50Ms");
    both("p99_ms", "p99Ms");
    both("rss_kib", "serverRssKiB");
    both("delivered_share", "deliveredShare");
    state.counters["load_core_pct_ours"] = figure(*ours, "loadCorePercent");
    state.counters["load_core_pct_ref"] = figure(*reference, "loadCorePercent");
}
BENCHMARK(RelayAgainstReference)
    ->ArgNames({"rooms", "seconds"})
    ->Args({10, 10})
    ->Args({100, 5})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
