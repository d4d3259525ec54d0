// What the end of a session or of an account does to the party, the queue, custom rooms and
// paid matches, and the limits on guessing room codes.
#include "PlayFixture.h"

#include <gameserver/Admin.h>

namespace gameserver::test {
namespace {

// Drives whole players through the fixture and reads the outcome from replies, pushes and the
// database. The helpers judge a party by the last ON_PARTY_UPDATE_DATA a player received, so they
// show what that client believes.
class AccountEnd : public PlayFixture {
protected:
    // The form both auth/logout and users/account/delete accept, built from the player's own id
    // and device.
    Json Account(const Player& p) const {
        return Json{{"UserId", p.id}, {"DeviceType", 0}, {"DeviceId", p.device}, {"NotificationId", "t"}, {"AppVersion", "1"}};
    }
    // Empty when the player has had no party update, which then fails a comparison with a real id.
    std::string HostOf(const Player& p) const {
        const Json party = Last(p, "ON_PARTY_UPDATE_DATA");
        return party.is_object() ? party.value("PartyHostUserId", std::string()) : std::string();
    }
    std::size_t MembersSeenBy(const Player& p) const {
        const Json party = Last(p, "ON_PARTY_UPDATE_DATA");
        return party.is_object() && party.contains("PartyPlayers") ? party["PartyPlayers"].size() : 0;
    }
};

TEST_F(AccountEnd, AHostWhoLogsOutOrIsDeletedWhileQueuedTakesThePartyOutAndPassesItOnAtOnce) {
    EditSettings(Json{{"DeathMatchMaximumMembers", 5}});
    for (const char* path : {"auth/logout", "users/account/delete"}) {
        SCOPED_TRACE(path);
        // Both rounds share one server, so the names must differ: "auth/logout" gives HostOut, and
        // the delete path gives HostGone.
        const std::string tag = path[0] == 'a' ? "Out" : "Gone";
        const Player host = Join("Host" + tag), second = Join("Second" + tag), third = Join("Third" + tag);
        FormParty(host, {second, third});
        ASSERT_EQ(ChooseMode(host, 1).statusCode, 200);
        ASSERT_EQ(RequestGame(host).statusCode, 200);
        ASSERT_EQ(Statuses(second).back(), 0);  // searching
        ASSERT_EQ(Web(path, Account(host)).statusCode, 200);
        // out of the queue at once, with Canceled, and the next member holds the party
        EXPECT_EQ(Statuses(second).back(), 3);
        EXPECT_EQ(Statuses(third).back(), 3);
        EXPECT_EQ(HostOf(second), second.id);
        // Three joined and the host has gone, so the remaining member must have been told of a
        // party of two.
        EXPECT_EQ(MembersSeenBy(third), 2u);
        // the party is not stuck: its new host queues and cancels
        ASSERT_EQ(RequestGame(second).statusCode, 200);
        EXPECT_EQ(Ask(second, "CANCEL_GAME_REQUEST").statusCode, 200);
    }
}

TEST_F(AccountEnd, AHostWhoDisconnectsWhileQueuedKeepsThePartyForTheGraceTimeOnly) {
    EditSettings(Json{{"DeathMatchMaximumMembers", 5}});
    const Player host = Join("Host"), member = Join("Member");
    FormParty(host, {member});
    ASSERT_EQ(ChooseMode(host, 1).statusCode, 200);
    ASSERT_EQ(RequestGame(host).statusCode, 200);
    // Only the connection drops here; the account stays logged in, which is why the party waits
    // instead of passing on at once.
    server_->OnDisconnect(host.connection);
    EXPECT_EQ(Statuses(member).back(), 3);  // the queue ends at once
    Seconds(60);
    EXPECT_NE(HostOf(member), member.id) << "the host may still come back";
    // 60 + 70 = 130 s since the disconnect, past the 120 s limit, while the check above at 60 s
    // was still inside it.
    Seconds(70);
    EXPECT_EQ(HostOf(member), member.id);  // not back within 120 s: the party passes on
}

TEST_F(AccountEnd, ADeletedAccountLeavesItsCustomRoomsAndHandsOverTheirHost) {
    const Player owner = Join("Owner"), guest = Join("Guest");
    const Reply made = Ask(owner, "CUSTOM_ROOM_CREATE", Json{{"RoomName", "Night Ops"}, {"GameMode", 1}, {"RoomType", 0},
                                                             {"Level", 1}, {"MaxTeamPlayers", 2},
                                                             {"IsCreateUsingGoldCoins", true}});
    ASSERT_EQ(made.statusCode, 200) << made.message;
    const std::string code = made.content.value("RoomCode", std::string());
    // The owner joins the room as well as creating it, so the deletion has to remove a player and
    // replace the creator.
    ASSERT_EQ(Ask(owner, "CUSTOM_ROOM_JOIN", Json{{"RoomCode", code}, {"AppVersion", "1"}}).statusCode, 200);
    ASSERT_EQ(Ask(guest, "CUSTOM_ROOM_JOIN", Json{{"RoomCode", code}, {"AppVersion", "1"}}).statusCode, 200);
    // A second room with no guest covers the other outcome: with nobody to take it over, it has to
    // go.
    const Player lonely = Join("Lonely");
    const Reply alone = Ask(lonely, "CUSTOM_ROOM_CREATE", Json{{"RoomName", "Solo Room"}, {"GameMode", 1}, {"RoomType", 0},
                                                               {"Level", 1}, {"MaxTeamPlayers", 2},
                                                               {"IsCreateUsingGoldCoins", true}});
    ASSERT_EQ(alone.statusCode, 200);

    ASSERT_EQ(Web("users/account/delete", Account(owner)).statusCode, 200);
    // The new creator is checked twice, in the room as fetched now and in the last update pushed
    // to the guest, so a change that was stored but not announced would fail.
    const Json room = Ask(guest, "CUSTOM_ROOM_GET", Json{{"RoomCode", code}}).content;
    EXPECT_EQ(room.value("CreatorUserId", std::string()), guest.id);
    ASSERT_TRUE(room.contains("Players"));
    for (const auto& entry : room["Players"]) EXPECT_NE(entry.value("UserId", std::string()), owner.id);
    EXPECT_EQ(Last(guest, "CUSTOM_ROOM_ON_UPDATE_DETAILS").value("CreatorUserId", std::string()), guest.id);
    // the new creator may run the room
    EXPECT_EQ(Ask(guest, "CUSTOM_ROOM_DELETE", Json{{"RoomCode", code}}).statusCode, 200);

    ASSERT_EQ(Web("users/account/delete", Account(lonely)).statusCode, 200);
    // Counted in the table itself, so a room that is merely hidden from look-ups would not pass.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM custom_rooms WHERE room_code = '" +
                                      alone.content.value("RoomCode", std::string()) + "'"),
              "0");  // nobody left in it
}

