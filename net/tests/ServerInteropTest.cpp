// The reference client against our server.
#include <net/HttpListener.h>
#include <net/IoThread.h>
#include <net/SocketIoServer.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace nettest;
using net::sio::Json;

/// Reads the reference client's JSON lines until one matches.
std::optional<Json> WaitFor(PeerProcess& peer, const std::function<bool(const Json&)>& match,
                            std::chrono::milliseconds limit = 5s) {
    // The deadline is fixed once, so a stream of lines that don't match can't stretch the wait
    // beyond the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        const auto line = peer.ReadLine(left);
        // A read that yields no line ends the search at once, even if part of the limit is left.
        if (!line) {
            return std::nullopt;
        }
        const auto parsed = net::sio::ParseJson(*line);
        // Lines that don't parse or don't match are consumed and dropped. Waits on one client must
        // therefore follow the order in which its lines arrive: waiting for a later line first
        // would swallow the earlier one.
        if (parsed && match(*parsed)) {
            return parsed;
        }
    }
}

std::function<bool(const Json&)> Event(const std::string& name) {
    // The name is captured by value because the matcher outlives the temporary string it is
    // usually built from.
    return [name](const Json& j) { return j.value("event", "") == name; };
}

std::function<bool(const Json&)> AckOf(int id) {
    // The key is checked before it is read, since lines for plain events need not carry an "ack".
    return [id](const Json& j) { return j.contains("ack") && j["ack"] == id; };
}

// Runs a live server on a loopback port for each test. Handlers write to the vectors while the
// test body polls them from its own thread, so access to them goes through mutex_.
class ServerInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here leaves server_ null. The test body doesn't run then, but TearDown still
        // does.
        if (!PeerProcess::Available()) {
            GTEST_SKIP() << "node or the npm peers are missing: run scripts/setup.sh";
        }
        net::SocketIoServer::Options options;
        // Short heartbeats let a test outlast a full ping and timeout cycle, 500 + 500 = 1000 ms,
        // without a long sleep.
        options.pingInterval = 500ms;
        options.pingTimeout = 500ms;
        // Two I/O threads: connections accepted on the listener's thread are served on both.
        server_ = std::make_unique<net::SocketIoServer>(
            std::vector<std::reference_wrapper<net::IoThread>>{io_, io2_}, logic_.MakeExecutor(), options);
        // Handlers are registered before the server is mounted and the listener opened, so no
        // client can connect ahead of them.
        server_->OnConnection([this](const net::SocketIoSocketPtr& socket) {
            {
                std::lock_guard lock(mutex_);
                sockets_.push_back(socket);
            }
            socket->On("echo", [](const Json& args, const net::SocketIoAck& ack) { ack(args); });
            // The acknowledgement follows Join, so a client that has seen it can count on being in
            // the room.
            socket->On("join", [socket](const Json& args, const net::SocketIoAck& ack) {
                socket->Join(args[0].get<std::string>());
                ack();
            });
            socket->On("leave", [socket](const Json& args, const net::SocketIoAck& ack) {
                socket->Leave(args[0].get<std::string>());
                ack();
            });
            // args[0] is the room and args[1] the payload. The acknowledgement comes after the
            // emit, which lets a test order its next step behind the broadcast.
            socket->On("toRoom", [this](const Json& args, const net::SocketIoAck& ack) {
                server_->EmitToRoom(args[0].get<std::string>(), "roomMsg", args[1]);
                ack();
            });
            socket->On("toAll", [this](const Json& args, const net::SocketIoAck& ack) {
                server_->EmitToAll("allMsg", args[0]);
                ack();
            });
            // The acknowledgement doesn't wait for the client's reply. That arrives later through
            // the callback and lands in answers_.
            socket->On("ask", [this, socket](const Json& args, const net::SocketIoAck& ack) {
                socket->Emit("question", args, [this](const net::SocketIoAckReply& reply) {
                    std::lock_guard lock(mutex_);
                    answers_.push_back(reply);
                });
                ack();
            });
            socket->On("kick", [socket](const Json&, const net::SocketIoAck&) { socket->Disconnect(); });
            socket->OnDisconnect([this](const std::string& reason) {
                std::lock_guard lock(mutex_);
                reasons_.push_back(reason);
            });
            socket->Emit("welcome", Json{{"auth", socket->Auth()}});
        });
        // Returning nullopt admits the socket. Returning JSON refuses it, and the client sees the
        // "message" text in its connect_error event.
        server_->Use("/secure", [](const net::SocketIoSocketPtr& socket) -> std::optional<Json> {
            if (socket->Auth().value("token", "") == "letmein") {
                return std::nullopt;
            }
            return Json{{"message", "not authorised"}};
        });
        server_->OnConnection("/secure", [](const net::SocketIoSocketPtr& socket) {
            socket->On("echo", [](const Json& args, const net::SocketIoAck& ack) { ack(args); });
        });
        server_->Mount(listener_);
        // Port 0 lets the system pick a free port, so the real number can be read only after
        // Listen succeeds.
        ASSERT_TRUE(listener_.Listen("127.0.0.1", 0));
        url_ = "http://127.0.0.1:" + std::to_string(listener_.Port());
    }

    void TearDown() override {
        // The server is stopped while the whole fixture still exists: mutex_ and the vectors its
        // handlers use are declared after server_ and so are destroyed before it.
        if (server_) {
            server_->Stop();
        }
        listener_.Stop();
    }

    // The path is appended to the URL and selects the namespace. A non-empty auth is passed on as
    // JSON text in a second argument.
    bool StartClient(PeerProcess& peer, const std::string& path = "", const std::string& auth = "") {
        std::vector<std::string> args = {url_ + path};
        if (!auth.empty()) {
            args.push_back(auth);
        }
        return peer.Start("client.js", args);
    }

    // Returns a copy made under the lock, so callers can index it while handlers keep appending.
    std::vector<std::string> Reasons() {
        std::lock_guard lock(mutex_);
        return reasons_;
    }

    // Polls until at least count reasons are recorded, and returns false after five seconds. Call
    // it before indexing Reasons().
    bool WaitForReasons(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Reasons().size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // The threads are declared before the listener and server that use them, and so are destroyed
    // after them.
    net::IoThread io_;
    net::IoThread io2_;
    net::IoThread logic_;
    net::HttpListener listener_{io_};
    std::unique_ptr<net::SocketIoServer> server_;
    std::string url_;
    std::mutex mutex_;
    std::vector<net::SocketIoSocketPtr> sockets_;
    std::vector<std::string> reasons_;
    std::vector<net::SocketIoAckReply> answers_;
};

