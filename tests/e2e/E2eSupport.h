#pragma once

#include <net/HttpClient.h>
#include <net/IoThread.h>
#include <net/SocketIoClient.h>

#include <base/Executor.h>
#include <base/Json.h>
#include <base/TextCipher.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

using Json = base::Json;
using namespace std::chrono_literals;

/// Keys the tests start the server with; no log line may ever hold them.
inline constexpr const char* kApiKey = "e2e-server-key-K-5f31";
inline constexpr const char* kBundleKey = "e2e-bundle-key-B-9c07";

/// Jobs posted from network threads, run on the test thread while it waits for something.
class WaitingExecutor final : public base::Executor {
public:
    void Post(base::Job job) override;
    /// Runs posted jobs until `done` holds or `limit` passes; returns whether it held.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<base::Job> jobs_;
};

/// A child process whose standard output and error are collected by a reader thread; with
/// `withInput` its standard input is a pipe too. Killed and reaped when destroyed.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::vector<std::string>& argv, bool withInput = false);
    /// Waits until a collected line contains `fragment` (lines after `from` only); the line.
    std::optional<std::string> WaitForLine(const std::string& fragment, std::chrono::milliseconds limit,
                                           std::size_t from = 0);
    /// The number of lines collected so far (a starting point for WaitForLine).
    [[nodiscard]] std::size_t LineCount();
    [[nodiscard]] std::string Output();
    bool WriteLine(const std::string& line);
    void Signal(int signal);
    /// The exit status once the process ended within `limit` (the signal number + 128 when a
    /// signal ended it), else nullopt.
    std::optional<int> WaitExit(std::chrono::milliseconds limit);
    void Kill();
    [[nodiscard]] int Pid() const noexcept { return pid_; }

private:
    void ReadLoop(int fd);

    int pid_ = -1;
    int input_ = -1;
    std::optional<int> status_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string partial_;
};

/// The real squadfall-server on a loopback port with a temp data folder.
class ServerProcess {
public:
    ServerProcess();
    ~ServerProcess();

    /// Starts on port 0 and waits (bounded) for "listening on HOST:PORT". `extra` adds flags.
    bool Start(const std::vector<std::string>& extra = {}, const std::string& apiKey = kApiKey);
    /// Starts with exactly `--port 0 --data-dir <temp>` and `extra`: every other setting keeps
    /// its default. `apiKey` is the key the clients use (the default key, as the client's entry
    /// holds it).
    bool StartWithDefaults(const std::string& apiKey, const std::vector<std::string>& extra = {});
    [[nodiscard]] int Port() const noexcept { return port_; }
    [[nodiscard]] std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] const std::string& DataDir() const noexcept { return dataDir_; }
    [[nodiscard]] const std::string& ApiKey() const noexcept { return apiKey_; }
    ChildProcess& Process() noexcept { return process_; }

    /// `squadfall-server --data-dir D admin <args>`: exit status and output.
    std::pair<int, std::string> Admin(const std::vector<std::string>& args) const;
    /// One value of a read-only SQL query on the data folder's database.
    [[nodiscard]] std::string Scalar(const std::string& sql) const;

private:
    std::vector<std::string> BaseArgs(const std::string& apiKey) const;
    bool Launch(const std::vector<std::string>& args);

    std::string dataDir_;
    std::string apiKey_;
    int port_ = 0;
    ChildProcess process_;
};

/// A decoded reply: the HTTP status and, when it deciphered, the ServiceResponse.
struct WebReply {
    long httpStatus = 0;
    std::string body;
    Json response;  ///< null unless the body was an envelope that deciphered
    [[nodiscard]] std::int64_t StatusCode() const;
};

/// One player's device, as the client speaks to the server: web requests through the HTTP
/// client and a Socket.IO session, both with enciphered envelopes.
class GameClient {
public:
    struct Push {
        std::string event;
        Json data;
        bool taken = false;  ///< returned by WaitForPush already
    };

    GameClient(net::IoThread& io, net::HttpClient& http, std::shared_ptr<WaitingExecutor> loop,
               const ServerProcess& server, std::string deviceId);
    ~GameClient();

    WebReply Web(const std::string& path, const Json& payload);
    /// POST of a form whose "Data" field is exactly `data` (golden vectors, broken envelopes).
    WebReply WebData(const std::string& path, const std::string& data, const std::string& apiKey);
    /// Registers a guest on this device; sets and returns UserId.
    std::string RegisterGuest(const std::string& name);
    bool Connect();
    /// Emits with an acknowledgement and waits for it: the decoded ServiceResponse, or null.
    Json Emit(const std::string& event, Json payload);
    /// Emits and returns at once; the decoded acknowledgement lands in `acks` in arrival order.
    void EmitAsync(const std::string& event, Json payload);
    /// Emits `argument` as the event's first argument as it is and waits for the acknowledgement.
    Json EmitRaw(const std::string& event, const Json& argument);
    Json Login();
    /// Waits until a push of that event has arrived; returns the first not yet taken.
    std::optional<Json> WaitForPush(const std::string& event, std::chrono::milliseconds limit = 10s);

    std::string userId = "-1";
    const std::string deviceId;
    std::vector<Push> pushes;
    std::vector<Json> acks;
    /// The sequence number of each EmitAsync, in the order their acknowledgements arrived.
    std::vector<std::size_t> ackOrder;
    std::vector<std::string> disconnects;
    net::SocketIoClient& Socket() { return *socket_; }

private:
    Json Open(const Json& envelope) const;

    std::size_t emitted_ = 0;
    net::HttpClient& http_;
    std::shared_ptr<WaitingExecutor> loop_;
    std::string url_;
    base::TextCipher cipher_;
    std::string apiKey_;
    std::unique_ptr<net::SocketIoClient> socket_;
};

/// The payload the client sends to register a guest.
[[nodiscard]] Json GuestRegistration(const std::string& deviceId, const std::string& name);

}  // namespace e2e
