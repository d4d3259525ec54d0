#include "support/RoomWorld.h"

#include <relay/RelayEndpoint.h>

#include <net/HttpListener.h>
#include <net/IoThread.h>
#include <net/room/WebSocketTransport.h>

#include <sf_test/ClientFrame.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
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
        // The path is mounted before the listener opens, so it is already served when the first
        // client connects.
        endpoint.Mount(listener, "/relay");
        // Port 0 lets the system pick a free port, so the URL can only be built afterwards, from
        // listener.Port().
        ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
        url = "ws://127.0.0.1:" + std::to_string(listener.Port()) + "/relay";
    }
    void TearDown() override {
        // Clients go while the listener and the I/O thread still run, because their transports
        // work on that thread.
        clients.clear();
        listener.Stop();
    }

    // Builds a client that is not connected yet; the test calls Connect itself. The reference
    // stays valid when more clients are added, since the vector holds pointers and the client
    // itself does not move.
    TestClient& Client(const std::string& user) {
        auto c = std::make_unique<TestClient>();
        c->user = user;
        net::room::RoomClientOptions options;
        // The transport factory keeps its own copy of the URL as it is now. A test that wants
        // another address must change `url` before it calls Client.
        const std::string target = url;
        options.transports = net::room::WebSocketTransports(io, [target](const std::string&) { return target; });
        c->client = std::make_unique<net::room::RoomClient>(options);
        c->client->AddCallbackTarget(c->log);
        clients.push_back(std::move(c));
        return *clients.back();
    }

    /// Services every client until `done` or a bound of real time passes.
    bool Until(const std::function<bool()>& done) {
        // The bound is real time, not a manual clock, because sockets and the I/O thread run at
        // their own pace.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& c : clients) {
                c->client->FlushOutgoing();
                c->client->Service();
            }
            endpoint.Step();
            // The condition is tested after a full round of flushing, servicing and stepping, so
            // even a condition that is true from the start gets one round done.
            if (done()) return true;
            std::this_thread::sleep_for(1ms);  // the I/O thread does the work meanwhile
        }
        // One last look after the deadline, so a condition met during the final sleep still
        // counts.
        return done();
    }

    static net::WebSocketOptions SocketOptions() {
        net::WebSocketOptions options;
        options.maxQueuedBytes = 1024 * 1024;  // small, so a member that does not read shows soon
        return options;
    }

    // Members are destroyed in reverse order of declaration: the clients first, then the endpoint
    // and the listener, and last the I/O thread they were built on. Keep `io` ahead of its users.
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
    // Actor numbers follow the order of entry here: a created the room, so b is 2. Waiting for
    // both logs makes sure each side knows of the other before the event is raised.
    ASSERT_TRUE(Until([&] { return b->InRoom() && a.log->Has("entered 2"); }));

    // With Receivers::All the sender is a receiver too, so the same line, from actor 2 with a
    // two-element array, is expected in both logs.
    ASSERT_TRUE(b->RaiseEvent(1, Value(net::room::ObjectArray{Value(true), Value("b")}), net::room::Receivers::All,
                              net::room::EventCache::Sender));
    ASSERT_TRUE(Until([&] { return a.log->Has("event 1 from 2 object[](2)") && b.log->Has("event 1 from 2 object[](2)"); }));

    b->Disconnect();
    ASSERT_TRUE(Until([&] { return a.log->Has("player left 2"); }));
    // This needs no wait of its own, since the rounds that brought a the departure serviced b as
    // well.
    EXPECT_TRUE(b.log->Has("disconnected ClientLogic"));
}

TEST_F(WebSocketRelay, AnUnknownSessionIsRejectedAndTheClientToldWhy) {
    TestClient& x = Client("x");
    // FakeAuthenticator accepts tokens that start with "token-", so "forged" yields no identity.
    // Connect still returns true because it only starts the attempt; the refusal arrives later as
    // a callback.
    ASSERT_TRUE(x->Connect({"squadfall", "1.0", "eu", "forged", "X"}));
    ASSERT_TRUE(Until([&] { return x.log->Has("disconnected AuthRejected"); }));
    EXPECT_FALSE(x->IsConnected());
}

