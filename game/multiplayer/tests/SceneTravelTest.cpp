/*
 * Checks that the players of a session see a level as the others left it, from the rules for
 * single scene records up to several clients on one relay. Records are published on the session's
 * data channel, each client stores those it accepts, and a client that travels into a level
 * replays them onto the scene it loads. The travel tests therefore enter a session room first,
 * then call NetworkLoadLevel, and compare what the clients stored, logged or built. The other
 * tests cover failed travels, secrets and names of level rooms, and the death line in the chat.
 */
#include "SceneSession.h"

#include <game/multiplayer/Core/Extensions.h>

#include <engine/core/Clock.h>

using game::BroadCastMessage;
using game::ChatBox;
using game::NetworkManager;
using game::ObjectAction;
using game::ObjectActionEnum;
using game::test::Box;
using game::test::Core;
using game::test::CrateProbe;
using game::test::RoomWorld;
using game::test::Session;
using game::test::WriteLevel;

TEST(SceneRecords, DedupeDeleteAndCloneNames) {
    struct Case {
        std::vector<ObjectAction> records;
        std::size_t kept;
        const char* why;
    };
    const ObjectAction crate("Crate", "L", "", {1, 0, 1}, ObjectActionEnum::Update, "SceneBreak", {});
    const ObjectAction made("Pickup", "L", "Templates/Pickup", {2, 0, 2}, ObjectActionEnum::Create, "", {});
    ObjectAction madeClone = made;
    madeClone.name = "Pickup(Clone)";
    ObjectAction taken = made;
    taken.action = ObjectActionEnum::Delete;
    ObjectAction nearlyThere = crate;
    // In float, 1 + 1e-7 gives the next value above 1, about 1.00000012. The two positions
    // therefore really differ, and only the rounding to 5 places makes them equal.
    nearlyThere.position.x += 1e-7f;  // the same place at 5 places
    ObjectAction stored = made;
    stored.name = "Pickup(Clone)";
    ObjectAction plain = made;
    // The suffix is matched in one direction only: Pickup followed by Pickup(Clone) leaves 1
    // record, the reverse leaves 2. In the last case the count goes 1, 2, 1, 2, since a Delete
    // leaves nothing behind that would block a later Create.
    const std::vector<Case> cases = {
        {{crate, crate}, 1, "an identical Update is stored once"},
        {{crate, nearlyThere}, 1, "positions compare at 5 places"},
        {{made, madeClone}, 1, "an incoming (Clone) name matches a stored plain name"},
        {{stored, plain}, 2, "a stored (Clone) name does not match an incoming plain one"},
        {{made, taken}, 0, "a Delete takes its Create away"},
        {{taken}, 0, "a Delete without a Create is not stored"},
        {{crate, made, taken, made}, 2, "a Create after its Delete is stored again"},
    };
    for (const Case& c : cases) {
        // Fresh records for each case; the order of Add is part of what is tested, as a Delete
        // acts on what is stored by then.
        game::SceneRecords records;
        for (const ObjectAction& r : c.records) records.Add(r);
        const auto* scene = records.Scene("L");
        // A null scene counts as 0, which covers the cases where nothing is left to store.
        EXPECT_EQ(scene != nullptr ? scene->size() : 0u, c.kept) << c.why;
    }

    // The record's JSON as it travels; a broken action reads as an Update nothing dispatches.
    const base::Json json = base::Json(made);
    // Create travels as the number 0. Clients exchange this number, so reordering the enum would
    // change the meaning of records between them.
    EXPECT_EQ(json.at("action").get<int>(), 0);
    EXPECT_EQ(json.at("position").at("z").get<float>(), 2.0f);
    const ObjectAction back = json.get<ObjectAction>();
    EXPECT_EQ(back.resourcePrefab, "Templates/Pickup");
    EXPECT_EQ(back.action, ObjectActionEnum::Create);
    base::Json broken = json;
    broken["action"] = 7;
    // `made` has an empty method name, so a real one is put in first; otherwise the empty name
    // read back below would not show that it was cleared.
    broken["methodToCall"] = "SceneBreak";
    const ObjectAction odd = broken.get<ObjectAction>();
    EXPECT_EQ(odd.action, ObjectActionEnum::Update);
    EXPECT_EQ(odd.methodToCall, "");
}

