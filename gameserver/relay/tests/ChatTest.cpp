#include "support/RoomWorld.h"

#include <net/chat/ChatClient.h>

#include <gtest/gtest.h>

namespace relay::test {
namespace {

using net::chat::ChatClient;
using net::chat::ChatMessage;

class ChatLines final : public net::chat::ChatListener {
public:
    void OnConnected() override { lines.push_back("connected"); }
    void OnDebugReturn(base::LogLevel, const std::string& message) override { lines.push_back("debug " + message); }
    void OnDisconnected() override { lines.push_back("disconnected"); }
    void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                       const std::vector<ChatMessage>& messages) override {
        for (std::size_t i = 0; i < messages.size(); ++i) {
            std::string text;
            if (const std::string* t = messages[i].Text()) {
                text = *t;
            } else {
                for (const auto& [k, v] : messages[i].Entries()) text += k + ":" + v + ";";
            }
            lines.push_back(std::string(messages[i].fromHistory ? "history " : "message ") + channel + " " + senders[i] +
                            " " + text);
            stamped.push_back(senders[i] + " by " + messages[i].senderUserId);
        }
    }
    void OnSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) override {
        for (std::size_t i = 0; i < channels.size(); ++i) {
            lines.push_back("subscribed " + channels[i] + (results[i] ? " ok" : " refused"));
        }
    }
    void OnUnsubscribed(const std::vector<std::string>& channels) override {
        for (const auto& c : channels) lines.push_back("unsubscribed " + c);
    }
    void OnUserSubscribed(const std::string& channel, const std::string& user) override {
        lines.push_back("user subscribed " + channel + " " + user);
    }
    void OnUserUnsubscribed(const std::string& channel, const std::string& user) override {
        lines.push_back("user unsubscribed " + channel + " " + user);
    }
    [[nodiscard]] bool Has(std::string_view l) const { return std::find(lines.begin(), lines.end(), l) != lines.end(); }
    std::vector<std::string> Starting(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& l : lines) {
            if (l.starts_with(prefix)) out.push_back(l);
        }
        return out;
    }
    std::vector<std::string> lines;
    /// "chat id by user id" of every message heard.
    std::vector<std::string> stamped;
};

struct Chatter {
    std::shared_ptr<ChatLines> log = std::make_shared<ChatLines>();
    std::unique_ptr<ChatClient> client;
};

class ChatOverRelay : public ::testing::Test {
protected:
    RoomWorld w;
    std::vector<std::unique_ptr<Chatter>> chatters;

    Chatter& Chat(const std::string& user, const std::string& chatId) {
        auto c = std::make_unique<Chatter>();
        net::chat::ChatClientOptions options;
        options.transports = w.hub.Factory();
        options.clock = w.clock;
        c->client = std::make_unique<ChatClient>(c->log, options);
        EXPECT_TRUE(c->client->Connect("chat-app", "1.0", "eu", chatId, "token-" + user));
        chatters.push_back(std::move(c));
        Chatter& ref = *chatters.back();
        EXPECT_TRUE(Pump([&ref] { return ref.client->IsConnected(); }));
        return ref;
    }

    bool Pump(const std::function<bool()>& done, int frames = 100) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            w.Pump();
            for (auto& c : chatters) c->client->Service();
        }
        return done();
    }
};

TEST_F(ChatOverRelay, DataChannelEchoesHistoryAndSubscriberNotices) {
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    ASSERT_TRUE(a->CreateRoom("match", {}));
    ASSERT_TRUE(w.PumpUntil([&] { return a->InRoom(); }));
    ASSERT_TRUE(b->JoinRoom("match"));
    ASSERT_TRUE(w.PumpUntil([&] { return b->InRoom(); }));

    Chatter& alice = Chat("a", "Alice:1234567890");
    ASSERT_TRUE(alice.client->Subscribe({"match_data"}));
    ASSERT_TRUE(Pump([&] { return alice.log->Has("subscribed match_data ok"); }));
    ASSERT_TRUE(alice.client->Publish("match_data", std::map<std::string, std::string>{{"Wendrik.Core.ObjectAction", "{}"}}));
    ASSERT_TRUE(alice.client->Publish("match_data", "DEATH"));
    ASSERT_TRUE(Pump([&] { return alice.log->Starting("message").size() == 2; }));
    // the sender's own copy comes back, in order
    EXPECT_EQ(alice.log->Starting("message"),
              (std::vector<std::string>{"message match_data Alice:1234567890 Wendrik.Core.ObjectAction:{};",
                                        "message match_data Alice:1234567890 DEATH"}));

    Chatter& bob = Chat("b", "Bob:0987654321");
    ASSERT_TRUE(bob.client->Subscribe({"match_data"}));
    ASSERT_TRUE(Pump([&] { return bob.log->Starting("history").size() == 2; }));
    EXPECT_EQ(bob.log->Starting("history"),
              (std::vector<std::string>{"history match_data Alice:1234567890 Wendrik.Core.ObjectAction:{};",
                                        "history match_data Alice:1234567890 DEATH"}));
    EXPECT_TRUE(Pump([&] { return alice.log->Has("user subscribed match_data Bob:0987654321"); }));
    EXPECT_EQ(bob.client->Subscribers("match_data"), (std::vector<std::string>{"Alice:1234567890", "Bob:0987654321"}));
    EXPECT_EQ(alice.client->Subscribers("match_data"), (std::vector<std::string>{"Alice:1234567890", "Bob:0987654321"}));

    ASSERT_TRUE(bob.client->Publish("match_data", "hi"));
    ASSERT_TRUE(Pump([&] { return alice.log->Has("message match_data Bob:0987654321 hi") &&
                                  bob.log->Has("message match_data Bob:0987654321 hi"); }));

    ASSERT_TRUE(bob.client->Unsubscribe({"match_data"}));
    ASSERT_TRUE(Pump([&] { return alice.log->Has("user unsubscribed match_data Bob:0987654321"); }));
    EXPECT_TRUE(bob.log->Has("unsubscribed match_data"));
    bob.client->Disconnect();
    ASSERT_TRUE(Pump([&] { return bob.log->Has("disconnected"); }));
    EXPECT_FALSE(bob.client->IsConnected());
}

