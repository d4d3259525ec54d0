// Requests per second through the whole server on loopback: 200 Socket.IO clients, each with its
// own connection, send enciphered requests and wait for the enciphered acknowledgements.
// Beside the rate: CPU per request of the server's threads (all of them, and the storage
// worker). Judge the figures over --benchmark_repetitions=5 (min, median and max reported).
#include "ThreadCpu.h"

#include <gameserver/Admin.h>
#include <gameserver/ServerHost.h>

#include <net/HttpClient.h>
#include <net/IoThread.h>
#include <net/SocketIoClient.h>

#include <base/Envelope.h>
#include <base/Log.h>
#include <base/TextCipher.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using gameserver::Json;

/// Counts answers arriving on the clients' I/O threads; the benchmark thread waits on it.
class Tally {
public:
    // Failed answers raise the count as well, so WaitFor waits for answers of either kind and
    // Failed tells them apart afterwards.
    void Add(bool ok) {
        {
            std::lock_guard lock(mutex_);
            ++count_;
            failed_ += ok ? 0 : 1;
        }
        changed_.notify_all();
    }
    bool WaitFor(int count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // Answers that came before the call count too, since the predicate is tested before
        // waiting. False means that the limit passed with fewer than `count` answers.
        return changed_.wait_for(lock, limit, [&] { return count_ >= count; });
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        count_ = 0;
        failed_ = 0;
    }
    int Failed() {
        std::lock_guard lock(mutex_);
        return failed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
    int failed_ = 0;
};

/// A server on loopback with `count` registered guests, each connected over its own socket.
class Fleet {
public:
    // Failures do not throw: they leave a message in `error_`, and callers must check Error()
    // before they use the fleet.
    explicit Fleet(int count) {
        std::string pattern = (std::filesystem::temp_directory_path() / "sf-bench-net-XXXXXX").string();
        dir_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp/sf-bench-net");
        gameserver::ServerHost::Options options;
        options.settings.dataDir = dir_;
        options.settings.contentDir = std::string(SF_SOURCE_DIR) + "/gameserver/tests/data/content";
        // Port 0 lets the system choose a free port; the real one is read back through Port() for
        // the URL.
        options.settings.port = 0;
        // All clients come from the loopback address, so the limits are raised far above what they
        // send.
        options.settings.signInRequestsPerMinute = 1'000'000;
        options.settings.socketRequestsPerSecond = 1'000'000;
        std::string error;
        const auto before = bench::ThreadIds();
        host_ = gameserver::ServerHost::Start(std::move(options), error);
        // Taken before the clients' I/O threads are created below, so only threads that appeared
        // while the server started are measured and the clients' CPU stays out.
        cpu_ = bench::ThreadCpu(before);
        if (!host_) {
            error_ = error;
            return;
        }
        const std::string url = "http://127.0.0.1:" + std::to_string(host_->Port());
        for (int i = 0; i < 4; ++i) io_.push_back(std::make_unique<net::IoThread>());
        // Registration must come first: connecting needs the user ids and tokens that it stores.
        Register(url, count);
        Connect(url, count);
    }
    ~Fleet() {
        // The order matters: clients run on the I/O threads and go before them, then the server
        // stops, and its data directory is deleted last.
        clients_.clear();
        io_.clear();
        if (host_) host_->Stop();
        host_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    [[nodiscard]] const std::string& Error() const { return error_; }
    [[nodiscard]] const std::string& DataDir() const { return dir_; }
    [[nodiscard]] const std::vector<std::string>& Users() const { return users_; }
    /// The server's threads' CPU: Mark before the measured rounds, Take after them.
    [[nodiscard]] bench::ThreadCpu& Cpu() { return cpu_; }

    /// Every client sends one request built by `payload(i)`; waits for all acknowledgements.
    /// Returns the number that were not 200.
    int Round(const std::string& event, const std::function<Json(std::size_t)>& payload) {
        // Must come before the first Emit, as answers can arrive while the loop is still sending
        // and would otherwise be wiped.
        answers_.Reset();
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            Json body = payload(i);
            body["UserId"] = users_[i];
            body["DeviceId"] = Device(i);
            // Enciphering happens here on the benchmark's thread, so it lengthens the round but
            // does not show in the server's CPU figures.
            const Json envelope = base::Envelope::Wrap(body, base::EnvelopeForm::Socket, &cipher_);
            clients_[i]->Emit(event, net::sio::Json(envelope), [this](const net::SocketIoAckReply& reply) {
                // An answer counts as good only if the acknowledgement arrived, its envelope
                // opened and the status inside is 200; a missing status reads as 0 and fails. Add
                // is called on each path, or the round would wait out its full limit.
                bool ok = false;
                if (reply.ok && !reply.args.empty()) {
                    const base::EnvelopeContent opened = base::Envelope::UnwrapChecked(Json(reply.args[0]), &cipher_);
                    ok = opened.Ok() && opened.content.value("StatusCode", 0) == 200;
                }
                answers_.Add(ok);
            });
        }
        // On a timeout the whole round counts as failed, including the clients that did get an
        // answer.
        if (!answers_.WaitFor(static_cast<int>(clients_.size()), 60s)) return static_cast<int>(clients_.size());
        return answers_.Failed();
    }

private:
    // Registration, connecting and every request derive the device name from the client's index
    // here, so the three agree.
    static std::string Device(std::size_t i) { return "bench-device_" + std::to_string(i); }

