#include "E2eSupport.h"

#include <net/WebSocket.h>

#include <base/Base64.h>
#include <base/Crypto.h>
#include <base/Envelope.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace e2e {
namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::int64_t Code(const Json& response) { return base::json::GetInt64(response, "StatusCode", -1); }
const Json& Content(const Json& response) { return base::json::GetObject(response, "Content"); }

/// The real server process; every test checks at the end that no key reached its output.
class ServerProcessTest : public ServerFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start(Flags(), Key())) << "the server did not report listening:\n"
                                                   << server_.Process().Output();
    }
    void TearDown() override {
        const std::string output = server_.Process().Output();
        EXPECT_EQ(output.find(server_.ApiKey()), std::string::npos) << "the server key reached the log";
        EXPECT_EQ(output.find(kBundleKey), std::string::npos) << "the bundle key reached the log";
    }
    virtual std::vector<std::string> Flags() { return {}; }
    virtual std::string Key() { return kApiKey; }

    void ExpectLedgerMatchesBalance(const std::string& userId) {
        const std::string where = " WHERE user_id = '" + userId + "'";
        EXPECT_EQ(server_.Scalar("SELECT COALESCE(SUM(delta_gold), 0) FROM coin_ledger" + where),
                  server_.Scalar("SELECT gold FROM accounts" + where));
        EXPECT_EQ(server_.Scalar("SELECT COALESCE(SUM(delta_space), 0) FROM coin_ledger" + where),
                  server_.Scalar("SELECT space FROM accounts" + where));
        EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM grant_ledger" + where),
                  server_.Scalar("SELECT COUNT(*) FROM owned_assets" + where));
    }

};

TEST_F(ServerProcessTest, GuestRegistersLogsInAndSpendsWithinTheRules) {
    GameClient& player = NewClient("Pixel 7_e2e-guest");
    const std::string userId = player.RegisterGuest("Guest100001");
    ASSERT_NE(userId, "-1");
    ASSERT_TRUE(player.Connect());
    const Json login = player.Login();
    ASSERT_EQ(Code(login), 200) << login.dump();

    // Every key the client reads from a profile, with its JSON type.
    struct Key {
        const char* name;
        Json::value_t type;
    };
    const Key keys[] = {
        {"PlayerData", Json::value_t::object},        {"Assets", Json::value_t::array},
        {"SpaceCoins", Json::value_t::number_integer}, {"GoldCoins", Json::value_t::number_integer},
        {"CurrentGameMode", Json::value_t::number_integer}, {"StorymodeHumanLevel", Json::value_t::number_integer},
        {"StorymodeUnlockedHumanLevel", Json::value_t::number_integer},
        {"DeathMatchMapIndex", Json::value_t::number_integer}, {"SurvivalModeMapIndex", Json::value_t::number_integer},
        {"PartyHostUserId", Json::value_t::string},   {"PartyPlayers", Json::value_t::array},
        {"Statistics", Json::value_t::object},        {"Minerals", Json::value_t::object},
        {"FriendRequests", Json::value_t::array},
    };
    const Json profile = Player("Pixel 7_e2e-second", "Guest100002").Emit("GET_PROFILE", Json{{"LastPlayedRoomId", "NONE"}});
    for (const Json* snapshot : {&Content(login), &Content(profile)}) {
        for (const Key& key : keys) {
            SCOPED_TRACE(key.name);
            ASSERT_TRUE(snapshot->contains(key.name));
            const Json::value_t type = (*snapshot)[key.name].type();
            // Integers may come out unsigned; both read as numbers on the client.
            EXPECT_TRUE(type == key.type ||
                        (key.type == Json::value_t::number_integer && type == Json::value_t::number_unsigned))
                << (*snapshot)[key.name].dump();
        }
        EXPECT_FALSE(snapshot->contains("UnfinishedGameRoom"));
    }
    EXPECT_EQ(Content(login)["GoldCoins"], 100);  // the welcome reward

    const Json tooDear = player.Emit("BUY_ASSET", Json{{"AssetId", "Pant_1"}, {"BuyThrough", 2}});
    EXPECT_EQ(Code(tooDear), 402);
    EXPECT_EQ(tooDear["Message"], "You don't have enough coins!");

    const auto [status, output] = server_.Admin({"grant", userId, "--gold", "300", "--reason", "e2e"});
    ASSERT_EQ(status, 0) << output;
    const Json bought = player.Emit("BUY_ASSET", Json{{"AssetId", "Pant_1"}, {"BuyThrough", 2}});
    ASSERT_EQ(Code(bought), 200) << bought.dump();
    EXPECT_EQ(Content(bought), Json::parse(R"({"SpaceCoins":0,"GoldCoins":0})"));
    EXPECT_EQ(Code(player.Emit("BUY_ASSET", Json{{"AssetId", "Pant_1"}, {"BuyThrough", 2}})), 409);

    const Json chest = player.Emit("GIVE_REWARDS", Json{{"AssetIds", Json::array()}, {"SpaceCoins", 0},
                                                        {"GoldCoins", 120}, {"Reason", "ChestOpen"}});
    EXPECT_EQ(Code(chest), 200) << chest.dump();
    EXPECT_EQ(Content(chest)["GoldCoins"], 120);
    const Json cheat = player.Emit("GIVE_REWARDS", Json{{"AssetIds", Json::array()}, {"SpaceCoins", 0},
                                                        {"GoldCoins", 5000}, {"Reason", "ForTesting"}});
    EXPECT_EQ(Code(cheat), 403) << cheat.dump();

    const Json claimed = player.Emit("CLAIM_DAILY_REWARDS", Json{{"Day", 1}});
    EXPECT_EQ(Code(claimed), 200) << claimed.dump();
    const Json again = player.Emit("CLAIM_DAILY_REWARDS", Json{{"Day", 1}});
    EXPECT_EQ(Code(again), 409);
    EXPECT_EQ(again["Message"], "Already claimed");

    const auto [newsStatus, newsOutput] = server_.Admin({"add-news", "--title", "Season two", "--body", "Starts now"});
    ASSERT_EQ(newsStatus, 0) << newsOutput;
    const Json news = player.Emit("GET_NEWS", Json{{"UserNewsPage", 1}, {"UserNewsLimit", 10}});
    ASSERT_EQ(Code(news), 200) << news.dump();
    ASSERT_TRUE(Content(news)["News"].is_array());
    ASSERT_TRUE(Content(news)["UserNews"].is_array());
    EXPECT_NE(Content(news)["News"].dump().find("Season two"), std::string::npos) << news.dump();

    ExpectLedgerMatchesBalance(userId);
}