TEST_F(ServerInteropTest, ReferenceClientConnectsAndAcknowledgesBothWays) {
    PeerProcess client;
    ASSERT_TRUE(StartClient(client, "", R"({"token":"abc"})"));
    const auto connected = WaitFor(client, Event("connect"));
    ASSERT_TRUE(connected) << "reference client did not connect";
    EXPECT_FALSE((*connected)["args"][0].get<std::string>().empty());
    const auto welcome = WaitFor(client, Event("welcome"));
    ASSERT_TRUE(welcome);
    EXPECT_EQ((*welcome)["args"], Json::array({{{"auth", {{"token", "abc"}}}}}));

    client.WriteLine(R"({"emit":"echo","args":[{"Data":"x"},2],"ack":1})");
    const auto echoed = WaitFor(client, AckOf(1));
    ASSERT_TRUE(echoed);
    EXPECT_EQ((*echoed)["args"], Json::parse(R"([{"Data":"x"},2])"));

    client.WriteLine(R"({"emit":"ask","args":[{"Data":"q"}],"ack":2})");
    // The handler emits the question before it acknowledges, and the wire keeps that order.
    const auto question = WaitFor(client, Event("question"));
    ASSERT_TRUE(question);
    EXPECT_EQ((*question)["args"], Json::parse(R"([{"Data":"q"}])"));
    ASSERT_TRUE(WaitFor(client, AckOf(2)));
    // The acknowledgement of "ask" says nothing about the answer, so answers_ is polled
    // separately. The inner scope frees the mutex before each sleep, letting the callback in.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (!answers_.empty()) {
                EXPECT_TRUE(answers_[0].ok) << answers_[0].error;
                // The client wraps the arguments it received in "echo", and the acknowledgement
                // adds the outer array.
                EXPECT_EQ(answers_[0].args, Json::parse(R"([{"echo":[{"Data":"q"}]}])"));
                break;
            }
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no answer to the server's question";
        std::this_thread::sleep_for(5ms);
    }
    // Heartbeats keep it connected past several ping intervals.
    std::this_thread::sleep_for(1200ms);
    client.WriteLine(R"({"emit":"echo","args":["still"],"ack":3})");
    const auto still = WaitFor(client, AckOf(3));
    ASSERT_TRUE(still);
    EXPECT_EQ((*still)["args"], Json::array({"still"}));
    // An empty list shows that the connection never dropped, which a successful echo alone would
    // not prove if the client had reconnected.
    EXPECT_TRUE(Reasons().empty());
}