TEST_F(WebSocketRelay, NoRelayAtTheAddressFailsTheConnect) {
    // This has to come before Client, which copies the URL. The test counts on nothing listening
    // on port 1.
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
    // The raw socket is used with blocking calls alone, so this context is never run.
    boost::asio::io_context context;
    beast::websocket::stream<boost::asio::ip::tcp::socket> raw(context);
    raw.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), listener.Port()});
    raw.handshake("127.0.0.1", "/relay");
    // Frames are arbitrary bytes, and WebSocket text messages must be valid UTF-8, so they go out
    // as binary messages.
    raw.binary(true);
    const auto frame = [&](Op op, net::room::ObjectArray fields) {
        const base::Bytes bytes = net::room::WriteFrame(op, std::move(fields));
        raw.write(boost::asio::buffer(bytes.data(), bytes.size()));
    };
    // Neither answer is read: the welcome and the join reply stay in the socket, and a's log is
    // what shows that the join worked.
    frame(Op::Hello, {Value("squadfall"), Value("1.0"), Value("eu"), Value("token-m"), Value("M"), Value("")});
    frame(Op::JoinRoom, {Value("cut"), Value(""), Value(net::room::Dictionary{}), Value("M")});
    ASSERT_TRUE(Until([&] { return a.log->Has("entered 2"); }));
    const std::string payload(16 * 1024, 'p');
    // 600 events of 16 KiB are about 9.4 MiB, far above the 1 MiB queue limit even after the
    // system's socket buffers have taken their share. The loop stops early once a hears of the
    // departure.
    for (int i = 0; i < 600 && !a.log->Has("player left 2"); ++i) {
        // Receivers::Others keeps the payloads from coming back to a, so the backlog builds up at
        // the silent member.
        ASSERT_TRUE(a->RaiseEvent(3 + (i % 2), Value(payload), net::room::Receivers::Others, net::room::EventCache::None));
        // The condition is true at once, so this runs a single round at i = 0, 50, 100 and so on.
        // Without these rounds a would neither flush its events nor hear that the member left
        // before the loop ends.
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
    // Sessions are known by user id, and FakeAuthenticator takes that from the token: "token-b"
    // gives "b".
    auto ended = endpoint.SessionEndedHandler();
    ended("b");  // b logged out, or signed in on another device
    // Both ends are awaited: the room must lose the player and b's own connection must close. The
    // checks after it show that a's session is untouched.
    ASSERT_TRUE(Until([&] { return a.log->Has("player left 2") && !b->IsConnected(); }));
    EXPECT_TRUE(a->IsConnected());
    EXPECT_TRUE(a->InRoom());
}


/// A raw relay client on its own blocking socket, for members that pause or must be read exactly.
class RawMember {
public:
    RawMember(std::uint16_t port, const std::string& path, int receiveBuffer = 0) : raw_(context_) {
        auto& socket = raw_.next_layer();
        // The socket is opened by hand so that the receive buffer can be set before connecting;
        // TCP settles its window scaling during the connection handshake, so a later change would
        // not have the same effect.
        socket.open(boost::asio::ip::tcp::v4());
        // a small receive window lets a paused member's backlog show on the relay soon
        if (receiveBuffer > 0) socket.set_option(boost::asio::socket_base::receive_buffer_size(receiveBuffer));
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
        raw_.handshake("127.0.0.1", path);
        raw_.binary(true);
        // 1 << 24 is 16 MiB, the same limit Read gives to ReadFrame. Change the two together, or
        // one layer refuses what the other lets through.
        raw_.read_message_max(1 << 24);
    }
    // Blocks until the frame is written and throws when the connection has failed, as this write
    // overload takes no error code.
    void Send(Op op, net::room::ObjectArray fields) {
        const base::Bytes bytes = net::room::WriteFrame(op, std::move(fields));
        raw_.write(boost::asio::buffer(bytes.data(), bytes.size()));
    }
    /// The next frame; nothing once the connection failed.
    std::optional<net::room::Frame> Read() {
        boost::beast::flat_buffer buffer;
        boost::beast::error_code ec;
        // Returns one whole message, which holds one frame. While it waits, the stream also
        // answers pings and the close handshake, so a peer that waits for its close to be answered
        // depends on somebody reading here.
        raw_.read(buffer, ec);
        if (ec) return std::nullopt;
        const auto data = buffer.data();
        return net::room::ReadFrame(base::ByteView(static_cast<const std::uint8_t*>(data.data()), data.size()),
                                    {.maxFrameBytes = 1 << 24});
    }
    /// Reads until a frame of `op` arrives; false when the connection failed first.
    bool ReadUntil(Op op) {
        // Frames of other kinds met on the way are dropped, so a caller must wait for frames in
        // the order they arrive and cannot go back for an earlier one.
        while (auto f = Read()) {
            if (f->op == static_cast<std::uint16_t>(op)) return true;
        }
        return false;
    }
    /// Ends a read blocked on another thread (the test's bound passed).
    void Cut() {
        boost::beast::error_code ignored;
        // Shutting down both directions makes the blocked read fail, which Read reports as
        // nothing. The result is ignored because the connection may already be gone.
        raw_.next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    }
    // Sends without waiting for the answer. The token is built so that FakeAuthenticator makes the
    // user id equal to `user`.
    void Hello(const std::string& user) {
        Send(Op::Hello, {Value("squadfall"), Value("1.0"), Value("eu"), Value("token-" + user), Value(user), Value("")});
    }
    /// Several frames in one write, as a client's burst reaches the relay in one read.
    void SendTogether(const std::vector<base::Bytes>& frames) {
        std::string out;
        // The bytes go straight to the TCP socket, past the WebSocket stream, so each frame needs
        // its own client framing here; 0x2 is the WebSocket opcode for a binary message.
        for (const auto& f : frames) out += sf_test::ClientFrame({reinterpret_cast<const char*>(f.data()), f.size()}, 0x2);
        boost::asio::write(raw_.next_layer(), boost::asio::buffer(out));
    }

private:
    // Declared before the stream, which is built on it and must be destroyed first.
    boost::asio::io_context context_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> raw_;
};

