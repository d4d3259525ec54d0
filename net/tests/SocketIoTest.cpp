// Our client against our server, and our server against raw and malformed peers.
#include <net/HttpListener.h>
#include <net/IoThread.h>
#include <net/SocketIoClient.h>
#include <net/SocketIoServer.h>
#include <net/WebSocket.h>

#include <base/Log.h>

#include "TestSupport.h"

#include <sf_test/WaitUntil.h>

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using namespace nettest;
using net::sio::Json;

using sf_test::WaitUntil;

/// A bare WebSocket peer that records what it receives.
struct RawPeer {
    // Guards the fields below, which the socket's callbacks write while the test thread polls
    // them. A test that looks at `messages` or `closed` directly has to take it too.
    std::mutex mutex;
    std::shared_ptr<net::WebSocket> ws;
    std::vector<std::string> messages;
    // Stays empty until the close callback has run, so `has_value()` doubles as the "connection
    // ended" flag.
    std::optional<net::WebSocketClosed> closed;
    std::string error;
    // Set once the connection attempt has finished, whether it succeeded or not. A refused peer
    // has `done` true, `ws` null and the reason in `error`.
    bool done = false;
    // Off by default, so a plain peer leaves heartbeats unanswered. Tests that want the connection
    // to outlive the ping timeout switch it on under the lock.
    bool answerPings = false;

    static std::shared_ptr<RawPeer> Connect(net::IoThread& io, const std::string& url) {
        auto peer = std::make_shared<RawPeer>();
        net::WebSocket::Handlers handlers;
        // The peer owns the socket, so a strong pointer captured in handlers that the socket keeps
        // would tie the two into a cycle. With a weak one, a callback arriving after the test
        // dropped its peer finds nothing to lock and does nothing.
        std::weak_ptr<RawPeer> weak = peer;
        handlers.onMessage = [weak](std::string message, bool) {
            if (auto self = weak.lock()) {
                std::lock_guard lock(self->mutex);
                // Engine.IO sends a ping as "2" and expects "3" back. `ws` is checked because it
                // is only filled in by the connect callback below. The ping is still recorded as a
                // message, so it counts in `WaitMessages` and shifts later indexes.
                if (self->answerPings && message == "2" && self->ws) {
                    self->ws->Send("3");
                }
                self->messages.push_back(std::move(message));
            }
        };
        handlers.onClose = [weak](const net::WebSocketClosed& closed) {
            if (auto self = weak.lock()) {
                std::lock_guard lock(self->mutex);
                self->closed = closed;
            }
        };
        net::WebSocket::Connect(io, url, {}, std::make_shared<base::InlineExecutor>(), handlers,
                                [weak](std::shared_ptr<net::WebSocket> ws, const std::string& error) {
                                    if (auto self = weak.lock()) {
                                        std::lock_guard lock(self->mutex);
                                        self->ws = std::move(ws);
                                        self->error = error;
                                        // Written under the same lock as `ws` and `error`, so a
                                        // test that has seen `done` also sees the outcome that
                                        // goes with it.
                                        self->done = true;
                                    }
                                });
        return peer;
    }

    // Waits for the attempt to finish, not for success: it returns true for a refused handshake as
    // well. Callers check `ws` afterwards to tell the two apart.
    bool WaitOpen() {
        return WaitUntil([this] {
            std::lock_guard lock(mutex);
            return done;
        });
    }
    // `count` is the total received since connecting, not the number of new messages. After a
    // normal join two are already in: the handshake at index 0 and the join answer at index 1.
    bool WaitMessages(std::size_t count, std::chrono::milliseconds limit = 3s) {
        return WaitUntil([&] {
            std::lock_guard lock(mutex);
            return messages.size() >= count;
        }, limit);
    }
    bool WaitClosed(std::chrono::milliseconds limit = 3s) {
        return WaitUntil([&] {
            std::lock_guard lock(mutex);
            return closed.has_value();
        }, limit);
    }
    // An index past the end yields an empty string, so a missing message shows up as a failed
    // comparison instead of an out-of-range read.
    std::string Message(std::size_t i) {
        std::lock_guard lock(mutex);
        return i < messages.size() ? messages[i] : std::string();
    }
    // Does nothing when the connection was never made; the test then notices through the answer
    // that does not come.
    void Send(std::string text, bool binary = false) {
        std::lock_guard lock(mutex);
        if (ws) {
            ws->Send(std::move(text), binary);
        }
    }
};

