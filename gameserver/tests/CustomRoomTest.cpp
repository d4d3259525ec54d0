/*
 * Plays custom rooms through the socket events as several joined players and checks the reply
 * codes, the pushes and the match that a start creates. The helpers fill in valid join, create and
 * delete requests, and the tests take a room through seating, play and results, through a kick and
 * a deletion, and through a cancelled start. Steps build on each other: gold spent, seats taken
 * and the room code from early requests decide the codes expected later. ASSERT guards steps that
 * the rest of a test stands on.
 */
#include "PlayFixture.h"

namespace gameserver::test {
namespace {

class CustomRooms : public PlayFixture {
protected:
    // The default app version is the one the room accepts; a test passes another to get the 426
    // refusal.
    Reply JoinRoom(const Player& p, const std::string& code, const std::string& app = "1") {
        return Ask(p, "CUSTOM_ROOM_JOIN", Json{{"RoomCode", code}, {"IsUseAssetBundle", false},
                                              {"LastPlayedRoomId", "NONE"}, {"AppVersion", app}});
    }
    // One seat per team, so a single player fills a team and two seated players are enough to
    // start.
    Json Create(const Player& p, int type, bool gold, std::int64_t expect = 200) {
        const Reply r = Ask(p, "CUSTOM_ROOM_CREATE", Json{{"RoomName", "Night Ops"}, {"GameMode", 1}, {"RoomType", type},
                                                         {"Level", 1}, {"MaxTeamPlayers", 1},
                                                         {"IsCreateUsingGoldCoins", gold}});
        // A wrong status is recorded without ending the test, and the content is returned either
        // way.
        EXPECT_EQ(r.statusCode, expect) << r.message;
        return r.content;
    }
    std::int64_t Delete(const Player& p, const std::string& code) {
        return Ask(p, "CUSTOM_ROOM_DELETE", Json{{"RoomCode", code}}).statusCode;
    }
};

TEST_F(CustomRooms, CreateJoinStartWatchAndTheBoard) {
    const Player owner = Join("Owner"), guest = Join("Guest"), late = Join("Latecomer"), third = Join("Third");
    struct Case {
        const char* what;
        Json payload;
        std::int64_t status;
    };
    // Each payload breaks one field and keeps the others valid. The rooms are public, which cost
    // nothing, so a refusal cannot come from a lack of gold.
    for (const Case& c : std::vector<Case>{
             {"a short name", Json{{"RoomName", "abc"}, {"GameMode", 1}, {"RoomType", 0}, {"Level", 1}, {"MaxTeamPlayers", 2}, {"IsCreateUsingGoldCoins", true}}, 400},
             {"survival", Json{{"RoomName", "Night Ops"}, {"GameMode", 2}, {"RoomType", 0}, {"Level", 1}, {"MaxTeamPlayers", 2}, {"IsCreateUsingGoldCoins", true}}, 400},
             {"too many seats", Json{{"RoomName", "Night Ops"}, {"GameMode", 1}, {"RoomType", 0}, {"Level", 1}, {"MaxTeamPlayers", 6}, {"IsCreateUsingGoldCoins", true}}, 400},
             {"a map that is not there", Json{{"RoomName", "Night Ops"}, {"GameMode", 1}, {"RoomType", 0}, {"Level", 77}, {"MaxTeamPlayers", 2}, {"IsCreateUsingGoldCoins", true}}, 400},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Ask(owner, "CUSTOM_ROOM_CREATE", c.payload).statusCode, c.status);
    }
    // A private room costs 100 gold: the welcome gold pays it once.
    const Json paid = Create(owner, 1, true);
    EXPECT_EQ(paid["GoldCoins"], 0);
    // The balance is now 0, so a second private room is refused with 402.
    Create(owner, 1, true, 402);
    const Json room = Create(owner, 0, true);  // public rooms are free
    const std::string code = room["RoomCode"];
    ASSERT_EQ(code.size(), 6u);

    // Six characters like a real code, so the answer is about an unknown room and not about the
    // length.
    EXPECT_EQ(JoinRoom(guest, "ZZZZZZ").statusCode, 404);
    EXPECT_EQ(JoinRoom(guest, code, "2").statusCode, 426);
    ASSERT_EQ(JoinRoom(owner, code).statusCode, 200);
    const Reply joined = JoinRoom(guest, code);
    ASSERT_EQ(joined.statusCode, 200);
    // The owner hears of the guest's arrival by push, without asking for the room.
    EXPECT_EQ(Last(owner, "CUSTOM_ROOM_ON_UPDATE_DETAILS")["Players"].size(), 2u);
    // Spectator seats first (two), then the emptier team.
    ASSERT_EQ(Ask(owner, "CUSTOM_ROOM_SWITCH_TEAM", Json{{"RoomCode", code}, {"TeamId", 0}, {"IsUseAssetBundle", false}}).statusCode, 200);
    // The guest still has a spectator seat, so team 1 is empty and the start is refused.
    EXPECT_EQ(Ask(owner, "CUSTOM_ROOM_START_GAME", Json{{"RoomCode", code}, {"RoomBestRegion", "eu"}}).statusCode, 409);
    // With the asset bundle flag set the switch answers 204 rather than 200; the same request with
    // the flag cleared then seats the guest.
    EXPECT_EQ(Ask(guest, "CUSTOM_ROOM_SWITCH_TEAM", Json{{"RoomCode", code}, {"TeamId", 1}, {"IsUseAssetBundle", true}}).statusCode, 204);
    ASSERT_EQ(Ask(guest, "CUSTOM_ROOM_SWITCH_TEAM", Json{{"RoomCode", code}, {"TeamId", 1}, {"IsUseAssetBundle", false}}).statusCode, 200);
    // The owner and guest have moved to teams, which leaves the spectator seats free for a third
    // player.
    ASSERT_EQ(JoinRoom(third, code).statusCode, 200);
    // The owner holds the only seat of team 0.
    EXPECT_EQ(Ask(third, "CUSTOM_ROOM_SWITCH_TEAM", Json{{"RoomCode", code}, {"TeamId", 0}, {"IsUseAssetBundle", false}}).statusCode, 409);
    EXPECT_EQ(Ask(guest, "CUSTOM_ROOM_START_GAME", Json{{"RoomCode", code}, {"RoomBestRegion", "eu"}}).statusCode, 403);
    EXPECT_EQ(Ask(guest, "CUSTOM_ROOM_DELETE", Json{{"RoomCode", code}}).statusCode, 403);

    // The start: the room push first, then Setup, on each connection.
    ASSERT_EQ(Ask(owner, "CUSTOM_ROOM_START_GAME", Json{{"RoomCode", code}, {"RoomBestRegion", "eu"},
                                                        {"IsUseAssetBundle", false}, {"IsAddSpectators", true}}).statusCode, 200);
    // Only pushes with Status 1 count, so the updates sent while players were taking seats are
    // skipped. Comparing the whole list also catches a push that is sent twice.
    std::vector<std::string> order;
    for (const auto& s : pushes_->sent) {
        if (s.connection != guest.connection) continue;
        if (s.event == "CUSTOM_ROOM_ON_UPDATE_DETAILS" && s.data["Status"] == 1) order.push_back("room");
        if (s.event == "ON_MATCH_MATCHING_STATUS_CHANGE" && s.data["Status"] == 1) order.push_back("setup");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"room", "setup"}));
    const std::string match = RoomOf(guest);
    ASSERT_FALSE(match.empty());
    EXPECT_EQ(RoomOf(third), match) << "an online spectator watches";
    // A room whose match is running cannot be deleted, even by its owner.
    EXPECT_EQ(Delete(owner, code), 409);
    ASSERT_EQ(Ask(owner, "UPDATE_MATCH_MATCHING_STATUS", Json{{"RoomId", match}, {"isRoomCreated", true}}).statusCode, 200);