TEST_F(WebSocketRelay, APausedMemberGetsCoalescedStreamsAndEveryCallWhileOthersGetEverything) {
    RelaySettings settings;
    // Both rate limits are raised far above what the test sends, so that a missing stream can be
    // put down to coalescing and not to throttling.
    settings.frameBurst = 100'000;
    settings.framesPerSecond = 100'000;
    RelayEndpoint slowEndpoint{io, settings, auth, nullptr, SocketOptions()};
    // The listener is already open; this second relay gets a path of its own beside the fixture's.
    slowEndpoint.Mount(listener, "/paused");
    RawMember sender(listener.Port(), "/paused");
    RawMember active(listener.Port(), "/paused");
    RawMember paused(listener.Port(), "/paused", 4096);
    sender.Hello("s");
    ASSERT_TRUE(sender.ReadUntil(Op::Welcome));
    sender.Send(Op::CreateRoom, {Value("paused"), Value(net::room::Dictionary{}), Value(""), Value(net::room::Dictionary{}), Value("s")});
    ASSERT_TRUE(sender.ReadUntil(Op::Joined));
    // Members join one at a time, and the sender waits for each PlayerEntered, so both are in the
    // room before the first stream goes out and neither can miss one by joining late.
    for (auto* member : {&active, &paused}) {
        member->Hello(member == &active ? "a" : "p");
        ASSERT_TRUE(member->ReadUntil(Op::Welcome));
        member->Send(Op::JoinRoom, {Value("paused"), Value(""), Value(net::room::Dictionary{}), Value("m")});
        ASSERT_TRUE(member->ReadUntil(Op::Joined));
        ASSERT_TRUE(sender.ReadUntil(Op::PlayerEntered));
    }

    // The active member reads all the while; the paused one reads nothing until the end.
    constexpr int kStreams = 400;
    constexpr int kCalls = 40;
    std::atomic<int> activeStreams{0};
    std::atomic<int> activeCalls{0};
    std::atomic<bool> activeDone{false};
    // Read blocks, so the active member needs a thread of its own while the main thread sends. The
    // flag at the end is also set when the connection fails, which keeps the sending loop from
    // waiting for a reader that is gone.
    std::thread reader([&] {
        while (auto f = active.Read()) {
            if (f->op == static_cast<std::uint16_t>(Op::StreamUpdate)) ++activeStreams;
            if (f->op == static_cast<std::uint16_t>(Op::EventRaised)) {
                // In an EventRaised frame, field 1 is the event code and field 2 its content. Code
                // 9 ends the run and is not counted.
                const auto* code = f->fields[1].As<std::uint8_t>();
                if (code != nullptr && *code == 9) break;  // the last one
                ++activeCalls;
            }
        }
        activeDone = true;
    });
    // 400 streams of 8 KiB are about 3.1 MiB, three times the 1 MiB queue limit, so the paused
    // member's queue has no room for the full run.
    const std::string payload(8 * 1024, 's');
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Within the deadline, stream i leaves once the active member has i - 4 of them: stream 10
    // waits for the 6th, so no more than four are under way at a time.
    for (int i = 1; i <= kStreams; ++i) {
        // paced by the active member, so its own backlog stays far below the stream backlog
        while (activeStreams < i - 4 && !activeDone && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100us);
        }
        // The first element of the content is the stream's number, by which the paused member
        // later recognises the newest one.
        sender.Send(Op::Stream, {Value(1001), Value(std::uint8_t{0}), Value(net::room::ObjectArray{Value(i), Value(payload)}), Value(double(i))});
        // 400 / 40 = 10, so a call follows every tenth stream and carries that stream's number:
        // 10, 20 and so on up to 400.
        if (i % (kStreams / kCalls) == 0) {
            sender.Send(Op::RaiseEvent, {Value(std::uint8_t{7}), Value(i), Value(std::uint8_t{0}), Value(std::uint8_t{0}), Value(true)});
        }
    }
    sender.Send(Op::RaiseEvent, {Value(std::uint8_t{9}), Value(0), Value(std::uint8_t{0}), Value(std::uint8_t{0}), Value(true)});
    // the active member is not held back by the paused one: it has everything while that one waits
    while (!activeDone && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // A reader still blocked at the deadline must be cut before the join, or the join would never
    // return. The cut reader sets the flag as well, so it is the two counts below that reveal a
    // shortfall.
    if (!activeDone) active.Cut();
    reader.join();
    ASSERT_TRUE(activeDone.load());
    EXPECT_EQ(activeStreams.load(), kStreams);
    EXPECT_EQ(activeCalls.load(), kCalls);

    // Now the paused member reads: every event in order, the streams thinned out, the latest last.
    std::vector<int> events;
    int streams = 0;
    int lastStream = 0;
    bool sawLast = false;
    std::atomic<bool> reading{true};
    const auto readDeadline = std::chrono::steady_clock::now() + 30s;
    // The main thread blocks in Read, so another thread has to step the relay, or the waiting
    // streams would not go out. It also enforces the time bound.
    std::thread stepper([&] {
        // waiting streams go out on the relay's steps
        while (reading && std::chrono::steady_clock::now() < readDeadline) {
            slowEndpoint.Step();
            std::this_thread::sleep_for(5ms);
        }
        // Still reading at this point means the deadline passed, so the cut ends the main thread's
        // blocked read.
        if (reading) paused.Cut();
    });
    // Both conditions are needed, because streams wait apart from events: the final event may
    // arrive before stream 400 or after it.
    while (!sawLast || lastStream != kStreams) {
        auto f = paused.Read();
        if (!f) break;
        if (f->op == static_cast<std::uint16_t>(Op::StreamUpdate)) {
            ++streams;
            const auto* values = f->fields[2].As<net::room::ObjectArray>();
            if (values != nullptr && !values->empty() && values->front().As<std::int32_t>() != nullptr) {
                lastStream = *values->front().As<std::int32_t>();
            }
        }
        if (f->op == static_cast<std::uint16_t>(Op::EventRaised)) {
            const auto* code = f->fields[1].As<std::uint8_t>();
            if (code != nullptr && *code == 9) sawLast = true;
            else if (const auto* at = f->fields[2].As<std::int32_t>()) events.push_back(*at);
        }
    }
    reading = false;
    stepper.join();
    ASSERT_TRUE(sawLast) << "the paused member did not get the last event";
    ASSERT_EQ(events.size(), static_cast<std::size_t>(kCalls)) << "the paused member lost events";
    // Event i must carry (i + 1) * 10: the first is 10 and the fortieth 400. This catches a wrong
    // order as well as a lost or repeated event.
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], static_cast<int>(i + 1) * (kStreams / kCalls));
    EXPECT_EQ(lastStream, kStreams) << "the latest stream must arrive";
    EXPECT_LT(streams, kStreams) << "streams to a paused member are coalesced";
    std::uint64_t coalesced = 0;
    // The relay's own counter confirms that the missing streams were merged on purpose and not
    // lost on the way.
    slowEndpoint.WithRelay([&](Relay& r) { coalesced = r.Stats().streamsCoalesced; });
    EXPECT_GT(coalesced, 0u);
}

