// WebSocket client and server on the shared HTTP listener, and the listener's plain routes.
#include <net/HttpListener.h>
#include <net/IoThread.h>
#include <net/WebSocket.h>

#include <sf_test/ClientFrame.h>
#include <sf_test/WaitUntil.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

using sf_test::WaitUntil;

/// Sends one raw HTTP request and reads until the server closes.
std::string RawRequest(std::uint16_t port, const std::string& request) {
    // The calls below are blocking ones, so this private context is never run and no thread has to
    // serve it.
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boost::asio::write(socket, boost::asio::buffer(request));
    std::string response;
    boost::system::error_code ec;
    char chunk[4096];
    for (;;) {
        const auto n = socket.read_some(boost::asio::buffer(chunk), ec);
        // End of stream arrives as an error code, so this is also the normal way out, and the
        // bytes that came with it are kept first. A request that leaves the connection open would
        // keep the loop reading, which is why requests that succeed carry "Connection: close".
        response.append(chunk, n);
        if (ec) {
            return response;
        }
    }
}

// Collects what one socket reports. The handlers are called on an I/O thread while the test reads
// from its own, so both fields are touched only under the mutex. They capture this object by
// pointer, so it has to outlive the last call the socket makes to them.
struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> messages;
    std::optional<net::WebSocketClosed> closed;

    net::WebSocket::Handlers Handlers() {
        net::WebSocket::Handlers handlers;
        handlers.onMessage = [this](std::string message, bool binary) {
            std::lock_guard lock(mutex);
            messages.emplace_back(std::move(message), binary);
        };
        handlers.onClose = [this](const net::WebSocketClosed& c) {
            std::lock_guard lock(mutex);
            closed = c;
        };
        return handlers;
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return messages.size();
    }
    bool IsClosed() {
        std::lock_guard lock(mutex);
        return closed.has_value();
    }
};

class WebSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An echo service: each message comes back with its kind; "close" closes with 4001.
        listener_.RouteUpgrade("/echo", [this](net::WebSocketUpgrade upgrade) {
            net::WebSocketOptions options;
            // The 2000-byte message that one test sends is over this limit and brings the refusal;
            // the other messages sent to /echo are a few bytes long.
            options.maxMessageSize = 1024;
            // The message handler is handed to Accept before a socket exists, so it finds the
            // socket through a shared slot that the accept callback fills later. It holds the slot
            // weakly, because a strong capture would have the socket's own handler keep the socket
            // alive in a circle.
            auto holder = std::make_shared<std::shared_ptr<net::WebSocket>>();
            net::WebSocket::Handlers handlers;
            std::weak_ptr<std::shared_ptr<net::WebSocket>> weak = holder;
            handlers.onMessage = [weak](std::string message, bool binary) {
                // Covers both a slot that is gone and one not filled yet; in either case the
                // message gets no echo.
                if (auto h = weak.lock(); h && *h) {
                    if (message == "close") {
                        (*h)->Close(4001, "asked to");
                    } else {
                        (*h)->Send(message, binary);
                    }
                }
            };
            // Holds the shared state, not the fixture: the server side may close after the test.
            handlers.onClose = [server = server_](const net::WebSocketClosed& closed) {
                std::lock_guard lock(server->mutex);
                server->closed = closed;
            };
            net::WebSocket::Accept(io_, std::move(upgrade), options, std::make_shared<base::InlineExecutor>(), handlers,
                                   [this, holder](std::shared_ptr<net::WebSocket> ws, const std::string&) {
                                       *holder = ws;
                                       // Storing the slot in the fixture keeps the handler's weak
                                       // reference valid. Without it the slot could vanish along
                                       // with the callback, and echoes would stop.
                                       std::lock_guard lock(server_->mutex);
                                       serverSockets_.push_back(holder);
                                   });
        });
        // Sends the parsed parts back, so a single response shows how the method, path, query,
        // header and body were read. The lookup is for "x-in" while the test sends "X-In", so it
        // also relies on header names matching in either case.
        listener_.Route("/hello", [](net::HttpServerRequest request, net::HttpRespond respond) {
            respond(net::HttpResponse{200, "text/plain", {{"X-Echo", request.Header("x-in")}},
                                      request.method + " " + request.path + " " + request.Query("name") + " " +
                                          request.body});
        });
        // Lets the respond callback go without calling it; the listener has to produce the answer
        // by itself.
        listener_.Route("/dropped", [](net::HttpServerRequest, net::HttpRespond) {});
        ASSERT_TRUE(listener_.Listen("127.0.0.1", 0));
        // Listening on port 0 lets the system pick a free port, so the address can be put together
        // only after Listen has succeeded.
        url_ = "ws://127.0.0.1:" + std::to_string(listener_.Port()) + "/echo";
    }

    // Turns the asynchronous connect into a blocking one: it waits until the callback has run and
    // returns the socket, or null with the reason in error_. The callback sets `done` last and
    // under the mutex, so once `done` is seen the other two values are in place.
    std::shared_ptr<net::WebSocket> Connect(Recorder& recorder, const std::string& url) {
        std::mutex mutex;
        std::shared_ptr<net::WebSocket> socket;
        bool done = false;
        net::WebSocket::Connect(io_, url, {}, std::make_shared<base::InlineExecutor>(), recorder.Handlers(),
                                [&](std::shared_ptr<net::WebSocket> ws, const std::string& error) {
                                    std::lock_guard lock(mutex);
                                    socket = std::move(ws);
                                    error_ = error;
                                    done = true;
                                });
        EXPECT_TRUE(WaitUntil([&] {
            std::lock_guard lock(mutex);
            return done;
        }));
        std::lock_guard lock(mutex);
        return socket;
    }

    // Members are destroyed in reverse order, so the held socket slots go first, then the
    // listener, and last the thread that both run on. Keep this one at the top.
    net::IoThread io_;
    net::HttpListener listener_{io_};
    std::string url_;
    std::string error_;
    std::vector<std::shared_ptr<std::shared_ptr<net::WebSocket>>> serverSockets_;
    // Holds only the latest close, so a test that uses a second connection has to reset it before
    // waiting for that one's close.
    struct ServerSide {
        std::mutex mutex;
        std::optional<net::WebSocketClosed> closed;
    };
    std::shared_ptr<ServerSide> server_ = std::make_shared<ServerSide>();
};