// Runs a real server and client in one process over the loopback interface. Server handlers run
// through the executor of `logic_`, network traffic goes through `io_` and `moreIo_`, and client
// callbacks wait in `loop_` until the test pumps it. State written by server handlers therefore
// needs `mutex_`, while state written by client callbacks does not.
class SocketIoTest : public ::testing::Test {
protected:
    /// `ioThreads`: the connections' threads, taken in turn (the first also listens).
    void StartServer(std::uint16_t port = 0, int ioThreads = 1) {
        listener_ = std::make_unique<net::HttpListener>(io_);
        std::vector<std::reference_wrapper<net::IoThread>> threads{io_};
        // The first thread is `io_`, hence the + 1. With `ioThreads` 2 and `moreIo_` empty, 0 + 1
        // < 2 adds one thread and 1 + 1 < 2 then ends the loop.
        while (static_cast<int>(moreIo_.size()) + 1 < ioThreads) {
            moreIo_.push_back(std::make_unique<net::IoThread>());
            threads.emplace_back(*moreIo_.back());
        }
        server_ = std::make_unique<net::SocketIoServer>(threads, logic_.MakeExecutor(), options_);
        // The handlers are set before the server is mounted and the listener opened, so no
        // connection can come in ahead of them.
        server_->OnConnection([this](const net::SocketIoSocketPtr& socket) {
            socket->On("count", [this](const Json& args, const net::SocketIoAck& ack) {
                std::lock_guard lock(mutex_);
                // Recorded before the acknowledgement goes out: a test that has seen the answer
                // can rely on the entry being in `counted_`.
                counted_.push_back(args);
                ack(args);
            });
            socket->On("poke", [this, socket](const Json& args, const net::SocketIoAck& ack) {
                // The client answers "answered" and ignores "ignored".
                for (const char* event : {"answered", "ignored"}) {
                    // Both emits ask for an acknowledgement within 150 ms. The answered one
                    // completes as soon as the reply is in, the ignored one only at its timeout,
                    // which gives `serverReplies_` a predictable order.
                    socket->Emit(event, args, [this](const net::SocketIoAckReply& reply) {
                        std::lock_guard lock(mutex_);
                        serverReplies_.push_back(reply);
                    }, 150ms);
                }
                ack();
            });
            socket->On("news", [socket](const Json& args, const net::SocketIoAck& ack) {
                // The echo is emitted before the acknowledgement, and tests rely on that order: a
                // client that sees the answer should already have been sent the "news" event.
                socket->Emit("news", args);
                ack();
            });
        });
        server_->Mount(*listener_);
        // Port 0 lets the system pick a free port, so `port_` has to be read back afterwards. A
        // restart passes the earlier number instead, to come back at the address the client
        // already knows.
        ASSERT_TRUE(listener_->Listen("127.0.0.1", port));
        port_ = listener_->Port();
    }

    // The server was mounted on the listener, so it is stopped and destroyed first. Both pointers
    // end up null, which is how `TearDown` knows that a test has already stopped its server.
    void StopServer() {
        server_->Stop();
        listener_->Stop();
        server_.reset();
        listener_.reset();
    }

    void TearDown() override {
        // The client goes before the server, so that it does not take the shutdown for a lost
        // connection and start to reconnect.
        client_.reset();
        if (server_) {
            StopServer();
        }
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Names protocol version 4 and the websocket transport directly, so a raw peer skips the
    // long-polling stage and upgrade.
    std::string EngineUrl() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/socket.io/?EIO=4&transport=websocket"; }

    /// A raw peer past the handshake and joined to the main namespace; null (with the reason
    /// logged by the failed check) when either step did not happen.
    std::shared_ptr<RawPeer> JoinedPeer() {
        // Every step is waited for, so on return the peer holds exactly the handshake and the join
        // answer, and the first reply to a test's own traffic is normally message 2.
        auto peer = RawPeer::Connect(io_, EngineUrl());
        EXPECT_TRUE(peer->WaitOpen() && peer->ws) << peer->error;
        if (!peer->ws || !peer->WaitMessages(1)) return nullptr;  // the handshake
        // The first digit is the Engine.IO type, 4 for a message, and the second the Socket.IO
        // type: 0 connect, 1 disconnect, 2 event, 3 acknowledgement, 4 connect error, 5 binary
        // event. "40" thus joins the main namespace, and "425[\"count\",7]" is an event that wants
        // an answer under id 5.
        peer->Send("40");
        if (!peer->WaitMessages(2)) return nullptr;  // the join answered
        return peer;
    }

    // Creates the client without connecting it, so a test can add handlers or emit first. The two
    // delays are overwritten whatever the caller passed; other options, such as `auth`, are kept.
    // The server must be started already, because `Url()` uses the port it got.
    net::SocketIoClient& MakeClient(net::SocketIoClient::Options options = {}) {
        options.reconnectDelay = 200ms;
        options.timeout = 2s;
        client_ = std::make_unique<net::SocketIoClient>(io_, Url(), options, loop_);
        client_->On("connect", [this](const Json&, const net::SocketIoAck&) { ++connects_; });
        client_->On("disconnect", [this](const Json&, const net::SocketIoAck&) { ++disconnects_; });
        return *client_;
    }

    std::size_t Counted() {
        std::lock_guard lock(mutex_);
        return counted_.size();
    }

    // What handlers record comes first, so it outlives the threads that run them.
    std::mutex mutex_;
    std::vector<Json> counted_;
    std::vector<net::SocketIoAckReply> serverReplies_;
    // Shared by the listener, the server's first connection thread, the raw peers and the client.
    net::IoThread io_;
    std::vector<std::unique_ptr<net::IoThread>> moreIo_;
    net::IoThread logic_;
    // Read when the server is built, so a test changes it before calling `StartServer`.
    net::SocketIoServer::Options options_;
    std::unique_ptr<net::HttpListener> listener_;
    std::unique_ptr<net::SocketIoServer> server_;
    std::uint16_t port_ = 0;
    // Holds client callbacks until the test thread runs them with `PumpUntil`, `PumpFor` or
    // `Drain`. A plain `WaitUntil` does not pump it, so waiting that way for a client callback
    // would just time out.
    std::shared_ptr<base::QueueExecutor> loop_ = std::make_shared<base::QueueExecutor>();
    std::unique_ptr<net::SocketIoClient> client_;
    // These two counters need no lock: they change only while the test thread itself is pumping
    // `loop_`.
    int connects_ = 0;
    int disconnects_ = 0;
};

TEST_F(SocketIoTest, PacketsOfOnePeerReachTheHandlersInOrderWithTheFarewellLast) {
    StartServer();
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> items;
        std::size_t Size() {
            std::lock_guard lock(mutex);
            return items.size();
        }
    };
    // Shared with the handlers because they outlive the test body: the server is stopped in
    // `TearDown`, after the locals of the body are gone.
    auto seen = std::make_shared<Seen>();
    server_->OnConnection([seen](const net::SocketIoSocketPtr& socket) {
        socket->On("step", [seen](const Json& args, const net::SocketIoAck&) {
            std::lock_guard lock(seen->mutex);
            seen->items.push_back(args.dump());
        });
        socket->OnDisconnect([seen](const std::string& reason) {
            std::lock_guard lock(seen->mutex);
            seen->items.push_back(reason);
        });
    });
    auto peer = JoinedPeer();
    ASSERT_TRUE(peer);
    // Sent back to back, many arrive in one turn of the server's I/O thread.
    constexpr std::size_t kSteps = 300;
    for (std::size_t i = 0; i < kSteps; ++i) peer->Send("42[\"step\"," + std::to_string(i) + "]");
    // Leaves the namespace right behind the last event. Were it handled out of turn, the reason
    // would not be the last item, or some steps would be missing.
    peer->Send("41");
    // 300 steps and one disconnect reason make 301 items.
    ASSERT_TRUE(WaitUntil([&] { return seen->Size() == kSteps + 1; }, 20s)) << seen->Size();
    std::lock_guard lock(seen->mutex);
    // `args` is the argument list without the event name, so step 7 is recorded as "[7]".
    for (std::size_t i = 0; i < kSteps; ++i) EXPECT_EQ(seen->items[i], '[' + std::to_string(i) + ']') << i;
    EXPECT_EQ(seen->items.back(), "client namespace disconnect");
}