TEST(WebSocketRelayHold, HeldFramesLeaveBeforeTheRelayClosesAConnectionOrStops) {
    // a hold no test outlives: what arrives was released by the close or the stop, in order
    net::IoThread io;
    RelaySettings settings;
    settings.deliveryHold = std::chrono::hours(1);
    auto auth = std::make_shared<FakeAuthenticator>();
    net::HttpListener listener{io};
    RelayEndpoint endpoint{io, settings, auth};
    endpoint.Mount(listener, "/relay");
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));

    struct Case {
        const char* what;
        bool byStop;
    };
    // The stop has to be the last case, since both cases share one endpoint and the first still
    // needs it running afterwards.
    for (const Case& c : {Case{"the session ended", false}, Case{"the relay stopped", true}}) {
        SCOPED_TRACE(c.what);
        RawMember m(listener.Port(), "/relay");
        m.Hello("m");
        m.Send(Op::Ping, {Value(7.0)});
        m.Send(Op::Ping, {Value(8.0)});
        // wait until the relay has handled both pings (their answers are held)
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::uint64_t in = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            endpoint.WithRelay([&](Relay& r) { in = r.Stats().framesIn; });
            // The frame counter runs on across both cases. Each sends three frames, a hello and
            // two pings, so the first case waits for 3 and the second for 6.
            if (in >= (c.byStop ? 6u : 3u)) break;
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_GE(in, c.byStop ? 6u : 3u);
        // Stop waits for the close handshake, which this thread answers by reading
        std::thread closing([&] {
            if (c.byStop) {
                endpoint.Stop();
            } else {
                // The id is "m" because the member said hello with "token-m".
                endpoint.EndSession("m");
            }
        });
        std::vector<std::uint16_t> ops;
        std::vector<double> pongs;
        // The loop ends when the connection closes, so whatever the relay released before closing
        // has been collected by then.
        while (auto f = m.Read()) {
            ops.push_back(f->op);
            if (f->op == static_cast<std::uint16_t>(Op::Pong)) pongs.push_back(*f->fields[0].As<double>());
        }
        closing.join();
        // One welcome and two pongs. The pongs echo the values of their pings, so 7 before 8 shows
        // that the order was kept.
        ASSERT_EQ(ops.size(), 3u);
        EXPECT_EQ(ops[0], static_cast<std::uint16_t>(Op::Welcome));
        EXPECT_EQ(pongs, (std::vector<double>{7.0, 8.0}));
    }
    listener.Stop();
}