TEST_F(WebSocketTest, ABurstOfEverySizeArrivesWholeAndInOrderBothWays) {
    // An echo of large messages on a listener of its own; each message is echoed where it arrives,
    // so a burst leaves the server in gathered writes too.
    net::HttpListener bulk{io_};
    bulk.RouteUpgrade("/bulk", [this](net::WebSocketUpgrade upgrade) {
        net::WebSocketOptions options;
        // This is 1048576 bytes, well above the largest message of 300000, so nothing in the burst
        // is refused for its size.
        options.maxMessageSize = 1 << 20;
        auto holder = std::make_shared<std::shared_ptr<net::WebSocket>>();
        std::weak_ptr<std::shared_ptr<net::WebSocket>> weak = holder;
        net::WebSocket::Handlers handlers;
        handlers.onMessage = [weak](std::string message, bool binary) {
            if (auto h = weak.lock(); h && *h) (*h)->Send(std::make_shared<const std::string>(std::move(message)), binary);
        };
        net::WebSocket::Accept(io_, std::move(upgrade), options, std::make_shared<base::InlineExecutor>(), handlers,
                               [this, holder](std::shared_ptr<net::WebSocket> ws, const std::string&) {
                                   *holder = ws;
                                   std::lock_guard lock(server_->mutex);
                                   serverSockets_.push_back(holder);
                               });
    });
    ASSERT_TRUE(bulk.Listen("127.0.0.1", 0));
    Recorder recorder;
    auto ws = Connect(recorder, "ws://127.0.0.1:" + std::to_string(bulk.Port()) + "/bulk");
    ASSERT_TRUE(ws) << error_;
    // the edges of the three length forms of a frame header, text and binary
    const std::size_t sizes[] = {0, 1, 125, 126, 127, 65535, 65536, 65537, 300000};
    std::vector<std::pair<std::string, bool>> sent;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t size : sizes) {
            // The kind alternates by position across all rounds. There are nine sizes, an odd
            // number, so a size sent as text in one round goes out as binary in the next: size 0
            // is message 0, then message 9.
            const bool binary = (sent.size() % 2) == 1;
            std::string message(size, '\0');
            // The content depends on the message's position as well as the byte's, so a shifted,
            // cut or swapped message does not compare equal. Text keeps to 'a' to 'z', which is
            // valid UTF-8. In message 2 the first letter is 'a' + 2, or 'c'; in message 1, which
            // is binary, byte 3 is 3 * 7 + 1 = 22.
            for (std::size_t i = 0; i < size; ++i) {
                message[i] = binary ? static_cast<char>((i * 7 + sent.size()) & 0xff)
                                    : static_cast<char>('a' + (i + sent.size()) % 26);
            }
            sent.emplace_back(message, binary);
            // The two kinds use different Send overloads, a shared byte buffer and a moved string,
            // so the burst mixes both in one queue. The copy in `sent` has to be made before this
            // point, because the text branch moves the message away.
            if (binary) {
                ws->Send(std::make_shared<const base::Bytes>(message.begin(), message.end()), true);
            } else {
                ws->Send(std::move(message), false);
            }
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == sent.size(); }, 30s));
    {
        std::lock_guard lock(recorder.mutex);
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(recorder.messages[i].second, sent[i].second) << "message " << i;
            // Compared through EXPECT_TRUE so that a mismatch reports the index and the size, and
            // does not print up to 300000 bytes of payload.
            EXPECT_TRUE(recorder.messages[i].first == sent[i].first) << "message " << i << " of " << sent[i].first.size()
                                                                      << " bytes differs";
        }
    }
    // The last echo may be recorded before the client has counted its own last write as finished,
    // so the drop to 0 is waited for and not checked once.
    EXPECT_TRUE(WaitUntil([&] { return ws->QueuedBytes() == 0; }, 30s));
    ws->Close();
    EXPECT_TRUE(WaitUntil([&] { return recorder.IsClosed(); }));
    bulk.Stop();
}