// Covers a plain emit, an emit wanting an answer, a room broadcast, an acknowledgement and the
// disconnect, all issued in one handler call. They must not overtake one another on the way from
// the logic thread to the connection's I/O thread.
TEST_F(SocketIoTest, WhatAHandlerSendsReachesEachPeerInCallOrderAndTheFarewellLast) {
    // Two connections on two I/O threads; one handler reaches its own peer every way there is,
    // and the other peer through a room, then ends its socket.
    StartServer(0, 2);
    server_->OnConnection([this](const net::SocketIoSocketPtr& socket) {
        // Both sockets join the room, so the broadcast in "leave" comes back to the sender too and
        // takes its place between the sender's own frames.
        socket->Join("all");
        socket->On("sync", [](const Json&, const net::SocketIoAck& ack) { ack(); });
        socket->On("leave", [this, socket](const Json& args, const net::SocketIoAck& ack) {
            socket->Emit("first", args);
            socket->Emit("asked", args, [](const net::SocketIoAckReply&) {}, 5s);
            server_->EmitToRoom("all", "roomed", args);
            ack();
            socket->Disconnect(false);
        });
    });
    auto leaving = JoinedPeer();
    auto staying = JoinedPeer();
    ASSERT_TRUE(leaving && staying);
    // both connection handlers have run once the logic thread answers this
    leaving->Send("420[\"sync\"]");
    ASSERT_TRUE(leaving->WaitMessages(3));
    // The sync request carried id 0, so "43" + "0" + "[]" is its empty answer. It is message 2,
    // and the frames under test start at 3.
    ASSERT_EQ(leaving->Message(2), "430[]");
    leaving->Send("421[\"leave\",\"x\"]");
    // Three messages are in already and five more are expected, hence 8.
    ASSERT_TRUE(leaving->WaitMessages(8, 10s));
    // Listed in the order of the calls in the handler. The 0 in "420" is the id the server gave to
    // its first emit that wants an answer, while the 1 in "431" is the id the peer chose for
    // "leave".
    const std::vector<std::string> wanted = {R"(42["first","x"])", R"(420["asked","x"])", R"(42["roomed","x"])",
                                             "431[]", "41"};
    for (std::size_t i = 0; i < wanted.size(); ++i) EXPECT_EQ(leaving->Message(3 + i), wanted[i]) << i;
    ASSERT_TRUE(staying->WaitMessages(3, 10s));
    // The other peer gets the broadcast alone: it follows directly on its handshake and join
    // answer.
    EXPECT_EQ(staying->Message(2), R"(42["roomed","x"])");
}

TEST_F(SocketIoTest, BackToBackAnswersAndEmitsEachCarryTheirOwnBytes) {
    // Frames built on the logic thread are reused once written: none may be written over
    // while a socket still holds it, whatever their sizes.
    StartServer();
    auto peer = JoinedPeer();
    ASSERT_TRUE(peer);
    constexpr std::size_t kRequests = 400;
    const auto text = [](std::size_t i) {
        // small, mid-sized and beyond what a reused buffer keeps, mixed
        const std::size_t length = i % 7 == 0 ? 3000 + i : i % 3 == 0 ? 300 : 10 + i % 50;
        // Neighbouring requests use different letters, so bytes left over from another frame would
        // show in the comparison.
        return std::string(length, static_cast<char>('a' + i % 26));
    };
    for (std::size_t i = 0; i < kRequests; ++i) {
        const std::string event = i % 2 == 0 ? "count" : "news";
        peer->Send("42" + std::to_string(i) + "[\"" + event + "\",\"" + text(i) + "\"]");
    }
    // every "count" answered with its argument; every "news" echoed, then answered empty
    const std::size_t expected = 2 + kRequests + kRequests / 2;
    ASSERT_TRUE(peer->WaitMessages(expected, 20s));
    std::vector<std::string> wanted;
    // Rebuilds the exact sequence. Request 0 yields only its answer, \"430[...]\"; request 1
    // yields the \"news\" echo followed by \"431[]\".
    for (std::size_t i = 0; i < kRequests; ++i) {
        if (i % 2 == 0) {
            wanted.push_back("43" + std::to_string(i) + "[\"" + text(i) + "\"]");
        } else {
            wanted.push_back("42[\"news\",\"" + text(i) + "\"]");
            wanted.push_back("43" + std::to_string(i) + "[]");
        }
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // Stops at the first mismatch, since one missing frame would shift all those after it and
        // flood the output.
        ASSERT_EQ(peer->Message(2 + i), wanted[i]) << i;
    }
}

