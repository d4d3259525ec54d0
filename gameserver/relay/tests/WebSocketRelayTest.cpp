#include "support/RoomWorld.h"

#include <relay/RelayEndpoint.h>

#include <net/HttpListener.h>
#include <net/IoThread.h>
#include <net/room/WebSocketTransport.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>

#include <thread>

namespace relay::test {
namespace {

using namespace std::chrono_literals;
using net::room::Op;
using net::room::Value;

/// Real sockets on 127.0.0.1: the relay mounted on a listener, clients over WebSocket.
class WebSocketRelay : public ::testing::Test {
protected:
    void SetUp() override {
        endpoint.Mount(listener, "/relay");
        ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
        url = "ws://127.0.0.1:" + std::to_string(listener.Port()) + "/relay";
    }
    void TearDown() override {
        clients.clear();
        listener.Stop();
    }

    TestClient& Client(const std::string& user) {
        auto c = std::make_unique<TestClient>();
        c->user = user;
        net::room::RoomClientOptions options;
        const std::string target = url;
        options.transports = net::room::WebSocketTransports(io, [target](const std::string&) { return target; });
        c->client = std::make_unique<net::room::RoomClient>(options);
        c->client->AddCallbackTarget(c->log);
        clients.push_back(std::move(c));
        return *clients.back();
    }

    /// Services every client until `done` or a bound of real time passes.
    bool Until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& c : clients) {
                c->client->FlushOutgoing();
                c->client->Service();
            }
            endpoint.Step();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);  // the I/O thread does the work meanwhile
        }
        return done();
    }

    static net::WebSocketOptions SocketOptions() {
        net::WebSocketOptions options;
        options.maxQueuedBytes = 1024 * 1024;  // small, so a member that does not read shows soon
        return options;
    }

    net::IoThread io;
    std::shared_ptr<FakeAuthenticator> auth = std::make_shared<FakeAuthenticator>();
    net::HttpListener listener{io};
    RelayEndpoint endpoint{io, {}, auth, nullptr, SocketOptions()};
    std::string url;
    std::vector<std::unique_ptr<TestClient>> clients;
};

TEST_F(WebSocketRelay, ClientsMeetInARoomOverRealSockets) {
    TestClient& a = Client("a");
    TestClient& b = Client("b");
    ASSERT_TRUE(a->Connect({"squadfall", "1.0", "eu", "token-a", "A"}));
    ASSERT_TRUE(b->Connect({"squadfall", "1.0", "eu", "token-b", "B"}));
    ASSERT_TRUE(Until([&] { return a->IsConnected() && b->IsConnected(); })) << "no welcome over the socket";
    ASSERT_TRUE(a->CreateRoom("socket-room", {}));
    ASSERT_TRUE(Until([&] { return a->InRoom(); }));
    ASSERT_TRUE(b->JoinRoom("socket-room"));
    ASSERT_TRUE(Until([&] { return b->InRoom() && a.log->Has("entered 2"); }));

    ASSERT_TRUE(b->RaiseEvent(1, Value(net::room::ObjectArray{Value(true), Value("b")}), net::room::Receivers::All,
                              net::room::EventCache::Sender));
    ASSERT_TRUE(Until([&] { return a.log->Has("event 1 from 2 object[](2)") && b.log->Has("event 1 from 2 object[](2)"); }));

    b->Disconnect();
    ASSERT_TRUE(Until([&] { return a.log->Has("player left 2"); }));
    EXPECT_TRUE(b.log->Has("disconnected ClientLogic"));
}

TEST_F(WebSocketRelay, AnUnknownSessionIsRejectedAndTheClientToldWhy) {
    TestClient& x = Client("x");
    ASSERT_TRUE(x->Connect({"squadfall", "1.0", "eu", "forged", "X"}));
    ASSERT_TRUE(Until([&] { return x.log->Has("disconnected AuthRejected"); }));
    EXPECT_FALSE(x->IsConnected());
}

TEST_F(WebSocketRelay, NoRelayAtTheAddressFailsTheConnect) {
    url = "ws://127.0.0.1:1/relay";
    TestClient& x = Client("x");
    ASSERT_TRUE(x->Connect({"squadfall", "1.0", "eu", "token-x", "X"}));
    ASSERT_TRUE(Until([&] { return x.log->Has("disconnected ConnectFailed"); }));
}

TEST_F(WebSocketRelay, AMemberTheTransportCutsLeavesItsRoomAtOnce) {
    TestClient& a = Client("a");
    ASSERT_TRUE(a->Connect({"squadfall", "1.0", "eu", "token-a", "A"}));
    ASSERT_TRUE(Until([&] { return a->IsConnected(); }));
    ASSERT_TRUE(a->CreateRoom("cut", {}));
    ASSERT_TRUE(Until([&] { return a->InRoom(); }));
    // a member that says hello, joins, and then never reads again
    namespace beast = boost::beast;
    boost::asio::io_context context;
    beast::websocket::stream<boost::asio::ip::tcp::socket> raw(context);
    raw.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), listener.Port()});
    raw.handshake("127.0.0.1", "/relay");
    raw.binary(true);
    const auto frame = [&](Op op, net::room::ObjectArray fields) {
        const base::Bytes bytes = net::room::WriteFrame(op, std::move(fields));
        raw.write(boost::asio::buffer(bytes.data(), bytes.size()));
    };
    frame(Op::Hello, {Value("squadfall"), Value("1.0"), Value("eu"), Value("token-m"), Value("M"), Value("")});
    frame(Op::JoinRoom, {Value("cut"), Value(""), Value(net::room::Dictionary{}), Value("M")});
    ASSERT_TRUE(Until([&] { return a.log->Has("entered 2"); }));
    const std::string payload(16 * 1024, 'p');
    for (int i = 0; i < 600 && !a.log->Has("player left 2"); ++i) {
        ASSERT_TRUE(a->RaiseEvent(3 + (i % 2), Value(payload), net::room::Receivers::Others, net::room::EventCache::None));
        if (i % 50 == 0) Until([] { return true; });
    }
    // its queue overflowed: it is gone from the room, not left there until a time-out
    ASSERT_TRUE(Until([&] { return a.log->Has("player left 2"); }));
}

TEST_F(WebSocketRelay, TheConnectionsOfAnEndedSessionClose) {
    TestClient& a = Client("a");
    TestClient& b = Client("b");
    ASSERT_TRUE(a->Connect({"squadfall", "1.0", "eu", "token-a", "A"}));
    ASSERT_TRUE(b->Connect({"squadfall", "1.0", "eu", "token-b", "B"}));
    ASSERT_TRUE(Until([&] { return a->IsConnected() && b->IsConnected(); }));
    ASSERT_TRUE(a->CreateRoom("session", {}));
    ASSERT_TRUE(Until([&] { return a->InRoom(); }));
    ASSERT_TRUE(b->JoinRoom("session"));
    ASSERT_TRUE(Until([&] { return b->InRoom() && a.log->Has("entered 2"); }));
    auto ended = endpoint.SessionEndedHandler();
    ended("b");  // b logged out, or signed in on another device
    ASSERT_TRUE(Until([&] { return a.log->Has("player left 2") && !b->IsConnected(); }));
    EXPECT_TRUE(a->IsConnected());
    EXPECT_TRUE(a->InRoom());
}

}  // namespace
}  // namespace relay::test