TEST_F(ServerProcessTest, RelayedMessageNamesItsRealSender) {
    GameClient& sender = Player("Pixel 7_e2e-relay-a", "Alice");
    GameClient& other = Player("Pixel 7_e2e-relay-b", "Bob");
    const Json message{
        {"SendTo", 2},
        {"SendToUsers", Json::array()},
        {"SendData",
         {{"MessageType", 3},
          {"MessageData",
           {{"playerId", other.userId}, {"playerName", "Bob"}, {"playerProfileImageType", 0},
            {"playerProfileImageId", "profileImage0"}, {"playerProfileFrameId", "profileFrame0"},
            {"playerSocialId", ""}, {"messageText", "hello all"}, {"cellSize", 50}}}}}};
    const Json ack = sender.Emit("SEND_MESSAGE", message);
    ASSERT_EQ(Code(ack), 200) << ack.dump();
    for (GameClient* receiver : {&sender, &other}) {  // the sender sees its own line come back
        SCOPED_TRACE(receiver->deviceId);
        const std::optional<Json> push = receiver->WaitForPush("ON_RECEIVE_MESSAGE");
        ASSERT_TRUE(push.has_value());
        EXPECT_EQ((*push)["SenderUserId"], sender.userId);
        const Json& data = (*push)["SendData"]["MessageData"];
        EXPECT_EQ(data["playerId"], sender.userId);
        EXPECT_EQ(data["playerName"], "Alice");
        EXPECT_EQ(data["messageText"], "hello all");
    }
}

TEST_F(ServerProcessTest, SecondDeviceTakesTheAccountAndTheFirstIsSentAway) {
    GameClient& phone = NewClient("Pixel 7_e2e-phone");
    Json registration = GuestRegistration(phone.deviceId, "Twin");
    registration["LoginType"] = 2;
    registration["Email"] = "twin@example.com";
    registration["Password"] = "secret1";
    registration["SocialId"] = "";
    const WebReply registered = phone.Web("auth/register", registration);
    ASSERT_EQ(registered.StatusCode(), 200) << registered.body;
    phone.userId = Content(registered.response).value("UserId", "-1");
    ASSERT_TRUE(phone.Connect());
    ASSERT_EQ(Code(phone.Login()), 200);

    GameClient& tablet = NewClient("Galaxy Tab_e2e-tablet");
    const Json login{{"UserId", "-1"},        {"Email", "twin@example.com"}, {"Password", "secret1"},
                     {"LoginType", 2},        {"SocialId", ""},             {"DeviceType", 0},
                     {"DeviceId", tablet.deviceId}, {"NotificationId", "7hq2wkx9m"}, {"AppVersion", "1.4.12"}};
    const WebReply signedIn = tablet.Web("auth/login", login);
    ASSERT_EQ(signedIn.StatusCode(), 200) << signedIn.body;
    tablet.userId = Content(signedIn.response).value("UserId", "-1");
    EXPECT_EQ(tablet.userId, phone.userId);

    const std::optional<Json> notice = phone.WaitForPush("ON_UNAUTHORISED_LOGIN");
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ((*notice)["StatusCode"], 401);
    EXPECT_FALSE((*notice).value("Message", "").empty());
    ASSERT_TRUE(tablet.Connect());
    EXPECT_EQ(Code(tablet.Login()), 200);
    EXPECT_EQ(Code(phone.Emit("GET_PROFILE", Json{{"LastPlayedRoomId", "NONE"}})), 401);
    EXPECT_EQ(Code(tablet.Emit("GET_PROFILE", Json{{"LastPlayedRoomId", "NONE"}})), 200);
}

