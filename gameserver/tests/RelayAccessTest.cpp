/*
 * Tests who may use the relay and under which path it is served. The test and the
 * SessionAuthenticator share one ActiveSessions or MatchRoster object, so each Bind, IssueTicket,
 * Unbind, Set or Erase must show in the authenticator's next answer. A user has to be bound before
 * a ticket can be issued, and the order of the steps is what the first test is about.
 */
#include "transport/RelayAccess.h"

#include <gameserver/Settings.h>

#include <gtest/gtest.h>

namespace gameserver::test {
namespace {

TEST(RelayAccess, OnlyTheLiveTicketOfABoundSessionAuthenticates) {
    auto sessions = std::make_shared<ActiveSessions>();
    transport::SessionAuthenticator auth(sessions);
    // what an older client sent: ids name a user, they prove nothing
    EXPECT_FALSE(auth.Authenticate("1234567890:phone"));
    EXPECT_TRUE(sessions->IssueTicket("1234567890").empty());  // no session, no ticket
    sessions->Bind("1234567890", "phone");
    EXPECT_FALSE(auth.Authenticate("1234567890:phone"));
    const std::string ticket = sessions->IssueTicket("1234567890");
    ASSERT_FALSE(ticket.empty());
    const auto who = auth.Authenticate(ticket);
    ASSERT_TRUE(who);
    EXPECT_EQ(who->userId, "1234567890");
    // Near misses of a live ticket: its first character gone, one character too many, nothing at
    // all, and 4096 characters.
    for (const std::string& bad : {ticket.substr(1), ticket + "0", std::string(), std::string(4096, '1')}) {
        EXPECT_FALSE(auth.Authenticate(bad));
    }
    // a renewal revokes the earlier ticket
    const std::string renewed = sessions->IssueTicket("1234567890");
    EXPECT_NE(renewed, ticket);
    EXPECT_FALSE(auth.Authenticate(ticket));
    EXPECT_TRUE(auth.Authenticate(renewed));
    // Binding again ends the ticket at once, before a new one is issued for the tablet.
    sessions->Bind("1234567890", "tablet");  // the account moved: the old session's ticket ends
    EXPECT_FALSE(auth.Authenticate(renewed));
    const std::string tablet = sessions->IssueTicket("1234567890");
    EXPECT_TRUE(auth.Authenticate(tablet));
    sessions->Unbind("1234567890");
    EXPECT_FALSE(auth.Authenticate(tablet));
    // no match rooms exist yet: every room is open to every authenticated player
    EXPECT_EQ(auth.CheckMatchMembership(*who, "M0123456789ABCDE"), relay::Authenticator::Membership::NotAMatch);
}

TEST(RelayAccess, MatchRoomsAdmitTheirRosterOnly) {
    auto rosters = std::make_shared<MatchRoster>();
    // The ActiveSessions stays empty: membership is decided from the identity passed in, without a
    // ticket.
    transport::SessionAuthenticator auth(std::make_shared<ActiveSessions>(), rosters);
    rosters->Set("M0123456789ABCDE", {"1000000001", "1000000002"});
    using M = relay::Authenticator::Membership;
    struct Case {
        const char* user;
        const char* room;
        M answer;
    };
    // User 1000000003 gets two different answers: NotMember where a roster is set, NotAMatch where
    // the room has none.
    for (const Case& c : std::vector<Case>{{"1000000001", "M0123456789ABCDE", M::Member},
                                           {"1000000003", "M0123456789ABCDE", M::NotMember},
                                           {"1000000003", "lobby-room", M::NotAMatch}}) {
        SCOPED_TRACE(std::string(c.user) + " in " + c.room);
        EXPECT_EQ(auth.CheckMatchMembership(relay::Identity{c.user, {}}, c.room), c.answer);
    }
    rosters->Erase("M0123456789ABCDE");
    // Without its roster the room counts as an ordinary one, even for a former member.
    EXPECT_EQ(auth.CheckMatchMembership(relay::Identity{"1000000001", {}}, "M0123456789ABCDE"), M::NotAMatch);
}

TEST(RelayAccess, TheRelayPathIsASettingApartFromTheOtherRoutes) {
    EXPECT_EQ(LoadSettings({}, {}).settings->relayPath, "/relay");
    EXPECT_EQ(LoadSettings({"--relay-path", "/rooms/v1"}, {}).settings->relayPath, "/rooms/v1");
    // Refused for a missing leading slash, for being the bare root, for falling under another
    // route, for a space or a query mark, and for being empty.
    for (const char* bad : {"relay", "/", "/socket.io/relay", "/api/relay", "/health", "/re lay", "/a?b", ""}) {
        SCOPED_TRACE(bad);
        const SettingsResult result = LoadSettings({"--relay-path", bad}, {});
        EXPECT_FALSE(result.settings);
        // Stops the test before errors[0] is read from an empty list.
        ASSERT_FALSE(result.errors.empty());
        EXPECT_NE(result.errors[0].find("relay_path"), std::string::npos) << result.errors[0];
    }
    EXPECT_NE(HelpText().find("--relay-path"), std::string::npos);
}

}  // namespace
}  // namespace gameserver::test