TEST_F(SocketIoTest, EmitsWhileDisconnectedAreBufferedAndATimedOutOneIsDropped) {
    StartServer();
    auto& client = MakeClient();
    std::optional<net::SocketIoAckReply> kept;
    std::optional<net::SocketIoAckReply> dropped;
    client.Emit("count", Json::array({1}), [&](const net::SocketIoAckReply& r) { kept = r; });
    // Times out while nothing is connected yet, so the emit has to be taken out of the buffer and
    // not just have its callback run.
    client.Emit("count", Json::array({2}), [&](const net::SocketIoAckReply& r) { dropped = r; }, 100ms);
    client.Emit("count", Json::array({3}));
    // Pumping is what lets the timeout callback run here. The emit before it has no such short
    // limit and must still be pending afterwards.
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return dropped.has_value(); }));
    EXPECT_FALSE(dropped->ok);
    EXPECT_EQ(dropped->error, "timeout");
    EXPECT_FALSE(kept.has_value());

    client.Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return kept.has_value(); }));
    EXPECT_TRUE(kept->ok);
    EXPECT_EQ(kept->args, Json::array({1}));
    // The third emit has no callback, so its arrival can only be seen in what the server recorded.
    ASSERT_TRUE(WaitUntil([&] { return Counted() == 2; }));
    // Gives a wrongly kept second emit time to arrive before the list is compared.
    PumpFor(*loop_, 200ms);
    std::lock_guard lock(mutex_);
    EXPECT_EQ(counted_, (std::vector<Json>{Json::array({1}), Json::array({3})})) << "the timed-out emit must never land";
}

TEST_F(SocketIoTest, ServerAcknowledgementsArriveOrTimeOut) {
    StartServer();
    auto& client = MakeClient();
    // The array passed to `ack` becomes the argument list of the reply. No handler is registered
    // for "ignored", so that emit gets no answer and runs into the server's 150 ms limit.
    client.On("answered", [](const Json& args, const net::SocketIoAck& ack) { ack(Json::array({"got", args[0]})); });
    client.Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return connects_ == 1; }));
    client.Emit("poke", Json::array({5}));
    ASSERT_TRUE(PumpUntil(*loop_, [&] {
        std::lock_guard lock(mutex_);
        return serverReplies_.size() == 2;
    }));
    // Longer than the 150 ms limit, so a timeout firing for the emit that was already answered
    // would appear as a third reply.
    PumpFor(*loop_, 200ms);
    std::lock_guard lock(mutex_);
    ASSERT_EQ(serverReplies_.size(), 2u) << "each server callback runs once";
    // The answered emit finishes first, as the other one can only finish when its time is up.
    EXPECT_TRUE(serverReplies_[0].ok) << serverReplies_[0].error;
    EXPECT_EQ(serverReplies_[0].args, Json::array({"got", 5}));
    EXPECT_FALSE(serverReplies_[1].ok);
    EXPECT_EQ(serverReplies_[1].error, "timeout");
}