TEST_F(ServerProcessTest, EventsOfOneConnectionAreAcknowledgedInArrivalOrder) {
    GameClient& player = Player("Pixel 7_e2e-order", "Orderly");
    // Answers the core gives at once (unknown events) interleaved with ones that go through storage.
    const char* events[] = {"GET_PROFILE", "ON_UPDATE_STATE", "UPDATE_STATE", "ON_PLAYER_HEALTH_UPDATE", "GET_NEWS"};
    constexpr std::size_t kRounds = 8;
    for (std::size_t round = 0; round < kRounds; ++round) {
        for (const char* event : events) player.EmitAsync(event, Json{{"LastPlayedRoomId", "NONE"}});
    }
    const std::size_t total = kRounds * std::size(events) + 1;  // the login came first
    ASSERT_TRUE(loop_->RunUntil([&] { return player.acks.size() >= total; }, 20s));
    for (std::size_t i = 0; i < player.ackOrder.size(); ++i) EXPECT_EQ(player.ackOrder[i], i);
    for (std::size_t i = 1; i < total; ++i) {
        const char* event = events[(i - 1) % std::size(events)];
        const bool served = std::string(event).rfind("ON_", 0) != 0;  // push names are never served
        EXPECT_EQ(Code(player.acks[i]), served ? 200 : 404) << event << ": " << player.acks[i].dump();
    }
}

TEST_F(ServerProcessTest, EventsOutsideTheContractAreAnsweredUnknownAtOnce) {
    GameClient& player = Player("Pixel 7_e2e-unknown", "Curious");
    const std::string names[] = {"NOT_A_REAL_EVENT", "login", "GET_PROFILE ", std::string(300, 'X'), "ON_RELAY"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        const Json reply = player.Emit(name, Json{{"LastPlayedRoomId", "NONE"}});
        EXPECT_EQ(Code(reply), 404) << reply.dump();
        EXPECT_EQ(reply.value("Message", ""), "Unknown request");
    }
    // The session goes on.
    EXPECT_EQ(Code(player.Emit("GET_PROFILE", Json{{"LastPlayedRoomId", "NONE"}})), 200);
}

/// The JSON text of a "settings" request with `count` more keys in its object.
std::string ManyKeys(int count) {
    std::string text = base::json::Dump(Json{{"AppVersion", "1.4.12"}});
    text.pop_back();
    for (int i = 0; i < count; ++i) text += ",\"k" + std::to_string(i) + "\":0";
    return text + "}";
}

TEST_F(ServerProcessTest, StopsWithinTheDrainBoundWhileHostileBodiesAreInFlight) {
    const base::TextCipher cipher(server_.ApiKey());
    const std::string hostile = cipher.Encrypt(ManyKeys(120000));
    auto answers = std::make_shared<int>(0);
    for (int i = 0; i < 8; ++i) {
        http_.PostForm(server_.Url() + "/api/settings", {{"Data", hostile}}, {{"APIKEY", server_.ApiKey()}}, loop_,
                       [answers](net::HttpResult) { ++*answers; });
    }
    ASSERT_TRUE(server_.Process().WaitForLine("more keys, values or nesting", 20s).has_value());
    server_.Process().Signal(SIGTERM);
    // The drain bound (10 s) holds whatever is in flight.
    const std::optional<int> exit = server_.Process().WaitExit(10s);
    ASSERT_TRUE(exit.has_value()) << "still running 10 s after the signal";
    EXPECT_EQ(*exit, 0) << server_.Process().Output();
    loop_->RunUntil([&] { return *answers == 8; }, 10s);
}

