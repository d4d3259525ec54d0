/*
 * Checks the server's transport from the smallest parts up: form fields, bundle addresses and
 * sealed envelopes first, then a real host on a loopback port. The host tests share a fixture that
 * starts the server, registers guests over HTTP and connects them with the user id and login token
 * they got back. Client callbacks are queued on one executor, which the test thread runs while it
 * waits, so a result is there to read only after a RunUntil. On top of this the tests pin
 * refusals, the order of acknowledgements and pushes, and what Stop does to open sockets.
 */
#include "ServerFixture.h"

#include "transport/BundleStore.h"
#include "transport/Envelopes.h"

#include <gameserver/ServerHost.h>

#include <net/HttpClient.h>
#include <net/IoThread.h>
#include <net/SocketIoClient.h>
#include <net/WebSocket.h>

#include <base/Envelope.h>

#include <sf_test/WaitingExecutor.h>

#include <condition_variable>
#include <deque>

namespace gameserver::test {
namespace {

using namespace std::chrono_literals;

// A field that is present but empty gives an empty string and a missing one gives nullopt, so
// "Data=" and bare "Data" must come out differently from "Other=1".
TEST(TransportForm, ReadsTheDataFieldAndRestoresUnescapedPlus) {
    struct Case {
        const char* body;
        std::optional<std::string> data;
    };
    const Case cases[] = {
        {"Data=abc", "abc"},
        {"Data=a%2Bb%2F%3D%3D", "a+b/=="},          // escaped as a form encoder should
        {"Data=a+b", "a b"},                        // "+" left raw reads as a blank...
        {"x=1&Data=q%3D&Data=second", "q="},        // the first field of that name wins
        {"Data=", ""},
        {"Data", ""},
        {"Other=1", std::nullopt},
        {"", std::nullopt},
        {"Data=%zz%4", "%zz%4"},                    // broken escapes stay as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(transport::FormField(c.body, "Data"), c.data);
    }
    // Base64 has no blank in its alphabet, so a blank in such a value can only be a plus that form
    // decoding turned. On ordinary text the same step would spoil real blanks.
    EXPECT_EQ(transport::RestorePlus("a b c"), "a+b+c");  // ...and goes back to "+" in Base64
}

// The refused rows cover a wrong number of parts, empty ones, a leading dot, and blanks, percent
// signs or backslashes. Dots, dashes and underscores inside a part stay allowed, as "Map-2.v1"
// shows.
TEST(TransportBundles, AcceptsOnlyPlainAddressParts) {
    struct Case {
        const char* rest;
        bool ok;
    };
    const Case cases[] = {
        {"level_7/0/h7", true},
        {"Map-2.v1/0/0a1b2c", true},
        {"level_7/0", false},
        {"level_7/0/h7/extra", false},
        {"level_7//h7", false},
        {"../0/h7", false},
        {"./0/h7", false},
        {".hidden/0/h7", false},
        {"level_7/0/..", false},
        {"level_7/x/h7", false},          // the device type is a number
        {"level 7/0/h7", false},
        {"level%2F7/0/h7", false},
        {"lev\\el/0/h7", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        EXPECT_EQ(transport::ParseBundleAddress(c.rest).has_value(), c.ok);
    }
    EXPECT_FALSE(transport::ParseBundleAddress(std::string(129, 'a') + "/0/h").has_value());
    const auto parsed = transport::ParseBundleAddress("level_7/0/h7");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->bundleId, "level_7");
    EXPECT_EQ(parsed->deviceType, "0");
    EXPECT_EQ(parsed->hash, "h7");
}

TEST(TransportEnvelopes, SealedRepliesArePureAsciiAndOpenAgain) {
    const base::TextCipher cipher("transport-test-key");
    const Json reply{{"StatusCode", 200}, {"Message", "Zo\u00eb \U0001F4AC"}, {"Content", Json::object()}};
    const Json sealed = transport::SealEnvelope(reply, cipher);
    const std::optional<std::string> text = cipher.Decrypt(sealed["Data"].get<std::string>());
    ASSERT_TRUE(text);
    // Keys must keep the order they were put in. U+00EB becomes one escape; U+1F4AC lies above
    // U+FFFF and needs a surrogate pair: 0x1F4AC - 0x10000 = 0xF4AC, whose upper ten bits 0x3D
    // give d83d and lower ten bits 0xAC give dcac. The raw string keeps the backslashes literal.
    EXPECT_EQ(*text, R"({"StatusCode":200,"Message":"Zo\u00eb \ud83d\udcac","Content":{}})");
    std::string why;
    EXPECT_EQ(transport::OpenEnvelope(sealed, cipher, why), reply);
    EXPECT_FALSE(transport::OpenEnvelope(Json{{"Data", "garbage"}}, cipher, why).has_value());
    EXPECT_FALSE(why.empty());
}

/// Socket callbacks land here; the test thread runs them while it waits.
using Loop = sf_test::WaitingExecutor;

/// The host in this process: its own I/O and logic threads, a temp data folder.
class TransportHost : public ::testing::Test {
protected:
    // A fatal assertion here skips the test body but still runs TearDown, which is why TearDown
    // checks host_ before stopping it.
    void SetUp() override {
        ServerHost::Options options;
        options.settings = TestSettings(dir_.Path());
        options.settings.bundlesDir = dir_.Path() + "/bundles";
        std::string error;
        host_ = ServerHost::Start(std::move(options), error);
        ASSERT_TRUE(host_) << error;
        url_ = "http://127.0.0.1:" + std::to_string(host_->Port());
    }
    // The client goes first, so the host stops without this connection. Tests that stopped the
    // host themselves get here too, so a repeated Stop() must still return true.
    void TearDown() override {
        client_.reset();
        if (host_) {
            EXPECT_TRUE(host_->Stop());
        }
    }
    // Sends one event over the current client, so Connect must have run before, and returns the
    // decoded acknowledgement. The ids are overwritten with user "-1" and device "dev", so
    // requests sent through here name someone other than the connected guest; the 401 checks rely
    // on that. A failed or empty acknowledgement, or a wait that gives up, yields a null Json.
    Json Ask(const std::string& event, Json payload) {
        payload["UserId"] = "-1";
        payload["DeviceId"] = "dev";
        // Shared, because an acknowledgement can come after the wait has given up; the callback
        // then writes to memory it co-owns instead of a stack slot that is gone.
        auto answer = std::make_shared<std::optional<Json>>();
        client_->Emit(event, net::sio::Json(base::Envelope::Wrap(payload, base::EnvelopeForm::Socket, &cipher_)),
                      [this, answer](const net::SocketIoAckReply& reply) {
                          *answer = reply.ok && !reply.args.empty()
                                        ? base::Envelope::UnwrapChecked(Json(reply.args[0]), &cipher_).content
                                        : Json();
                      });
        loop_->RunUntil([&] { return answer->has_value(); });
        return answer->value_or(Json());
    }
    /// A guest registered over the web: its user id and login token.
    std::pair<std::string, std::string> Register(const std::string& device) {
        net::HttpClient http;
        const Json registration{{"Name", "Orderly"}, {"LoginType", 0}, {"SocialId", device},
                                {"ProfileImageType", 0}, {"ProfileImage", "profileImage0"},
                                {"ProfileImageFrame", "profileFrame0"}, {"DeviceType", 0}, {"DeviceId", device},
                                {"PlayerData", Json::object()}};
        auto content = std::make_shared<std::optional<Json>>();
        http.PostForm(url_ + "/api/auth/register",
                      {{"Data", base::Envelope::Wrap(registration, base::EnvelopeForm::Web, &cipher_)["Data"].get<std::string>()}},
                      {{"APIKEY", ServerSettings{}.apiKey}}, loop_, [this, content](net::HttpResult result) {
                          // A body that is not JSON or does not open ends as an empty object, so
                          // the caller sees the failure as an empty user id.
                          const auto opened =
                              base::Envelope::UnwrapChecked(base::json::TryParse(result.body).value_or(Json()), &cipher_);
                          *content = opened.Ok() ? opened.content.value("Content", Json::object()) : Json::object();
                      });
        loop_->RunUntil([&] { return content->has_value(); });
        const Json got = content->value_or(Json::object());
        return {got.value("UserId", std::string()), got.value("LoginToken", std::string())};
    }
    /// Connects with `auth` as the CONNECT payload; the refusal's data when the server refused.
    std::optional<Json> Connect(const Json& auth) {
        net::SocketIoClient::Options options;
        // Otherwise a refused client could go on trying, and a test that looks at one outcome
        // would see later attempts as well.
        options.reconnection = false;
        options.rttProbeInterval = 0ms;
        options.auth = auth;
        client_ = std::make_unique<net::SocketIoClient>(io_, url_, options, loop_);
        auto connected = std::make_shared<bool>(false);
        auto refused = std::make_shared<std::optional<Json>>();
        // Both handlers are set before Connect() so that neither outcome is missed. A refusal
        // without data is stored as a null Json, which still counts because the optional is
        // filled.
        client_->On("connect", [connected](const net::sio::Json&, const net::SocketIoAck&) { *connected = true; });
        client_->On("connect_error", [refused](const net::sio::Json& args, const net::SocketIoAck&) {
            *refused = args.empty() ? Json() : Json(args[0]);
        });
        client_->Connect();
        EXPECT_TRUE(loop_->RunUntil([&] { return *connected || refused->has_value(); }));
        return *refused;
    }
    /// A registered guest's connection, bound by its proof.
    std::string ConnectGuest(const std::string& device) {
        // The device that registered must also connect, because a login token is refused from
        // another one. The checks are EXPECT, since ASSERT cannot be used in a function that
        // returns a value.
        const auto [userId, token] = Register(device);
        EXPECT_FALSE(userId.empty());
        EXPECT_FALSE(Connect(Json{{"UserId", userId}, {"DeviceId", device}, {"LoginToken", token}}).has_value());
        return userId;
    }