TEST_F(SocketIoTest, SeveralHandlersPerEventRunInOrderAndCanBeRemoved) {
    StartServer();
    auto& client = MakeClient();
    std::vector<std::string> calls;
    // The returned value identifies this one handler; passing it to `Off` below removes it and
    // leaves the second in place.
    const auto first = client.On("news", [&](const Json& args, const net::SocketIoAck&) {
        calls.push_back("first " + args[0].get<std::string>());
    });
    client.On("news", [&](const Json& args, const net::SocketIoAck&) {
        calls.push_back("second " + args[0].get<std::string>());
    });
    client.Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return connects_ == 1; }));
    bool acked = false;
    client.Emit("news", Json::array({"a"}), [&](const net::SocketIoAckReply&) { acked = true; });
    // Waits for both conditions, as the event and the acknowledgement are separate frames, each
    // with its own callback.
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return acked && calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"first a", "second a"}));

    client.Off("news", first);
    acked = false;
    client.Emit("news", Json::array({"b"}), [&](const net::SocketIoAckReply&) { acked = true; });
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return acked && calls.size() == 3; }));
    EXPECT_EQ(calls.back(), "second b");

    client.AllOff();
    // With the event handlers removed the acknowledgement must still arrive, since it belongs to
    // the emit. It also marks the point where the echo has been sent, and the short pump after it
    // catches a late handler call.
    acked = false;
    client.Emit("news", Json::array({"c"}), [&](const net::SocketIoAckReply&) { acked = true; });
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return acked; }));
    PumpFor(*loop_, 50ms);
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(SocketIoTest, ThousandAcknowledgedEmitsAcrossAServerRestartEachCallBackOnce) {
    StartServer();
    auto& client = MakeClient();
    client.Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return connects_ == 1; }));
    // Client callbacks are expected on the thread that pumps `loop_`, which is the one running
    // this test.
    const auto loopThread = std::this_thread::get_id();
    constexpr int kEmits = 1000;
    // One counter per emit, so a callback that runs twice cannot hide one that never ran, as it
    // could in a single total.
    std::vector<int> calls(kEmits, 0);
    int ok = 0;
    int failed = 0;
    bool wrongThread = false;
    for (int i = 0; i < kEmits; ++i) {
        client.Emit("count", Json::array({i}), [&, i](const net::SocketIoAckReply& reply) {
            ++calls[i];
            (reply.ok ? ok : failed)++;
            wrongThread |= std::this_thread::get_id() != loopThread;
            if (reply.ok) {
                EXPECT_EQ(reply.args, Json::array({i}));
            }
        }, 3s);
        // Reached once, at i = 500, with 501 emits issued. Waiting for 50 successes first makes
        // sure the restart hits a connection that is in use.
        if (i == kEmits / 2) {
            // Restart while part of the first half is still in flight.
            ASSERT_TRUE(PumpUntil(*loop_, [&] { return ok >= 50; }));
            // Saved and reused because the client keeps the address it was created with and could
            // not find a server on a new port.
            const auto port = port_;
            StopServer();
            StartServer(port);
        }
        // Handles replies now and then during the loop, so that emitting and receiving overlap
        // instead of running one after the other.
        if (i % 50 == 0) {
            loop_->Drain();
        }
    }
    // Each emit has its own 3 s limit, so within 8 s every one should have been answered or have
    // failed. How many fail depends on timing, so only the sum is checked.
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return ok + failed == kEmits; }, 8s))
        << "only " << ok + failed << " of " << kEmits << " callbacks ran";
    EXPECT_FALSE(wrongThread);
    EXPECT_GT(ok, 0);
    for (int i = 0; i < kEmits; ++i) {
        EXPECT_EQ(calls[i], 1) << "emit " << i;
    }
    // One connection before the restart and one after it. The further emit then shows that the new
    // connection carries traffic both ways.
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return connects_ == 2; }));
    std::optional<net::SocketIoAckReply> after;
    client.Emit("count", Json::array({-1}), [&](const net::SocketIoAckReply& reply) { after = reply; });
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return after.has_value(); }));
    EXPECT_TRUE(after->ok) << after->error;
    // The counters are compared once more after a pause, to catch a second callback from a late
    // reply or timeout.
    PumpFor(*loop_, 100ms);
    for (int i = 0; i < kEmits; ++i) {
        EXPECT_EQ(calls[i], 1) << "emit " << i << " called back again";
    }

    // Nothing runs once the client is gone, not even pending acknowledgements.
    int late = 0;
    for (int i = 0; i < 50; ++i) {
        client.Emit("count", Json::array({i}), [&](const net::SocketIoAckReply&) { ++late; }, 100ms);
    }
    // Destroys the client right after 50 emits whose 100 ms limits are still running. Pumping for
    // 300 ms goes well past them, so a callback that survived the client would raise `late`.
    client_.reset();
    PumpFor(*loop_, 300ms);
    EXPECT_EQ(late, 0);
}

TEST_F(SocketIoTest, MalformedPacketsCloseTheConnectionAndTheServerGoesOn) {
    // Set before the start. The last case sends a little over 100 KiB, which is above this limit.
    options_.maxPayload = 64 * 1024;
    StartServer();
    // `joinFirst` is off where the frame is itself the join request under test; the others need a
    // joined peer, so that the frame and not the missing join is what gets refused.
    struct Case {
        std::string frame;
        bool binary = false;
        bool joinFirst = true;
    };
    // Covers several layers: packet types that do not exist or are empty, events without a string
    // as their name, broken or deeply nested JSON, a reserved event name, binary data, and packets
    // that are valid only in the other direction.
    const std::vector<Case> cases = {
        {"9"},
        {""},
        {"4"},
        {"4x"},
        {"42[1]"},
        {"42{\"a\":1}"},
        {"42[\"a\""},
        {"42[\"connect\"]"},
        {"451-[\"a\",{\"_placeholder\":true,\"num\":0}]"},
        {"43999999999999999999[]"},
        {"4" + std::string(40, '[')},
        {std::string("\x04\x01\x02", 3), true},
        {"2"},  // a ping from the client: wrong direction in this protocol
        {"40[]", false, false},
        {"41{}"},
        {"4" + std::string(100 * 1024, 'x')},  // above the payload limit
    };
    for (const auto& c : cases) {
        // Cut to 40 characters so the oversized frame does not fill the output of a failed check.
        SCOPED_TRACE(c.frame.substr(0, 40));
        base::LogCapture capture;
        auto peer = RawPeer::Connect(io_, EngineUrl());
        ASSERT_TRUE(peer->WaitOpen());
        ASSERT_TRUE(peer->ws) << peer->error;
        ASSERT_TRUE(peer->WaitMessages(1));
        // The handshake is Engine.IO packet 0 followed by JSON. Only the first 8 characters are
        // compared, as the session id in it differs per connection.
        EXPECT_EQ(peer->Message(0).substr(0, 8), "0{\"maxPa");
        if (c.joinFirst) {
            peer->Send("40");
            ASSERT_TRUE(peer->WaitMessages(2));
            EXPECT_EQ(peer->Message(1).substr(0, 9), "40{\"sid\":");
        }
        peer->Send(c.frame, c.binary);
        // A non-fatal check, so the remaining frames are still tried when one connection stays
        // open.
        EXPECT_TRUE(peer->WaitClosed()) << "connection left open";
    }
    // Still serving.
    auto& client = MakeClient();
    client.Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return connects_ == 1; }));
}