TEST_F(ServerProcessTest, HostileBodiesAreRefusedWhileOthersAreServed) {
    GameClient& player = Player("Pixel 7_e2e-calm", "Calm");
    GameClient& attacker = Player("Pixel 7_e2e-hostile", "Hostile");
    // 30,000 and 60,000 keys in one object (about 0.4 and 0.9 MB), on a path that needs no account.
    const base::TextCipher cipher(server_.ApiKey());
    const std::vector<std::string> hostile = {cipher.Encrypt(ManyKeys(30000)), cipher.Encrypt(ManyKeys(60000))};
    auto answers = std::make_shared<std::vector<net::HttpResult>>();
    constexpr int kHostile = 6;
    for (int i = 0; i < kHostile; ++i) {
        http_.PostForm(server_.Url() + "/api/settings", {{"Data", hostile[i % 2]}}, {{"APIKEY", server_.ApiKey()}},
                       loop_, [answers](net::HttpResult r) { answers->push_back(std::move(r)); });
    }
    // A hostile socket payload too: deep nesting and many keys inside the envelope.
    attacker.EmitAsync("UPDATE_USER_DATA", Json::parse(ManyKeys(30000)));
    // Everyone else is still served, over the web, /health and the socket.
    auto health = std::make_shared<std::optional<net::HttpResult>>();
    http_.Get(server_.Url() + "/health", {}, loop_, [health](net::HttpResult r) { *health = std::move(r); });
    EXPECT_EQ(Code(player.Emit("GET_PROFILE", Json{{"LastPlayedRoomId", "NONE"}})), 200);
    EXPECT_EQ(player.Web("settings", Json{{"AppVersion", "1.4.12"}}).StatusCode(), 200);
    ASSERT_TRUE(loop_->RunUntil([&] { return health->has_value(); }, 20s));
    EXPECT_EQ((*health)->status, 200);
    // The hostile ones are answered as bad requests, never built.
    ASSERT_TRUE(loop_->RunUntil([&] { return answers->size() == kHostile && attacker.acks.size() >= 2; }, 30s));
    for (const net::HttpResult& r : *answers) {
        EXPECT_EQ(r.status, 200);
        const Json response = base::Envelope::UnwrapChecked(base::json::Parse(r.body), &cipher).content;
        EXPECT_EQ(Code(response), 400) << r.body.substr(0, 200);
    }
    EXPECT_EQ(Code(attacker.acks.back()), 400) << attacker.acks.back().dump();
    EXPECT_TRUE(server_.Process().WaitForLine("more keys, values or nesting", 10s).has_value());
}

TEST_F(ServerProcessTest, AdminGrantReachesAnOnlinePlayerThroughTheServer) {
    GameClient& player = Player("Pixel 7_e2e-granted", "Lucky");
    // The admin command finds the running server by its heartbeat, written at its ticks.
    for (int i = 0; i < 200 && server_.Scalar("SELECT COUNT(*) FROM server_state WHERE key = 'heartbeat'") != "1"; ++i) {
        std::this_thread::sleep_for(100ms);
    }
    const auto [status, output] = server_.Admin({"grant", player.userId, "--gold", "500"});
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("applied by the running server"), std::string::npos) << output;
    const std::optional<Json> pushed = player.WaitForPush("ON_UPDATE_PROFILE");
    ASSERT_TRUE(pushed.has_value());
    EXPECT_EQ(base::json::GetInt64(*pushed, "GoldCoins"), 600) << pushed->dump();
    ExpectLedgerMatchesBalance(player.userId);
}

