// Our client against the reference server script.
#include <net/IoThread.h>
#include <net/SocketIoClient.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

using namespace nettest;
using net::sio::Json;

// Ties one network thread (io_) to one queue (loop_) that the test itself pumps. Handlers append
// to events_ without a lock, which holds only because they run from loop_ while the test waits in
// PumpUntil or PumpFor. A check placed before such a wait sees nothing that arrived since the last
// one.
class ClientInteropTest : public ::testing::Test {
protected:
    // FAIL and GTEST_SKIP both return from SetUp, and gtest then leaves out the test body, so no
    // test tries to start a server without its peer.
    void SetUp() override {
        if (!PeerProcess::Available()) {
            // scripts/test.sh sets SF_REQUIRE_PEERS, so a missing peer fails there instead of passing quietly.
            if (std::getenv("SF_REQUIRE_PEERS") != nullptr) FAIL() << "the npm peers are missing: run scripts/setup.sh";
            GTEST_SKIP() << "node or the npm peers are missing: run scripts/setup.sh";
        }
    }

    // Builds a client for the local server that reports its four lifecycle events into events_.
    // The lambdas hold the fixture's address, so the client must not outlive the test body.
    std::unique_ptr<net::SocketIoClient> MakeClient(int port, net::SocketIoClient::Options options = {}) {
        // A delay of exactly 5000 ms is taken as "not set by the test" and shortened to 300 ms.
        // Other values stay, such as the 1000 ms of the heartbeat test; a test cannot ask for 5000
        // ms through this helper.
        if (options.reconnectDelay == std::chrono::milliseconds(5000)) {
            options.reconnectDelay = 300ms;
        }
        // Caps the timeout at 3000 ms but keeps a shorter one.
        options.timeout = std::min(options.timeout, std::chrono::milliseconds(3000));
        auto client = std::make_unique<net::SocketIoClient>(io_, "http://127.0.0.1:" + std::to_string(port), options,
                                                            loop_);
        // The names are string literals, so the pointer each lambda copies stays valid for as long
        // as the handler does.
        for (const char* name : {"connect", "disconnect", "error", "connect_error"}) {
            client->On(name, [this, name](const Json& args, const net::SocketIoAck&) {
                events_.emplace_back(name, args);
            });
        }
        return client;
    }

    // Each comparison adds 0 or 1, so an event that never came counts as 0.
    int Count(const std::string& name) const {
        int n = 0;
        for (const auto& [event, args] : events_) {
            n += event == name;
        }
        return n;
    }

    // Members are destroyed in reverse order: events_ and this reference to loop_ go before the
    // network thread does.
    net::IoThread io_;
    std::shared_ptr<base::QueueExecutor> loop_ = std::make_shared<base::QueueExecutor>();
    std::vector<std::pair<std::string, Json>> events_;
};

TEST_F(ClientInteropTest, ConnectsEmitsWithAckBothWaysAndReceivesPushes) {
    PeerProcess server;
    const int port = StartReferenceServer(server);
    ASSERT_GT(port, 0) << "reference server did not start";
    net::SocketIoClient::Options options;
    options.auth = Json{{"token", "t1"}};
    // A short probe interval lets the LastRtt() wait near the end finish quickly.
    options.rttProbeInterval = 100ms;
    auto client = MakeClient(port, options);

    Json welcome;
    client->On("welcome", [&](const Json& args, const net::SocketIoAck&) { welcome = args; });
    Json pushed;
    client->On("pushed", [&](const Json& args, const net::SocketIoAck&) { pushed = args; });
    Json answered;
    client->On("answered", [&](const Json& args, const net::SocketIoAck&) { answered = args; });
    // Answers the server's own question: args[0] is the first argument sent, and the ack takes its
    // arguments as an array, here holding a single object.
    client->On("question", [&](const Json& args, const net::SocketIoAck& ack) {
        EXPECT_TRUE(ack.IsWanted());
        ack(Json::array({{{"Data", "reply to " + args[0]["Data"].get<std::string>()}}}));
    });

    EXPECT_EQ(client->State(), net::SocketIoState::Initial);
    // Pumps for a while before Connect(), so that a client dialling by itself would have had time
    // to show up in events_.
    PumpFor(*loop_, 100ms);
    EXPECT_EQ(Count("connect"), 0) << "no automatic connect";
    client->Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return Count("connect") == 1; })) << "never connected";
    EXPECT_TRUE(client->IsConnected());
    EXPECT_FALSE(client->Sid().empty());
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return !welcome.is_null(); }));
    // The server sends back the auth it received, so this checks that options.auth went out with
    // the connect: [{"auth":{"token":"t1"}}].
    EXPECT_EQ(welcome, Json::array({{{"auth", {{"token", "t1"}}}}}));

    std::optional<net::SocketIoAckReply> reply;
    client->Emit("echo", Json::array({{{"Data", "x"}}}), [&](const net::SocketIoAckReply& r) { reply = r; });
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->ok) << reply->error;
    EXPECT_EQ(reply->args, Json::array({{{"Data", "x"}}}));

    // A payload that is not an array is sent as the single argument, so {"Data":"p"} comes back as
    // [{"Data":"p"}].
    client->Emit("push", Json{{"Data", "p"}});
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return !pushed.is_null(); }));
    EXPECT_EQ(pushed, Json::array({{{"Data", "p"}}}));

    client->Emit("ask", Json{{"Data", "q"}});
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return !answered.is_null(); }));
    // The array is doubled because the server passes on the whole list of ack arguments as one
    // argument of "answered".
    EXPECT_EQ(answered, Json::array({Json::array({{{"Data", "reply to q"}}})}));

    ASSERT_TRUE(PumpUntil(*loop_, [&] { return client->LastRtt().has_value(); })) << "no round trip measured";
    EXPECT_LT(client->LastRtt()->count(), 1000);

    client->Close();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return Count("disconnect") == 1; }));
    EXPECT_EQ(events_.back().second, Json::array({"io client disconnect"}));
    EXPECT_EQ(client->State(), net::SocketIoState::Closed);
}