TEST_F(ServerInteropTest, RoomsReachTheirMembersOnly) {
    PeerProcess a;
    PeerProcess b;
    ASSERT_TRUE(StartClient(a));
    ASSERT_TRUE(StartClient(b));
    ASSERT_TRUE(WaitFor(a, Event("connect")));
    ASSERT_TRUE(WaitFor(b, Event("connect")));
    a.WriteLine(R"({"emit":"join","args":["red"],"ack":1})");
    ASSERT_TRUE(WaitFor(a, AckOf(1)));
    // Both clients can use id 1, because each one's output is read separately.
    b.WriteLine(R"({"emit":"join","args":["blue"],"ack":1})");
    ASSERT_TRUE(WaitFor(b, AckOf(1)));

    b.WriteLine(R"({"emit":"toRoom","args":["red",{"Data":"to red"}],"ack":2})");
    const auto red = WaitFor(a, Event("roomMsg"));
    ASSERT_TRUE(red);
    EXPECT_EQ((*red)["args"], Json::parse(R"([{"Data":"to red"}])"));

    // b is not in "red": the next room message b sees is the one for "blue".
    a.WriteLine(R"({"emit":"toRoom","args":["blue",{"Data":"to blue"}],"ack":2})");
    // This takes the first roomMsg b receives, so a stray "to red" would be picked up here and
    // fail the comparison.
    const auto blue = WaitFor(b, Event("roomMsg"));
    ASSERT_TRUE(blue);
    EXPECT_EQ((*blue)["args"], Json::parse(R"([{"Data":"to blue"}])"));

    a.WriteLine(R"({"emit":"leave","args":["red"],"ack":3})");
    ASSERT_TRUE(WaitFor(a, AckOf(3)));
    // Waiting for this acknowledgement puts the "red" broadcast ahead of the "toAll" that follows.
    b.WriteLine(R"({"emit":"toRoom","args":["red",{"Data":"nobody"}],"ack":4})");
    ASSERT_TRUE(WaitFor(b, AckOf(4)));
    b.WriteLine(R"({"emit":"toAll","args":[{"Data":"all"}],"ack":5})");
    // Either event matches on purpose. Waiting for allMsg alone would silently discard a wrongly
    // delivered roomMsg.
    const auto next = WaitFor(a, [](const Json& j) { return j.value("event", "") == "roomMsg" || j.value("event", "") == "allMsg"; });
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["event"], "allMsg") << "a left red but still got its message";
    ASSERT_TRUE(WaitFor(b, Event("allMsg")));
}

// All three sockets append to one list, so the clients leave one at a time, and each wait pins the
// next index to a known client.
TEST_F(ServerInteropTest, DisconnectReasonsOnBothSides) {
    PeerProcess kicked;
    PeerProcess leaving;
    PeerProcess killed;
    ASSERT_TRUE(StartClient(kicked));
    ASSERT_TRUE(StartClient(leaving));
    ASSERT_TRUE(StartClient(killed));
    ASSERT_TRUE(WaitFor(kicked, Event("connect")));
    ASSERT_TRUE(WaitFor(leaving, Event("connect")));
    ASSERT_TRUE(WaitFor(killed, Event("connect")));

    kicked.WriteLine(R"({"emit":"kick"})");
    const auto kickedReason = WaitFor(kicked, Event("disconnect"));
    ASSERT_TRUE(kickedReason);
    // The two ends name the same disconnect differently: the client reports this text, the server
    // the one checked below.
    EXPECT_EQ((*kickedReason)["args"], Json::array({"io server disconnect"}));
    ASSERT_TRUE(WaitForReasons(1));
    EXPECT_EQ(Reasons()[0], "server namespace disconnect");

    leaving.WriteLine(R"({"disconnect":true})");
    ASSERT_TRUE(WaitForReasons(2));
    EXPECT_EQ(Reasons()[1], "client namespace disconnect");

    // Killing the process closes the connection with no disconnect message sent first, unlike the
    // case before it.
    killed.Kill();
    ASSERT_TRUE(WaitForReasons(3));
    EXPECT_EQ(Reasons()[2], "transport close");
}

TEST_F(ServerInteropTest, NamespaceErrorsReachTheReferenceClient) {
    PeerProcess unknown;
    // No handler or middleware is registered for "/nope", so the connection is refused by name.
    ASSERT_TRUE(StartClient(unknown, "/nope"));
    const auto invalid = WaitFor(unknown, Event("connect_error"));
    ASSERT_TRUE(invalid);
    EXPECT_EQ((*invalid)["args"], Json::array({"Invalid namespace"}));

    PeerProcess refused;
    ASSERT_TRUE(StartClient(refused, "/secure", R"({"token":"wrong"})"));
    const auto denied = WaitFor(refused, Event("connect_error"));
    ASSERT_TRUE(denied);
    EXPECT_EQ((*denied)["args"], Json::array({"not authorised"}));

    PeerProcess allowed;
    ASSERT_TRUE(StartClient(allowed, "/secure", R"({"token":"letmein"})"));
    ASSERT_TRUE(WaitFor(allowed, Event("connect")));
    // The echo shows that an admitted socket gets the handlers of "/secure", which are registered
    // separately from the default ones.
    allowed.WriteLine(R"({"emit":"echo","args":["in"],"ack":1})");
    const auto echoed = WaitFor(allowed, AckOf(1));
    ASSERT_TRUE(echoed);
    EXPECT_EQ((*echoed)["args"], Json::array({"in"}));
}

}  // namespace