TEST(SceneRecords, RoundsHalvesToEven) {
    using game::Extensions;
    // These values are exact in binary, so the halves are true ties: 1.25 lies midway between 1.2
    // and 1.3 and goes to the even 1.2, and 0.75 goes to 0.8. -2.5 already has a single decimal
    // and stays.
    EXPECT_EQ(Extensions::Round({1.25f, 0.75f, -2.5f}, 1), glm::vec3(1.2f, 0.8f, -2.5f));
    EXPECT_EQ(Extensions::Round({2.5f, 3.5f, -1.5f}, 0), glm::vec3(2.0f, 4.0f, -2.0f));
    // A negative number of places counts as 0 and does not round to thousands, which would turn
    // all three values into 0.
    EXPECT_EQ(Extensions::Round({2.5f, 3.5f, -1.5f}, -3), glm::vec3(2.0f, 4.0f, -2.0f));
}

// Client 1 stays in the session's room while 0 plays the level, so it has the records but has not
// seen the level itself. What it finds after its own travel must come from the scene file and the
// replay of those records.
TEST(SceneTravel, ALateTravellerSeesTheSceneAsLeftAndForgedCreatesMakeNothing) {
    RoomWorld world(3, {}, WriteLevel);
    // 0 plays the level, 1 travels in later, 2 is hostile: it names itself after 0, so its
    // chat id carries 0's nickname.
    world.On(2, [] { game::MyRealtimeManager::roomServiceAppSetting().nickname = "user0"; });
    // Made after the nickname is set, so that client 2 comes in under the borrowed name from the
    // start; the check of its chat id further down depends on this.
    Session s(world);
    world.On(0, [] { Core().CreateRoom("match_1"); });
    // The room has to exist before the others can join it, so the creation is awaited first.
    ASSERT_TRUE(world.Until([&] { return s.InRoom(0, "match_1"); }));
    for (std::size_t i : {1u, 2u}) {
        world.On(i, [] { Core().JoinRoom("match_1"); });
        ASSERT_TRUE(world.Until([&] { return s.InRoom(i, "match_1"); }));
    }
    s.JoinDataChannels();
    // The channel keeps the whole id, match_1, while the level room below is cut at the underscore
    // and becomes match_Level.
    EXPECT_EQ(world.On(1, [] { return Core().GetChatDataChannel(); }), "match_1_data") << "named from the whole room id";

    // 0 travels alone into the level and plays it.
    world.On(0, [] {
        Core().playerPrefab = "Templates/Player";
        Core().NetworkLoadLevel("Level", "Door2", false);
    });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(0, "match_Level") && world.ActiveScene(0) == "Level"; }));
    // Door2's place. Door1 lies at (5, 0, 5), so the position shows that the entrance asked for
    // was the one used.
    EXPECT_EQ(world.On(0, [] { return Core().GetYourPlayer()->GetTransform().Position(); }), glm::vec3(9, 0, 9));
    EXPECT_FALSE(world.On(0, [] { return RoomWorld::Room().CurrentRoom()->visible; })) << "a level's room is hidden";

    const ObjectAction broke("Crate", "Level", "", {1, 0, 1}, ObjectActionEnum::Update, "SceneBreak", {});
    const glm::vec3 at(2, 0, 2);
    // The pick-up is made before its record goes out, because a client inside the level accepts a
    // Create only for an object that it sees under the sender's control.
    world.On(0, [&] { (void)Core().NetworkInstantiatePersistantPrefab("Templates/Pickup", at, glm::quat(1, 0, 0, 0)); });
    ObjectAction made("Pickup", "Level", "Templates/Pickup", at, ObjectActionEnum::Create, "", {});
    s.Publish(0, broke);
    s.Publish(0, made);
    // The hostile client forges creates: a template nobody networks, a place outside the
    // world, and a pick-up where it controls nothing.
    ObjectAction bomb("Bomb", "Level", "Templates/Bomb", {3, 0, 3}, ObjectActionEnum::Create, "", {});
    ObjectAction far("Pickup", "Level", "Templates/Pickup", {1e9f, 0, 0}, ObjectActionEnum::Create, "", {});
    // `bomb` goes out before `far`, so by the time client 1 complains about the place it has dealt
    // with the template as well.
    s.Publish(2, bomb);
    s.Publish(2, far);
    ASSERT_TRUE(world.Until([&] { return world.Logged(1, "lies outside the world"); }));
    EXPECT_TRUE(world.Logged(1, "\"Templates/Bomb\", which is not a networked template"));
    EXPECT_TRUE(world.Logged(0, "\"Templates/Bomb\", which is not a networked template"));
    // Seen from inside the level, a pick-up the sender does not control is refused too.
    ObjectAction notHis("Pickup", "Level", "Templates/Pickup", at, ObjectActionEnum::Create, "", {});
    // Hands the record over directly under an invented sender id, without the relay, so the only
    // thing tested is how client 0 compares the sender with the one who controls the pick-up.
    world.On(0, [&] { Core().UpdateSceneDatabase(notHis, "user2:abcdefghij"); });
    EXPECT_TRUE(world.Logged(0, "which the sender does not control there"));
    // 0's own create went over the relay and was kept: the relay vouched for its sender.
    ASSERT_TRUE(world.Until([&] {
        return world.On(0, [] {
            const auto* level = Core().SceneRecordsOfSession().Scene("Level");
            return level != nullptr && level->size() == 2;
        });
    }));
    // The hostile client, under 0's nickname, creates 0's pick-up: the relay stamps who really
    // sent it, and 0, who sees the pick-up, refuses it.
    world.ClearLog(0);
    EXPECT_TRUE(world.On(2, [] { return Box().GetUserId().starts_with("user0:"); }));
    ObjectAction forged("Pickup(Clone)", "Level", "Templates/Pickup", at, ObjectActionEnum::Create, "", {});
    s.Publish(2, forged);
    // The direct call further up logged the same words, which is why the log was cleared before
    // this record was sent; the message found here belongs to the relayed one.
    ASSERT_TRUE(world.Until([&] { return world.Logged(0, "which the sender does not control there"); }));

    // The pick-up is taken again.
    world.On(0, [&] {
        for (const auto& view : netplay::Network::Views()) {
            if (view->TemplatePath() == "Templates/Pickup") netplay::Network::Destroy(view->Owner());
        }
    });
    // Keeps the name, scene, template and place of the Create, so that the Delete finds it and
    // takes it away: two stored records become one, and only the Crate is left.
    ObjectAction taken = made;
    taken.action = ObjectActionEnum::Delete;
    s.Publish(0, taken);
    ASSERT_TRUE(world.Until([&] {
        return world.On(1, [] {
            const auto* level = Core().SceneRecordsOfSession().Scene("Level");
            return level != nullptr && level->size() == 1;
        });
    }));
    EXPECT_EQ(world.On(1, [] { return Core().SceneRecordsOfSession().Scene("Level")->front().name; }), "Crate");

    // 0 leaves; 1 travels in alone, becomes the level room's master and spawns at Door1.
    world.On(0, [] { Core().LeaveRoom(); });
    // Client 0 has to be gone before 1 sets out. Otherwise 1 would enter a room that already has a
    // master and would not have to rebuild the level from its records.
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return !Core().IsInRoom(); }); }));
    world.On(1, [] {
        Core().playerPrefab = "Templates/Player";
        Core().NetworkLoadLevel("Level", "Door1", false);
    });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(1, "match_Level") && world.ActiveScene(1) == "Level"; }));
    world.Step(4);  // the replay waits for the scene's objects to settle
    world.On(1, [] {
        EXPECT_TRUE(RoomWorld::Room().IsMasterClient());
        EXPECT_EQ(Core().GetYourPlayer()->GetTransform().Position(), glm::vec3(5, 0, 5));
        // The stored Update names SceneBreak, and the replay calls it on the Crate of the freshly
        // loaded scene. The count of 1 shows that it ran, and ran only once.
        EXPECT_EQ(engine::FindObject("Crate")->Get<CrateProbe>()->breaks, 1) << "the broken crate is broken here too";
        int pickups = 0, bombs = 0;
        for (const auto& view : netplay::Network::Views()) {
            pickups += view->TemplatePath() == "Templates/Pickup";
            bombs += view->TemplatePath() == "Templates/Bomb";
        }
        EXPECT_EQ(pickups, 0) << "the taken pick-up stays taken";
        EXPECT_EQ(bombs, 0) << "a forged create makes nothing";
    });
}