TEST_F(WebSocketTest, SendsFromTwoThreadsLeaveInPostOrderOrInCallOrderAsChosen) {
    // "a" is sent from this thread while the socket's I/O thread is busy in a job posted before
    // it; the job then sends "b" on the I/O thread, and this thread "c" after it.
    struct Case {
        net::SendOrder order;
        std::vector<std::string> expected;
    };
    // With Posted, a send from outside the I/O thread lines up behind the job that is already
    // running there, so "b" overtakes "a". With Called, each send takes its place at the moment of
    // the call.
    for (const Case& c : {Case{net::SendOrder::Posted, {"b", "a", "c"}}, Case{net::SendOrder::Called, {"a", "b", "c"}}}) {
        SCOPED_TRACE(c.order == net::SendOrder::Posted ? "post order" : "call order");
        Recorder recorder;
        net::WebSocketOptions options;
        options.sendOrder = c.order;
        std::mutex mutex;
        std::shared_ptr<net::WebSocket> ws;
        // Connects by hand because the fixture's Connect passes default options, and the send
        // order is chosen through the options given here.
        net::WebSocket::Connect(io_, url_, options, std::make_shared<base::InlineExecutor>(), recorder.Handlers(),
                                [&](std::shared_ptr<net::WebSocket> opened, const std::string&) {
                                    std::lock_guard lock(mutex);
                                    ws = std::move(opened);
                                });
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard lock(mutex);
            return ws != nullptr;
        }));
        // Two gates fix the order of the calls. `release` holds the job on the I/O thread until
        // "a" has been sent, and `sent` holds this thread until "b" has been, so the calls are
        // made as a, b, c in both cases and only the order of leaving can differ.
        std::promise<void> release;
        std::promise<void> sent;
        boost::asio::post(io_.Context(), [&ws, released = release.get_future(), &sent]() mutable {
            released.wait();
            ws->Send("b");
            sent.set_value();
        });
        ws->Send("a");
        release.set_value();
        sent.get_future().wait();
        ws->Send("c");
        ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == 3; }));
        // The server answers each message as it arrives, so the order of the echoes stands for the
        // order in which the sends left the client.
        std::vector<std::string> echoed;
        {
            std::lock_guard lock(recorder.mutex);
            for (const auto& m : recorder.messages) echoed.push_back(m.first);
        }
        EXPECT_EQ(echoed, c.expected);
        ws->Close();
        EXPECT_TRUE(WaitUntil([&] { return recorder.IsClosed(); }));
    }
}

TEST_F(WebSocketTest, QueuedSendsLeaveAtOnceWhenFlushedElseAtTheEndOfTheTurn) {
    // In one turn of the I/O thread: "a" and "b" are sent, then (or not) flushed, then "c".
    // Flushed, the first two are written before the turn goes on; "c" still leaves at its end.
    for (const bool flush : {true, false}) {
        SCOPED_TRACE(flush ? "flushed" : "left to the end of the turn");
        Recorder recorder;
        auto ws = Connect(recorder, url_);
        ASSERT_NE(ws, nullptr) << error_;
        // The counts are taken inside the job and carried out through the promise. Read from this
        // thread, the queue might already have been written at the end of the turn.
        std::promise<std::pair<std::size_t, std::size_t>> queued;
        boost::asio::post(io_.Context(), [&ws, &queued, flush] {
            ws->Send("a");
            ws->Send("b");
            // The call is static and names no socket, so it has to be made here, on the I/O thread
            // and within the turn whose sends it is to push out.
            if (flush) net::WebSocket::FlushQueued();
            const std::size_t afterFlush = ws->QueuedBytes();
            ws->Send("c");
            queued.set_value({afterFlush, ws->QueuedBytes()});
        });
        const auto [afterFlush, afterC] = queued.get_future().get();
        // Each one-letter message counts as one byte. Flushed, the pair is 0 and then 1;
        // unflushed, it is 2 and then 3, since nothing is written while the turn is still going
        // on.
        EXPECT_EQ(afterFlush, flush ? 0U : 2U);
        EXPECT_EQ(afterC, afterFlush + 1);
        ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == 3; }));
        {
            std::lock_guard lock(recorder.mutex);
            EXPECT_EQ(recorder.messages[0].first, "a");
            EXPECT_EQ(recorder.messages[1].first, "b");
            EXPECT_EQ(recorder.messages[2].first, "c");
        }
        EXPECT_TRUE(WaitUntil([&] { return ws->QueuedBytes() == 0; }));
        net::WebSocket::FlushQueued();  // off the I/O thread: nothing to do, nothing breaks
        ws->Close();
        EXPECT_TRUE(WaitUntil([&] { return recorder.IsClosed(); }));
    }
}