// Sends randomly edited packets one at a time, each followed by two probes: the first shows that
// the server still reacts, the second whether the peer is still in the main namespace. A
// connection that was closed or has left the namespace is replaced in the next round.
TEST_F(SocketIoTest, MutatedFramesNeverCrashOrHangTheServer) {
    options_.handshakeBurst = 1000;  // this test reconnects often
    StartServer();
    const std::vector<std::string> seeds = {
        "40", "40/nope,", "40{\"token\":\"x\"}", "42[\"count\",1]", "425[\"count\",{\"Data\":\"x\"}]",
        "43[]", "437[1]", "41", "451-[\"a\",{\"_placeholder\":true,\"num\":0}]", "3", "2", "1", "6",
        "42/other,[\"count\"]", "44{\"message\":\"m\"}",
    };
    // A fixed start value makes the run repeatable: the same frames are built each time, so a
    // failing one can be produced again.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        // A linear congruential generator on 32 bits, where unsigned overflow wraps by definition.
        // The low 8 bits are dropped because with a power-of-two modulus they repeat after short
        // periods, and the results are used with small remainders.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::shared_ptr<RawPeer> peer;
    int sent = 0;
    for (int round = 0; round < 200; ++round) {
        // True for the first round and after the previous round dropped the peer; otherwise the
        // close flag decides.
        bool closed = !peer;
        if (peer && !closed) {
            std::lock_guard lock(peer->mutex);
            closed = peer->closed.has_value();
        }
        if (closed) {
            peer = RawPeer::Connect(io_, EngineUrl());
            ASSERT_TRUE(peer->WaitOpen());
            ASSERT_TRUE(peer->ws) << "server stopped answering after " << sent << " frames: " << peer->error;
            peer->Send("40");
            ASSERT_TRUE(peer->WaitMessages(2)) << "namespace not joined";
        }
        std::string frame = seeds[next() % seeds.size()];
        // 0 to 3 edits, so some frames go out unchanged and valid ones stay in the mix.
        const int edits = static_cast<int>(next() % 4);
        // Deletions can empty the frame, and the remainder by its size below would then divide by
        // zero.
        for (int e = 0; e < edits && !frame.empty(); ++e) {
            const auto at = next() % frame.size();
            switch (next() % 3) {
                // Keeps the replacement within 7 bits, so edits do not produce invalid UTF-8 in a
                // text frame.
                case 0: frame[at] = static_cast<char>(next() & 0x7f); break;
                case 1: frame.erase(at, 1); break;
                // The literal has 18 characters, so the index runs from 0 to 17 and never reaches
                // its terminating zero. They are the characters that shape a packet: brackets,
                // quotes, separators, digits and the namespace slash.
                default: frame.insert(at, 1, "[]{}\",:0123456789/"[next() % 18]); break;
            }
        }
        peer->Send(frame);
        ++sent;
        // Each frame is handled before the next: a CONNECT to an unknown namespace is always
        // answered at once, unless the connection closed.
        const std::string marker = std::to_string(100000 + round);
        // Counts a closed connection as answered, since closing is an accepted reaction to a bad
        // frame. The whole list is searched because replies to the edited frame may come before
        // the one looked for.
        const auto answered = [&](const std::string& prefix, std::chrono::milliseconds limit) {
            return WaitUntil([&] {
                std::lock_guard lock(peer->mutex);
                if (peer->closed) {
                    return true;
                }
                for (const auto& message : peer->messages) {
                    if (message.rfind(prefix, 0) == 0) {
                        return true;
                    }
                }
                return false;
            }, limit);
        };
        peer->Send("40/nope" + marker + ",");
        ASSERT_TRUE(answered("44/nope" + marker + ",", 3s)) << "no answer and no close after: " << frame;
        // A frame that left the namespace: start over on a fresh connection.
        peer->Send("42" + marker + "[\"count\",0]");
        // In round 0 the probe is \"42100000[...]\" and its answer starts with \"43100000\".
        // Without one the peer is probably out of the namespace, as after an unedited \"41\", and
        // is dropped so the next round joins anew.
        if (!answered("43" + marker, 50ms)) {
            peer.reset();
        }
    }
    // Still serving after all that.
    auto& client = MakeClient();
    client.Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return connects_ == 1; }));
}

TEST_F(SocketIoTest, UnknownNamespaceAndUnknownAckAreAnsweredWithoutClosing) {
    StartServer();
    auto peer = RawPeer::Connect(io_, EngineUrl());
    ASSERT_TRUE(peer->WaitOpen());
    ASSERT_TRUE(peer->ws) << peer->error;
    ASSERT_TRUE(peer->WaitMessages(1));
    peer->Send("40/nope,");
    ASSERT_TRUE(peer->WaitMessages(2));
    // Type 4 in the second digit is a connect error. It concerns that namespace alone, which the
    // successful join of the main one on the same connection then shows.
    EXPECT_EQ(peer->Message(1), R"(44/nope,{"message":"Invalid namespace"})");
    peer->Send("40");
    ASSERT_TRUE(peer->WaitMessages(3));
    peer->Send("43777[]");                  // nobody waits for 777: ignored
    peer->Send("43[]");                     // an acknowledgement without an id: ignored
    peer->Send("42/other,[\"count\",1]");   // namespace not joined: ignored
    peer->Send("425[\"count\",7]");
    ASSERT_TRUE(peer->WaitMessages(4));
    // Being message 3, directly after the join answer, this also proves that the three ignored
    // packets before it produced no reply.
    EXPECT_EQ(peer->Message(3), "435[7]");
    // One entry, from the main namespace; the \"count\" sent to /other never reached the handler.
    EXPECT_EQ(Counted(), 1u);
    std::lock_guard lock(peer->mutex);
    EXPECT_FALSE(peer->closed.has_value());
}