/// A relay on three I/O threads behind a listener on the first, with frame rates out of the way.
struct ThreeThreadRelay {
    explicit ThreeThreadRelay(RelaySettings settings = {})
        : endpoint({first, second, third}, Unthrottled(std::move(settings)), std::make_shared<FakeAuthenticator>()) {
        endpoint.Mount(listener, "/relay");
    }
    // Replaces the two rate limits and leaves the other settings as the test chose them, such as
    // the delivery hold.
    static RelaySettings Unthrottled(RelaySettings settings) {
        settings.frameBurst = 100'000;
        settings.framesPerSecond = 100'000;
        return settings;
    }
    void Stop() {
        // The listener stops first, so no new connection arrives while the endpoint closes the
        // ones it has.
        listener.Stop();
        endpoint.Stop();
    }
    // The threads come first because the listener and the endpoint are built on them, and
    // destruction in reverse order then ends the threads last.
    net::IoThread first, second, third;
    net::HttpListener listener{first};
    RelayEndpoint endpoint;
};

TEST(WebSocketRelayThreads, ThreeClientsOnThreeIoThreadsShareOneRelayOrder) {
    ThreeThreadRelay relay;
    RelayEndpoint& endpoint = relay.endpoint;
    ASSERT_TRUE(relay.listener.Listen("127.0.0.1", 0));
    const std::string url = "ws://127.0.0.1:" + std::to_string(relay.listener.Port()) + "/relay";
    // each client on an I/O thread of its own too
    std::vector<std::unique_ptr<net::IoThread>> clientIo;
    // Declared after the I/O threads, so when a failed assertion leaves the test early the clients
    // are destroyed before the threads they use.
    std::vector<std::unique_ptr<TestClient>> clients;
    for (const std::string user : {"a", "b", "c"}) {
        clientIo.push_back(std::make_unique<net::IoThread>());
        auto c = std::make_unique<TestClient>();
        c->user = user;
        net::room::RoomClientOptions options;
        options.transports = net::room::WebSocketTransports(*clientIo.back(), [url](const std::string&) { return url; });
        c->client = std::make_unique<net::room::RoomClient>(options);
        c->client->AddCallbackTarget(c->log);
        clients.push_back(std::move(c));
    }
    // Serves the setup phase, where this thread services all three clients. Once the client
    // threads start, each client is serviced by its own thread and this helper is not called
    // again.
    const auto until = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& c : clients) {
                c->client->FlushOutgoing();
                c->client->Service();
            }
            endpoint.Step();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return done();
    };
    TestClient& a = *clients[0];
    TestClient& b = *clients[1];
    TestClient& c = *clients[2];
    for (auto& t : clients) ASSERT_TRUE((*t)->Connect({"squadfall", "1.0", "eu", "token-" + t->user, t->user}));
    ASSERT_TRUE(until([&] { return a->IsConnected() && b->IsConnected() && c->IsConnected(); }));
    ASSERT_TRUE(a->CreateRoom("threads", {}));
    ASSERT_TRUE(until([&] { return a->InRoom(); }));
    ASSERT_TRUE(b->JoinRoom("threads"));
    ASSERT_TRUE(until([&] { return b->InRoom(); }));
    ASSERT_TRUE(c->JoinRoom("threads"));
    ASSERT_TRUE(until([&] { return c->InRoom() && a.log->Has("entered 3") && b.log->Has("entered 3"); }));
    // The logs are emptied only after a and b have seen actor 3 enter. A late entry line would
    // otherwise be counted among the messages and make the logs differ.
    for (auto& t : clients) t->log->Clear();

    constexpr int kEach = 500;
    // Three clients send two messages 500 times each, and everybody receives them all, its own
    // included: 3000 lines in each log.
    constexpr std::size_t kTotal = 3 * 2 * kEach;
    std::vector<std::thread> threads;
    std::atomic<int> finished{0};
    for (TestClient* t : {&a, &b, &c}) {
        threads.emplace_back([t, &finished] {
            net::room::RoomClient& client = *t->client;
            // Gives each client a view number in its own range: actor 2 uses 2001.
            const net::room::ViewId view{Number(client.LocalPlayer().actorNumber) * 1000 + 1};
            for (int i = 0; i < kEach; ++i) {
                client.RaiseEvent(20, Value(i), net::room::Receivers::All, net::room::EventCache::None);
                // AllViaServer makes the sender's own call travel through the relay too. Run
                // locally at once, it would stand earlier in the sender's log than in the others,
                // and the logs could not match.
                client.Rpc(view, "AnimatorActionState", net::room::Target::AllViaServer, {Value(i)});
                client.FlushOutgoing();
                client.Service();
            }
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            // A client that has finished sending keeps servicing, since the others' messages are
            // still arriving.
            while (std::chrono::steady_clock::now() < deadline) {
                client.Service();
                if (t->log->Lines().size() >= kTotal) break;
                std::this_thread::sleep_for(1ms);
            }
            ++finished;
        });
    }
    // This thread only waits here and does not step the endpoint, so the messages have to arrive
    // without its steps.
    for (auto& th : threads) th.join();
    ASSERT_EQ(finished.load(), 3);
    const auto la = a.log->Lines(), lb = b.log->Lines(), lc = c.log->Lines();
    ASSERT_EQ(la.size(), kTotal) << "client a did not get every message within the bound";
    // Comparing whole logs checks for one common order, whatever that order is; the size check
    // above rules out logs that are equal but short.
    EXPECT_EQ(la, lb);
    EXPECT_EQ(la, lc);
    clients.clear();
    relay.Stop();
}