TEST_F(ServerProcessTest, TheNpmClientIsServedLikeOurOwn) {
    const std::string modules = std::string(SF_SOURCE_DIR) + "/tests/peers/node_modules/socket.io-client";
    if (std::system("node --version > /dev/null 2>&1") != 0 || !std::filesystem::exists(modules)) {
        // scripts/test.sh sets SF_REQUIRE_PEERS, so a missing peer fails there instead of passing quietly.
        if (std::getenv("SF_REQUIRE_PEERS") != nullptr) FAIL() << "the npm peers are missing: run scripts/setup.sh";
        GTEST_SKIP() << "node or the npm peers are missing (scripts/setup.sh installs them)";
    }
    GameClient& web = NewClient("Pixel 7_e2e-npm");
    const std::string userId = web.RegisterGuest("NodeGuest");
    ASSERT_NE(userId, "-1");
    const base::TextCipher cipher(server_.ApiKey());
    auto envelope = [&](Json payload) {
        payload["UserId"] = userId;
        payload["DeviceId"] = web.deviceId;
        return base::Envelope::Wrap(payload, base::EnvelopeForm::Socket, &cipher);
    };
    auto ackOf = [&](ChildProcess& peer, int id, std::size_t from) -> Json {
        const auto line = peer.WaitForLine("\"ack\":" + std::to_string(id) + ",", 10s, from);
        if (!line) return Json();
        const Json parsed = base::json::Parse(*line);
        const Json& args = base::json::GetArray(parsed, "args");
        if (args.empty()) return Json();
        base::EnvelopeContent opened = base::Envelope::UnwrapChecked(args[0], &cipher);
        return opened.Ok() ? opened.content : Json();
    };

    // Without the proof of its account the npm client is refused at connect, with the data the
    // game client takes as a log-out.
    for (const Json& auth : {Json::object(), Json{{"UserId", userId}, {"DeviceId", web.deviceId}},
                             Json{{"UserId", userId}, {"DeviceId", web.deviceId}, {"LoginToken", std::string(48, '5')}}}) {
        SCOPED_TRACE(auth.dump());
        ChildProcess refused;
        ASSERT_TRUE(refused.Start({"node", std::string(SF_SOURCE_DIR) + "/tests/peers/client.js", server_.Url(), auth.dump()}, true));
        const auto line = refused.WaitForLine("\"event\":\"connect_error\"", 10s);
        ASSERT_TRUE(line) << refused.Output();
        // the npm client hands the refusal's data over as the error's "data"
        const Json data = base::json::GetObject(base::json::Parse(*line), "data");
        EXPECT_EQ(base::json::GetInt64(data, "StatusCode", 0), 401) << *line;
        EXPECT_EQ(base::json::GetText(data, "Message", ""), "Session expired. Please log in again.");
        refused.WriteLine(R"({"exit": true})");
        refused.WaitExit(5s);
    }

    ChildProcess peer;
    const Json auth{{"UserId", userId}, {"DeviceId", web.deviceId}, {"LoginToken", web.loginToken}};
    ASSERT_TRUE(peer.Start({"node", std::string(SF_SOURCE_DIR) + "/tests/peers/client.js", server_.Url(), auth.dump()}, true));
    ASSERT_TRUE(peer.WaitForLine("\"event\":\"connect\"", 10s)) << peer.Output();

    std::size_t from = peer.LineCount();
    const Json login = envelope(Json{{"DeviceType", 0}, {"NotificationId", "n"}, {"AppVersion", "1.4.12"},
                                     {"LastPlayedRoomId", "NONE"}});
    ASSERT_TRUE(peer.WriteLine(Json{{"emit", "LOGIN"}, {"args", Json::array({login})}, {"ack", 1}}.dump()));
    const Json loggedIn = ackOf(peer, 1, from);
    ASSERT_EQ(Code(loggedIn), 200) << peer.Output();
    EXPECT_EQ(Content(loggedIn)["GoldCoins"], 100);

    from = peer.LineCount();
    ASSERT_TRUE(peer.WriteLine(
        Json{{"emit", "ON_UPDATE_STATE"}, {"args", Json::array({envelope(Json::object())})}, {"ack", 2}}.dump()));
    const Json unknown = ackOf(peer, 2, from);
    EXPECT_EQ(Code(unknown), 404);
    EXPECT_EQ(unknown["Message"], "Unknown request");

    from = peer.LineCount();
    const Json chat{{"SendTo", 2}, {"SendToUsers", Json::array()},
                    {"SendData", {{"MessageType", 3}, {"MessageData", {{"playerId", "someone else"}, {"messageText", "hi"}}}}}};
    ASSERT_TRUE(peer.WriteLine(Json{{"emit", "SEND_MESSAGE"}, {"args", Json::array({envelope(chat)})}, {"ack", 3}}.dump()));
    EXPECT_EQ(Code(ackOf(peer, 3, from)), 200) << peer.Output();
    const auto pushLine = peer.WaitForLine("\"event\":\"ON_RECEIVE_MESSAGE\"", 10s, from);
    ASSERT_TRUE(pushLine) << peer.Output();
    const Json pushArgs = base::json::GetArray(base::json::Parse(*pushLine), "args");
    ASSERT_FALSE(pushArgs.empty());
    base::EnvelopeContent push = base::Envelope::UnwrapChecked(pushArgs[0], &cipher);
    ASSERT_TRUE(push.Ok());
    EXPECT_EQ(push.content["SenderUserId"], userId);
    peer.WriteLine(R"({"exit": true})");
    peer.WaitExit(5s);
}