TEST_F(SocketIoTest, EveryFormOfAnAcknowledgementIsAnsweredOnceAsItsArgumentList) {
    options_.pingInterval = std::chrono::hours(1);  // no heartbeat among the counted frames
    // Builds the server by hand instead of calling `StartServer`, so that only the \"form\"
    // handler below is set up.
    listener_ = std::make_unique<net::HttpListener>(io_);
    server_ = std::make_unique<net::SocketIoServer>(io_, logic_.MakeExecutor(), options_);
    server_->OnConnection([](const net::SocketIoSocketPtr& socket) {
        socket->On("form", [](const Json& args, const net::SocketIoAck& ack) {
            // The first argument selects how the handler answers. The second, an object, is there
            // for \"own\" to send back.
            const std::string form = args.at(0).get<std::string>();
            Json list = Json::array({"x", 2});
            if (form == "own") {
                ack(args);  // the handler's own arguments, answered without a copy
            } else if (form == "lvalue") {
                ack(list);
            } else if (form == "rvalue") {
                ack(std::move(list));
            } else if (form == "scalar") {
                // A value that is not an array is sent as the only element of the list: 5 becomes
                // [5], and the object below becomes [{\"k\":\"v\"}]. A null value gives an empty
                // list, the same as no argument.
                ack(Json(5));
            } else if (form == "object") {
                const Json object = {{"k", "v"}};
                ack(object);
            } else if (form == "null") {
                ack(Json());
            } else if (form == "none") {
                ack();
            }
            ack(Json::array({"second"}));  // only the first answer is sent
            // The limit of one answer must hold across copies of the callback too, not just for
            // the object the handler was given.
            const net::SocketIoAck copy = ack;
            copy(Json::array({"third"}));
        });
    });
    server_->Mount(*listener_);
    ASSERT_TRUE(listener_->Listen("127.0.0.1", 0));
    port_ = listener_->Port();

    auto peer = JoinedPeer();
    ASSERT_TRUE(peer);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"own", R"(431["own",{"a":[1]}])"}, {"lvalue", R"(432["x",2])"}, {"rvalue", R"(433["x",2])"},
        {"scalar", "434[5]"},           {"object", R"(435[{"k":"v"}])"}, {"null", "436[]"},
        {"none", "437[]"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The ids run from 1 to 7, matching the digit after \"43\" in the expected answers.
        peer->Send("42" + std::to_string(i + 1) + R"(["form",")" + cases[i].first + R"(",{"a":[1]}])");
    }
    ASSERT_TRUE(peer->WaitMessages(2 + cases.size()));
    // The last event's answer came after all the others', so any second answer would be in.
    peer->Send(R"(429["form","none"])");
    ASSERT_TRUE(peer->WaitMessages(3 + cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(peer->Message(2 + i), cases[i].second) << cases[i].first;
    }
    EXPECT_EQ(peer->Message(2 + cases.size()), "439[]");
    std::lock_guard lock(peer->mutex);
    // Two frames from joining, seven answers and the last one make 10. A second or third answer to
    // one of the requests would raise the count.
    EXPECT_EQ(peer->messages.size(), 3 + cases.size());
}

TEST_F(SocketIoTest, HeartbeatAndJoinDeadlinesCloseSilentPeers) {
    // Short deadlines keep the test quick. A peer silent after joining should go after roughly 200
    // ms, one that never joins after about 300 ms.
    options_.pingInterval = 100ms;
    options_.pingTimeout = 100ms;
    options_.connectTimeout = 300ms;
    StartServer();

    auto silent = RawPeer::Connect(io_, EngineUrl());
    ASSERT_TRUE(silent->WaitOpen());
    silent->Send("40");
    ASSERT_TRUE(silent->WaitClosed(1s)) << "a peer that never answers pings must be dropped";
    // Follows the handshake and join answer: the server did send a ping before giving up on the
    // peer.
    EXPECT_EQ(silent->Message(2), "2");

    auto idle = RawPeer::Connect(io_, EngineUrl());
    {
        std::lock_guard lock(idle->mutex);
        // Answering pings rules out the heartbeat as the cause, leaving the missing join as the
        // reason for the close.
        idle->answerPings = true;
    }
    ASSERT_TRUE(idle->WaitOpen());
    ASSERT_TRUE(idle->WaitClosed(1500ms)) << "a peer that joins no namespace must be dropped";

    auto alive = RawPeer::Connect(io_, EngineUrl());
    {
        std::lock_guard lock(alive->mutex);
        alive->answerPings = true;
    }
    ASSERT_TRUE(alive->WaitOpen());
    alive->Send("40");
    // Spans several ping rounds and more than twice the join deadline, so either limit applied
    // wrongly would have closed the connection by now.
    std::this_thread::sleep_for(700ms);
    std::lock_guard lock(alive->mutex);
    EXPECT_FALSE(alive->closed.has_value()) << "a peer answering pings stays";
}