TEST_F(WebSocketTest, EchoesTextAndBinaryAndClosesWithCodes) {
    Recorder recorder;
    auto ws = Connect(recorder, url_);
    ASSERT_TRUE(ws) << error_;
    ws->Send("hello");
    // The length is given because the first byte is zero: built from the bare literal, the string
    // would end there and be empty. The byte 0xff is not valid UTF-8, so this payload can only
    // travel as binary.
    ws->Send(std::string("\x00\xff", 2), true);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == 2; }));
    {
        std::lock_guard lock(recorder.mutex);
        EXPECT_EQ(recorder.messages[0], std::make_pair(std::string("hello"), false));
        EXPECT_EQ(recorder.messages[1], std::make_pair(std::string("\x00\xff", 2), true));
    }
    // Here the server starts the close, so the code and reason the client records must be those
    // the server chose. The next test goes the other way.
    ws->Send("close");
    ASSERT_TRUE(WaitUntil([&] { return recorder.IsClosed(); }));
    std::lock_guard lock(recorder.mutex);
    EXPECT_TRUE(recorder.closed->clean);
    EXPECT_EQ(recorder.closed->code, 4001);
    EXPECT_EQ(recorder.closed->reason, "asked to");
}

TEST_F(WebSocketTest, ClientCloseCodeReachesTheServerAndOversizeIsRefused) {
    Recorder recorder;
    auto ws = Connect(recorder, url_);
    ASSERT_TRUE(ws) << error_;
    ws->Close(4002, "done");
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(server_->mutex);
        return server_->closed.has_value();
    }));
    {
        std::lock_guard lock(server_->mutex);
        EXPECT_EQ(server_->closed->code, 4002);
        EXPECT_EQ(server_->closed->reason, "done");
        // Cleared so that the second wait on this field can be met only by the close of the second
        // connection.
        server_->closed.reset();
    }
    // A recorder of its own, because the first may already hold a close, which would end the wait
    // below before anything had been refused.
    Recorder big;
    auto second = Connect(big, url_);
    ASSERT_TRUE(second) << error_;
    second->Send(std::string(2000, 'x'));
    ASSERT_TRUE(WaitUntil([&] { return big.IsClosed(); }));
    // The message is over the route's 1024 bytes, so it must not be echoed, not even in part.
    EXPECT_EQ(big.Count(), 0u);
    // The server fails the connection with 1009; whether the client reads that close frame before
    // the connection drops depends on timing, so the server's side is what is checked.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(server_->mutex);
        return server_->closed.has_value();
    }));
    std::lock_guard lock(server_->mutex);
    EXPECT_EQ(server_->closed->code, net::close_code::kTooBig);
}

TEST_F(WebSocketTest, FailedConnectsReportWhy) {
    Recorder recorder;
    // A scheme other than a WebSocket one must fail through the same callback as any other error,
    // with a null socket and a reason.
    EXPECT_FALSE(Connect(recorder, "ftp://127.0.0.1/"));
    EXPECT_NE(error_.find("unsupported"), std::string::npos) << error_;
    // The listener is up but has no upgrade route at this path, so the handshake is answered with
    // plain HTTP and the status has to appear in the error.
    EXPECT_FALSE(Connect(recorder, "ws://127.0.0.1:" + std::to_string(listener_.Port()) + "/nowhere"));
    EXPECT_NE(error_.find("HTTP 404"), std::string::npos) << error_;
    EXPECT_FALSE(recorder.IsClosed()) << "a connection that never opened raises no close";
}