// Runs the same server over TLS with a fresh self-signed certificate, first with that certificate
// as the client's root and then without it.
TEST_F(ClientInteropTest, ConnectsOverTlsOnlyToATrustedCertificate) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("sf-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string key = (dir / "key.pem").string();
    const std::string cert = (dir / "cert.pem").string();
    // The subjectAltName entry names the IP address that the client dials, and -nodes leaves the
    // key unencrypted so that nobody is asked for a passphrase.
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                                " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "openssl could not make a test certificate";
    }
    PeerProcess server;
    ASSERT_TRUE(server.Start("server.js", {"0", "25000", "20000", key, cert}));
    const auto line = server.WaitForLine("PORT ", 10s);
    ASSERT_TRUE(line) << "TLS reference server did not start";
    // Drops the five characters of "PORT ", so "PORT 41234" gives "41234".
    const std::string url = "https://127.0.0.1:" + line->substr(5);

    net::SocketIoClient::Options trusted;
    trusted.caFile = cert;
    // Without reconnection a failure ends the client at once instead of starting a series of
    // retries.
    trusted.reconnection = false;
    net::SocketIoClient client(io_, url, trusted, loop_);
    int connects = 0;
    client.On("connect", [&](const Json&, const net::SocketIoAck&) { ++connects; });
    client.Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return connects == 1; })) << "no TLS connection";
    std::optional<net::SocketIoAckReply> reply;
    client.Emit("echo", Json::array({"secure"}), [&](const net::SocketIoAckReply& r) { reply = r; });
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return reply.has_value(); }));
    EXPECT_EQ(reply->args, Json::array({"secure"}));

    // Without the test root the self-signed certificate is refused.
    net::SocketIoClient::Options untrusted;
    untrusted.reconnection = false;
    net::SocketIoClient stranger(io_, url, untrusted, loop_);
    // Doubles as the signal for the wait below: it stays empty until an "error" event brings its
    // text.
    std::string error;
    stranger.On("error", [&](const Json& args, const net::SocketIoAck&) { error = args[0].get<std::string>(); });
    stranger.Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return !error.empty(); }));
    // The text has to name the handshake, since a refused connection or a timeout would raise
    // "error" too and prove nothing about the certificate.
    EXPECT_NE(error.find("TLS handshake"), std::string::npos) << error;
    EXPECT_EQ(stranger.State(), net::SocketIoState::Closed);
    std::filesystem::remove_all(dir);
}

TEST_F(ClientInteropTest, UnknownNamespaceRaisesConnectErrorAndStops) {
    PeerProcess server;
    const int port = StartReferenceServer(server);
    ASSERT_GT(port, 0);
    net::SocketIoClient::Options options;
    options.nsp = "/nope";
    auto client = MakeClient(port, options);
    client->Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return Count("connect_error") == 1; }));
    EXPECT_EQ(events_.back().second, Json::array({Json{{"message", "Invalid namespace"}}}));
    // Longer than the 300 ms delay set by MakeClient, so a retry would have raised a second
    // "connect_error" by now.
    PumpFor(*loop_, 500ms);
    EXPECT_EQ(Count("connect_error"), 1) << "no reconnection after a refused namespace";
    EXPECT_EQ(Count("error"), 0) << "a refusal is not a network error";
    EXPECT_EQ(Count("connect"), 0);
    EXPECT_EQ(client->State(), net::SocketIoState::Closed);
}