// A Create travels by the data channel and its object by the room, so either can arrive first. The
// test makes the record come first and checks that it is held until the object shows who controls
// it, or until the waiting is given up.
TEST(SceneTravel, ACreateThatComesBeforeItsObjectWaitsForItAndForgedOnesStayRefused) {
    RoomWorld world(3, {}, WriteLevel);
    Session s(world);
    world.On(0, [] { Core().CreateRoom("match_1"); });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(0, "match_1"); }));
    for (std::size_t i : {1u, 2u}) {
        world.On(i, [] { Core().JoinRoom("match_1"); });
        ASSERT_TRUE(world.Until([&] { return s.InRoom(i, "match_1"); }));
    }
    s.JoinDataChannels();
    // All three play the level in its room; 2 is hostile.
    for (std::size_t i = 0; i < 3; ++i) {
        world.On(i, [] {
            Core().playerPrefab = "Templates/Player";
            Core().NetworkLoadLevel("Level", "Door1", false);
        });
        ASSERT_TRUE(world.Until([&] { return s.InRoom(i, "match_Level") && world.ActiveScene(i) == "Level"; })) << i;
    }
    // Lists the Create records client i has stored for the level, as name and x. The cases use a
    // different x each, so an entry tells which case it came from.
    const auto creates = [&](std::size_t i) {
        return world.On(i, [] {
            std::vector<std::string> out;
            if (const auto* level = Core().SceneRecordsOfSession().Scene("Level")) {
                for (const ObjectAction& r : *level) {
                    if (r.action == ObjectActionEnum::Create) out.push_back(r.name + "@" + std::to_string(r.position.x));
                }
            }
            return out;
        });
    };

    struct Case {
        const char* what;
        std::size_t sender;
        glm::vec3 at;
        std::size_t maker;  ///< who makes the pick-up there afterwards (3: nobody)
        bool kept;
        const char* logged;  ///< what 1 logs once it is settled
    };
    // In the first case the awaited message is the one already seen while the record was held,
    // since accepting it needs no further message; there the number of stored records decides. The
    // other two also wait for the text of the refusal.
    const std::vector<Case> cases = {
        {"the maker's own record, before its pick-up", 0, {2, 0, 2}, 0, true, "which has not reached this room yet"},
        {"a forged record for a pick-up another player makes after it", 2, {3, 0, 3}, 0, false,
         "which the sender does not control there"},
        {"a forged record for a pick-up that never comes", 2, {4, 0, 4}, 3, false, "which never reached this room"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.ClearLog(1);
        // The cases share one world and their records add up: 0 are stored before the first case
        // and 1 before each of the others. The expected number is therefore counted from here.
        const std::size_t stored = creates(1).size();
        s.Publish(c.sender, ObjectAction("Pickup", "Level", "Templates/Pickup", c.at, ObjectActionEnum::Create, "", {}));
        ASSERT_TRUE(world.Until([&] { return world.Logged(1, "which has not reached this room yet"); }));
        // The object does not exist yet, so storing the record now would mean trusting the sender
        // before there is anything to check it against.
        EXPECT_EQ(creates(1).size(), stored) << "held, not stored";
        // The number 3 stands for nobody, as the clients are 0 to 2; the held record then has to
        // run out of time.
        if (c.maker < 3) {
            world.On(c.maker, [&] {
                (void)Core().NetworkInstantiatePersistantPrefab("Templates/Pickup", c.at, glm::quat(1, 0, 0, 0));
            });
        }
        const std::size_t expected = stored + (c.kept ? 1 : 0);
        ASSERT_TRUE(world.Until([&] { return world.Logged(1, c.logged) && creates(1).size() == expected; }));
        // Some frames more, because a number that is right for a moment could still change if a
        // held record were stored late.
        world.Step(10);
        EXPECT_EQ(creates(1).size(), expected) << "settled for good";
    }
    // std::to_string prints 2.0f as 2.000000, so the expected text is built by the same call as
    // the one in `creates`.
    EXPECT_EQ(creates(1), std::vector<std::string>{"Pickup@" + std::to_string(2.0f)});
    EXPECT_EQ(creates(0), creates(1)) << "the maker waited for its own pick-up too";

    // A Delete takes a held Create away: the pick-up that comes after it is not recorded.
    world.ClearLog(1);
    ObjectAction late("Pickup", "Level", "Templates/Pickup", {5, 0, 5}, ObjectActionEnum::Create, "", {});
    s.Publish(0, late);
    ASSERT_TRUE(world.Until([&] { return world.Logged(1, "which has not reached this room yet"); }));
    // The same record is sent again with only its action changed, so it matches the Create that is
    // being held.
    late.action = ObjectActionEnum::Delete;
    s.Publish(0, late);
    // Lets the Delete arrive before the pick-up is made; if the pick-up came sooner, the held
    // Create could be accepted first.
    world.Step(10);
    world.On(0, [] { (void)Core().NetworkInstantiatePersistantPrefab("Templates/Pickup", {5, 0, 5}, glm::quat(1, 0, 0, 0)); });
    world.Step(20);
    // The one left is the Create at x 2 from the first case; nothing may have been added for x 5.
    EXPECT_EQ(creates(1).size(), 1u);
}