/// A member the test drives from inside the relay's lock; what it is sent goes nowhere.
class SilentLink final : public PeerLink {
public:
    void Send(std::shared_ptr<const base::Bytes>) override {}
    void Close() override {}
};

TEST(WebSocketRelayThreads, WithoutAHoldFramesFromSeveralThreadsArriveInTheOrderTheRelaySentThem) {
    RelaySettings settings;
    settings.deliveryHold = std::chrono::microseconds(0);
    ThreeThreadRelay relay{settings};
    RelayEndpoint& endpoint = relay.endpoint;
    net::HttpListener& listener = relay.listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    // connections take turns over the I/O threads: one member on each
    std::vector<std::unique_ptr<RawMember>> members;
    for (int i = 0; i < 3; ++i) {
        members.push_back(std::make_unique<RawMember>(listener.Port(), "/relay"));
        RawMember& m = *members.back();
        m.Hello("m" + std::to_string(i));
        ASSERT_TRUE(m.ReadUntil(Op::Welcome));
        if (i == 0) {
            m.Send(Op::CreateRoom, {Value("order"), Value(net::room::Dictionary{}), Value(""),
                                    Value(net::room::Dictionary{}), Value("m")});
        } else {
            m.Send(Op::JoinRoom, {Value("order"), Value(""), Value(net::room::Dictionary{}), Value("m")});
        }
        ASSERT_TRUE(m.ReadUntil(Op::Joined));
    }
    const auto frame = [](Op op, net::room::ObjectArray fields) { return net::room::WriteFrame(op, std::move(fields)); };
    Relay::PeerId driver{};
    endpoint.WithRelay([&](Relay& r) {
        // The driver joins without a socket: its frames are handed straight to Receive, so the
        // test decides on which thread the relay handles them.
        driver = r.Attach(std::make_shared<SilentLink>());
        r.Receive(driver, frame(Op::Hello, {Value("squadfall"), Value("1.0"), Value("eu"), Value("token-d"), Value("d"),
                                            Value("")}));
        r.Receive(driver, frame(Op::JoinRoom, {Value("order"), Value(""), Value(net::room::Dictionary{}), Value("d")}));
    });
    // An id that still has its default value would mean that the driver was never attached.
    ASSERT_NE(driver, Relay::PeerId{});

    // Each member records the numbers of the driver's events until the last one (code 31).
    std::vector<std::vector<int>> received(members.size());
    std::vector<std::thread> readers;
    std::atomic<int> readersDone{0};
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Each reader writes only to its own element of `received`, whose size is fixed
        // beforehand, so no lock is needed. The main thread looks at the results after the joins.
        readers.emplace_back([&, i] {
            while (auto f = members[i]->Read()) {
                if (f->op != static_cast<std::uint16_t>(Op::EventRaised)) continue;
                const auto* code = f->fields[1].As<std::uint8_t>();
                if (code != nullptr && *code == 31) break;
                if (const auto* n = f->fields[2].As<std::int32_t>()) received[i].push_back(*n);
            }
            ++readersDone;
        });
    }

    // Four threads take turns to make the relay send, each event under the relay's lock: this
    // one and every I/O thread, so each member gets frames sent on its own socket's thread and
    // frames sent from others, in an order only the turns decide.
    constexpr int kSenders = 4;
    constexpr int kEvents = 400;
    std::atomic<int> next{0};
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    const auto takeTurns = [&](int who) {
        while (std::chrono::steady_clock::now() < deadline) {
            const int n = next.load();
            if (n >= kEvents) return;
            // The remainder picks the thread: with four senders, event 6 belongs to thread 2. The
            // others yield until the number moves on.
            if (n % kSenders != who) {
                std::this_thread::yield();
                continue;
            }
            endpoint.WithRelay([&](Relay& r) {
                r.Receive(driver, frame(Op::RaiseEvent, {Value(std::uint8_t{30}), Value(n), Value(std::uint8_t{0}),
                                                         Value(std::uint8_t{0}), Value(true)}));
            });
            // Only the thread whose turn it is gets here, so a plain store is enough. It comes
            // after WithRelay has returned, so event n has been handled before anyone can start n
            // + 1.
            next.store(n + 1);
        }
    };
    std::atomic<int> sendersDone{0};
    int who = 1;
    for (net::IoThread* io : {&relay.first, &relay.second, &relay.third}) {
        // `who` is copied because the loop changes it before the task may run. The rest is
        // captured by reference, so the test must wait for the three tasks before those locals go
        // away. Each task occupies its I/O thread until the turns are over.
        boost::asio::post(io->Context(), [&, who] {
            takeTurns(who);
            ++sendersDone;
        });
        ++who;
    }
    takeTurns(0);
    while (sendersDone.load() < kSenders - 1) std::this_thread::yield();
    // no early return from here on: the readers are joined whatever happened
    EXPECT_EQ(next.load(), kEvents) << "the senders did not finish their turns within the bound";
    // Sent after the senders are done, so code 31 follows every numbered event and the readers can
    // take it as the end.
    endpoint.WithRelay([&](Relay& r) {
        r.Receive(driver, frame(Op::RaiseEvent, {Value(std::uint8_t{31}), Value(0), Value(std::uint8_t{0}),
                                                 Value(std::uint8_t{0}), Value(true)}));
    });
    const auto readDeadline = std::chrono::steady_clock::now() + 30s;
    while (readersDone.load() < static_cast<int>(readers.size()) && std::chrono::steady_clock::now() < readDeadline) {
        std::this_thread::sleep_for(5ms);
    }
    // Readers that are still blocked are cut so that the joins below return; their incomplete
    // lists then fail the comparison.
    if (readersDone.load() < static_cast<int>(readers.size())) {
        for (auto& m : members) m->Cut();
    }
    for (auto& t : readers) t.join();
    std::vector<int> expected(kEvents);
    for (int i = 0; i < kEvents; ++i) expected[i] = i;
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(received[i], expected) << "member " << i << " got the relay's frames out of order or not all";
    }
    // Stopping waits for close handshakes, and no thread reads from these members any more, so
    // they are dropped first.
    members.clear();
    relay.Stop();
}