    // A late viewer joins by code while it plays and watches without a record.
    const Reply inProgress = JoinRoom(late, code);
    ASSERT_EQ(inProgress.statusCode, 200);
    EXPECT_EQ(inProgress.content["Status"], 1);
    EXPECT_EQ(inProgress.content["RoomId"], match);
    const Reply watch = Ask(late, "REJOIN_GAME", Json{{"RoomId", match}});
    ASSERT_EQ(watch.statusCode, 200);
    // Only the owner and the guest are players; the two who watch are not counted.
    EXPECT_EQ(watch.content["Players"].size(), 2u);
    // Leaving the room does not stop the watching: this player still gets statuses 2 and 4 below.
    ASSERT_EQ(Ask(late, "CUSTOM_ROOM_LEAVE", Json{{"RoomCode", code}}).statusCode, 200);
    ASSERT_EQ(Ask(guest, "REPORT_PLAYER_BIRTH", Json{{"ActionUserId", guest.id}, {"RoomId", match}, {"Health", 120}}).statusCode, 200);
    EXPECT_EQ(Last(late, "ON_MATCH_MATCHING_STATUS_CHANGE")["Status"], 2) << "a watcher hears the match";

    clock_->Advance(std::chrono::seconds(300));
    ASSERT_EQ(Ask(owner, "REPORT_GAME_OVER", Json{{"RoomId", match}, {"IsTechnicalGameOver", false}, {"IsLevelCompleted", false}}).statusCode, 200);
    EXPECT_EQ(Last(late, "ON_MATCH_MATCHING_STATUS_CHANGE")["Status"], 4);
    // Someone who has left can still read the results of a finished room.
    const Reply board = Ask(late, "CUSTOM_ROOM_GET", Json{{"RoomCode", code}});
    ASSERT_EQ(board.statusCode, 200);
    EXPECT_EQ(board.content["Status"], 2);
    EXPECT_TRUE(board.content["Extra"].contains("TeamScores"));
    EXPECT_FALSE(board.content.contains("_creatorAppMajor"));
    // A finished room takes no one in: the join answers 204, where it gave 200 during play.
    EXPECT_EQ(JoinRoom(late, code).statusCode, 204);
    const Reply mine = Ask(owner, "CUSTOM_ROOM_LIST", Json{{"Page", 1}, {"Limit", 100}});
    // The paid private room and the public one. The creations that were refused left no room
    // behind.
    ASSERT_EQ(mine.content["CustomRooms"].size(), 2u);
    EXPECT_EQ(mine.content["CustomRooms"][0]["RoomCode"], code);  // newest first
    // The private room is not listed, and the public one has dropped out since its match was
    // played.
    EXPECT_EQ(Ask(third, "CUSTOM_ROOM_PUBLIC_LIST").content["PublicCustomRooms"].size(), 0u);
}