TEST_F(WebSocketTest, ListenerRoutesPlainRequestsAndNeverHangs) {
    const auto port = listener_.Port();
    // One request covers several rules: /hello/x reaches the handler registered as /hello, the
    // query is cut from the path, "a%20b" is decoded to "a b", and the four body bytes are read in
    // full.
    const auto hello = RawRequest(port, "POST /hello/x?name=a%20b HTTP/1.1\r\nHost: x\r\nX-In: yes\r\n"
                                        "Content-Length: 4\r\nConnection: close\r\n\r\nbody");
    EXPECT_EQ(hello.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_NE(hello.find("X-Echo: yes"), std::string::npos) << hello;
    EXPECT_NE(hello.find("POST /hello/x a b body"), std::string::npos) << hello;
    const auto missing = RawRequest(port, "GET /nope HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(missing.substr(0, 12), "HTTP/1.1 404");
    const auto dropped = RawRequest(port, "GET /dropped HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(dropped.substr(0, 12), "HTTP/1.1 500") << "a handler that never answers gets 500";
    // No body follows. The declared length alone has to bring the 413, and the server has to close
    // without being asked to, or RawRequest would go on reading.
    const auto huge = RawRequest(port, "POST /hello HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n");
    EXPECT_EQ(huge.substr(0, 12), "HTTP/1.1 413");
    // The first line is no valid request line, so there is no route to choose. The answer must
    // again be followed by a close from the server's side.
    const auto garbage = RawRequest(port, "NOT HTTP\r\n\r\n");
    EXPECT_EQ(garbage.substr(0, 12), "HTTP/1.1 400");
    // Two requests on one kept-alive connection.
    const auto twice = RawRequest(port, "GET /hello HTTP/1.1\r\nHost: x\r\n\r\nGET /hello HTTP/1.1\r\nHost: x\r\n"
                                        "Connection: close\r\n\r\n");
    // Each body starts with the method, so two answers contain the letter at least twice.
    EXPECT_EQ(std::count(twice.begin(), twice.end(), 'G') >= 2, true);
    // The first status line starts at offset 0, so a search from offset 10 passes it and a match
    // has to belong to a second answer.
    EXPECT_NE(twice.find("HTTP/1.1 200", 10), std::string::npos) << twice;
}

/// A server that answers "flood N" with N messages of 4 KiB, and "close" with a close; its
/// connection's end is recorded.
struct FloodServer {
    explicit FloodServer(net::IoThread& io, net::WebSocketOptions options) : listener(io) {
        listener.RouteUpgrade("/flood", [this, &io, options](net::WebSocketUpgrade upgrade) {
            auto holder = std::make_shared<std::shared_ptr<net::WebSocket>>();
            std::weak_ptr<std::shared_ptr<net::WebSocket>> weak = holder;
            net::WebSocket::Handlers handlers;
            handlers.onMessage = [weak](std::string message, bool) {
                // The strong reference is held for the whole handler, so the slot cannot go away
                // in the middle of a long run of sends.
                auto h = weak.lock();
                if (!h || !*h) return;
                if (message == "close") {
                    (*h)->Close(4001, "asked to");
                } else if (message.starts_with("flood ")) {
                    const int n = std::stoi(message.substr(6));
                    // All n sends are given the same string, so "flood 10000" asks for 40960000
                    // bytes out of one 4096-byte payload. It is const because sends that are still
                    // queued may refer to it.
                    auto chunk = std::make_shared<const std::string>(4096, 'f');
                    for (int i = 0; i < n; ++i) (*h)->Send(chunk, true);
                }
            };
            // Copies the state pointer and not `this`: a connection can report its close after the
            // server object that accepted it has been destroyed.
            handlers.onClose = [state = state](const net::WebSocketClosed& closed) {
                std::lock_guard lock(state->mutex);
                state->closed = closed;
            };
            net::WebSocket::Accept(io, std::move(upgrade), options, std::make_shared<base::InlineExecutor>(), handlers,
                                   [state = state, holder](std::shared_ptr<net::WebSocket> ws, const std::string&) {
                                       *holder = ws;
                                       std::lock_guard lock(state->mutex);
                                       state->held.push_back(holder);
                                   });
        });
        // The fatal ASSERT form returns from the function it is used in, which a constructor does
        // not allow, so a failure here is recorded and the test goes on.
        EXPECT_TRUE(listener.Listen("127.0.0.1", 0));
    }
    ~FloodServer() { listener.Stop(); }

    // Returns a copy made under the lock, so a caller can test it and read it without holding the
    // mutex.
    std::optional<net::WebSocketClosed> Closed() {
        std::lock_guard lock(state->mutex);
        return state->closed;
    }

    struct State {
        std::mutex mutex;
        std::optional<net::WebSocketClosed> closed;
        std::vector<std::shared_ptr<std::shared_ptr<net::WebSocket>>> held;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    net::HttpListener listener;
};

/// Frames that arrive together, or one frame over several writes, are each delivered as soon as
/// their last byte is in, with nothing sent after them.
TEST_F(WebSocketTest, EveryCompleteFrameIsDeliveredWithoutAFurtherOne) {
    namespace beast = boost::beast;
    using boost::asio::ip::tcp;
    Recorder recorder;
    listener_.RouteUpgrade("/record", [&](net::WebSocketUpgrade upgrade) {
        net::WebSocket::Accept(io_, std::move(upgrade), {}, std::make_shared<base::InlineExecutor>(),
                               recorder.Handlers(), [this](std::shared_ptr<net::WebSocket> ws, const std::string&) {
                                   std::lock_guard lock(server_->mutex);
                                   // Only keeps the socket alive. The handlers here never look it
                                   // up, but the fixture's list stores slots, so one is made
                                   // around it.
                                   serverSockets_.push_back(std::make_shared<std::shared_ptr<net::WebSocket>>(ws));
                               });
    });
    // a client's text frame, masked as a client must
    const auto frame = [](const std::string& text) {
        // The first byte marks a complete text frame; the second holds the mask bit and the
        // length, so "first" gives 0x80 | 5 = 0x85. This short form of the header reaches only to
        // 125 bytes, so longer texts must not be passed to the helper.
        std::string out{'\x81', static_cast<char>(0x80 | text.size())};
        const char key[4] = {'\x11', '\x22', '\x33', '\x44'};
        out.append(key, 4);
        // The four key bytes repeat along the text: byte 5 is combined with key[5 & 3], which is
        // key[1].
        for (std::size_t i = 0; i < text.size(); ++i) out.push_back(static_cast<char>(text[i] ^ key[i & 3]));
        return out;
    };
    const std::string a = frame("first"), b = frame("second"), c = frame("third of a split");
    struct Case {
        const char* name;
        std::vector<std::string> writes;
        std::vector<std::string> delivered;
    };
    // Header and key take 6 bytes and the long text 16. Cutting its frame at 9 leaves "thi" in the
    // first write, cutting at 1 parts the two header bytes from each other, and cutting at 4 falls
    // in the middle of the key.
    const Case cases[] = {
        {"two in one write", {a + b}, {"first", "second"}},
        {"one over two writes", {c.substr(0, 9), c.substr(9)}, {"third of a split"}},
        {"a header over two writes", {c.substr(0, 1), c.substr(1)}, {"third of a split"}},
        {"one and a half, then the rest", {a + c.substr(0, 4), c.substr(4)}, {"first", "third of a split"}},
    };
    boost::asio::io_context context;
    // Beast performs only the handshake and the closing. The frames are written straight to the
    // TCP socket beneath it, because the stream would do its own framing and the test could not
    // choose where a write ends.
    beast::websocket::stream<tcp::socket> raw(context);
    raw.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), listener_.Port()});
    raw.handshake("127.0.0.1", "/record");
    // Without this the system may hold a small write back to join it with the next, and the split
    // cases would arrive in one piece.
    raw.next_layer().set_option(tcp::no_delay(true));
    std::size_t expected = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (std::size_t w = 0; w < k.writes.size(); ++w) {
            boost::asio::write(raw.next_layer(), boost::asio::buffer(k.writes[w]));
            // lets the server read (and find the socket empty) before the rest arrives
            if (w + 1 < k.writes.size()) std::this_thread::sleep_for(20ms);
        }
        // The recorder is not cleared between cases, so the total runs on: 2, 3, 4 and then 6. In
        // the last case the messages to compare are therefore at 6 - 2 + i, which is 4 and 5.
        expected += k.delivered.size();
        // Nothing more is written until this count is reached, so a frame that comes out only when
        // later bytes push it fails here.
        ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == expected; }, 30s))
            << "delivered " << recorder.Count() << " of " << expected;
        std::lock_guard lock(recorder.mutex);
        for (std::size_t i = 0; i < k.delivered.size(); ++i) {
            EXPECT_EQ(recorder.messages[expected - k.delivered.size() + i].first, k.delivered[i]);
        }
    }
    // The stream can take over again because the cases all end on a whole frame; after half a
    // frame the server would read the close as payload.
    raw.close(beast::websocket::close_code::normal);
    EXPECT_TRUE(WaitUntil([&] { return recorder.IsClosed(); }));
}