TEST(SceneTravel, ANewSessionStartsWithoutTheLastOnesRecords) {
    RoomWorld world(1, {}, WriteLevel);
    Session s(world);
    world.On(0, [] { Core().CreateRoom("first"); });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(0, "first"); }));
    s.JoinDataChannels();
    s.Publish(0, ObjectAction("Crate", "Level", "", {1, 0, 1}, ObjectActionEnum::Update, "SceneBreak", {}));
    // Waits until a record is really stored. Without this the check for emptiness in the second
    // session would pass with nothing having been cleared.
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return !Core().SceneRecordsOfSession().Empty(); }); }));
    world.On(0, [] { Core().LeaveRoom(); });
    // The first room has to be left completely before the second is created, so that the records
    // are checked across a real change of session.
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return !Core().IsInRoom(); }); }));
    world.On(0, [] { Core().CreateRoom("second"); });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(0, "second"); }));
    world.On(0, [] {
        EXPECT_TRUE(Core().SceneRecordsOfSession().Empty());
        EXPECT_EQ(Core().SessionName(), "second");
    });
}

TEST(SceneTravel, AFailedTravelClearsItsFlagsAndResumesDispatch) {
    RoomWorld world(1, {}, WriteLevel);
    Session s(world);
    world.On(0, [] { Core().CreateRoom("solo_1"); });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(0, "solo_1"); }));
    // A level that does not exist: the travel gives up within its bound.
    world.On(0, [] {
        // Set before the travel starts, and kept short because the test has to wait for the whole
        // of it to pass.
        Core().travelTimeoutSeconds = 5.0;
        Core().NetworkLoadLevel("Nowhere", "Door1", false);
    });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return !Core().IsTravelling(); }); }, 400));
    // A travel holds back the dispatch of network messages while it runs. If a failed one left it
    // paused, the client would stay in its room without taking in what the others send.
    world.On(0, [] { EXPECT_FALSE(netplay::Network::DispatchPaused()); });
    EXPECT_TRUE(world.Logged(0, "the travel to \"Nowhere\" failed: timed out"));
}