TEST_F(CustomRooms, KickAndDeleteTellTheRemoved) {
    const Player owner = Join("Owner"), guest = Join("Guest");
    const std::string code = Create(owner, 0, true)["RoomCode"];
    ASSERT_EQ(JoinRoom(owner, code).statusCode, 200);
    ASSERT_EQ(JoinRoom(guest, code).statusCode, 200);
    EXPECT_EQ(Ask(owner, "CUSTOM_ROOM_PUBLIC_LIST").content["PublicCustomRooms"].size(), 1u);
    EXPECT_EQ(Ask(guest, "CUSTOM_ROOM_KICK_PLAYER", Json{{"RoomCode", code}, {"KickPlayerUserId", owner.id}}).statusCode, 403);
    ASSERT_EQ(Ask(owner, "CUSTOM_ROOM_KICK_PLAYER", Json{{"RoomCode", code}, {"KickPlayerUserId", guest.id}}).statusCode, 200);
    EXPECT_EQ(Last(guest, "CUSTOM_ROOM_ON_KICK_PLAYER")["Message"], "You have been removed from the room.");
    // A kick is no ban. Coming back also makes the guest a member again, so that the deletion has
    // someone to tell.
    ASSERT_EQ(JoinRoom(guest, code).statusCode, 200);
    ASSERT_EQ(Delete(owner, code), 200);
    // A kick and a deletion arrive as the same event; only the message tells them apart.
    EXPECT_EQ(Last(guest, "CUSTOM_ROOM_ON_KICK_PLAYER")["Message"], "The room was deleted.");
    EXPECT_EQ(Ask(guest, "CUSTOM_ROOM_GET", Json{{"RoomCode", code}}).statusCode, 404);
}

TEST_F(CustomRooms, AdsCreationsAreCountedAndACancelledStartReopensTheRoom) {
    const Player owner = Join("Owner"), guest = Join("Guest");
    // Private rooms may be paid with ads: five a day, then 429.
    for (int i = 0; i < 5; ++i) Create(owner, 1, false);
    Create(owner, 1, false, 429);
    // The used-up ad allowance does not block a free public room.
    const std::string code = Create(owner, 0, true)["RoomCode"];
    ASSERT_EQ(JoinRoom(owner, code).statusCode, 200);
    ASSERT_EQ(JoinRoom(guest, code).statusCode, 200);
    // The asset bundle flag is left out here, and the switch is accepted as it is with false.
    ASSERT_EQ(Ask(owner, "CUSTOM_ROOM_SWITCH_TEAM", Json{{"RoomCode", code}, {"TeamId", 0}}).statusCode, 200);
    ASSERT_EQ(Ask(guest, "CUSTOM_ROOM_SWITCH_TEAM", Json{{"RoomCode", code}, {"TeamId", 1}}).statusCode, 200);
    ASSERT_EQ(Ask(owner, "CUSTOM_ROOM_START_GAME", Json{{"RoomCode", code}, {"RoomBestRegion", "eu"}}).statusCode, 200);
    const std::string match = RoomOf(guest);
    ASSERT_FALSE(match.empty());
    // The creator's room could not be made: the match is cancelled and the room opens again.
    ASSERT_EQ(Ask(owner, "UPDATE_MATCH_MATCHING_STATUS", Json{{"RoomId", match}, {"isRoomCreated", false}}).statusCode, 200);
    Settle();
    // Setup and then the cancellation, with no playing status in between.
    EXPECT_EQ(Statuses(guest), (std::vector<int>{1, 3}));
    // Both the pushed room and the stored one must be open again, or clients and server would
    // disagree.
    EXPECT_EQ(Last(guest, "CUSTOM_ROOM_ON_UPDATE_DETAILS")["Status"], 0);
    EXPECT_EQ(Ask(guest, "CUSTOM_ROOM_GET", Json{{"RoomCode", code}}).content["Status"], 0);
    EXPECT_EQ(server_->PresenceOf(guest.id), Presence::Hub);
    // Nobody has to sit down again: the seats outlive the cancelled match, so the same start
    // succeeds at once.
    EXPECT_EQ(Ask(owner, "CUSTOM_ROOM_START_GAME", Json{{"RoomCode", code}, {"RoomBestRegion", "eu"}}).statusCode, 200);
}

}  // namespace
}  // namespace gameserver::test
