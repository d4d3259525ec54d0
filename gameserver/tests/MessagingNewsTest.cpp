/*
 * Drives the server's chat and news through two logged-in guests, Alice and Bob, and checks both
 * the reply and what arrives on each connection. Requests go in through Socket, and what the
 * server sends out is read back from pushes_ by connection and event. News enters another way:
 * admin::AddNews puts it into the server's data directory, and GET_NEWS and SEEN_USER_NEWS then
 * list and claim it. The message rate limit follows clock_, so the chat tests advance it by hand
 * between messages.
 */
#include "ServerFixture.h"

#include <gameserver/Admin.h>

namespace gameserver::test {
namespace {

class MessagingAndNews : public ServerFixture {
protected:
    // The base SetUp runs first because registering and logging in need what it prepares. A failed
    // ASSERT here makes gtest skip the test body, so the tests can count on both logins.
    void SetUp() override {
        ServerFixture::SetUp();
        alice_ = RegisterGuest("dev_alice", "Alice");
        bob_ = RegisterGuest("dev_bob", "Bob");
        ASSERT_EQ(Login(aliceConnection_, alice_, "dev_alice").statusCode, 200);
        ASSERT_EQ(Login(bobConnection_, bob_, "dev_bob").statusCode, 200);
    }
    // SendTo 2 addresses everybody and MessageType 3 is the text sent that way. The message data
    // is put in unchanged, as an object or as a string holding JSON, and the tests below send both
    // forms.
    static Json GlobalText(const Json& messageData) {
        return Json{{"SendTo", 2}, {"SendToUsers", Json::array()},
                    {"SendData", {{"MessageType", 3}, {"MessageData", messageData}}}};
    }
    const ConnectionId aliceConnection_{1}, bobConnection_{2};
    std::string alice_, bob_;
};

TEST_F(MessagingAndNews, MessagingOverwritesTheClaimedSenderAndEchoesToTheSender) {
    const Json forged = Json::parse(R"({"playerId":"1111111111","playerName":"Admin","playerProfileImageType":0,
        "playerProfileImageId":"profileImage2","playerProfileFrameId":"profileFrame1","playerSocialId":"x",
        "messageText":"hello","cellSize":50})");
    Json payload = GlobalText(forged);
    // The false sender is claimed twice, in the message data and in the envelope around it, so
    // both places are shown to be overwritten.
    payload["SenderUserId"] = "1111111111";
    ASSERT_EQ(Socket(aliceConnection_, "SEND_MESSAGE", payload, alice_, "dev_alice").statusCode, 200);
    // Alice's own connection is in the loop because the sender gets an echo, and it must carry the
    // same corrected fields.
    for (ConnectionId connection : {aliceConnection_, bobConnection_}) {
        const auto got = pushes_->To(connection, "ON_RECEIVE_MESSAGE");
        ASSERT_EQ(got.size(), 1u);
        const Json& message = got[0].data;
        EXPECT_EQ(message["SenderUserId"], alice_);
        const Json& data = message["SendData"]["MessageData"];
        EXPECT_EQ(data["playerId"], alice_);
        EXPECT_EQ(data["playerName"], "Alice");
        // A new guest has image 0 and frame 0, so the claimed image 2 and frame 1 must be gone.
        EXPECT_EQ(data["playerProfileImageId"], "profileImage0");
        EXPECT_EQ(data["playerProfileFrameId"], "profileFrame0");
        // A guest's social id is its device id: never passed on.
        EXPECT_EQ(data["playerSocialId"], "");
        // Searching the whole dumped message finds the device id in any field, not just in the
        // social id checked above.
        EXPECT_EQ(message.dump().find("dev_alice"), std::string::npos) << message.dump();
        EXPECT_EQ(data["messageText"], "hello");
    }
}

TEST_F(MessagingAndNews, MessagingOverwritesASenderInsideATextBodyAndKeepsItText) {
    const std::string body = R"({"playerId":"1111111111","playerName":"Admin","messageText":"hi","cellSize":50})";
    ASSERT_EQ(Socket(bobConnection_, "SEND_MESSAGE", GlobalText(body), bob_, "dev_bob").statusCode, 200);
    const auto got = pushes_->To(aliceConnection_, "ON_RECEIVE_MESSAGE");
    ASSERT_EQ(got.size(), 1u);
    const Json& data = got[0].data["SendData"]["MessageData"];
    // A body sent as text must go out as text. The kind is asserted first because
    // get<std::string>() throws on anything but a string.
    ASSERT_TRUE(data.is_string());
    const Json parsed = Json::parse(data.get<std::string>());
    EXPECT_EQ(parsed["playerId"], bob_);
    EXPECT_EQ(parsed["playerName"], "Bob");
}

TEST_F(MessagingAndNews, MessageRulesRefuseBadMessages) {
    struct Case {
        const char* what;
        Json payload;
        std::int64_t code;
    };
    // SendTo 1 is the party and MessageType 1 an emote. The same emote is refused to everybody and
    // accepted to the party, so the rule depends on both fields together.
    const Case cases[] = {
        {"text too long", GlobalText(Json{{"messageText", std::string(201, 'a')}}), 400},
        {"emote to everybody", Json{{"SendTo", 2}, {"SendData", {{"MessageType", 1}, {"MessageData", {{"emoteAnimName", "wave"}}}}}}, 400},
        {"unknown type", Json{{"SendTo", 2}, {"SendData", {{"MessageType", 9}, {"MessageData", Json::object()}}}}, 400},
        {"unknown option", Json{{"SendTo", 5}, {"SendData", {{"MessageType", 3}, {"MessageData", Json::object()}}}}, 400},
        {"no body", Json{{"SendTo", 2}}, 400},
        {"emote to the party", Json{{"SendTo", 1}, {"SendData", {{"MessageType", 1}, {"MessageData", {{"emoteAnimName", "wave"}}}}}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Socket(aliceConnection_, "SEND_MESSAGE", c.payload, alice_, "dev_alice").statusCode, c.code);
        // Two seconds keep the limit of one message a second out of the way; without them a case
        // could answer 429 instead of its own code.
        clock_->Advance(std::chrono::seconds(2));
    }
    // Party emotes reach the party only: Alice is alone in hers.
    EXPECT_EQ(pushes_->To(aliceConnection_, "ON_RECEIVE_MESSAGE").size(), 1u);
    // Silence on Bob's side also shows that none of the refused messages to everybody was
    // delivered.
    EXPECT_TRUE(pushes_->To(bobConnection_, "ON_RECEIVE_MESSAGE").empty());
}

TEST_F(MessagingAndNews, PrivateMessagesReachOnlyFriendsAndTheRateIsLimited) {
    Json toBob{{"SendTo", 0}, {"SendToUsers", {bob_}},
               {"SendData", {{"MessageType", 2}, {"MessageData", {{"messageText", "psst"}}}}}};
    // A message to someone who is not a friend still answers 200 and is echoed, so the reply does
    // not tell the sender that it went nowhere.
    ASSERT_EQ(Socket(aliceConnection_, "SEND_MESSAGE", toBob, alice_, "dev_alice").statusCode, 200);
    EXPECT_TRUE(pushes_->To(bobConnection_, "ON_RECEIVE_MESSAGE").empty());  // not friends
    EXPECT_EQ(pushes_->To(aliceConnection_, "ON_RECEIVE_MESSAGE").size(), 1u);
    EXPECT_EQ(Socket(aliceConnection_, "SEND_MESSAGE", toBob, alice_, "dev_alice").statusCode, 429);  // 1 a second
    // A token bucket of 20 refilled at 20 a minute: a burst of 20, then one every 3 s.
    int accepted = 0;
    // The first message leaves 19 tokens and 60 seconds refill 20, so about 39 are accepted; the
    // bounds allow one either way. A try each second satisfies the other limit, which leaves the
    // bucket as the one that refuses.
    for (int i = 0; i < 60; ++i) {
        clock_->Advance(std::chrono::seconds(1));
        if (Socket(aliceConnection_, "SEND_MESSAGE", toBob, alice_, "dev_alice").statusCode == 200) ++accepted;
    }
    EXPECT_GE(accepted, 38);
    EXPECT_LE(accepted, 40);
}

TEST_F(MessagingAndNews, NewsListsActiveItemsAndPaysUserRewardsOnce) {
    admin::NewsItem general;
    general.newsId = "welcome";
    general.title = "Season 1";
    general.body = "Now live";
    general.extra = Json::parse(R"({"IsShowCloseButton":true,"ImageUrl":""})");
    general.repeatMinutes = 60;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(TestStart().time_since_epoch()).count();
    general.startsAt = now - 60;
    ASSERT_TRUE(admin::AddNews(dir_.Path(), general, now).ok);
    // Copied from the active item so that only the id and the time window differ: this one ended
    // an hour before now.
    admin::NewsItem expired = general;
    expired.newsId = "old";
    expired.startsAt = now - 7200;
    expired.endsAt = now - 3600;
    ASSERT_TRUE(admin::AddNews(dir_.Path(), expired, now).ok);
    // Setting userId makes the item personal: it is listed under UserNews for that player and not
    // under News.
    admin::NewsItem gift;
    gift.userId = alice_;
    gift.type = 1;
    gift.title = "Compensation";
    gift.body = "Sorry for the downtime";
    // Gold is given as text and space coins as a number; the balances below show that both forms
    // are paid.
    gift.extra = Json::parse(R"({"Rewards":{"Assets":["Glove_0"],"GoldCoins":"250","SpaceCoins":5}})");
    ASSERT_TRUE(admin::AddNews(dir_.Path(), gift, now).ok);

    const Reply news = Socket(aliceConnection_, "GET_NEWS", Json{{"UserNewsPage", 1}, {"UserNewsLimit", 10}}, alice_, "dev_alice");
    ASSERT_EQ(news.statusCode, 200);
    ASSERT_EQ(news.content["News"].size(), 1u);
    EXPECT_EQ(news.content["News"][0]["NewsId"], "welcome");
    EXPECT_EQ(news.content["News"][0]["RepeatDurationInMinutes"], 60);
    ASSERT_EQ(news.content["UserNews"].size(), 1u);
    const Json& item = news.content["UserNews"][0];
    EXPECT_TRUE(item["UserNewsId"].is_number_integer());
    EXPECT_EQ(item["IsSeen"], 0);
    const std::int64_t id = item["UserNewsId"];

    // Bob tries first, so Alice's payment afterwards also shows that his refused attempt did not
    // use up the reward.
    EXPECT_EQ(Socket(bobConnection_, "SEEN_USER_NEWS", Json{{"UserNewsId", id}}, bob_, "dev_bob").statusCode, 404);
    EXPECT_TRUE(Socket(bobConnection_, "GET_NEWS", Json::object(), bob_, "dev_bob").content["UserNews"].empty());
    EXPECT_EQ(Socket(aliceConnection_, "SEEN_USER_NEWS", Json{{"UserNewsId", id}}, alice_, "dev_alice").statusCode, 200);
    // Marking the item again succeeds without paying again: 100 gold at the start plus 250 makes
    // 350, where a second payment would make 600.
    EXPECT_EQ(Socket(aliceConnection_, "SEEN_USER_NEWS", Json{{"UserNewsId", id}}, alice_, "dev_alice").statusCode, 200);
    EXPECT_EQ(GoldOf(alice_), 350);  // paid once
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT space FROM accounts WHERE user_id = '" + alice_ + "'"), "5");
    EXPECT_EQ(Socket(aliceConnection_, "GET_NEWS", Json::object(), alice_, "dev_alice").content["UserNews"][0]["IsSeen"], 1);
}

TEST_F(MessagingAndNews, AUserNewsRewardPaysOnlyItsKnownAssetsAndNonNegativeAmounts) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(TestStart().time_since_epoch()).count();
    // The three numbers are totals after the case, not amounts added, because all cases use the
    // same account. Gold goes from 100 to 110 in the first case and stays there; space coins go
    // from 0 to 3 in the second, read from the text "3", and stay there.
    struct Case {
        const char* name;
        const char* rewards;
        std::int64_t gold;
        std::int64_t space;
        std::int64_t granted;
    };
    // Alice starts with 100 gold and nothing owned; each case is a fresh item.
    const Case cases[] = {
        {"unknown asset dropped, the rest paid", R"({"Assets":["NoSuchThing","Glove_0",7],"GoldCoins":10})", 110, 0, 1},
        {"negative gold dropped", R"({"GoldCoins":-500,"SpaceCoins":"3"})", 110, 3, 1},
        {"unreadable amounts dropped", R"({"GoldCoins":"lots","SpaceCoins":1.5})", 110, 3, 1},
        {"an amount past any reward dropped", R"({"GoldCoins":1000000000000000})", 110, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        admin::NewsItem gift;
        gift.userId = alice_;
        gift.type = 1;
        gift.title = "Gift";
        gift.body = c.name;
        gift.extra = Json::parse(std::string(R"({"Rewards":)") + c.rewards + "}");
        ASSERT_TRUE(admin::AddNews(dir_.Path(), gift, now).ok);
        const Reply news = Socket(aliceConnection_, "GET_NEWS", Json{{"UserNewsPage", 1}, {"UserNewsLimit", 10}}, alice_, "dev_alice");
        ASSERT_EQ(news.statusCode, 200);
        // Index 0 counts on the newest item being listed first. An older item would already be
        // seen, and the second case's 3 space coins would not be paid.
        const std::int64_t id = news.content["UserNews"][0]["UserNewsId"];
        EXPECT_EQ(Socket(aliceConnection_, "SEEN_USER_NEWS", Json{{"UserNewsId", id}}, alice_, "dev_alice").statusCode, 200);
        EXPECT_EQ(GoldOf(alice_), c.gold);
        EXPECT_EQ(Scalar(dir_.Path(), "SELECT space FROM accounts WHERE user_id = '" + alice_ + "'"), std::to_string(c.space));
        EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM owned_assets WHERE user_id = '" + alice_ + "' AND asset_id = 'Glove_0'"),
                  std::to_string(c.granted));
    }
}

}  // namespace
}  // namespace gameserver::test