    // Members are destroyed from the bottom up: the client goes before the executor and the I/O
    // thread it was given, and the host before the temp folder it works in. Keep this order when
    // adding members.
    TempDir dir_;
    base::TextCipher cipher_{ServerSettings{}.apiKey};
    net::IoThread io_;
    std::shared_ptr<Loop> loop_ = std::make_shared<Loop>();
    std::unique_ptr<ServerHost> host_;
    std::unique_ptr<net::SocketIoClient> client_;
    std::string url_;
};

TEST_F(TransportHost, AConnectWithoutItsAccountsProofIsRefusedBeforeAnyEvent) {
    const auto [userId, token] = Register("dev_proof");
    ASSERT_FALSE(userId.empty());
    struct Case {
        const char* what;
        Json auth;
    };
    const Case cases[] = {
        {"no payload", Json()},
        {"ids without a token", Json{{"UserId", userId}, {"DeviceId", "dev_proof"}}},
        {"a wrong token", Json{{"UserId", userId}, {"DeviceId", "dev_proof"}, {"LoginToken", std::string(48, '3')}}},
        {"its token from another device", Json{{"UserId", userId}, {"DeviceId", "dev_other"}, {"LoginToken", token}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto refusal = Connect(c.auth);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->value("StatusCode", 0), 401);
        EXPECT_EQ(refusal->value("Message", std::string()), "Session expired. Please log in again.");
        // a refused client does not try again
        EXPECT_TRUE(loop_->RunUntil([&] { return client_->State() == net::SocketIoState::Closed; }));
    }
    // The same token still connects after the refusals, so failed attempts do not use it up.
    EXPECT_FALSE(Connect(Json{{"UserId", userId}, {"DeviceId", "dev_proof"}, {"LoginToken", token}}).has_value());
    EXPECT_TRUE(client_->IsConnected());
}

TEST_F(TransportHost, AcknowledgesEveryEventAndRefusesBrokenEnvelopes) {
    ConnectGuest("dev_acks");
    EXPECT_EQ(Ask("UPDATE_STATE", Json::object())["StatusCode"], 401);       // decoded, another user named
    EXPECT_EQ(Ask("CUSTOM_ROOM_LIST", Json::object())["StatusCode"], 401);   // served, another user named
    EXPECT_EQ(Ask("ON_UPDATE_STATE", Json::object())["StatusCode"], 404);    // a push name: never served
    EXPECT_EQ(Ask("ON_UPDATE_STATE", Json::object())["Message"], "Unknown request");
    // Sends the argument as it is, without the envelope that Ask adds, so that malformed ones
    // reach the server.
    auto raw = [&](const net::sio::Json& argument) {
        auto answer = std::make_shared<std::optional<Json>>();
        client_->Emit("UPDATE_STATE", argument, [this, answer](const net::SocketIoAckReply& reply) {
            *answer = reply.ok && !reply.args.empty()
                          ? base::Envelope::UnwrapChecked(Json(reply.args[0]), &cipher_).content
                          : Json();
        });
        loop_->RunUntil([&] { return answer->has_value(); });
        return answer->value_or(Json());
    };
    // Three ways to break an envelope: Data that does not decrypt, no Data at all, and an argument
    // that is no object. Each must still be acknowledged, so that a client is not left waiting.
    EXPECT_EQ(raw(net::sio::Json{{"Data", "not a cipher text"}})["StatusCode"], 400);
    EXPECT_EQ(raw(net::sio::Json{{"Other", "x"}})["StatusCode"], 400);
    EXPECT_EQ(raw(net::sio::Json("just text"))["StatusCode"], 400);
}

// Answers are sealed off the logic thread; what one connection is sent must still leave in the
// order the core made it: acknowledgements in arrival order, and a chat message echoed to its
// sender (pushed before the core answers) right before that request's acknowledgement.
TEST_F(TransportHost, AnswersAndPushesLeaveInTheOrderTheCoreMadeThem) {
    const auto userId = std::make_shared<std::optional<std::string>>(ConnectGuest("dev_order"));
    ASSERT_FALSE(userId->value().empty());

    // What reaches the client, in the order it arrives: "ack <i> <status>" or "push <text>".
    auto seen = std::make_shared<std::vector<std::string>>();
    // Registered before anything is sent, so no early push is missed. Pushes and acknowledgements
    // go into the same list, and their positions in it are what the test judges.
    client_->On("ON_RECEIVE_MESSAGE", [this, seen](const net::sio::Json& args, const net::SocketIoAck&) {
        const auto opened = base::Envelope::UnwrapChecked(args.empty() ? Json() : Json(args[0]), &cipher_);
        seen->push_back("push " + opened.content["SendData"]["MessageData"].value("messageText", std::string("?")));
    });
    // Sixty requests make twenty of each kind, sent without waiting in between. The kinds take
    // different paths, so answers sent as soon as each was ready could overtake one another.
    constexpr int kRequests = 60;
    for (int i = 0; i < kRequests; ++i) {
        Json payload;
        std::string event = "SEND_MESSAGE";
        switch (i % 3) {
        case 0:
            payload = Json{{"SendTo", 2}, {"SendToUsers", Json::array()},
                           {"SendData", {{"MessageType", 3}, {"MessageData", {{"messageText", "m" + std::to_string(i)}}}}}};
            break;
        case 1: event = "ON_UPDATE_STATE"; break;  // answered 404 at once, without storage
        default: event = "UPDATE_STATE"; break;    // answered after a storage round
        }
        payload["UserId"] = userId->value();
        payload["DeviceId"] = "dev_order";
        client_->Emit(event, net::sio::Json(base::Envelope::Wrap(payload, base::EnvelopeForm::Socket, &cipher_)),
                      [this, seen, i](const net::SocketIoAckReply& reply) {
                          const auto opened = base::Envelope::UnwrapChecked(
                              reply.ok && !reply.args.empty() ? Json(reply.args[0]) : Json(), &cipher_);
                          seen->push_back("ack " + std::to_string(i) + " " +
                                          std::to_string(opened.content.value("StatusCode", 0)));
                      });
    }
    // Only acknowledgements are counted, since a refused message causes no push. A push is due
    // before its own acknowledgement, so once all sixty are in, the pushes are in as well.
    ASSERT_TRUE(loop_->RunUntil([&] {
        return std::count_if(seen->begin(), seen->end(), [](const std::string& s) { return s.starts_with("ack"); }) ==
               kRequests;
    }));
    int next = 0;
    int delivered = 0;
    for (std::size_t k = 0; k < seen->size(); ++k) {
        const std::string& line = (*seen)[k];
        if (line.starts_with("push")) {
            // the acknowledgement of the message it echoes comes next
            ASSERT_LT(k + 1, seen->size()) << line;
            // For "push m3", substr(6) cuts off "push m" and leaves "3", so the next line must
            // begin with "ack 3 200". The next round then checks that line again as an
            // acknowledgement, which is where `next` advances.
            EXPECT_TRUE((*seen)[k + 1].starts_with("ack " + line.substr(6) + " 200")) << line << " then " << (*seen)[k + 1];
            ++delivered;
            continue;
        }
        // The blank after the number keeps "ack 1" from matching "ack 10".
        ASSERT_TRUE(line.starts_with("ack " + std::to_string(next) + " ")) << line << " where " << next << " was due";
        ++next;
    }
    EXPECT_GT(delivered, 0);  // the rate limit may refuse some, never all
}

TEST_F(TransportHost, StopClosesSocketsAsGoingAwayOnce) {
    ConnectGuest("dev_stop");
    // A bare WebSocket beside the fixture's client, because its close handler reports the close
    // code this test is about.
    auto closed = std::make_shared<std::optional<net::WebSocketClosed>>();
    auto socket = std::make_shared<std::shared_ptr<net::WebSocket>>();
    net::WebSocket::Handlers handlers;
    handlers.onClose = [closed](const net::WebSocketClosed& c) { *closed = c; };
    // The query asks for Engine.IO protocol 4 straight over WebSocket, with no polling phase
    // first.
    net::WebSocket::Connect(io_, "ws://127.0.0.1:" + std::to_string(host_->Port()) + "/socket.io/?EIO=4&transport=websocket",
                            {}, loop_, handlers,
                            [socket](std::shared_ptr<net::WebSocket> opened, std::string) { *socket = std::move(opened); });
    ASSERT_TRUE(loop_->RunUntil([&] { return *socket != nullptr; }));
    EXPECT_TRUE(host_->Stop());
    ASSERT_TRUE(loop_->RunUntil([&] { return closed->has_value(); }));
    EXPECT_EQ((*closed)->code, net::close_code::kGoingAway);
    EXPECT_TRUE(host_->Stop());  // idempotent
}

TEST_F(TransportHost, HealthAnswersFromTheLogicThread) {
    net::HttpClient http;
    auto answer = std::make_shared<std::optional<net::HttpResult>>();
    http.Get(url_ + "/health", {}, loop_, [answer](net::HttpResult r) { *answer = std::move(r); });
    ASSERT_TRUE(loop_->RunUntil([&] { return answer->has_value(); }));
    EXPECT_EQ((*answer)->status, 200);
    EXPECT_EQ((*answer)->body, "ok");
}

TEST_F(TransportHost, FurtherWebSocketRoutesMountBesideTheOthers) {
    // The room relay mounts this way: its own upgrades, its own close at stop.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    auto accepted = std::make_shared<std::vector<std::shared_ptr<net::WebSocket>>>();
    // The upgrade callback holds this thread by reference, so the host has to be stopped before
    // the thread leaves scope.
    net::IoThread relayIo;
    host_->RouteWebSocket(
        "/relay/",
        [&relayIo, accepted](net::WebSocketUpgrade upgrade) {
            net::WebSocket::Handlers echo;
            // The message handler is made before the socket exists, so it gets an empty slot that
            // the accept callback fills. The slot is weak because the socket holds its handlers; a
            // strong pointer would let the socket keep itself alive.
            auto self = std::make_shared<std::weak_ptr<net::WebSocket>>();
            echo.onMessage = [self](std::string message, bool) {
                if (auto socket = self->lock()) socket->Send("echo " + message);
            };
            net::WebSocket::Accept(relayIo, std::move(upgrade), {}, std::make_shared<base::InlineExecutor>(), echo,
                                   [self, accepted](std::shared_ptr<net::WebSocket> socket, std::string) {
                                       *self = socket;
                                       if (socket) accepted->push_back(std::move(socket));
                                   });
        },
        [stopped, accepted] {
            for (const auto& socket : *accepted) socket->Close(net::close_code::kGoingAway);
            *stopped = true;
        });
    auto reply = std::make_shared<std::optional<std::string>>();
    auto socket = std::make_shared<std::shared_ptr<net::WebSocket>>();
    auto closed = std::make_shared<std::optional<std::uint16_t>>();
    net::WebSocket::Handlers handlers;
    handlers.onMessage = [reply](std::string message, bool) { *reply = std::move(message); };
    handlers.onClose = [closed](const net::WebSocketClosed& c) { *closed = c.code; };
    net::WebSocket::Connect(io_, "ws://127.0.0.1:" + std::to_string(host_->Port()) + "/relay/room-1", {}, loop_, handlers,
                            [socket](std::shared_ptr<net::WebSocket> opened, std::string) { *socket = std::move(opened); });
    ASSERT_TRUE(loop_->RunUntil([&] { return *socket != nullptr; }));
    (*socket)->Send("ping");
    ASSERT_TRUE(loop_->RunUntil([&] { return reply->has_value(); }));
    EXPECT_EQ(**reply, "echo ping");
    // The flag is read right after Stop() with no wait in between, so the stop callback must have
    // finished by the time Stop() returns. The close reaches the client later, through loop_.
    EXPECT_TRUE(host_->Stop());
    EXPECT_TRUE(*stopped);
    ASSERT_TRUE(loop_->RunUntil([&] { return closed->has_value(); }));
    EXPECT_EQ(**closed, net::close_code::kGoingAway);
    // The route's callbacks share `accepted`, so without clearing it these sockets could outlive
    // relayIo, the thread they were accepted on.
    socket->reset();
    accepted->clear();
}

TEST(TransportStart, ReportsAPortInUse) {
    // Each host gets its own folder, so the port is the one thing the two starts contend for.
    TempDir first, second;
    ServerHost::Options options;
    options.settings = TestSettings(first.Path());
    std::string error;
    auto host = ServerHost::Start(options, error);
    ASSERT_TRUE(host) << error;
    options.settings = TestSettings(second.Path());
    options.settings.port = host->Port();
    EXPECT_FALSE(ServerHost::Start(options, error));
    EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
}

}  // namespace
}  // namespace gameserver::test
