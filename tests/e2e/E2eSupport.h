#pragma once

#include <net/HttpClient.h>
#include <net/IoThread.h>
#include <net/SocketIoClient.h>

#include <base/Executor.h>
#include <base/Json.h>
#include <base/TextCipher.h>

#include <sf_test/ChildProcess.h>
#include <sf_test/TempFolder.h>
#include <sf_test/WaitingExecutor.h>

#include <gtest/gtest.h>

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

using WaitingExecutor = sf_test::WaitingExecutor;

using ChildProcess = sf_test::ChildProcess;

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

    sf_test::TempFolder folder_{"sf-e2e"};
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
    /// Connects with the proof of account ({"UserId", "DeviceId", "LoginToken"}) as its CONNECT
    /// payload; false when refused or not connected in time (a refusal's data in `refusal`).
    bool Connect();
    std::optional<Json> refusal;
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
    /// The token of the last sign-in reply; sent with account web requests and at connect.
    std::string loginToken;
    /// The "RelayTicket" of the last "LOGIN" reply.
    std::string relayTicket;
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

/// A test against one real server process: the network threads, the loop the test waits on and
/// the players' clients. Derived tests start the server in their SetUp.
class ServerFixture : public ::testing::Test {
protected:
    /// No push any player received names another player's device id (a guest's social id is
    /// its device id, and a device id must never reach another player).
    ~ServerFixture() override { ExpectNoOtherDeviceIdInPushes(); }
    void ExpectNoOtherDeviceIdInPushes() const {
        for (const auto& receiver : clients_) {
            for (const GameClient::Push& push : receiver->pushes) {
                const std::string text = push.data.dump();
                for (const auto& other : clients_) {
                    if (other.get() == receiver.get() || other->deviceId == receiver->deviceId) continue;
                    EXPECT_EQ(text.find(other->deviceId), std::string::npos)
                        << push.event << " to " << receiver->deviceId << " names " << other->deviceId << ": " << text;
                }
            }
        }
    }

    GameClient& NewClient(const std::string& device) {
        clients_.push_back(std::make_unique<GameClient>(io_, http_, loop_, server_, device));
        return *clients_.back();
    }
    /// A guest registered over the web and logged in over the socket.
    GameClient& Player(const std::string& device, const std::string& name) {
        GameClient& client = NewClient(device);
        EXPECT_NE(client.RegisterGuest(name), "-1");
        EXPECT_TRUE(client.Connect());
        const Json login = client.Login();
        EXPECT_EQ(base::json::GetInt64(login, "StatusCode", -1), 200) << login.dump();
        return client;
    }

    net::IoThread io_;
    net::HttpClient http_;
    std::shared_ptr<WaitingExecutor> loop_ = std::make_shared<WaitingExecutor>();
    ServerProcess server_;
    std::vector<std::unique_ptr<GameClient>> clients_;  // last: they go before the threads
};

}  // namespace e2e
