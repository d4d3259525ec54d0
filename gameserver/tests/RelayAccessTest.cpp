#include "transport/RelayAccess.h"

#include <gameserver/Settings.h>

#include <gtest/gtest.h>

namespace gameserver::test {
namespace {

TEST(RelayAccess, TokensNameAUserOfDigitsAndADevice) {
    struct Case {
        std::string token;
        const char* user;  // null: refused
        const char* device;
    };
    const Case cases[] = {
        {"1234567890:Pixel 7_abc", "1234567890", "Pixel 7_abc"},
        {"1234567890:a:b", "1234567890", "a:b"},  // the first colon splits
        {"1234567890:", nullptr, nullptr},
        {":device", nullptr, nullptr},
        {"1234567890", nullptr, nullptr},
        {"12345x7890:device", nullptr, nullptr},
        {"-1:device", nullptr, nullptr},
        {"1234567890:dev\nice", nullptr, nullptr},
        {"1234567890:" + std::string(257, 'd'), nullptr, nullptr},
        {std::string(33, '1') + ":device", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        const auto parsed = transport::ParseRelayToken(c.token);
        ASSERT_EQ(parsed.has_value(), c.user != nullptr);
        if (!parsed) continue;
        EXPECT_EQ(parsed->userId, c.user);
        EXPECT_EQ(parsed->deviceId, c.device);
    }
}

TEST(RelayAccess, OnlyABoundSessionOnItsOwnDeviceAuthenticates) {
    auto sessions = std::make_shared<ActiveSessions>();
    transport::SessionAuthenticator auth(sessions);
    EXPECT_FALSE(auth.Authenticate("1234567890:phone"));
    sessions->Bind("1234567890", "phone");
    const auto who = auth.Authenticate("1234567890:phone");
    ASSERT_TRUE(who);
    EXPECT_EQ(who->userId, "1234567890");
    EXPECT_FALSE(auth.Authenticate("1234567890:phon"));
    EXPECT_FALSE(auth.Authenticate("1234567890:phone2"));
    EXPECT_FALSE(auth.Authenticate("1234567891:phone"));
    sessions->Bind("1234567890", "tablet");  // the account moved
    EXPECT_FALSE(auth.Authenticate("1234567890:phone"));
    EXPECT_TRUE(auth.Authenticate("1234567890:tablet"));
    sessions->Unbind("1234567890");
    EXPECT_FALSE(auth.Authenticate("1234567890:tablet"));
    // no match rooms exist yet: every room is open to every authenticated player
    EXPECT_EQ(auth.CheckMatchMembership(*who, "M0123456789ABCDE"), relay::Authenticator::Membership::NotAMatch);
}

TEST(RelayAccess, MatchRoomsAdmitTheirRosterOnly) {
    auto rosters = std::make_shared<MatchRoster>();
    transport::SessionAuthenticator auth(std::make_shared<ActiveSessions>(), rosters);
    rosters->Set("M0123456789ABCDE", {"1000000001", "1000000002"});
    using M = relay::Authenticator::Membership;
    struct Case {
        const char* user;
        const char* room;
        M answer;
    };
    for (const Case& c : std::vector<Case>{{"1000000001", "M0123456789ABCDE", M::Member},
                                           {"1000000003", "M0123456789ABCDE", M::NotMember},
                                           {"1000000003", "lobby-room", M::NotAMatch}}) {
        SCOPED_TRACE(std::string(c.user) + " in " + c.room);
        EXPECT_EQ(auth.CheckMatchMembership(relay::Identity{c.user, {}}, c.room), c.answer);
    }
    rosters->Erase("M0123456789ABCDE");
    EXPECT_EQ(auth.CheckMatchMembership(relay::Identity{"1000000001", {}}, "M0123456789ABCDE"), M::NotAMatch);
}

TEST(RelayAccess, TheRelayPathIsASettingApartFromTheOtherRoutes) {
    EXPECT_EQ(LoadSettings({}, {}).settings->relayPath, "/relay");
    EXPECT_EQ(LoadSettings({"--relay-path", "/rooms/v1"}, {}).settings->relayPath, "/rooms/v1");
    for (const char* bad : {"relay", "/", "/socket.io/relay", "/api/relay", "/health", "/re lay", "/a?b", ""}) {
        SCOPED_TRACE(bad);
        const SettingsResult result = LoadSettings({"--relay-path", bad}, {});
        EXPECT_FALSE(result.settings);
        ASSERT_FALSE(result.errors.empty());
        EXPECT_NE(result.errors[0].find("relay_path"), std::string::npos) << result.errors[0];
    }
    EXPECT_NE(HelpText().find("--relay-path"), std::string::npos);
}

}  // namespace
}  // namespace gameserver::test