TEST_F(AccountEnd, FailedRoomCodeLookUpsAreLimitedPerAccountAndPerAddress) {
    const Player guesser = Join("Guesser");
    const Player owner = Join("Owner");
    const std::string code =
        Ask(owner, "CUSTOM_ROOM_CREATE", Json{{"RoomName", "Night Ops"}, {"GameMode", 1}, {"RoomType", 0}, {"Level", 1},
                                              {"MaxTeamPlayers", 2}, {"IsCreateUsingGoldCoins", true}})
            .content.value("RoomCode", std::string());
    ASSERT_FALSE(code.empty());
    auto guess = [&](const Player& p, const std::string& event, const std::string& c) {
        return Ask(p, event, Json{{"RoomCode", c}, {"AppVersion", "1"}}).statusCode;
    };
    // Even rounds join and odd rounds get, five misses each, and they add up to one limit of ten:
    // the next miss is refused whichever event it uses.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(guess(guesser, i % 2 ? "CUSTOM_ROOM_GET" : "CUSTOM_ROOM_JOIN", "ZZZZZ" + std::to_string(i)), 404);
    // The eleventh wrong code gets 429 instead of 404, so the reply no longer tells whether the
    // code exists.
    EXPECT_EQ(guess(guesser, "CUSTOM_ROOM_JOIN", "ZZZZZZ"), 429);
    EXPECT_EQ(guess(guesser, "CUSTOM_ROOM_GET", code), 429);  // even a right code, until the minute passes
    EXPECT_EQ(guess(owner, "CUSTOM_ROOM_GET", code), 200);    // another account (on its own address) is not held up
    Seconds(60);
    // A correct code works again once the 60 s have passed, so the block ends by itself.
    EXPECT_EQ(guess(guesser, "CUSTOM_ROOM_JOIN", code), 200);
}