// A session's level room takes the secret that entered the session's room: its members travel
// in after one another, while someone who only knows the level room's name stays out.
TEST(SceneTravel, ALevelRoomAdmitsOnlyTheSessionsMembers) {
    struct Case {
        const char* name;
        bool match;  // entered as a match: the server's room id and password, straight to the room client
    };
    for (const Case c : {Case{"a session with a join secret", false}, Case{"a match room", true}}) {
        SCOPED_TRACE(c.name);
        RoomWorld world(3, {}, WriteLevel);
        Session s(world);
        for (std::size_t i : {0u, 1u}) {
            world.On(i, [&] {
                // In the match case the secret does not pass through the core: it is set in
                // GameManager, and the room is entered through the manager. The level room has to
                // take it over all the same.
                if (c.match) {
                    game::GameManager::RoomId("match_1");
                    game::GameManager::RoomPwd = "server-pw";
                    if (i == 0) {
                        RoomWorld::Manager().CreateGameRoom(false);
                    } else {
                        RoomWorld::Manager().JoinGameRoom();
                    }
                } else if (i == 0) {
                    Core().CreateRoom("match_1", std::nullopt, {}, {}, "s3cret");
                } else {
                    Core().JoinRoom("match_1", "s3cret");
                }
            });
            ASSERT_TRUE(world.Until([&] { return s.InRoom(i, "match_1"); })) << i;
        }
        for (std::size_t i : {0u, 1u}) {
            world.On(i, [] {
                Core().playerPrefab = "Templates/Player";
                Core().NetworkLoadLevel("Level", "Door1", false);
            });
            ASSERT_TRUE(world.Until([&] {
                return world.ActiveScene(i) == "Level" && world.On(i, [] {
                           // Between leaving one room and entering the next there is no current
                           // room, so null is an ordinary answer while polling. Only the ending of
                           // the name is compared; the full name is read from the room below.
                           const auto* room = RoomWorld::Room().CurrentRoom();
                           return room != nullptr && room->name.ends_with("_Level") && !Core().IsTravelling();
                       });
            })) << i;
        }
        // Taken from the room itself, so that the third client gets the exact name and lacks
        // nothing but the secret.
        const std::string level = world.On(0, [] { return RoomWorld::Room().CurrentRoom()->name; });
        world.On(0, [] {
            // Two players in the same room show that client 1 was let in with the secret, and did
            // not end up in a level room of its own.
            EXPECT_EQ(RoomWorld::Room().Players().size(), 2u);
            EXPECT_FALSE(RoomWorld::Room().CurrentRoom()->properties.contains("PW"));
        });
        world.On(2, [&] { Core().JoinRoom(level); });
        ASSERT_TRUE(world.Until([&] { return world.Logged(2, "wrong join secret"); }));
        // The refusal is already logged; these frames would let a join that succeeded anyway show
        // up in the checks below.
        world.Step(4);
        EXPECT_FALSE(s.InRoom(2, level));
        world.On(0, [] { EXPECT_EQ(RoomWorld::Room().Players().size(), 2u); });
        // The password is a static of GameManager, so each client that entered clears it again;
        // otherwise it would still be set for whatever runs next.
        world.On(0, [] { game::GameManager::RoomPwd.reset(); });
        world.On(1, [] { game::GameManager::RoomPwd.reset(); });
    }
}