/// Starts the server on a port below the kernel's ephemeral range: while it is down for a
/// restart, no other test's port-0 listener can be handed that port (the client would meet it).
int StartOnRestartablePort(PeerProcess& server) {
    // Candidates run from 20000 to 31999, as the remainder is at most 11999. An attempt counts
    // only if the server reports exactly the port asked for; after 20 failures the result is 0,
    // which the caller's ASSERT_GT turns into a test failure.
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int candidate = 20000 + static_cast<int>(random() % 12000);
        if (StartReferenceServer(server, candidate) == candidate) return candidate;
    }
    return 0;
}

// Kills the server under a live connection, then starts it again on the same port, as the client
// keeps dialling the URL it was built with.
TEST_F(ClientInteropTest, ReconnectsAfterServerRestartRaisingConnectOnce) {
    PeerProcess server;
    const int port = StartOnRestartablePort(server);
    ASSERT_GT(port, 0);
    auto client = MakeClient(port);
    client->Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return Count("connect") == 1; }));
    const std::string firstSid = client->Sid();

    server.Kill();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return Count("disconnect") == 1; }));
    EXPECT_EQ(events_.back().second, Json::array({"transport close"}));
    // Attempts fail while nobody listens; the client keeps trying at the fixed delay.
    PumpFor(*loop_, 400ms);
    EXPECT_TRUE(client->IsReconnecting());

    ASSERT_EQ(StartReferenceServer(server, port), port) << "reference server did not restart on its port";
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return Count("connect") == 2; }, 5s));
    // Covers two more delays of 300 ms, enough for a leftover retry timer to raise a surplus
    // "connect".
    PumpFor(*loop_, 700ms);
    EXPECT_EQ(Count("connect"), 2) << "\"connect\" raised exactly once per reconnection";
    // A new session id shows that this is a new session; the echo below then shows that acks work
    // on it.
    EXPECT_NE(client->Sid(), firstSid);

    std::optional<net::SocketIoAckReply> reply;
    client->Emit("echo", Json::array({1}), [&](const net::SocketIoAckReply& r) { reply = r; });
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->ok);
}

// A disconnect ordered by the server is final, unlike the lost transport in the restart test: the
// client goes to Closed and does not dial again.
TEST_F(ClientInteropTest, ServerSideDisconnectStopsReconnection) {
    PeerProcess server;
    const int port = StartReferenceServer(server);
    ASSERT_GT(port, 0);
    auto client = MakeClient(port);
    client->Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return Count("connect") == 1; }));
    client->Emit("bye");
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return Count("disconnect") == 1; }));
    EXPECT_EQ(events_.back().second, Json::array({"io server disconnect"}));
    // Twice the 300 ms reconnection delay, so a wrong retry would be seen.
    PumpFor(*loop_, 600ms);
    EXPECT_EQ(Count("connect"), 1);
    EXPECT_EQ(client->State(), net::SocketIoState::Closed);
}

// SIGSTOP freezes the server but leaves its TCP connection open, so no close arrives and only the
// missing pings can tell the client.
TEST_F(ClientInteropTest, StoppedServerIsNoticedByHeartbeatAndRejoinedAfterTheDelay) {
    PeerProcess server;
    constexpr int kInterval = 300;
    constexpr int kTimeout = 300;
    // With 300 ms for both values, silence should be noticed after roughly 600 ms, well inside the
    // 3 s wait below.
    const int port = StartReferenceServer(server, 0, kInterval, kTimeout);
    ASSERT_GT(port, 0);
    net::SocketIoClient::Options options;
    options.reconnectDelay = 1000ms;
    options.rttProbeInterval = 0ms;
    auto client = MakeClient(port, options);
    client->Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return Count("connect") == 1; }));
    // Let a heartbeat go by, so the stop falls between pings.
    PumpFor(*loop_, 400ms);

    // Upper bounds are the generous waits below, not tight clocks: a loaded machine may run late.
    server.Signal(SIGSTOP);
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return Count("disconnect") == 1; }, 3s)) << "stopped server not noticed";
    // Taken when the test sees the event, which may be a little after the client's delay began.
    // The measured time can therefore fall short of 1000 ms, and the check below accepts 900 ms.
    const auto noticed = std::chrono::steady_clock::now();
    EXPECT_EQ(events_.back().second, Json::array({"ping timeout"}));

    server.Signal(SIGCONT);
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return Count("connect") == 2; }, 5s)) << "no reconnection after SIGCONT";
    const auto rejoined = std::chrono::steady_clock::now() - noticed;
    EXPECT_GE(rejoined, 900ms);  // the reconnection delay is never cut short
}

}  // namespace
