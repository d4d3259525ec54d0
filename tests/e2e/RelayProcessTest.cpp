#include "E2eSupport.h"

#include <net/chat/ChatClient.h>
#include <net/room/RoomClient.h>
#include <net/room/WebSocketTransport.h>

#include <sf_test/RoomRecorder.h>

#include <gtest/gtest.h>

#include <csignal>

namespace e2e {
namespace {

using net::room::ObjectArray;
using net::room::Value;

std::int64_t Code(const Json& response) { return base::json::GetInt64(response, "StatusCode", -1); }

using RoomLog = sf_test::RoomRecorder;

struct RoomPeer {
    std::shared_ptr<RoomLog> log = std::make_shared<RoomLog>();
    std::unique_ptr<net::room::RoomClient> client;
    net::room::RoomClient* operator->() { return client.get(); }
};

class ChatLog final : public net::chat::ChatListener {
public:
    void OnConnected() override { lines.push_back("connected"); }
    void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                       const std::vector<net::chat::ChatMessage>& messages) override {
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const std::string* text = messages[i].Text();
            lines.push_back(std::string(messages[i].fromHistory ? "history " : "message ") + channel + " " + senders[i] +
                            " " + (text ? *text : std::string("?")));
        }
    }
    void OnSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) override {
        for (std::size_t i = 0; i < channels.size(); ++i) {
            lines.push_back("subscribed " + channels[i] + (results[i] ? " ok" : " refused"));
        }
    }
    void OnUserSubscribed(const std::string& channel, const std::string& user) override {
        lines.push_back("user subscribed " + channel + " " + user);
    }
    [[nodiscard]] bool Has(std::string_view line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::vector<std::string> lines;
};

/// The real server with its relay; players sign in as the client does (guest registration over
/// the web, "LOGIN" over the socket), then reach the relay on the same port.
class RelayProcessTest : public ServerFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start()) << "the server did not report listening:\n" << server_.Process().Output();
        url_ = "ws://127.0.0.1:" + std::to_string(server_.Port()) + "/relay";
    }

    static std::string TokenOf(const GameClient& player) { return player.relayTicket; }

    RoomPeer& Room(const std::string& token, const std::string& nickname) {
        auto peer = std::make_unique<RoomPeer>();
        net::room::RoomClientOptions options;
        const std::string target = url_;
        options.transports = net::room::WebSocketTransports(io_, [target](const std::string&) { return target; });
        peer->client = std::make_unique<net::room::RoomClient>(options);
        peer->client->AddCallbackTarget(peer->log);
        EXPECT_TRUE(peer->client->Connect({"squadfall", "1.0", "eu", token, nickname}));
        rooms_.push_back(std::move(peer));
        return *rooms_.back();
    }

    /// Services every room and chat client until `done`, within a bound of real time.
    bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& r : rooms_) {
                r->client->FlushOutgoing();
                r->client->Service();
            }
            for (auto& c : chats_) c->Service();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);  // the I/O threads work meanwhile
        }
        return done();
    }

    std::string url_;
    std::vector<std::unique_ptr<RoomPeer>> rooms_;
    std::vector<std::unique_ptr<net::chat::ChatClient>> chats_;
};