TEST(DeathBroadcast, ReachesSenderAndOthersAsOneLineFor15Seconds) {
    RoomWorld world(3);
    Session s(world);
    world.On(0, [] { Core().CreateRoom("duel_3"); });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(0, "duel_3"); }));
    for (std::size_t i : {1u, 2u}) {
        world.On(i, [] { Core().JoinRoom("duel_3"); });
        ASSERT_TRUE(world.Until([&] { return s.InRoom(i, "duel_3"); }));
    }
    // 2 comes to the data channel later.
    for (std::size_t i : {0u, 1u}) {
        // Only clients 0 and 1 subscribe before the broadcast, and each connection is awaited, so
        // a missing line cannot be put down to a channel that was not ready.
        world.On(i, [] { Core().JoinChatDataChannel(); });
        ASSERT_TRUE(world.Until([&] { return world.On(i, [] { return Box().IsConnectedToDataChannel(); }); }));
    }

    world.On(0, [] {
        Box().BroadcastData(Core().GetChatDataChannel(), "Wendrik.Core.BroadCastMessage", BroadCastMessage("DEATH", "user0 fell"));
    });
    ASSERT_TRUE(world.Until([&] { return !s.Lines(0).empty() && !s.Lines(1).empty(); }));
    const auto now = [&] { return world.On(0, [] { return engine::Clock::Current().Time(); }); };
    // Read just after the line has appeared, so a little late. The checks at 14.5 and 15.5 seconds
    // leave half a second on either side of the 15.
    const double shown = now();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(s.Lines(i), (std::vector<std::string>{"user0 fell"})) << i;
        EXPECT_TRUE(s.ListShown(i)) << i;
    }
    // A later subscriber gets the channel's scene records, but not the old death again.
    s.Publish(1, ObjectAction("Crate", "Level", "", {1, 0, 1}, ObjectActionEnum::Update, "SceneBreak", {}));
    world.On(2, [] { Core().JoinChatDataChannel(); });
    // Waiting for the scene record proves that client 2's subscription delivers the channel's
    // history. Only then does its empty list mean that the death was left out, and not that it has
    // yet to arrive.
    ASSERT_TRUE(world.Until([&] { return world.On(2, [] { return !Core().SceneRecordsOfSession().Empty(); }); }));
    EXPECT_TRUE(s.Lines(2).empty());
    EXPECT_EQ(s.broadcasts[2], 0);

    // Game time on the manual clock: still there just before 15 s, gone after.
    while (now() < shown + 14.5) world.Step();
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(s.Lines(i).size(), 1u) << i;
    while (now() < shown + 15.5) world.Step();
    for (std::size_t i = 0; i < 2; ++i) {
        // Checked on both clients, since each one removes its own copy of the line.
        EXPECT_TRUE(s.Lines(i).empty()) << i;
        EXPECT_FALSE(s.ListShown(i)) << "the empty list hides, client " << i;
    }

    // Another speaker adds no line (the empty list shows and hides again).
    world.On(1, [] {
        Box().BroadcastData(Core().GetChatDataChannel(), "Wendrik.Core.BroadCastMessage", BroadCastMessage("INFO", "hello"));
    });
    // The death was the first broadcast and this is the second. With both counts at 2 the message
    // has arrived, so the empty lists below mean that it was not shown, not that it is late.
    ASSERT_TRUE(world.Until([&] { return s.broadcasts[0] == 2 && s.broadcasts[1] == 2; }));
    EXPECT_TRUE(s.Lines(0).empty());
    EXPECT_TRUE(s.Lines(1).empty());
}