TEST_F(ServerProcessTest, WebAndBundleRequestsGetTheirHttpStatus) {
    const std::string bundles = server_.DataDir() + "/bundles";
    std::filesystem::create_directories(bundles);
    const std::string zip(100000, 'z');
    std::ofstream(bundles + "/level_7.zip", std::ios::binary) << zip;
    std::ofstream(bundles + "/level_7.hash") << "h7\n";
    std::ofstream(bundles + "/free.zip", std::ios::binary) << "free bundle";
    std::ofstream(server_.DataDir() + "/secret.zip") << "outside the store";

    struct Case {
        const char* what;
        std::string path;
        std::string key;
        long status;
        std::string body;
    };
    const std::string store = "/bundles/asset-bundle-versions/download/";
    const Case cases[] = {
        {"a packed bundle with its hash", store + "level_7/0/h7", kBundleKey, 200, zip},
        {"a bundle without a hash file", store + "free/0/anything", kBundleKey, 200, "free bundle"},
        {"another hash", store + "level_7/0/h8", kBundleKey, 404, ""},
        {"another device type", store + "level_7/1/h7", kBundleKey, 404, ""},
        {"an unknown bundle", store + "level_9/0/h7", kBundleKey, 404, ""},
        {"a wrong key", store + "level_7/0/h7", "nope", 401, ""},
        {"no key", store + "level_7/0/h7", "", 401, ""},
        {"a parent folder", store + "..%2Fsecret/0/h", kBundleKey, 404, ""},
        {"a dotted name", store + "../secret/0/h", kBundleKey, 404, ""},
        {"too many parts", store + "level_7/0/h7/x", kBundleKey, 404, ""},
        {"the health route", "/health", "", 200, "ok"},
        {"an unknown route", "/nothing/here", "", 404, "Not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto answer = std::make_shared<std::optional<net::HttpResult>>();
        net::HttpHeaders headers;
        if (!c.key.empty()) headers.emplace_back("X-Api-Key", c.key);
        http_.Get(server_.Url() + c.path, headers, loop_, [answer](net::HttpResult r) { *answer = std::move(r); });
        ASSERT_TRUE(loop_->RunUntil([&] { return answer->has_value(); }, 10s));
        EXPECT_EQ((*answer)->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ((*answer)->body, c.body);
            EXPECT_EQ((*answer)->Header("Content-Length").value_or(""), std::to_string(c.body.size()));
        }
    }

    GameClient& client = NewClient("Pixel 7_e2e-web");
    const base::TextCipher cipher(server_.ApiKey());
    const std::string data = cipher.Encrypt(R"({"AppVersion":"1.4.12"})");
    EXPECT_EQ(client.WebData("settings", data, server_.ApiKey()).StatusCode(), 200);
    const WebReply wrongKey = client.WebData("settings", data, "not the key");
    EXPECT_EQ(wrongKey.httpStatus, 401);
    EXPECT_TRUE(wrongKey.body.empty());
    EXPECT_EQ(client.WebData("no/such/path", data, server_.ApiKey()).httpStatus, 404);
    const WebReply broken = client.WebData("settings", "not an envelope", server_.ApiKey());
    EXPECT_EQ(broken.httpStatus, 200);
    EXPECT_EQ(broken.StatusCode(), 400);
    // An encoder that leaves "+" unescaped: the form decoding turns it into a blank, which the
    // server turns back.
    std::string withPlus;
    for (int i = 0; i < 40 && withPlus.find('+') == std::string::npos; ++i) {
        withPlus = cipher.Encrypt(Json{{"AppVersion", "1.4." + std::to_string(i)}}.dump());
    }
    ASSERT_NE(withPlus.find('+'), std::string::npos);
    auto answer = std::make_shared<std::optional<net::HttpResult>>();
    net::HttpRequest raw;
    raw.method = net::HttpMethod::Post;
    raw.url = server_.Url() + "/api/settings";
    raw.headers = {{"APIKEY", server_.ApiKey()}, {"Content-Type", "application/x-www-form-urlencoded"}};
    raw.body = "Data=" + withPlus;
    http_.Send(raw, loop_, [answer](net::HttpResult r) { *answer = std::move(r); });
    ASSERT_TRUE(loop_->RunUntil([&] { return answer->has_value(); }, 10s));
    base::EnvelopeContent opened = base::Envelope::UnwrapChecked(base::json::Parse((*answer)->body), &cipher);
    ASSERT_TRUE(opened.Ok()) << (*answer)->body;
    EXPECT_EQ(opened.content["StatusCode"], 200);
}

/// The server started with the golden vectors' key decodes their envelopes exactly.
class GoldenVectorsTest : public ServerProcessTest {
protected:
    std::string Key() override { return Vectors()["key_text"].get<std::string>(); }
    static const Json& Vectors() {
        static const Json vectors = [] {
            std::ifstream file(std::string(SF_SOURCE_DIR) + "/tests/vectors/envelope.json");
            std::stringstream text;
            text << file.rdbuf();
            return base::json::Parse(text.str());
        }();
        return vectors;
    }
};

TEST_F(GoldenVectorsTest, EnvelopesDecodeOnTheServerAndRepliesArePureAscii) {
    GameClient& client = NewClient("Pixel 7_e2e-vectors");
    ASSERT_NE(client.RegisterGuest("Vector"), "-1");  // a connection proves an account
    ASSERT_TRUE(client.Connect());
    const base::TextCipher cipher(Key());
    for (const Json& vector : Vectors()["envelopes"]) {
        const Json envelope = base::json::Parse(vector["encrypted"].get<std::string>());
        SCOPED_TRACE(vector["payload"].get<std::string>());
        const WebReply web = client.WebData("settings", envelope["Data"].get<std::string>(), Key());
        EXPECT_EQ(web.httpStatus, 200);
        EXPECT_EQ(web.StatusCode(), 200) << web.body;
        const std::optional<std::string> text =
            cipher.Decrypt(base::json::Parse(web.body)["Data"].get<std::string>());
        ASSERT_TRUE(text.has_value());
        EXPECT_TRUE(IsAscii(*text));
        // Decoded, the payload names no signed-in user: refused as a session, not as bad input.
        EXPECT_EQ(Code(client.EmitRaw("UPDATE_STATE", envelope)), 401);
    }
    std::vector<std::pair<std::string, std::string>> broken;
    for (const Json& vector : Vectors()["undecipherable"]) broken.emplace_back(vector["name"], vector["data"]);
    broken.emplace_back("not JSON", Vectors()["not_json"]);
    broken.emplace_back("the empty text", Vectors()["empty_text"]);
    for (const auto& [name, data] : broken) {
        SCOPED_TRACE(name);
        EXPECT_EQ(client.WebData("settings", data, Key()).StatusCode(), 400);
        EXPECT_EQ(Code(client.EmitRaw("UPDATE_STATE", Json{{"Data", data}})), 400);
    }
    EXPECT_EQ(Code(client.EmitRaw("UPDATE_STATE", Json{{"Data", 5}})), 400);
    EXPECT_EQ(Code(client.EmitRaw("UPDATE_STATE", Json::array())), 400);
}

TEST_F(ServerProcessTest, NonAsciiTextRoundTripsAsEscapes) {
    GameClient& player = NewClient("Pixel 7_e2e-ascii");
    const std::string name = "Zo\u00eb \u00c5ngstr\u00f6m \U0001F4AC";
    ASSERT_NE(player.RegisterGuest(name), "-1");
    const WebReply profile = player.Web("users/profile", Json{{"UserId", player.userId}, {"DeviceId", player.deviceId},
                                                              {"LastPlayedRoomId", "NONE"}});
    ASSERT_EQ(profile.StatusCode(), 200) << profile.body;
    const base::TextCipher cipher(server_.ApiKey());
    const std::optional<std::string> text = cipher.Decrypt(base::json::Parse(profile.body)["Data"].get<std::string>());
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(IsAscii(*text)) << *text;
    EXPECT_NE(text->find("Zo\\u00eb \\u00c5ngstr\\u00f6m \\ud83d\\udcac"), std::string::npos) << *text;
    EXPECT_EQ(Content(profile.response)["PartyPlayers"][0]["Name"], name);
}

/// Purchases in flight when the process dies leave balances and ledgers that agree.
class KilledServerTest : public ServerProcessTest {
protected:
    std::vector<std::string> Flags() override { return {"--socket-requests-per-second", "1000"}; }
};

TEST_F(KilledServerTest, RestartsWithBalanceAndLedgerInAgreement) {
    GameClient& player = Player("Pixel 7_e2e-burst", "Spender");
    const auto [status, output] = server_.Admin({"grant", player.userId, "--gold", "100000", "--space", "1000"});
    ASSERT_EQ(status, 0) << output;
    const char* items[] = {"profileImage2", "profileFrame1", "M416_Skin_0", "Pistol_Skin_0", "Male_1",
                           "HeadGear_1", "Suit_0", "Shirt_1", "Pant_1", "Gloves_1", "AKM", "Bucky",
                           "DartGun", "SPD", "P9"};
    for (int round = 0; round < 3; ++round) {
        for (const char* item : items) player.EmitAsync("BUY_ASSET", Json{{"AssetId", item}, {"BuyThrough", 2}});
    }
    // Some purchases are answered, others are in flight or queued when the process dies.
    ASSERT_TRUE(loop_->RunUntil([&] { return player.acks.size() >= 8; }, 20s));
    server_.Process().Signal(SIGKILL);
    ASSERT_TRUE(server_.Process().WaitExit(10s).has_value());

    ASSERT_TRUE(server_.Start(Flags())) << server_.Process().Output();
    ExpectLedgerMatchesBalance(player.userId);
    GameClient& again = NewClient(player.deviceId);
    again.userId = player.userId;
    again.loginToken = player.loginToken;
    ASSERT_TRUE(again.Connect());
    const Json login = again.Login();
    ASSERT_EQ(Code(login), 200) << login.dump();
    EXPECT_EQ(std::to_string(Content(login)["GoldCoins"].get<std::int64_t>()),
              server_.Scalar("SELECT gold FROM accounts WHERE user_id = '" + player.userId + "'"));
    const std::set<std::string> owned = Content(login)["Assets"].get<std::set<std::string>>();
    EXPECT_EQ(std::to_string(owned.size()),
              server_.Scalar("SELECT COUNT(*) FROM owned_assets WHERE user_id = '" + player.userId + "'"));
}

/// Either stop signal ends the server the same graceful way.
class StopSignalTest : public ServerProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, ClosesConnectionsAsGoingAwayAndExitsCleanly) {
    GameClient& player = Player("Pixel 7_e2e-term", "Leaver");
    auto closed = std::make_shared<std::optional<net::WebSocketClosed>>();
    std::shared_ptr<net::WebSocket> raw;
    net::WebSocket::Handlers handlers;
    handlers.onClose = [closed](const net::WebSocketClosed& c) { *closed = c; };
    auto opened = std::make_shared<bool>(false);
    net::WebSocket::Connect(io_, "ws://127.0.0.1:" + std::to_string(server_.Port()) + "/socket.io/?EIO=4&transport=websocket",
                            {}, loop_, handlers, [&raw, opened](std::shared_ptr<net::WebSocket> socket, std::string) {
                                raw = std::move(socket);
                                *opened = true;
                            });
    ASSERT_TRUE(loop_->RunUntil([&] { return *opened; }, 10s));
    ASSERT_TRUE(raw);