TEST_F(RelayProcessTest, SignedInPlayersShareARoomInRelayOrderAndHandOverTheMaster) {
    GameClient& alice = Player("e2e-relay-alice", "Alice");
    GameClient& bob = Player("e2e-relay-bob", "Bob");
    GameClient& carol = Player("e2e-relay-carol", "Carol");
    RoomPeer& a = Room(TokenOf(alice), "Alice");
    RoomPeer& b = Room(TokenOf(bob), "Bob");
    RoomPeer& c = Room(TokenOf(carol), "Carol");
    ASSERT_TRUE(Until([&] { return a->IsConnected() && b->IsConnected() && c->IsConnected(); }))
        << "the relay did not welcome signed-in players";
    // the relay names each client by its session, whatever it claims
    EXPECT_EQ(a->LocalPlayer().userId, alice.userId);

    net::room::RoomOptions options;
    options.publishUserIds = true;
    ASSERT_TRUE(a->CreateRoom("e2e-room", options));
    ASSERT_TRUE(Until([&] { return a->InRoom(); }));
    ASSERT_TRUE(b->JoinRoom("e2e-room"));
    ASSERT_TRUE(Until([&] { return b->InRoom(); }));  // actors in join order: Alice 1, Bob 2, Carol 3
    ASSERT_TRUE(c->JoinRoom("e2e-room"));
    ASSERT_TRUE(Until([&] { return c->InRoom() && a->Players().size() == 3 && b->Players().size() == 3; }));
    ASSERT_EQ(b->LocalPlayer().actorNumber, net::room::ActorNumber{2});

    ASSERT_TRUE(a->SetRoomProperties({{"RT", Value(std::int32_t{7})}}));
    ASSERT_TRUE(b->SetLocalPlayerProperties({{"UserId", Value(std::string("1111111111"))}}));  // a forged id
    ASSERT_TRUE(Until([&] {
        return a.log->Has("room props RT=int32 7") && b.log->Has("room props RT=int32 7") &&
               c.log->Has("room props RT=int32 7") && c.log->HasPrefix("player props 2");
    })) << ::testing::PrintToString(c.log->Lines());
    const std::optional<net::room::Player> bobSeen = c->FindPlayer(net::room::ActorNumber{2});
    ASSERT_TRUE(bobSeen.has_value());
    const Value* bobId = bobSeen->properties.count("UserId") ? &bobSeen->properties.at("UserId") : nullptr;
    ASSERT_NE(bobId, nullptr);
    ASSERT_NE(bobId->As<std::string>(), nullptr);
    EXPECT_EQ(*bobId->As<std::string>(), bob.userId);

    // Each raises events and calls on its own view at once: all three see one relay order.
    std::vector<RoomPeer*> peers{&a, &b, &c};
    for (std::size_t i = 0; i < peers.size(); ++i) {
        net::room::InstantiateData view;
        view.viewId = net::room::ViewId{static_cast<std::int32_t>((i + 1) * 1000 + 1)};
        view.path = "Players/Hero";
        ASSERT_TRUE((*peers[i])->Instantiate(view, false));
    }
    ASSERT_TRUE(Until([&] { return a.log->HasPrefix("instantiate 3001 ") && c.log->HasPrefix("instantiate 1001 "); }));
    constexpr int kEach = 50;
    for (int n = 0; n < kEach; ++n) {
        for (std::size_t i = 0; i < peers.size(); ++i) {
            RoomPeer& p = *peers[i];
            ASSERT_TRUE(p->RaiseEvent(1, Value(std::int32_t{n}), net::room::Receivers::All, net::room::EventCache::None));
            ASSERT_TRUE(p->Rpc(net::room::ViewId{static_cast<std::int32_t>((i + 1) * 1000 + 1)}, "Ping", net::room::Target::AllViaServer,
                               ObjectArray{Value(std::int32_t{n})}));
        }
    }
    const std::size_t expected = 2 * kEach * peers.size();
    ASSERT_TRUE(Until([&] {
        return a.log->Relayed().size() == expected && b.log->Relayed().size() == expected &&
               c.log->Relayed().size() == expected;
    })) << a.log->Relayed().size() << " " << b.log->Relayed().size() << " " << c.log->Relayed().size();
    EXPECT_EQ(a.log->Relayed(), b.log->Relayed());
    EXPECT_EQ(a.log->Relayed(), c.log->Relayed());

    // The master leaves: the lowest remaining actor takes over, and with it the room's objects.
    net::room::InstantiateData roomObject;
    roomObject.viewId = net::room::ViewId{1002};
    roomObject.path = "Enemies/Grunt";
    ASSERT_TRUE(a->Instantiate(roomObject, true));
    ASSERT_TRUE(Until([&] { return c.log->HasPrefix("instantiate 1002 "); }));
    EXPECT_TRUE(a->OwnedHere(net::room::ViewId{1002}));
    a->Disconnect();
    ASSERT_TRUE(Until([&] { return b->IsMasterClient() && c.log->Has("master 2") && b->OwnedHere(net::room::ViewId{1002}); }));
    EXPECT_FALSE(c->OwnedHere(net::room::ViewId{1002}));
    EXPECT_TRUE(c.log->Has("player left 1"));

    // A stopping server closes its relay connections too, and exits cleanly.
    server_.Process().Signal(SIGTERM);
    ASSERT_TRUE(Until([&] { return b.log->HasPrefix("disconnected") && c.log->HasPrefix("disconnected"); }))
        << "relay connections outlived the server";
    EXPECT_EQ(server_.Process().WaitExit(15s), 0) << server_.Process().Output();
}