// The match road enters its room through the room client, around the session core: the core
// still names the match's level rooms after it, not after nothing or an earlier session.
TEST(SceneTravel, AMatchEnteredThroughTheRoomManagerNamesItsLevelRoomsAfterTheMatch) {
    struct Case {
        const char* name;
        const char* earlierRoom;  // a room the core entered and left before the match, or none
    };
    for (const Case c : {Case{"the first room of the app", nullptr}, Case{"after another session", "first_2"}}) {
        SCOPED_TRACE(c.name);
        RoomWorld world(2, {}, WriteLevel);
        Session s(world);
        // Gives the core an older session name to confuse with the match: built from first_2, the
        // level room would be called first_Level.
        if (c.earlierRoom != nullptr) {
            const std::string earlier = c.earlierRoom;
            world.On(0, [&] { Core().CreateRoom(earlier); });
            ASSERT_TRUE(world.Until([&] { return s.InRoom(0, earlier); }));
            world.On(1, [&] { Core().JoinRoom(earlier); });
            ASSERT_TRUE(world.Until([&] { return s.InRoom(1, earlier); }));
            for (std::size_t i : {0u, 1u}) {
                world.On(i, [] { Core().LeaveRoom(); });
                // Both clients have to be out of the earlier room before they enter the match.
                ASSERT_TRUE(world.Until([&] { return world.On(i, [] { return !Core().IsInRoom(); }); })) << i;
            }
        }
        ASSERT_TRUE(world.EnterOneGameRoom(2, "m7"));
        for (std::size_t i : {0u, 1u}) {
            world.On(i, [] {
                Core().playerPrefab = "Templates/Player";
                Core().NetworkLoadLevel("Level", "Door1", false);
            });
            // A core that had kept no name, or the earlier one, would lead to another room name,
            // and this wait would then run out.
            ASSERT_TRUE(world.Until([&] { return s.InRoom(i, "m7_Level") && world.ActiveScene(i) == "Level"; })) << i;
        }
        // Both names have to agree between the clients as well: two players here mean that they
        // met in one level room.
        world.On(0, [] { EXPECT_EQ(RoomWorld::Room().Players().size(), 2u); });
        // Entering a match can leave its password in GameManager's static, so it is cleared on
        // both clients before the next case.
        for (std::size_t i : {0u, 1u}) world.On(i, [] { game::GameManager::RoomPwd.reset(); });
    }
}