TEST(WebSocketRelayThreads, MembersMoveToTheirRoomsThreadWithNothingLostOrReordered) {
    // Rooms are spread over the three threads; every member here starts on a thread that is not
    // its room's, and sends its join and its first events in one write, so the relay reads
    // events past the join before the connection moves.
    ThreeThreadRelay relay;
    ASSERT_TRUE(relay.listener.Listen("127.0.0.1", 0));
    constexpr int kEvents = 60;
    constexpr int kMembers = 6;
    std::vector<std::unique_ptr<RawMember>> members;
    for (int i = 0; i < kMembers; ++i) {
        members.push_back(std::make_unique<RawMember>(relay.listener.Port(), "/relay"));
        members.back()->Hello("m" + std::to_string(i));
        ASSERT_TRUE(members.back()->ReadUntil(Op::Welcome));
    }
    // a bound on every blocking read below
    std::atomic<bool> over{false};
    // From here on the test uses expectations that do not return early, because leaving with this
    // thread not joined would end the whole program.
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!over.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        if (!over.load()) {
            for (auto& m : members) m->Cut();
        }
    });
    // member i's events carry code 40 + i; `got[i][j]` is what member i got of member j's
    std::vector<std::vector<std::vector<int>>> got(kMembers, std::vector<std::vector<int>>(kMembers));
    const auto burst = [&](int member, Op op, net::room::ObjectArray fields) {
        // The create or join comes first and 60 events follow, 61 frames in a single write. The
        // events are thus on their way before the sender knows that it is in the room.
        std::vector<base::Bytes> frames{net::room::WriteFrame(op, std::move(fields))};
        for (int n = 0; n < kEvents; ++n) {
            frames.push_back(net::room::WriteFrame(Op::RaiseEvent, {Value(static_cast<std::uint8_t>(40 + member)), Value(n),
                                                                    Value(std::uint8_t{0}), Value(std::uint8_t{0}),
                                                                    Value(true)}));
        }
        members[static_cast<std::size_t>(member)]->SendTogether(frames);
    };
    // reads member i's frames until it has `count` events from member j
    const auto readEvents = [&](int i, int j, std::size_t count) {
        auto& into = got[static_cast<std::size_t>(i)];
        // Events from any member are stored as they come, not just those from j. A later call may
        // therefore find its count already reached and return without reading.
        while (into[static_cast<std::size_t>(j)].size() < count) {
            auto f = members[static_cast<std::size_t>(i)]->Read();
            if (!f) return false;
            if (f->op != static_cast<std::uint16_t>(Op::EventRaised)) continue;
            const auto* code = f->fields[1].As<std::uint8_t>();
            const auto* n = f->fields[2].As<std::int32_t>();
            if (code != nullptr && n != nullptr && *code >= 40 && *code < 40 + kMembers) {
                into[static_cast<std::size_t>(*code - 40)].push_back(*n);
            }
        }
        return true;
    };
    // connections took turns over the threads (member i on thread i % 3); the rooms' homes go
    // in creation order (room k on thread k), so member 1 creates room 0 and so on
    const int creatorOf[3] = {1, 2, 0};
    for (int room = 0; room < 3; ++room) {
        burst(creatorOf[room], Op::CreateRoom, {Value("moving-" + std::to_string(room)), Value(net::room::Dictionary{}),
                                                Value(""), Value(net::room::Dictionary{}), Value("m")});
        // Waiting for the creator's own 60 events also proves that the room exists before the next
        // one is created, which the assignment of rooms to threads depends on.
        EXPECT_TRUE(readEvents(creatorOf[room], creatorOf[room], kEvents)) << "room " << room;
    }
    // members 3, 4 and 5 (threads 0, 1, 2) join rooms 1, 2 and 0
    const int roomOf[kMembers] = {2, 0, 1, 1, 2, 0};
    // Member 3 started on thread 0 and joins room 1 on thread 1, member 4 goes from thread 1 to 2,
    // and member 5 from thread 2 to 0, so each of them has to move.
    for (int member = 3; member < kMembers; ++member) {
        burst(member, Op::JoinRoom, {Value("moving-" + std::to_string(roomOf[member])), Value(""),
                                     Value(net::room::Dictionary{}), Value("m")});
        EXPECT_TRUE(readEvents(member, member, kEvents)) << "member " << member;
        // The creator is read as well, to show that someone already in the room gets the
        // newcomer's full burst across the move.
        EXPECT_TRUE(readEvents(creatorOf[roomOf[member]], member, kEvents)) << "member " << member << "'s creator";
    }
    // Ends the watchdog's loop before its deadline, so it leaves the sockets alone and the join
    // returns shortly.
    over = true;
    watchdog.join();
    std::vector<int> all(kEvents);
    // The expected list is 0 to 59. Comparing it whole catches a lost, a repeated and a reordered
    // event alike.
    for (int n = 0; n < kEvents; ++n) all[static_cast<std::size_t>(n)] = n;
    for (int member = 0; member < kMembers; ++member) {
        SCOPED_TRACE("member " + std::to_string(member));
        EXPECT_EQ(got[static_cast<std::size_t>(member)][static_cast<std::size_t>(member)], all) << "its own events";
    }
    for (int member = 3; member < kMembers; ++member) {
        EXPECT_EQ(got[static_cast<std::size_t>(creatorOf[roomOf[member]])][static_cast<std::size_t>(member)], all)
            << "what member " << member << "'s room creator got of it";
    }
    members.clear();
    relay.Stop();
}

}  // namespace
}  // namespace relay::test