TEST_F(ChatOverRelay, OnlyRoomMembersJoinARoomsDataChannelAndAClosedRoomTakesItsHistory) {
    TestClient& a = w.Connected("a");
    ASSERT_TRUE(a->CreateRoom("arena", {}));
    ASSERT_TRUE(w.PumpUntil([&] { return a->InRoom(); }));
    Chatter& alice = Chat("a", "Alice:1");
    Chatter& mallory = Chat("m", "Mallory:1");
    ASSERT_TRUE(alice.client->Subscribe({"arena_data", "worldChat"}));
    ASSERT_TRUE(mallory.client->Subscribe({"arena_data", "worldChat"}));
    ASSERT_TRUE(Pump([&] { return mallory.log->Has("subscribed arena_data refused"); }));
    EXPECT_TRUE(mallory.log->Has("subscribed worldChat ok"));
    EXPECT_TRUE(alice.log->Has("subscribed arena_data ok"));
    ASSERT_TRUE(alice.client->Publish("arena_data", "old"));
    ASSERT_TRUE(Pump([&] { return alice.log->Has("message arena_data Alice:1 old"); }));
    ASSERT_TRUE(mallory.client->Publish("arena_data", "x"));  // refused by the relay: not subscribed
    ASSERT_TRUE(Pump([&] { return mallory.log->Has("debug refused ChatPublish: not subscribed to channel arena_data"); }));
    EXPECT_FALSE(alice.log->Has("message arena_data Mallory:1 x"));

    // the room ends; a new room of that name starts with an empty data channel
    ASSERT_TRUE(a->LeaveRoom());
    ASSERT_TRUE(w.PumpUntil([&] { return a->State() == net::room::ClientState::ConnectedToMaster; }));
    ASSERT_TRUE(alice.client->Unsubscribe({"arena_data"}));
    ASSERT_TRUE(a->CreateRoom("arena", {}));
    ASSERT_TRUE(w.PumpUntil([&] { return a->InRoom(); }));
    alice.log->lines.clear();
    ASSERT_TRUE(alice.client->Subscribe({"arena_data"}));
    ASSERT_TRUE(Pump([&] { return alice.log->Has("subscribed arena_data ok"); }));
    Pump([] { return false; }, 3);
    EXPECT_TRUE(alice.log->Starting("history").empty());
}

// Whatever chat id a publisher picked, every receiver (the publisher too, and a late subscriber
// reading the history) learns the signed-in user who published.
TEST_F(ChatOverRelay, EveryMessageCarriesThePublishersSignedInUser) {
    TestClient& a = w.Connected("a");
    TestClient& m = w.Connected("m");
    ASSERT_TRUE(a->CreateRoom("match", {}));
    ASSERT_TRUE(w.PumpUntil([&] { return a->InRoom(); }));
    ASSERT_TRUE(m->JoinRoom("match"));
    ASSERT_TRUE(w.PumpUntil([&] { return m->InRoom(); }));
    Chatter& alice = Chat("a", "Alice:1234567890");
    // user m claims to be Bob, whose chat id is still free
    Chatter& mallory = Chat("m", "Bob:0987654321");
    for (Chatter* c : {&alice, &mallory}) ASSERT_TRUE(c->client->Subscribe({"match_data"}));
    ASSERT_TRUE(Pump([&] { return alice.log->Has("subscribed match_data ok") && mallory.log->Has("subscribed match_data ok"); }));
    ASSERT_TRUE(mallory.client->Publish("match_data", std::map<std::string, std::string>{{"Wendrik.Core.ObjectAction", "{}"}}));
    ASSERT_TRUE(alice.client->Publish("match_data", "hi"));
    ASSERT_TRUE(Pump([&] { return alice.log->stamped.size() == 2 && mallory.log->stamped.size() == 2; }))
        << ::testing::PrintToString(alice.log->lines) << ::testing::PrintToString(mallory.log->lines);
    const std::vector<std::string> expected{"Bob:0987654321 by m", "Alice:1234567890 by a"};
    EXPECT_EQ(alice.log->stamped, expected);
    EXPECT_EQ(mallory.log->stamped, expected);

    Chatter& late = Chat("a", "Alice:1234567890");
    ASSERT_TRUE(late.client->Subscribe({"match_data"}));
    ASSERT_TRUE(Pump([&] { return late.log->stamped.size() == 2; }));
    EXPECT_EQ(late.log->stamped, expected);
}

}  // namespace
}  // namespace relay::test