TEST_F(SocketIoTest, HandshakesAreCheckedAndRateLimited) {
    // Two handshakes at once, then one per 100 s at the rate below, so the allowance does not
    // refill noticeably while the test runs.
    options_.handshakeBurst = 2;
    options_.handshakesPerSecond = 0.01;
    StartServer();
    const auto base = "ws://127.0.0.1:" + std::to_string(port_) + "/socket.io/";
    const std::vector<std::pair<std::string, std::string>> refused = {
        {base + "?EIO=3&transport=websocket", "HTTP 400"},
        {base + "?EIO=4&transport=polling", "HTTP 400"},
        {base + "?EIO=4&transport=websocket&sid=abc", "HTTP 400"},
        {"ws://127.0.0.1:" + std::to_string(port_) + "/other/", "HTTP 404"},
    };
    // Refused requests must not use up the allowance: the two good handshakes further down still
    // have to succeed after all of these.
    for (const auto& [url, expected] : refused) {
        auto peer = RawPeer::Connect(io_, url);
        ASSERT_TRUE(peer->WaitOpen());
        EXPECT_FALSE(peer->ws) << url;
        EXPECT_NE(peer->error.find(expected), std::string::npos) << url << ": " << peer->error;
    }
    // Plain HTTP at the mount point names the missing transport, as the reference server does.
    {
        // Speaks HTTP over a plain blocking socket, because the check needs the response body and
        // not just the error a WebSocket attempt reports.
        boost::asio::io_context context;
        boost::asio::ip::tcp::socket socket(context);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), port_});
        // `Connection: close` makes the server end the stream after its response, which is what
        // ends the read loop below.
        const std::string request = "GET /socket.io/?EIO=4&transport=polling HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        boost::asio::write(socket, boost::asio::buffer(request));
        std::string response;
        boost::system::error_code ec;
        char chunk[1024];
        // Goes on while bytes arrive or no error is set. At the end of the stream `read_some`
        // returns 0 with an error, which stops the loop; bytes that came along with an error are
        // appended before the break.
        for (std::size_t n; (n = socket.read_some(boost::asio::buffer(chunk), ec)) > 0 || !ec;) {
            response.append(chunk, n);
            if (ec) break;
        }
        EXPECT_EQ(response.substr(0, 12), "HTTP/1.1 400");
        EXPECT_NE(response.find(R"({"code":0,"message":"Transport unknown"})"), std::string::npos) << response;
    }
    auto first = RawPeer::Connect(io_, EngineUrl());
    auto second = RawPeer::Connect(io_, EngineUrl());
    ASSERT_TRUE(first->WaitOpen());
    ASSERT_TRUE(second->WaitOpen());
    EXPECT_TRUE(first->ws && second->ws);
    // The third handshake finds the allowance of two used up and is refused with 429.
    auto third = RawPeer::Connect(io_, EngineUrl());
    ASSERT_TRUE(third->WaitOpen());
    EXPECT_FALSE(third->ws);
    EXPECT_NE(third->error.find("HTTP 429"), std::string::npos) << third->error;
}

TEST_F(SocketIoTest, ServerStopDisconnectsClientsWhichThenRetry) {
    StartServer();
    auto& client = MakeClient();
    client.Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return connects_ == 1; }));
    std::vector<std::string> errors;
    // Added before the server stops, so the first failed attempt to reconnect is not missed.
    client.On("error", [&](const Json& args, const net::SocketIoAck&) { errors.push_back(args[0].get<std::string>()); });
    StopServer();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return disconnects_ == 1; }));
    // Nothing listens on the port any more, so the attempt made after the 200 ms delay fails and
    // raises the event.
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return !errors.empty(); })) << "a failed attempt raises \"error\"";
    EXPECT_TRUE(client.IsReconnecting());
    // Called while the client is between attempts: closing has to end the retrying as well, not
    // only an open connection.
    client.Close();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return client.State() == net::SocketIoState::Closed; }));
}

}  // namespace

namespace {

TEST_F(SocketIoTest, AnAsynchronousCheckDecidesTheJoinAndARefusalStopsTheClient) {
    StartServer();
    // The verdict comes later and from another thread, as a database look-up's would.
    std::vector<std::thread> checks;
    server_->UseAsync("/", [&checks](const net::SocketIoSocketPtr& socket, const net::SocketIoServer::JoinVerdict& verdict) {
        const bool good = socket->Auth().value("Key", std::string()) == "good";
        // `verdict` is captured by value because the thread uses it after the check has returned.
        checks.emplace_back([good, verdict] {
            std::this_thread::sleep_for(50ms);
            if (good) verdict(std::nullopt);
            else verdict(Json{{"StatusCode", 401}, {"Message", "Session expired."}});
            verdict(std::nullopt);  // a second verdict is ignored
        });
    });
    net::SocketIoClient::Options options;
    options.auth = Json{{"Key", "bad"}};
    auto& client = MakeClient(options);
    std::vector<Json> refusals;
    int errors = 0;
    client.On("connect_error", [&](const Json& args, const net::SocketIoAck&) { refusals.push_back(args); });
    client.On("error", [&](const Json&, const net::SocketIoAck&) { ++errors; });
    client.Emit("count", Json::array({1}));  // buffered: never heard by a refused connection
    client.Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return !refusals.empty(); }));
    ASSERT_EQ(refusals[0].size(), 1u);
    EXPECT_EQ(refusals[0][0], (Json{{"StatusCode", 401}, {"Message", "Session expired."}}));
    // The delay set in `MakeClient` is 200 ms, so a client that kept trying would have been
    // refused again by now.
    PumpFor(*loop_, 600ms);  // three reconnect delays
    EXPECT_EQ(refusals.size(), 1u) << "a refused client does not try again";
    EXPECT_EQ(errors, 0) << "a refusal is not a network error";
    EXPECT_EQ(connects_, 0);
    EXPECT_EQ(client.State(), net::SocketIoState::Closed);
    EXPECT_EQ(Counted(), 0u);

    // The proof the next attempt carries is the one set last.
    client.SetAuth(Json{{"Key", "good"}});
    client.Connect();
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return connects_ == 1; }));
    ASSERT_TRUE(PumpUntil(*loop_, [&] { return Counted() == 1; })) << "the buffered emit goes out once admitted";
    client_.reset();
    // Each of the two attempts started a thread. They must be joined before the vector goes away,
    // since destroying a joinable `std::thread` terminates the program.
    for (auto& check : checks) check.join();
}

}  // namespace