    server_.Process().Signal(GetParam());
    const std::optional<int> exit = server_.Process().WaitExit(20s);
    ASSERT_TRUE(exit.has_value()) << "still running after the signal";
    EXPECT_EQ(*exit, 0) << server_.Process().Output();
    EXPECT_TRUE(server_.Process().WaitForLine("stopped", 1s).has_value());
    ASSERT_TRUE(loop_->RunUntil([&] { return closed->has_value() && !player.disconnects.empty(); }, 10s));
    EXPECT_EQ((*closed)->code, net::close_code::kGoingAway);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

TEST_F(ServerProcessTest, ReadsFormBodiesOfSeveralMebibytes) {
    // A bug report carries a few MiB of log inside the enciphered, form-encoded envelope.
    GameClient& client = NewClient("Pixel 7_e2e-large");
    const WebReply reply = client.Web("settings", Json{{"AppVersion", "1.4.12"}, {"Padding", std::string(3 << 20, 'x')}});
    EXPECT_EQ(reply.httpStatus, 200);
    EXPECT_EQ(reply.StatusCode(), 200) << reply.body.substr(0, 200);
}

Json ReadJsonFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return base::json::Parse(text.str());
}

/// The key text K of the client's built-in server entry, opened as the client opens it.
std::string ClientServerKey() {
    const std::string resources = std::string(SF_SOURCE_DIR) + "/content/Resources/";
    const Json servers = ReadJsonFile(resources + "ServerSetting.json");
    const std::string salt = base::json::GetText(ReadJsonFile(resources + "BuildSettings.json"), "encryptionSalt");
    const Json& list = base::json::GetArray(servers, "serverList");
    const auto current = static_cast<std::size_t>(base::json::GetInt(servers, "_currentServerIndex"));
    if (current >= list.size()) return {};
    const auto cipher = base::Base64Decode(base::json::GetText(list[current], "encryptionKeyData"));
    const std::array<std::uint8_t, base::kAesBlockSize> iv{};
    const auto plain = cipher ? base::AesCbcDecrypt(base::Sha256(salt), iv, *cipher) : std::nullopt;
    return plain ? std::string(plain->begin(), plain->end()) : std::string();
}