TEST_F(WebSocketTest, PeersThatStopReadingAreCutAtOnceAndFloodsCloseCleanly) {
    namespace beast = boost::beast;
    using boost::asio::ip::tcp;
    struct Case {
        const char* name;
        std::size_t maxQueued;
        std::chrono::milliseconds writeTimeout;
        bool keepPinging;  // the client pings all along but never reads
        const char* reason;
    };
    // Each case leaves one cause for the cut. The first allows 262144 queued bytes, no more than
    // 64 waiting chunks of 4096. The second allows 268435456, far above the 49152000 bytes of
    // 12000 chunks, so the queue cannot overflow and the 300 ms write timeout has to act.
    const Case cases[] = {
        {"send queue overflows", 256 * 1024, 0ms, false, "send queue full"},
        {"pings but never reads", 256 * 1024 * 1024, 300ms, true, "peer stopped reading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net::WebSocketOptions options;
        options.maxQueuedBytes = c.maxQueued;
        options.writeTimeout = c.writeTimeout;
        FloodServer server(io_, options);
        boost::asio::io_context context;
        beast::websocket::stream<tcp::socket> raw(context);
        raw.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server.listener.Port()});
        raw.handshake("127.0.0.1", "/flood");
        raw.write(boost::asio::buffer(std::string(c.keepPinging ? "flood 12000" : "flood 10000")));
        // More than the kernel's socket buffers hold: the server's writes stall.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        boost::system::error_code ec;
        // Waits without reading from `raw`, since a read would empty the socket and let the
        // server's writes move again. The deadline keeps a server that holds on to the peer from
        // hanging the test.
        while (!server.Closed() && std::chrono::steady_clock::now() < deadline) {
            // Incoming pings show that the peer is alive, not that it reads, so they must not put
            // the timeout off. Once a ping fails, `ec` stays set and the loop only waits.
            if (c.keepPinging && !ec) raw.ping({}, ec);
            std::this_thread::sleep_for(10ms);
        }
        const auto closed = server.Closed();
        ASSERT_TRUE(closed) << "the server kept a peer that does not read";
        EXPECT_EQ(closed->code, net::close_code::kPolicyViolation);
        EXPECT_EQ(closed->reason, c.reason);
        // The close cannot count as clean, because a peer that reads nothing does not take part in
        // a closing handshake.
        EXPECT_FALSE(closed->clean);
    }

    // A client that floods while the server closes: one close, whatever is in flight.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        FloodServer server(io_, {});
        Recorder recorder;
        auto ws = Connect(recorder, "ws://127.0.0.1:" + std::to_string(server.listener.Port()) + "/flood");
        ASSERT_TRUE(ws) << error_;
        for (int i = 0; i < 2000; ++i) {
            // Even positions ask for two chunks each, and odd ones are 512-byte texts the server
            // ignores. Position 1000 asks for the close, so 500 flood requests go ahead of it and
            // 999 more messages follow, which may arrive while the server is already closing.
            ws->Send(i == 1000 ? std::string("close") : i % 2 == 0 ? std::string("flood 2") : std::string(512, 'x'));
        }
        ASSERT_TRUE(WaitUntil([&] { return recorder.IsClosed() && server.Closed(); }, 30s));
        std::lock_guard lock(recorder.mutex);
        // Both ends have to agree on the code the server chose. The sends still under way in
        // either direction must not turn the close into an error.
        EXPECT_EQ(recorder.closed->code, 4001);
        EXPECT_EQ(server.Closed()->code, 4001);
    }
}