TEST_F(RelayProcessTest, AClientWithoutALiveSessionOnItsDeviceIsRefused) {
    GameClient& alice = Player("e2e-relay-alice", "Alice");
    GameClient& webOnly = NewClient("e2e-relay-web-only");
    ASSERT_NE(webOnly.RegisterGuest("WebOnly"), "-1");  // signed in on the web, no socket session

    // The account moves to another device: the old device's session ends.
    GameClient& phone = NewClient("e2e-relay-phone");
    Json registration = GuestRegistration(phone.deviceId, "Twin");
    registration["LoginType"] = 2;
    registration["Email"] = "relay-twin@example.com";
    registration["Password"] = "secret1";
    registration["SocialId"] = "";
    const WebReply registered = phone.Web("auth/register", registration);
    ASSERT_EQ(registered.StatusCode(), 200) << registered.body;
    phone.userId = base::json::GetObject(registered.response, "Content").value("UserId", "-1");
    ASSERT_TRUE(phone.Connect());
    ASSERT_EQ(Code(phone.Login()), 200);
    const std::string phoneToken = TokenOf(phone);
    ASSERT_FALSE(phoneToken.empty());
    const Json login{{"UserId", "-1"},   {"Email", "relay-twin@example.com"}, {"Password", "secret1"},
                     {"LoginType", 2},   {"SocialId", ""},                    {"DeviceType", 0},
                     {"DeviceId", "e2e-relay-tablet"}, {"NotificationId", "7hq2wkx9m"}, {"AppVersion", "1.4.12"}};
    GameClient& tablet = NewClient("e2e-relay-tablet");
    ASSERT_EQ(tablet.Web("auth/login", login).StatusCode(), 200);
    ASSERT_TRUE(phone.WaitForPush("ON_UNAUTHORISED_LOGIN").has_value());

    struct Case {
        const char* what;
        std::string token;
    };
    const Case cases[] = {
        // ids name a session, they prove nothing
        {"a user and its device", alice.userId + ":" + alice.deviceId},
        {"another device's id", alice.userId + ":e2e-relay-bob"},
        {"a web sign-in's login token", webOnly.loginToken},
        {"a device signed out by a newer sign-in", phoneToken},
        {"a ticket one digit off", alice.relayTicket.substr(1) + "0"},
        {"the user id alone", alice.userId},
        {"an empty token", ""},
    };
    for (const Case& c : cases) Room(c.token, "X");
    RoomPeer& good = Room(TokenOf(alice), "Alice");
    ASSERT_TRUE(Until([&] {
        return good->IsConnected() && std::all_of(rooms_.begin(), rooms_.end() - 1, [](const auto& r) {
                   return r->log->Has("disconnected AuthRejected");
               });
    }));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_FALSE(rooms_[i]->client->IsConnected());
        EXPECT_TRUE(rooms_[i]->log->Has("disconnected AuthRejected"));
    }
    // the device id is a credential: the log never shows it beside a refusal
    EXPECT_EQ(server_.Process().Output().find("e2e-relay-bob"), std::string::npos);
}

TEST_F(RelayProcessTest, ChatOverTheRelayEchoesToEveryoneIncludingTheSender) {
    GameClient& alice = Player("e2e-chat-alice", "Alice");
    GameClient& bob = Player("e2e-chat-bob", "Bob");
    auto aliceLog = std::make_shared<ChatLog>();
    auto bobLog = std::make_shared<ChatLog>();
    net::chat::ChatClientOptions options;
    const std::string target = url_;
    options.transports = net::room::WebSocketTransports(io_, [target](const std::string&) { return target; });
    chats_.push_back(std::make_unique<net::chat::ChatClient>(aliceLog, options));
    chats_.push_back(std::make_unique<net::chat::ChatClient>(bobLog, options));
    net::chat::ChatClient& aliceChat = *chats_[0];
    net::chat::ChatClient& bobChat = *chats_[1];
    ASSERT_TRUE(aliceChat.Connect("chat-app", "1.0", "eu", "Alice:" + alice.userId, TokenOf(alice)));
    ASSERT_TRUE(bobChat.Connect("chat-app", "1.0", "eu", "Bob:" + bob.userId, TokenOf(bob)));
    ASSERT_TRUE(Until([&] { return aliceChat.IsConnected() && bobChat.IsConnected(); }));
    ASSERT_TRUE(aliceChat.Subscribe({"worldChat"}));
    ASSERT_TRUE(Until([&] { return aliceLog->Has("subscribed worldChat ok"); }));
    ASSERT_TRUE(aliceChat.Publish("worldChat", "hello"));
    ASSERT_TRUE(Until([&] { return aliceLog->Has("message worldChat Alice:" + alice.userId + " hello"); }));
    ASSERT_TRUE(bobChat.Subscribe({"worldChat"}));
    ASSERT_TRUE(Until([&] {
        return bobLog->Has("history worldChat Alice:" + alice.userId + " hello") &&
               aliceLog->Has("user subscribed worldChat Bob:" + bob.userId);
    }));
    ASSERT_TRUE(bobChat.Publish("worldChat", "hi"));
    ASSERT_TRUE(Until([&] {
        return aliceLog->Has("message worldChat Bob:" + bob.userId + " hi") &&
               bobLog->Has("message worldChat Bob:" + bob.userId + " hi");
    }));
}

}  // namespace
}  // namespace e2e