    void Register(const std::string& url, int count) {
        net::HttpClient http;
        Tally done;
        // Sized before any request is sent, because the callbacks write by index. A client whose
        // registration fails keeps or gets "-1" and an empty token.
        users_.assign(static_cast<std::size_t>(count), "-1");
        tokens_.assign(static_cast<std::size_t>(count), "");
        // Guards the two lists, which the callbacks fill away from the benchmark's thread.
        std::mutex mutex;
        for (int i = 0; i < count; ++i) {
            const std::string device = Device(static_cast<std::size_t>(i));
            const Json payload{{"Name", "Bench"}, {"LoginType", 0}, {"SocialId", device}, {"ProfileImageType", 0},
                               {"ProfileImage", "profileImage0"}, {"ProfileImageFrame", "profileFrame0"},
                               {"DeviceType", 0}, {"DeviceId", device}, {"PlayerData", Json::object()}};
            const Json envelope = base::Envelope::Wrap(payload, base::EnvelopeForm::Web, &cipher_);
            // The key comes from default settings, which the server's options leave unchanged;
            // `cipher_` is built from the same one. With the inline executor the callback runs
            // directly on the thread that delivers the result.
            http.PostForm(url + "/api/auth/register", {{"Data", envelope["Data"].get<std::string>()}},
                          {{"APIKEY", gameserver::ServerSettings{}.apiKey}}, std::make_shared<base::InlineExecutor>(),
                          [&, i](net::HttpResult result) {
                              const auto body = base::json::TryParse(result.body);
                              // A body that is not JSON becomes a null value, so it goes through
                              // the same check as an envelope that does not open.
                              const base::EnvelopeContent opened =
                                  base::Envelope::UnwrapChecked(body.value_or(Json()), &cipher_);
                              {
                                  std::lock_guard lock(mutex);
                                  users_[static_cast<std::size_t>(i)] =
                                      opened.Ok() ? opened.content["Content"].value("UserId", "-1") : "-1";
                                  tokens_[static_cast<std::size_t>(i)] =
                                      opened.Ok() ? opened.content["Content"].value("LoginToken", "") : "";
                              }
                              // Counted only after the id and token are stored, so once the wait
                              // below is over, both lists are filled for every answered client.
                              done.Add(opened.Ok());
                          });
        }
        if (!done.WaitFor(count, 60s) || done.Failed() > 0) error_ = "registration failed";
    }