/// A connection moved to another I/O thread from its message handler goes on there: what the
/// peer sent right behind the message that moved it (read ahead in the same write, a ping
/// among it) is handled on the new thread in order, and the server's sends, made on the old
/// thread, on the new one and from a third thread during the move, keep their order.
TEST_F(WebSocketTest, AConnectionMovedToAnotherThreadLosesAndReordersNothing) {
    namespace beast = boost::beast;
    using boost::asio::ip::tcp;
    net::IoThread other;
    struct Server {
        std::mutex mutex;
        std::vector<std::string> handled;  // each message with where it was handled
        std::shared_ptr<net::WebSocket> socket;
        std::thread sender;
        std::optional<net::WebSocketClosed> closed;
        // Destroying a std::thread that is still joinable ends the program, so the state joins it
        // whichever way its last reference is dropped.
        ~Server() {
            if (sender.joinable()) sender.join();
        }
    };
    auto server = std::make_shared<Server>();
    listener_.RouteUpgrade("/move", [&, server](net::WebSocketUpgrade upgrade) {
        net::WebSocketOptions options;
        // The message handler asks for the move later, but the connection has to be accepted as a
        // movable one from the start.
        options.movable = true;
        net::WebSocket::Handlers handlers;
        handlers.onMessage = [&, server](std::string message, bool) {
            std::shared_ptr<net::WebSocket> ws;
            {
                std::lock_guard lock(server->mutex);
                // The tag records which thread handled the message, so one comparison at the end
                // checks both the order and the exact point of the change. "@?" would mean that it
                // ran on neither thread.
                server->handled.push_back(message + (other.IsCurrent() ? "@other" : io_.IsCurrent() ? "@first" : "@?"));
                // Copied under the lock and used after it, so the sends and the move below do not
                // run with the mutex held.
                ws = server->socket;
            }
            if (!ws) return;
            ws->Send("echo " + message);
            if (message == "move") {
                // The echo of "move" has just been sent from the old thread. Later echoes come
                // from the new one and the side messages from a third, so all three kinds of
                // sender meet around the switch.
                ws->MoveTo(other);
                // a third thread sends while the connection moves
                server->sender = std::thread([ws] {
                    for (int i = 0; i < 200; ++i) ws->Send("side " + std::to_string(i));
                });
            }
        };
        handlers.onClose = [server](const net::WebSocketClosed& closed) {
            std::lock_guard lock(server->mutex);
            server->closed = closed;
        };
        net::WebSocket::Accept(io_, std::move(upgrade), options, std::make_shared<base::InlineExecutor>(), handlers,
                               [server](std::shared_ptr<net::WebSocket> ws, const std::string&) {
                                   std::lock_guard lock(server->mutex);
                                   server->socket = std::move(ws);
                               });
    });
    const auto frame = [](const std::string& text, unsigned opcode = 0x1) { return sf_test::ClientFrame(text, opcode); };
    boost::asio::io_context context;
    beast::websocket::stream<tcp::socket> raw(context);
    raw.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), listener_.Port()});
    raw.handshake("127.0.0.1", "/move");
    // A message handled before the socket is stored would be recorded but get no echo, and the
    // read loop below would then wait for one that never comes.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(server->mutex);
        return server->socket != nullptr;
    }));
    std::vector<std::string> sent;
    std::string burst;
    // Together with the move and the 300 messages after it, this makes 321 messages, each of which
    // has to be handled and echoed.
    for (int i = 0; i < 20; ++i) sent.push_back("before " + std::to_string(i));
    sent.push_back("move");
    // one frame over the length form's edge, so a header is read ahead too
    for (int i = 0; i < 300; ++i) sent.push_back((i == 7 ? std::string(300, 'l') : "after ") + std::to_string(i));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        burst += frame(sent[i]);
        // The ping sits directly behind the message that starts the move, where it is most likely
        // to be read ahead by the old thread. Opcode 0x9 marks it as a control frame, so it
        // appears neither among the handled messages nor among the echoes.
        if (sent[i] == "move") burst += frame("ping", 0x9);
    }
    // A single write makes it likely that frames after "move" are already in the server's buffer
    // when the move begins.
    boost::asio::write(raw.next_layer(), boost::asio::buffer(burst));
    std::vector<std::string> echoes;
    std::vector<std::string> side;
    beast::error_code ec;
    // Echoes and side messages may mix in any way, so they are sorted into two lists and only the
    // order within each is checked. The loop needs 321 of one kind and 200 of the other; pongs are
    // taken in by Beast's read and do not come out as messages.
    while (echoes.size() < sent.size() || side.size() < 200) {
        // A new buffer for each message, because read appends to what the buffer already holds.
        beast::flat_buffer buffer;
        raw.read(buffer, ec);
        ASSERT_FALSE(ec) << ec.message() << " after " << echoes.size() << " echoes and " << side.size() << " others";
        const std::string m = boost::beast::buffers_to_string(buffer.data());
        (m.starts_with("side ") ? side : echoes).push_back(m);
    }
    std::vector<std::string> expectedEchoes;
    std::vector<std::string> expectedHandled;
    bool moved = false;
    for (const auto& m : sent) {
        expectedEchoes.push_back("echo " + m);
        expectedHandled.push_back(m + (moved ? "@other" : "@first"));
        // Changed only after the entry is written: "move" itself is still handled on the first
        // thread, and what follows it belongs to the other.
        moved = moved || m == "move";
    }
    EXPECT_EQ(echoes, expectedEchoes);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(side[static_cast<std::size_t>(i)], "side " + std::to_string(i));
    }
    {
        std::lock_guard lock(server->mutex);
        EXPECT_EQ(server->handled, expectedHandled);
    }
    // and the moved connection closes as any other
    raw.close(beast::websocket::close_reason(static_cast<beast::websocket::close_code>(4003), "bye"), ec);
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard lock(server->mutex);
        return server->closed.has_value();
    }));
    {
        std::lock_guard lock(server->mutex);
        ASSERT_TRUE(server->closed);
        EXPECT_EQ(server->closed->code, 4003);
        // The socket itself must report its end too, not only the close handler.
        EXPECT_TRUE(server->socket->Ended());
    }
    // The sending thread holds its own reference to the socket, so it is finished before the one
    // below is dropped.
    if (server->sender.joinable()) server->sender.join();
    std::lock_guard lock(server->mutex);
    // The state holds the socket, and the socket's handlers hold the state. Clearing this pointer
    // breaks that circle and lets go of the socket while `other` still exists.
    server->socket.reset();
}

}  // namespace