/// A fresh checkout runs with no set-up: only a port and a fresh data folder are given, and a
/// client holding the key of the client's own server entry registers a guest and logs in.
TEST(ServerProgram, StartsFromTheDefaultSettingsAndRegistersAGuest) {
    const std::string key = ClientServerKey();
    ASSERT_FALSE(key.empty()) << "the client's server entry does not open";
    ServerProcess server;
    ASSERT_TRUE(server.StartWithDefaults(key)) << server.Process().Output();
    net::IoThread io;
    net::HttpClient http;
    auto loop = std::make_shared<WaitingExecutor>();
    {
        GameClient player(io, http, loop, server, "Pixel 7_e2e-fresh");
        ASSERT_NE(player.RegisterGuest("Guest100009"), "-1") << server.Process().Output();
        ASSERT_TRUE(player.Connect());
        const Json login = player.Login();
        ASSERT_EQ(Code(login), 200) << login.dump();
        EXPECT_EQ(Content(login)["GoldCoins"], 100);  // the welcome reward
        // The catalogue is the client's: its default agent and its prices.
        EXPECT_EQ(Content(login)["PlayerData"]["currentPlayerId"], "Male_0") << Content(login).dump();
        EXPECT_EQ(Code(player.Emit("BUY_ASSET", Json{{"AssetId", "Pant_1"}, {"BuyThrough", 2}})), 402);
        const WebReply assets = player.Web("assets", Json{{"DeviceType", 0}});
        ASSERT_EQ(assets.StatusCode(), 200) << assets.body.substr(0, 200);
        bool found = false;
        for (const Json& row : base::json::GetArray(base::json::GetObject(assets.response, "Content"), "Assets")) {
            if (base::json::GetText(row, "AssetId") == "Pant_1") {
                found = true;
                EXPECT_EQ(base::json::GetInt64(row, "PriceInGoldCoins"), 400);
            }
        }
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(server.Process().Output().find(key), std::string::npos) << "the server key reached the log";
}

TEST(ServerProgram, HelpListsEverySetting) {
    ChildProcess help;
    ASSERT_TRUE(help.Start({SF_SERVER_BIN, "--help"}));
    ASSERT_EQ(help.WaitExit(10s), 0);
    const std::string text = help.Output();
    for (const char* flag : {"--port", "--listen-address", "--api-key", "--bundle-api-key", "--data-dir",
                             "--content-dir", "--bundles-dir", "--config"}) {
        EXPECT_NE(text.find(flag), std::string::npos) << flag;
    }
    EXPECT_EQ(text.find("SquadfallDevServerKey"), std::string::npos) << "--help shows a key";
}

}  // namespace
}  // namespace e2e