    void Connect(const std::string& url, int count) {
        Tally connected;
        net::SocketIoClient::Options options;
        options.rttProbeInterval = 0ms;
        // The server admits a burst of handshakes per address, then a steady rate: the clients
        // that are turned away try again shortly.
        options.reconnectDelay = 200ms;
        for (int i = 0; i < count; ++i) {
            // each proves its account at connect
            options.auth = Json{{"UserId", users_[static_cast<std::size_t>(i)]}, {"DeviceId", Device(static_cast<std::size_t>(i))},
                                {"LoginToken", tokens_[static_cast<std::size_t>(i)]}};
            // Clients are dealt out to the four I/O threads in turn: client 5 runs on thread 1.
            auto client = std::make_unique<net::SocketIoClient>(*io_[static_cast<std::size_t>(i) % io_.size()], url,
                                                                options, std::make_shared<base::InlineExecutor>());
            // Registered before Connect, so that the event cannot arrive before there is a handler
            // for it.
            client->On("connect", [&connected](const net::sio::Json&, const net::SocketIoAck&) { connected.Add(true); });
            client->Connect();
            clients_.push_back(std::move(client));
        }
        if (!connected.WaitFor(count, 60s)) error_ = "not every client connected";
        // The handler refers to the local `connected`. Left in place, a later reconnect would call
        // into a Tally that no longer exists.
        for (auto& client : clients_) client->Off("connect");
    }

    std::string dir_;
    std::string error_;
    base::TextCipher cipher_{gameserver::ServerSettings{}.apiKey};
    std::unique_ptr<gameserver::ServerHost> host_;
    bench::ThreadCpu cpu_;
    std::vector<std::unique_ptr<net::IoThread>> io_;
    std::vector<std::unique_ptr<net::SocketIoClient>> clients_;
    std::vector<std::string> users_;
    std::vector<std::string> tokens_;
    Tally answers_;
};

void Quiet() {
    base::Log::SetProcessSink([](const base::LogLine&) {});
}

void LoopbackLogins(benchmark::State& state) {
    Quiet();
    Fleet fleet(static_cast<int>(state.range(0)));
    if (!fleet.Error().empty()) return state.SkipWithError(fleet.Error().c_str());
    const Json login{{"DeviceType", 0}, {"NotificationId", "n"}, {"AppVersion", "1.4.12"}, {"LastPlayedRoomId", "NONE"}};
    // Marked once the fleet is up, so registration and handshakes are left out.
    fleet.Cpu().Mark();
    for (auto _ : state) {
        if (fleet.Round("LOGIN", [&](std::size_t) { return login; }) > 0) state.SkipWithError("a login failed");
    }
    fleet.Cpu().Take();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Here the logic strand has its own server thread and is reported under that thread's name.
    fleet.Cpu().Report(state, static_cast<double>(state.iterations() * state.range(0)), {"sf-storage", "sf-logic"});
}
BENCHMARK(LoopbackLogins)->Arg(200)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::MinMax);

void LoopbackPurchases(benchmark::State& state) {
    Quiet();
    Fleet fleet(static_cast<int>(state.range(0)));
    if (!fleet.Error().empty()) return state.SkipWithError(fleet.Error().c_str());
    for (const std::string& user : fleet.Users()) {
        // The gold is written through the data directory for each user before the measured part
        // begins.
        if (!gameserver::admin::Grant(fleet.DataDir(), user, 1'000'000, 0, {}, "bench").ok) {
            return state.SkipWithError("grant failed");
        }
    }
    // Items sold for gold that a new account does not own: one real purchase per round.
    const std::vector<std::string> items = {"profileImage2", "profileFrame1", "Female_0", "Female_1", "Suit_0",
                                            "Shirt_1", "Pant_1", "Glove_0", "Skin_M416_1", "Skin_AKM_1",
                                            "Weapon_AKM", "Weapon_SPSMG9", "Weapon_P9", "Head_4"};
    std::size_t round = 0;
    fleet.Cpu().Mark();
    for (auto _ : state) {
        // Round 0 buys "profileImage2" and round 13 "Head_4", so 14 iterations use each item once.
        // A fifteenth would wrap round to an item that everybody already owns; keep the iteration
        // count and the list in step.
        const std::string item = items[round++ % items.size()];
        const Json buy{{"AssetId", item}, {"BuyThrough", 2}};
        if (fleet.Round("BUY_ASSET", [&](std::size_t) { return buy; }) > 0) state.SkipWithError("a purchase failed");
    }
    fleet.Cpu().Take();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fleet.Cpu().Report(state, static_cast<double>(state.iterations() * state.range(0)), {"sf-storage"});
}
// Each round buys an item nobody owns yet: as many rounds as there are items.
BENCHMARK(LoopbackPurchases)->Arg(200)->Iterations(14)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(bench::MinMax);

}  // namespace