TEST_F(AccountEnd, TheAddressLimitOfRoomCodeMissesIsASetting) {
    // Set to 3, below the ten misses an account is allowed, so the address limit is the one
    // reached first. It is read at start, hence the restart.
    settings_.roomCodeFailuresPerMinutePerAddress = 3;
    Restart();
    // The option changes the account limit from its default of 10 to 4; the next two lines pin the
    // defaults of both limits.
    EXPECT_EQ(LoadSettings({"--room-code-failures-per-minute", "4"}, {}).settings->roomCodeFailuresPerMinute, 4);
    EXPECT_EQ(LoadSettings({}, {}).settings->roomCodeFailuresPerMinute, 10);
    EXPECT_EQ(LoadSettings({}, {}).settings->roomCodeFailuresPerMinutePerAddress, 30);
    // every player of this fixture has its own address; two connections of one address share it
    const Player a = Join("First");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Ask(a, "CUSTOM_ROOM_GET", Json{{"RoomCode", "QQQQQ" + std::to_string(i)}}).statusCode, 404);
    // The fourth miss. The account has used just 3 of its 10, so this 429 comes from the address
    // limit.
    EXPECT_EQ(Ask(a, "CUSTOM_ROOM_GET", Json{{"RoomCode", "QQQQQQ"}}).statusCode, 429);
}

TEST_F(AccountEnd, AnOperatorsTeamSizeReachesMatchmakingAtOnce) {
    EditSettings(Json{{"DeathMatchMaximumMembers", 2}});
    const Player host = Join("Host"), b = Join("Bravo"), c = Join("Charlie");
    FormParty(host, {b, c});
    ASSERT_EQ(ChooseMode(host, 1).statusCode, 200);
    EXPECT_EQ(RequestGame(host).statusCode, 409);  // three is too many for two a side
    // No restart and no new party in between: the same request that got 409 must pass on the new
    // setting alone.
    EditSettings(Json{{"DeathMatchMaximumMembers", 5}});
    EXPECT_EQ(RequestGame(host).statusCode, 200);
}

TEST_F(AccountEnd, EntryFeesOfAMatchThatNeverEndedAreRefundedOnceAtTheNextStart) {
    // One player a side, so two single players are enough for a match. WinAmount differs from the
    // fee, so a prize paid by mistake would not look like a refund.
    EditSettings(Json{{"DeathMatchMaximumMembers", 1},
                      {"Lobbies", Json::array({Json{{"LobbyId", "paid"}, {"Name", "Paid"}, {"EntryFee", 40}, {"WinAmount", 70}}})}});
    const Player a = Join("Payer1"), b = Join("Payer2");
    for (const Player* p : {&a, &b}) {
        ASSERT_EQ(ChooseMode(*p, 1).statusCode, 200);
        ASSERT_EQ(RequestGame(*p, 1, "paid").statusCode, 200);
    }
    // Gives matchmaking time to pair the two; the room id read next is what the refund is looked
    // up by in the ledger.
    Seconds(2);
    const std::string room = RoomOf(a);
    ASSERT_FALSE(room.empty());
    // 100 at the start less the entry fee of 40 leaves 60; the refund has to bring it back to
    // exactly 100.
    ASSERT_EQ(GoldOf(a.id), 60);  // the fee is paid
    ASSERT_EQ(GoldOf(b.id), 60);
    // The server stops mid-match (a core dropped as a crash drops it: nothing of the match is stored).
    Restart();
    EXPECT_EQ(GoldOf(a.id), 100);
    EXPECT_EQ(GoldOf(b.id), 100);
    // One refund row for each of the two payers, both naming this match's room.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM coin_ledger WHERE reason = 'MatchRefund' AND reference = '" + room + "'"), "2");
    Restart();  // once only
    // A second refund would show as 140 here and as four rows in the ledger.
    EXPECT_EQ(GoldOf(a.id), 100);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM coin_ledger WHERE reason = 'MatchRefund'"), "2");
}

}  // namespace
}  // namespace gameserver::test
