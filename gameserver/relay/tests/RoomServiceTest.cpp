/*
 * Runs real room clients against a relay in one process and checks what each client reports and
 * what state it holds. The usual path is to connect clients through RoomWorld, create and join a
 * room with the helpers below, act through one client, pump frames and read the logs and state of
 * the others. Actor numbers follow the order of joining, and a player's view ids follow from its
 * actor number, so 1001 is the first id of actor 1. A frame moves the manual clock by 50 ms, which
 * is how frame counts stand for seconds. Three tests replace the client made by RoomWorld to give
 * it other options.
 */
#include "support/RoomWorld.h"

#include <base/Executor.h>
#include <base/Log.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace relay::test {
namespace {

using namespace std::chrono_literals;
using net::room::ActorNumber;
using net::room::EventCache;
using net::room::ObjectArray;
using net::room::Properties;
using net::room::Receivers;
using net::room::RoomOptions;
using net::room::Target;
using net::room::Value;
using net::room::ViewId;
namespace rc = net::room::ReturnCode;

// Waits until the creator is inside, since a true result from CreateRoom says only that the
// request was made. An ASSERT that fails here ends this helper, not the test that called it.
void CreateAndWait(RoomWorld& w, TestClient& c, const std::string& room, RoomOptions options = {},
                   const std::string& secret = {}) {
    ASSERT_TRUE(c->CreateRoom(room, options, secret));
    ASSERT_TRUE(w.PumpUntil([&c] { return c->InRoom(); })) << c.user << " did not get into " << room;
}

// Tests with several members call this in a fixed order, because that order decides who is actor 2
// and who is actor 3.
void JoinAndWait(RoomWorld& w, TestClient& c, const std::string& room, const std::string& secret = {}) {
    ASSERT_TRUE(c->JoinRoom(room, secret));
    ASSERT_TRUE(w.PumpUntil([&c] { return c->InRoom(); })) << c.user << " did not get into " << room;
}

// Describes a creation with a small payload, an array holding one text. Whether it becomes a room
// object is decided by the flag passed to Instantiate.
net::room::InstantiateData ViewAt(ViewId id, std::string path) {
    net::room::InstantiateData d;
    d.viewId = id;
    d.path = std::move(path);
    d.data = Value(ObjectArray{Value("user")});
    return d;
}

// A random join compares the expected properties and the player limit with each room, and takes
// the oldest room that fits.
TEST(RoomService, JoinRandomMatchesLobbyPropertiesAndPlayerLimit) {
    base::LogCapture capture;
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    RoomOptions pub;
    pub.maxPlayers = 4;
    pub.customProperties = {{"RN", Value("one")}, {"RT", Value("PUBLIC")}, {"PW", Value("1234")}};
    pub.lobbyPropertyNames = {"RN", "RT", "PW"};
    CreateAndWait(w, a, "public-room", pub);
    // A copy that differs in "RT" alone. "PW" and the limit are equal in both rooms, so the type
    // has to decide in rows c and d.
    RoomOptions priv = pub;
    priv.customProperties["RT"] = Value("PRIVATE");
    // Created second, so the public room is the older one. Row g depends on that.
    CreateAndWait(w, b, "private-room", priv);

    struct Case {
        std::string user;
        Properties expected;
        std::int32_t maxPlayers;
        std::string room;  // empty: no match
    };
    // A limit of 0 asks for no particular limit, while 10 does not match rooms of 4. Each row uses
    // a new user, and with c and g inside, the public room holds three of its four players.
    const Case cases[] = {
        {"c", {{"RT", Value("PUBLIC")}}, 4, "public-room"},
        {"d", {{"RT", Value("PRIVATE")}, {"PW", Value("1234")}}, 4, "private-room"},
        {"e", {{"RT", Value("PUBLIC")}}, 10, ""},  // the limit must equal
        {"f", {{"RT", Value("NONE")}}, 4, ""},
        {"g", {}, 0, "public-room"},                // nothing expected: any room, the oldest first
        {"h", {{"PW", Value("wrong")}}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        TestClient& client = w.Connected(c.user);
        ASSERT_TRUE(client->JoinRandomRoom(c.expected, c.maxPlayers));
        // Ends on either outcome, so a join that should have failed shows up in the checks below
        // and not as a time-out.
        ASSERT_TRUE(w.PumpUntil([&] { return client->InRoom() || !client.log->Starting("random join failed").empty(); }));
        if (c.room.empty()) {
            EXPECT_TRUE(client.log->Has("random join failed " + std::to_string(rc::NoMatchingRoom)));
        } else {
            ASSERT_TRUE(client->InRoom());
            EXPECT_EQ(client->CurrentRoom()->name, c.room);
        }
    }

    // the lobby lists both rooms without their "PW"
    TestClient& l = w.Connected("lobby");
    ASSERT_TRUE(l->JoinLobby());
    ASSERT_TRUE(w.PumpUntil([&] { return l->RoomList().size() == 2; }));
    for (const auto& info : l->RoomList()) {
        // "PW" is among the lobby property names and row d matched on it, yet the list given to
        // clients leaves it out.
        EXPECT_FALSE(info.lobbyProperties.contains("PW")) << info.name;
        EXPECT_TRUE(info.lobbyProperties.contains("RT")) << info.name;
    }
}

// Covers player and room properties set before and after a join, and the removal of a single key.
TEST(RoomService, PropertyChangesReachEveryMemberIncludingTheSetter) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    // Set before there is a room, and carried into it. The "UserId" given here is replaced by the
    // user the session was authenticated for, while "TeamId" is kept.
    a->SetLocalPlayerProperties({{"UserId", Value("forged")}, {"TeamId", Value(std::int64_t{7})}});
    CreateAndWait(w, a, "props");
    JoinAndWait(w, b, "props");

    // set before the join, bound to the session's identity
    ASSERT_TRUE(b->FindPlayer(ActorNumber{1}).has_value());
    EXPECT_EQ(b->FindPlayer(ActorNumber{1})->properties.at("UserId"), Value("a"));
    EXPECT_EQ(b->FindPlayer(ActorNumber{1})->properties.at("TeamId"), Value(std::int64_t{7}));

    // Both keys go out in one call and must come back as one report, which the single expected
    // line below checks.
    ASSERT_TRUE(a->SetRoomProperties({{"SYNC_TIME", Value(12.5)}, {"SYNC_TIMER_STARTED", Value(true)}}));
    ASSERT_TRUE(w.PumpUntil([&] { return b->CurrentRoom()->properties.contains("SYNC_TIME"); }));
    // The wait above looked at b alone. These frames let the report reach the setter's log too.
    w.Pump(2);
    const std::string line = "room props SYNC_TIME=double 12.5 SYNC_TIMER_STARTED=bool true";
    EXPECT_TRUE(a.log->Has(line));
    EXPECT_TRUE(b.log->Has(line));

    ASSERT_TRUE(b->SetLocalPlayerProperties({{"TeamId", Value(std::int64_t{2})}}));
    ASSERT_TRUE(w.PumpUntil([&] { return a.log->Has("player props 2 TeamId=int64 2"); }));
    w.Pump(2);
    EXPECT_TRUE(b.log->Has("player props 2 TeamId=int64 2"));

    ASSERT_TRUE(a->SetRoomProperties({{"SYNC_TIME", Value()}}));  // null deletes
    ASSERT_TRUE(w.PumpUntil([&] { return !b->CurrentRoom()->properties.contains("SYNC_TIME"); }));
    // The null removes the key itself, and the other key set in the same call stays.
    EXPECT_FALSE(b->CurrentRoom()->properties.contains("SYNC_TIME"));
    EXPECT_TRUE(b->CurrentRoom()->properties.contains("SYNC_TIMER_STARTED"));
}

// The replay mixes objects, calls and events in the order they were sent, and leaves out what was
// not meant to be kept.
TEST(RoomService, LateJoinerGetsObjectsBufferedCallsAndCachedEventsInSendOrder) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    CreateAndWait(w, a, "late");
    ASSERT_TRUE(a->Instantiate(ViewAt(ViewId{1001}, "Players/Hero"), false));
    ASSERT_TRUE(a->Rpc(ViewId{1001}, "NetworkSetActive", Target::OthersBuffered, {Value(net::room::IntArray{0, 1}), Value(true)}));
    // Placed between two buffered calls on purpose: if calls and events were replayed from
    // separate lists, this event would come out of order.
    ASSERT_TRUE(a->RaiseEvent(1, Value(ObjectArray{Value(true), Value("a")}), Receivers::All, EventCache::Sender));
    ASSERT_TRUE(a->Rpc(ViewId{1001}, "Hello", Target::Others, {}));  // not buffered: a late joiner never sees it
    ASSERT_TRUE(a->Rpc(ViewId{1001}, "RPC_OpenParachute", Target::AllBuffered, {}));
    ASSERT_TRUE(a->RaiseEvent(7, Value(ObjectArray{Value("map")}), Receivers::Others, EventCache::None));
    a->FlushOutgoing();
    // Everything has to be at the relay before b connects. Otherwise b could receive a message
    // live and the test would not be about the cache.
    w.Pump(2);

    TestClient& b = w.Connected("b");
    JoinAndWait(w, b, "late");
    w.Pump(2);
    const std::vector<std::string> expected = {
        "joined",
        "instantiate 1001 Players/Hero owner 1",
        "call NetworkSetActive on 1001 from 1 int[](2) bool true",
        "event 1 from 1 object[](2)",
        "call RPC_OpenParachute on 1001 from 1",
    };
    // Keeps the kinds of line the replay can produce, so unrelated reports do not disturb the
    // comparison.
    std::vector<std::string> seen;
    for (const auto& l : b.log->Lines()) {
        if (l == "joined" || l.starts_with("instantiate") || l.starts_with("call") || l.starts_with("event")) {
            seen.push_back(l);
        }
    }
    // Equality also shows that the unbuffered "Hello" and event 7 are absent.
    EXPECT_EQ(seen, expected);
}

// Removal is by view and method name, and what remains keeps its order.
TEST(RoomService, RemoveBufferedCallsKeepsOnlyTheLatest) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    CreateAndWait(w, a, "throw");
    ASSERT_TRUE(a->Instantiate(ViewAt(ViewId{1001}, "Players/Hero"), false));
    // Round one leaves Prepare true, Exit 1. Round two drops that Prepare and leaves Exit 1,
    // Prepare false, Exit 0. Round three leaves Exit 1, Exit 0, Prepare true, Exit 1, which is the
    // list expected below.
    for (bool ready : {true, false, true}) {
        // In the first round there is nothing to remove yet, and the call must succeed all the
        // same.
        ASSERT_TRUE(a->RemoveBufferedCalls(ViewId{1001}, "RPC_ThrowManager_Prepare"));
        ASSERT_TRUE(a->Rpc(ViewId{1001}, "RPC_ThrowManager_Prepare", Target::OthersBuffered, {Value(ready)}));
        // A second method on the same view. It is not removed, so all three of its calls must
        // survive.
        ASSERT_TRUE(a->Rpc(ViewId{1001}, "RPC_ExitParachute", Target::OthersBuffered, {Value(ready ? 1 : 0)}));
    }
    a->FlushOutgoing();
    w.Pump(2);
    TestClient& b = w.Connected("b");
    JoinAndWait(w, b, "throw");
    w.Pump(2);
    EXPECT_EQ(b.log->Starting("call"), (std::vector<std::string>{
                                           "call RPC_ExitParachute on 1001 from 1 int32 1",
                                           "call RPC_ExitParachute on 1001 from 1 int32 0",
                                           "call RPC_ThrowManager_Prepare on 1001 from 1 bool true",
                                           "call RPC_ExitParachute on 1001 from 1 int32 1",
                                       }));
}

TEST(RoomService, ALateJoinerGetsEveryBufferedChangeAndAtTheCapTheOwnersStateStandsForThem) {
    // Every hit on one object is a change of its own: a hundred of them all reach a late joiner.
    {
        // This half has its own world and scope, so it is gone before the second half starts one
        // with a smaller cap.
        RoomWorld w;
        TestClient& a = w.Connected("a");
        TestClient& b = w.Connected("b");
        CreateAndWait(w, a, "hits");
        JoinAndWait(w, b, "hits");
        ASSERT_TRUE(a->Instantiate(ViewAt(ViewId{1001}, "Props/Barrel"), true));
        // Members take turns, 50 hits each, so calls from different senders are shown to be kept
        // side by side.
        for (int i = 0; i < 100; ++i) {
            TestClient& hitter = i % 2 == 0 ? a : b;
            ASSERT_TRUE(hitter->Rpc(ViewId{1001}, "NetworkOnReceiveDamage", Target::OthersBuffered, {Value(std::to_string(i))}));
        }
        // These calls share view and method and differ in their arguments. Keeping just the latest
        // per method would leave one of the 40.
        for (int child = 0; child < 40; ++child) {
            ASSERT_TRUE(a->Rpc(ViewId{1001}, "NetworkSetActive", Target::OthersBuffered,
                               {Value(net::room::IntArray{0, child}), Value(child % 3 != 0)}));
        }
        a->FlushOutgoing();
        b->FlushOutgoing();
        w.Pump(3);
        TestClient& c = w.Connected("c");
        JoinAndWait(w, c, "hits");
        w.Pump(3);
        EXPECT_EQ(c.log->Starting("call NetworkOnReceiveDamage").size(), 100u);
        EXPECT_EQ(c.log->Starting("call NetworkSetActive").size(), 40u) << "every child by its index";
        // Under the default cap nothing was turned away from the cache.
        EXPECT_TRUE(a.log->Starting("not cached").empty());
    }
    // A view whose calls reach the cap: what does not fit is still delivered live, its sender
    // and the view's controller hear it was not cached, and the controller's state call then
    // replaces the hits it stands for.
    RelaySettings settings;
    // 40 hits of 100 characters need over 4,000 bytes, so at most 20 of them can fit in 2,048.
    settings.maxBufferedBytesPerView = 2048;
    RoomWorld w(settings);
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    CreateAndWait(w, a, "capped");
    JoinAndWait(w, b, "capped");
    ASSERT_TRUE(a->Instantiate(ViewAt(ViewId{1001}, "Props/Barrel"), true));
    a->FlushOutgoing();
    w.Pump(2);
    const std::string hit(100, 'h');
    // Sent by b, while a controls the object. The sender and the controller are then two clients,
    // and each can be checked for the notice.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(b->Rpc(ViewId{1001}, "NetworkOnReceiveDamage", Target::OthersBuffered, {Value(hit)}));
    b->FlushOutgoing();
    w.Pump(3);
    EXPECT_EQ(a.log->Starting("call NetworkOnReceiveDamage").size(), 40u) << "all delivered live";
    EXPECT_FALSE(b.log->Starting("not cached NetworkOnReceiveDamage on 1001").empty());
    EXPECT_FALSE(a.log->Starting("not cached NetworkOnReceiveDamage on 1001").empty()) << "the controller is told";
    EXPECT_TRUE(b.log->Starting("refused").empty()) << "nothing is refused";
    // Another member's "state" is only a call (here one the full cache cannot take); the
    // controller's replaces the hits, and a hit after it is kept again.
    ASSERT_TRUE(b->Rpc(ViewId{1001}, "NetworkSyncHealth", Target::OthersBuffered, {Value(1.0f)}));
    // The order of these three calls is the point. b's state call meets a full cache and is not
    // kept, a's call clears the hits and takes their place, and the last hit goes into the space
    // that was freed.
    ASSERT_TRUE(a->Rpc(ViewId{1001}, "NetworkSyncHealth", Target::OthersBuffered, {Value(60.0f)}));
    ASSERT_TRUE(b->Rpc(ViewId{1001}, "NetworkOnReceiveDamage", Target::OthersBuffered, {Value(std::string("after"))}));
    a->FlushOutgoing();
    b->FlushOutgoing();
    w.Pump(3);
    TestClient& c = w.Connected("c");
    JoinAndWait(w, c, "capped");
    w.Pump(3);
    // Two entries stand for everything that happened: the controller's 60 and the hit after it.
    // b's value of 1 is missing, as it should be.
    EXPECT_EQ(c.log->Starting("call"), (std::vector<std::string>{
                                           "call NetworkSyncHealth on 1001 from 1 float 60",
                                           "call NetworkOnReceiveDamage on 1001 from 2 text \"after\"",
                                       }));
}

// When the master goes, the next actor takes over the role and the room objects, and the old
// master's own objects disappear.
TEST(RoomService, MasterHandOverMovesRoomObjectsAndReroutesMasterCalls) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    TestClient& c = w.Connected("c");
    // Creation and joins make a, b and c the actors 1, 2 and 3, which the log lines below refer
    // to.
    CreateAndWait(w, a, "handover");
    JoinAndWait(w, b, "handover");
    JoinAndWait(w, c, "handover");
    ASSERT_TRUE(a->Instantiate(ViewAt(ViewId{1001}, "Enemies/Grunt"), true));  // a room object
    ASSERT_TRUE(a->Instantiate(ViewAt(ViewId{1002}, "Players/Hero"), false));  // a's own character
    a->FlushOutgoing();
    // b and c must know the views before a goes, or there would be no ownership change and no
    // destruction for them to report.
    ASSERT_TRUE(w.PumpUntil([&] { return c->View(ViewId{1001}).has_value() && b->View(ViewId{1002}).has_value(); }));
    EXPECT_TRUE(a->OwnedHere(ViewId{1001}));
    EXPECT_FALSE(b->OwnedHere(ViewId{1001}));

    // No frame is pumped between this and c's call, so c still takes a for the master when it
    // sends.
    a->Disconnect();
    // c has not heard of the switch yet; its call to the master must reach the new one
    ASSERT_TRUE(c->Rpc(ViewId{1001}, "NetworkDestroySelf", Target::MasterClient, {}));
    c->FlushOutgoing();
    // Waits for both remaining clients, since each learns of the new master through its own
    // messages.
    ASSERT_TRUE(w.PumpUntil([&] { return b->IsMasterClient() && c.log->Has("master 2"); }));
    w.Pump(2);
    EXPECT_TRUE(b->OwnedHere(ViewId{1001}));
    EXPECT_FALSE(c->OwnedHere(ViewId{1001}));
    EXPECT_TRUE(b.log->Has("owner 1001 1->2"));
    EXPECT_TRUE(b.log->Has("call NetworkDestroySelf on 1001 from 3"));
    // The call went to the new master alone and was not spread to its sender.
    EXPECT_FALSE(c.log->Has("call NetworkDestroySelf on 1001 from 3"));
    // a's character left with a; the room object stays
    EXPECT_TRUE(b.log->Has("destroy 1002"));
    EXPECT_TRUE(c.log->Has("destroy 1002"));
    EXPECT_TRUE(c->View(ViewId{1001}).has_value());
    // The cause names the client's own side, because a ended the connection itself.
    EXPECT_TRUE(a.log->Has("disconnected ClientLogic"));
}

// Counts the cache entries before and after b leaves, to see which of them were tied to b.
TEST(RoomService, LeaverObjectsBufferedCallsAndSenderEventsAreCleanedUp) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    CreateAndWait(w, a, "cleanup");
    JoinAndWait(w, b, "cleanup");
    ASSERT_TRUE(b->Instantiate(ViewAt(ViewId{2001}, "Players/Hero"), false));
    ASSERT_TRUE(b->Rpc(ViewId{2001}, "NetworkSetActive", Target::OthersBuffered, {Value(true)}));
    // An event cached for its sender goes when the sender leaves. One cached as global, like a's
    // event 3 below, stays.
    ASSERT_TRUE(b->RaiseEvent(1, Value(ObjectArray{Value(true)}), Receivers::All, EventCache::Sender));
    // The call returns true because the client sends it. The refusal comes from the relay, so the
    // event does not enter the cache.
    ASSERT_TRUE(b->RaiseEvent(13, Value(ObjectArray{}), Receivers::All, EventCache::Global));  // refused: master only
    b->FlushOutgoing();
    ASSERT_TRUE(a->RaiseEvent(3, Value(ObjectArray{Value(true)}), Receivers::All, EventCache::Global));
    a->FlushOutgoing();
    w.Pump(3);
    std::size_t before = 0;
    w.hub.WithRelay([&](Relay& r) { before = r.CacheSize("cleanup"); });
    // The object 2001, its buffered call, b's event 1 and a's event 3 make four.
    EXPECT_EQ(before, 4u);
    ASSERT_TRUE(b->LeaveRoom());
    ASSERT_TRUE(w.PumpUntil([&] { return a.log->Has("player left 2"); }));
    EXPECT_TRUE(a.log->Has("destroy 2001"));
    EXPECT_TRUE(b.log->Has("left"));
    std::size_t after = 0;
    w.hub.WithRelay([&](Relay& r) { after = r.CacheSize("cleanup"); });
    EXPECT_EQ(after, 1u);  // only the master's global event stays
}

// An empty room keeps its properties for its time to live, a rejoin starts that time afresh, and
// after it the room is gone.
TEST(RoomService, EmptyRoomLivesForItsTimeToLiveAndCanBeRejoinedByName) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    RoomOptions options;
    // 60,000 ms are 1,200 frames of 50 ms. The test looks once at half that time and once just
    // after it.
    options.emptyRoomTtlMs = 60'000;
    CreateAndWait(w, a, "ttl", options);
    ASSERT_TRUE(a->SetRoomProperties({{"RN", Value("kept")}}));
    a->FlushOutgoing();
    w.Pump(2);
    ASSERT_TRUE(a->LeaveRoom());
    ASSERT_TRUE(w.PumpUntil([&] { return !a->InRoom() && a->IsConnected() && a.log->Has("left"); }));
    w.Pump(600);  // 30 s of frames; the clients keep pinging
    bool exists = false;
    w.hub.WithRelay([&](Relay& r) { exists = r.HasRoom("ttl"); });
    EXPECT_TRUE(exists);

    JoinAndWait(w, a, "ttl");
    // The value survived a time when nobody was in the room, so it was held by the relay.
    EXPECT_EQ(a->CurrentRoom()->properties.at("RN"), Value("kept"));
    // The sole member is the master again after coming back.
    EXPECT_TRUE(a->IsMasterClient());
    ASSERT_TRUE(a->LeaveRoom());
    ASSERT_TRUE(w.PumpUntil([&] { return a->State() == net::room::ClientState::ConnectedToMaster; }));
    // 1,220 frames are 61 seconds, one more than the room is kept. The 30 seconds spent before the
    // rejoin do not count towards it.
    w.Pump(1220);
    w.hub.WithRelay([&](Relay& r) { exists = r.HasRoom("ttl"); });
    EXPECT_FALSE(exists);
    ASSERT_TRUE(a->JoinRoom("ttl"));
    ASSERT_TRUE(w.PumpUntil([&] { return a.log->Has("join failed 32758"); }));
}

// Three threads send events and calls at the same time. The order may differ from run to run, but
// within a run all three clients must see the same one.
TEST(RoomService, ThreeClientsRaisingConcurrentlyShareOneRelayOrder) {
    RelaySettings settings;
    // Each client sends 2,000 messages, 1,000 events and 1,000 calls, which stays within this
    // burst.
    settings.frameBurst = 10'000;  // the whole burst goes out at one instant of the manual clock
    RoomWorld w(settings);
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    TestClient& c = w.Connected("c");
    CreateAndWait(w, a, "order");
    JoinAndWait(w, b, "order");
    JoinAndWait(w, c, "order");
    w.Pump(2);
    // The logs must start empty, because the threads count lines to know when they are done.
    for (auto* t : {&a, &b, &c}) t->log->Clear();

    constexpr int kEach = 1000;
    // Three clients, two messages per round and 1,000 rounds make 6,000 lines for every client,
    // its own included.
    constexpr std::size_t kTotal = 3 * 2 * kEach;
    std::vector<std::thread> threads;
    std::atomic<int> finished{0};
    for (TestClient* t : {&a, &b, &c}) {
        threads.emplace_back([t, &finished] {
            net::room::RoomClient& client = *t->client;
            // Gives 1001, 2001 and 3001 for actors 1, 2 and 3, so the calls of the three clients
            // can be told apart in the log.
            const ViewId view{Number(client.LocalPlayer().actorNumber) * 1000 + 1};
            for (int i = 0; i < kEach; ++i) {
                // Both kinds of message come back to their sender by way of the relay. A call run
                // locally at once would put the sender's log in an order of its own.
                client.RaiseEvent(20, Value(i), Receivers::All, EventCache::None);
                client.Rpc(view, "AnimatorActionState", Target::AllViaServer, {Value(i)});
                client.FlushOutgoing();
                client.Service();
            }
            // Uses the real clock, since no one moves the manual one while the threads run. After
            // 20 seconds a thread gives up, so a lost message fails the test and does not hang it.
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (std::chrono::steady_clock::now() < deadline) {
                client.Service();
                if (t->log->Lines().size() >= kTotal) break;
                std::this_thread::yield();
            }
            ++finished;
        });
    }
    // The threads refer to locals of this test, so they have to end before it reads the logs or
    // returns.
    for (auto& th : threads) th.join();
    ASSERT_EQ(finished.load(), 3);
    const auto la = a.log->Lines(), lb = b.log->Lines(), lc = c.log->Lines();
    // Checked first, because comparing logs of different length would say little about the order.
    ASSERT_EQ(la.size(), kTotal) << "client a did not get every message within the bound";
    EXPECT_EQ(la, lb);
    EXPECT_EQ(la, lc);
}

// A room bound to a match asks for two things: the right secret, and a user who belongs to the
// match.
TEST(RoomService, JoinNeedsTheSecretAndMatchMembership) {
    RoomWorld w;
    {
        // The table is shared with the authenticator and guarded by its mutex. The braces release
        // the lock before the first client connects.
        std::lock_guard lock(w.auth->mutex);
        // The key is the name of the room created below. x is left out of the list on purpose.
        w.auth->matches["match-1"] = {"a", "b"};
    }
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    TestClient& x = w.Connected("x");
    CreateAndWait(w, a, "match-1", {}, "s3cret");
    struct Case {
        TestClient* who;
        std::string secret;
        std::string outcome;
    };
    // An empty secret and one that is a character short fail alike, so the whole text has to
    // match. x knows the secret and still fails, on membership.
    const Case cases[] = {
        {&b, "", "join failed " + std::to_string(rc::BadJoinSecret)},
        {&b, "s3cre", "join failed " + std::to_string(rc::BadJoinSecret)},
        {&x, "s3cret", "join failed " + std::to_string(rc::NotInMatch)},
        {&b, "s3cret", "joined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome + " for " + c.who->user);
        // The first two rows expect the same text from the same client. Without clearing, the
        // second would pass on the first one's line.
        c.who->log->Clear();
        ASSERT_TRUE(c.who->client->JoinRoom("match-1", c.secret));
        EXPECT_TRUE(w.PumpUntil([&] { return c.who->log->Has(c.outcome); }));
    }
    // a room with a secret is never joined at random
    x.log->Clear();
    // This request sets no conditions, so the secret is what keeps the room from matching.
    ASSERT_TRUE(x->JoinRandomRoom({}, 0));
    EXPECT_TRUE(w.PumpUntil([&] { return x.log->Has("random join failed " + std::to_string(rc::NoMatchingRoom)); }));
}

// A client set to errors writes neither progress nor warnings, another client beside it still
// does, and an error is written in both cases.
TEST(RoomService, AClientKeepingOnlyErrorsWritesNoProgressButStillItsErrors) {
    base::LogCapture capture;
    RoomWorld w;
    // Added without connecting, so the level is already in place when the connection begins. The
    // settings passed to Connect carry the same level.
    TestClient& quiet = w.Add("quiet");
    quiet->SetLogLevel(base::LogLevel::Error);
    EXPECT_EQ(quiet->LogLevel(), base::LogLevel::Error);
    net::room::RoomSettings settings{"squadfall", "1.0", "eu", "token-quiet", "quiet"};
    settings.networkLogging = base::LogLevel::Error;
    ASSERT_TRUE(quiet->Connect(settings));
    ASSERT_TRUE(w.PumpUntil([&] { return quiet->IsConnected(); }));
    // a failure the caller hears of through its report is a warning, not written either
    ASSERT_TRUE(quiet->JoinRoom("no-such-room"));
    ASSERT_TRUE(w.PumpUntil([&] { return !quiet.log->Starting("join failed").empty(); }));
    // what the room clients wrote (the relay writes its own lines beside them)
    const auto clientWrote = [&capture](std::string_view fragment) {
        return std::any_of(capture.Lines().begin(), capture.Lines().end(), [fragment](const base::LogLine& line) {
            return line.context == "net.room" && line.text.find(fragment) != std::string::npos;
        });
    };
    EXPECT_FALSE(clientWrote("no-such-room")) << "a failure is told through its report only";
    // Runs with the default level in the same process, which shows that the level belongs to a
    // client and is not shared.
    TestClient& loud = w.Connected("loud");
    CreateAndWait(w, quiet, "quiet-room");
    CreateAndWait(w, loud, "loud-room");
    EXPECT_TRUE(clientWrote("joined room loud-room")) << "the default level writes progress";
    EXPECT_FALSE(clientWrote("joined room quiet-room"));
    // an operation refused in its state is an error and is written whatever the level
    ASSERT_TRUE(quiet->LeaveRoom());
    ASSERT_TRUE(w.PumpUntil([&] { return !quiet->InRoom(); }));
    EXPECT_FALSE(quiet->RaiseEvent(1, Value(ObjectArray{}), Receivers::Others, EventCache::None));
    EXPECT_TRUE(capture.Contains("RaiseEvent needs a room", base::LogLevel::Error));
}

// The master can remove another player from the room, who stays connected to the relay and can go
// on from there.
TEST(RoomService, KickIsForTheMasterAndRemovesThePlayer) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    CreateAndWait(w, a, "kick");
    JoinAndWait(w, b, "kick");
    // b is not the master, so its own client says no and a does not lose its place.
    EXPECT_FALSE(b->CloseConnection(ActorNumber{1}));  // refused before sending
    ASSERT_TRUE(a->CloseConnection(ActorNumber{2}));
    // Waits for both sides, since the kicked client and the master learn of it separately.
    ASSERT_TRUE(w.PumpUntil([&] { return !b->InRoom() && a.log->Has("player left 2"); }));
    EXPECT_TRUE(b.log->Has("left"));
    EXPECT_TRUE(b->IsConnected());
}

// A client that follows the room's level starts loading it on joining, and messages from the room
// wait until the loading is done.
TEST(RoomService, AutoSceneSyncLoadsTheRoomLevelAndHoldsTrafficUntilLoaded) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    CreateAndWait(w, a, "level");
    ASSERT_TRUE(a->LoadRoomLevel("Arena"));
    w.Pump();
    EXPECT_TRUE(a.log->Has("load Arena"));
    // A progress of 1.0 marks the level as loaded. From here on a works as a member that is
    // already in the level.
    a->SetLevelLoadProgress(1.0f);
    ASSERT_TRUE(a->Instantiate(ViewAt(ViewId{1001}, "Players/Hero"), false));
    a->FlushOutgoing();
    w.Pump(2);

    // Has to be on before the join, because the join is what tells b which level the room is in.
    b->SetAutoSceneSync(true);
    JoinAndWait(w, b, "level");
    EXPECT_TRUE(b.log->Has("load Arena"));
    // The join itself was reported, and the pause begins with the load that follows it.
    EXPECT_TRUE(b->DispatchPaused());
    EXPECT_LT(b->LevelLoadProgress(), 1.0f);
    w.Pump(3);
    EXPECT_FALSE(b.log->Has("instantiate 1001 Players/Hero owner 1"));  // waits for the level
    b->SetLevelLoadProgress(1.0f);
    // A single frame after the progress reaches 1.0 is enough to deliver the object that was held
    // back.
    w.Pump();
    EXPECT_TRUE(b.log->Has("instantiate 1001 Players/Hero owner 1"));
}

// Checks the rate of state streams, then that a group limits who receives them, and last that a
// view can be switched off.
TEST(RoomService, StreamsReachOthersInTheirInterestGroupAtTheSerialisationRate) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    TestClient& c = w.Connected("c");
    CreateAndWait(w, a, "streams");
    JoinAndWait(w, b, "streams");
    JoinAndWait(w, c, "streams");
    ASSERT_TRUE(a->Instantiate(ViewAt(ViewId{1001}, "Players/Hero"), false));
    int written = 0;
    // Called once for every stream written. The counter is also the content, so the last value
    // received shows whether the newest state arrived.
    a->SetStreamSource([&written](ViewId) { return ObjectArray{Value(++written)}; });
    a->SetSerializationRate(10);
    w.Pump(40);  // two seconds
    // Ten a second for 40 frames of 50 ms should give 20. One either way is allowed for where the
    // first one falls.
    EXPECT_GE(written, 19);
    EXPECT_LE(written, 21);
    const std::size_t atB = b.log->streams.size();
    // Up to two may be missing, while the check below requires that the latest one is there.
    EXPECT_GE(atB, static_cast<std::size_t>(written - 2));
    EXPECT_EQ(b.log->streams.back().values.front(), Value(written));

    // group 3: only subscribers hear it; switching synchronisation off stops it
    c->SubscribeGroups({3});
    a->SetViewGroup(ViewId{1001}, 3);
    // One second for the change to take hold. The counts are taken after that and compared over a
    // further second.
    w.Pump(20);
    const std::size_t bAfterGroup = b.log->streams.size(), cAfterGroup = c.log->streams.size();
    w.Pump(20);
    // About ten streams are written in that second. b may see one straggler at most, and c must
    // see more than five.
    EXPECT_LE(b.log->streams.size(), bAfterGroup + 1);
    EXPECT_GT(c.log->streams.size(), cAfterGroup + 5);
    a->SetViewSynchronization(ViewId{1001}, false);
    // Lets streams already on their way arrive, so that the count below can be required to stay
    // exactly the same.
    w.Pump(2);
    const std::size_t cStopped = c.log->streams.size();
    w.Pump(20);
    EXPECT_EQ(c.log->streams.size(), cStopped);
}

// The old and the new owner both report the change. The view keeps its id 1001 although its owner
// is now actor 2, so the id tells who created it and not who owns it.
TEST(RoomService, TransferOwnershipIsReportedEverywhere) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    CreateAndWait(w, a, "own");
    JoinAndWait(w, b, "own");
    ASSERT_TRUE(a->Instantiate(ViewAt(ViewId{1001}, "Lobby/Entry"), false));
    a->FlushOutgoing();
    // b has to know the view first, otherwise it could not report a change of its owner.
    ASSERT_TRUE(w.PumpUntil([&] { return b->View(ViewId{1001}).has_value(); }));
    ASSERT_TRUE(a->TransferOwnership(ViewId{1001}, ActorNumber{2}));
    ASSERT_TRUE(w.PumpUntil([&] { return b->OwnedHere(ViewId{1001}); }));
    w.Pump();
    EXPECT_TRUE(a.log->Has("owner 1001 1->2"));
    EXPECT_TRUE(b.log->Has("owner 1001 1->2"));
    EXPECT_FALSE(a->OwnedHere(ViewId{1001}));
}

// The master can take ids from another player's range for views it prepares for that player. All
// other requests of that kind are refused.
TEST(RoomService, TheMasterReservesViewIdsInAnotherPlayersRangeAndNobodyElseMay) {
    base::LogCapture capture;
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    TestClient& c = w.Connected("c");
    // A default ViewId is how the call says that there is no id to give. The refusals further down
    // return the same.
    EXPECT_EQ(a->AllocateViewId(ActorNumber{1}), ViewId{});  // not in a room yet
    CreateAndWait(w, a, "voice");
    JoinAndWait(w, b, "voice");
    JoinAndWait(w, c, "voice");
    ASSERT_TRUE(a->IsMasterClient());

    // from the top of b's range down, never twice; its own ids come from the bottom up
    EXPECT_EQ(a->AllocateViewId(ActorNumber{2}), ViewId{2999});
    // Actor 2 has the ids 2001 to 2999. The master takes them from the top and b from the bottom,
    // so the two do not meet without having to ask each other.
    EXPECT_EQ(a->AllocateViewId(ActorNumber{2}), ViewId{2998});
    EXPECT_EQ(b->AllocateViewId(), ViewId{2001});
    EXPECT_EQ(a->AllocateViewId(ActorNumber{1}), ViewId{1001});  // its own: as for itself

    struct Refusal {
        TestClient* asker;
        ActorNumber actor;
        std::string logged;
    };
    // Two askers who are not the master, followed by the master asking for actors that are not in
    // the room.
    const Refusal refusals[] = {
        {&b, ActorNumber{3}, "only the master client reserves view ids for another player"},
        {&c, ActorNumber{1}, "only the master client reserves view ids for another player"},
        {&a, ActorNumber{9}, "no player 9 in the room"},
        {&a, ActorNumber{0}, "no player 0 in the room"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ((*r.asker)->AllocateViewId(r.actor), ViewId{}) << r.logged;
        EXPECT_TRUE(capture.Contains(r.logged)) << r.logged;
    }

    // the reserved id, set on a view that no creation announced, is owned by its range's actor
    EXPECT_TRUE(b->AddLocalView(ViewId{2999}));
    // Both clients register the same id, and both work out its owner from the id: 2999 lies in the
    // range of actor 2, so b owns it and a does not.
    EXPECT_TRUE(a->AddLocalView(ViewId{2999}));
    EXPECT_TRUE(b->OwnedHere(ViewId{2999}));
    EXPECT_FALSE(a->OwnedHere(ViewId{2999}));
    EXPECT_FALSE(b->AddLocalView(ViewId{2999}));  // known already
    // The range of actor 3 starts at 3001 and that of actor 2 ends at 2999, which leaves 3000
    // between them.
    EXPECT_FALSE(b->AddLocalView(ViewId{3000}));  // in no range
    b->RemoveLocalView(ViewId{2999});
    EXPECT_FALSE(b->View(ViewId{2999}).has_value());
}

// Lag and loss can be set for each direction separately. Lag delays events too, while loss affects
// state streams alone.
TEST(RoomService, TheNetworkSimulationDelaysAndLosesEachDirectionOnItsOwn) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    CreateAndWait(w, a, "sim");
    JoinAndWait(w, b, "sim");
    // Sends one event from a and counts the frames until b has it. The old events are cleared
    // first, so any event ends the wait, and the count stops at 200 frames if none comes. EXPECT
    // is used because an ASSERT cannot stand in a lambda that returns a value.
    const auto framesUntilB = [&](int code) {
        b.log->events.clear();
        EXPECT_TRUE(a->RaiseEvent(static_cast<std::uint8_t>(code), Value(), Receivers::Others, EventCache::None));
        int frames = 0;
        while (b.log->events.empty() && frames < 200) {
            w.Pump();
            ++frames;
        }
        return frames;
    };
    // The measure without any simulation. The later checks compare with it and not with a fixed
    // number of frames.
    const int plain = framesUntilB(1);

    // settings are kept as given, cleaned of what cannot be
    a->SetNetworkSimulation({true, {-5ms, -1ms, 150}, {500ms, 0ms, -3}});
    // Negative lag becomes 0, a loss of 150 becomes 100 and one of -3 becomes 0.
    EXPECT_EQ(a->GetNetworkSimulation().incoming.lag, 0ms);
    EXPECT_EQ(a->GetNetworkSimulation().incoming.lossPercent, 100);
    EXPECT_EQ(a->GetNetworkSimulation().outgoing.lossPercent, 0);
    // 500 ms at 50 ms a frame means ten frames at least.
    EXPECT_GE(framesUntilB(2), 500 / static_cast<int>(RoomWorld::kFrame.count()));  // held for the lag

    // switched off, the same settings change nothing
    a->SetNetworkSimulation({false, {}, {500ms, 0ms, 0}});
    // One extra frame is allowed for where the event falls within a frame. A lag still at work
    // would add ten.
    EXPECT_LE(framesUntilB(3), plain + 1);

    // loss takes state streams only, in the direction it is set for
    ASSERT_TRUE(a->Instantiate(ViewAt(ViewId{1001}, "Players/Hero"), false));
    a->SetStreamSource([](ViewId) { return ObjectArray{Value(1)}; });
    w.Pump(10);
    // Full loss on what b receives. The four frames after it let streams already past that point
    // arrive before the count is taken.
    b->SetNetworkSimulation({true, {0ms, 0ms, 100}, {}});
    w.Pump(4);
    const std::size_t before = b.log->streams.size();
    w.Pump(20);
    EXPECT_EQ(b.log->streams.size(), before);
    EXPECT_LE(framesUntilB(4), plain + 1);  // events still arrive
    // b is set back first, so that in the next part a's outgoing side is the one place where
    // streams can be lost.
    b->SetNetworkSimulation({});
    a->SetNetworkSimulation({true, {}, {0ms, 0ms, 100}});
    w.Pump(4);
    const std::size_t dropped = b.log->streams.size();
    w.Pump(20);
    EXPECT_EQ(b.log->streams.size(), dropped);
    a->SetNetworkSimulation({});
    w.Pump(20);
    // With both sides clean, the streams start again without a new join or a new view.
    EXPECT_GT(b.log->streams.size(), dropped + 5);
}

// The client's estimate of the relay's time has to come close to the real value in spite of a
// varying delay, and may not run backwards on the way.
TEST(RoomService, ServerTimeIsSharedSmoothedAndNeverGoesBack) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    a->SetNetworkSimulation({true, {100ms, 40ms, 0}, {100ms, 40ms, 0}});
    double last = a->ServerTime();
    for (int i = 0; i < 400; ++i) {  // 20 s: enough pings for the smoothing to settle
        w.Pump();
        const double now = a->ServerTime();
        // Equal is allowed: the estimate may stand still while a correction is taken in, but a
        // step back would fail.
        EXPECT_GE(now, last);
        last = now;
    }
    // The relay runs on the world's manual clock, so this is the true time the estimate is
    // compared with, in seconds.
    const double relay = std::chrono::duration<double>(w.clock->Now()).count();
    EXPECT_NEAR(a->ServerTime(), relay, 0.15);
    // A lag of 100 ms each way makes about 200 ms for the round trip. The wide bounds leave room
    // for the 40 ms setting and for frames of 50 ms.
    EXPECT_GT(a->RoundTripMs(), 150);
    EXPECT_LT(a->RoundTripMs(), 400);
}

// A player who leaves as inactive keeps actor number and objects for the player's time to live.
// Coming back in time restores them, and staying away loses both.
TEST(RoomService, LeavingAsInactiveKeepsTheSeatAndObjectsForARejoin) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    RoomOptions options;
    options.playerTtlMs = 10'000;
    CreateAndWait(w, a, "seats", options);
    JoinAndWait(w, b, "seats");
    ASSERT_TRUE(b->Instantiate(ViewAt(ViewId{2001}, "Players/Hero"), false));
    b->FlushOutgoing();
    w.Pump(2);
    ASSERT_TRUE(b->LeaveRoom(true));
    // The others are told that the player left, even though the seat is kept. The inactive flag
    // checked below is what sets the two apart.
    ASSERT_TRUE(w.PumpUntil([&] { return a.log->Has("player left 2"); }));
    ASSERT_TRUE(a->FindPlayer(ActorNumber{2}).has_value());
    EXPECT_TRUE(a->FindPlayer(ActorNumber{2})->inactive);
    EXPECT_FALSE(a.log->Has("destroy 2001"));  // kept while the seat is kept
    JoinAndWait(w, b, "seats");
    // The same user gets the same number back, so view 2001 is its own again.
    EXPECT_EQ(b->LocalPlayer().actorNumber, ActorNumber{2});
    w.Pump(2);
    EXPECT_TRUE(b.log->Has("instantiate 2001 Players/Hero owner 2"));

    // a seat not taken back in time goes, with its objects
    ASSERT_TRUE(b->LeaveRoom(true));
    // 220 frames are 11 seconds, one more than the seat is kept.
    w.Pump(220);  // 11 s
    EXPECT_TRUE(a.log->Has("destroy 2001"));
    EXPECT_FALSE(a->FindPlayer(ActorNumber{2}).has_value());
}

// Goes through the reasons a join or a creation can fail because of the room's state, then hides
// the room from the lobby.
TEST(RoomService, ClosedRoomsRefuseJoinsAndHiddenRoomsLeaveTheLobby) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    TestClient& l = w.Connected("l");
    RoomOptions options;
    // A limit of two, so that a and b fill the room and c is turned away.
    options.maxPlayers = 2;
    CreateAndWait(w, a, "flags", options);
    ASSERT_TRUE(l->JoinLobby());
    ASSERT_TRUE(w.PumpUntil([&] { return l->RoomList().size() == 1; }));

    ASSERT_TRUE(a->SetRoomOpen(false));
    a->FlushOutgoing();
    w.Pump(2);
    // The master's own view of the room also shows the new flag.
    EXPECT_FALSE(a->CurrentRoom()->open);
    ASSERT_TRUE(b->JoinRoom("flags"));
    ASSERT_TRUE(w.PumpUntil([&] { return b.log->Has("join failed " + std::to_string(rc::RoomClosed)); }));
    // The room is opened again before b tries a second time, which shows that closing it was not
    // final.
    ASSERT_TRUE(a->SetRoomOpen(true));
    a->FlushOutgoing();
    w.Pump(2);
    JoinAndWait(w, b, "flags");
    TestClient& c = w.Connected("c");
    ASSERT_TRUE(c->JoinRoom("flags"));
    ASSERT_TRUE(w.PumpUntil([&] { return c.log->Has("join failed " + std::to_string(rc::RoomFull)); }));
    // The failed join leaves c connected, so it can go on to this request. It fails because the
    // name is in use.
    ASSERT_TRUE(c->CreateRoom("flags", {}));
    ASSERT_TRUE(w.PumpUntil([&] { return c.log->Has("create failed " + std::to_string(rc::RoomAlreadyExists)); }));

    ASSERT_TRUE(a->SetRoomVisible(false));
    // l does not ask for the list again. The change reaches a client that is in the lobby.
    ASSERT_TRUE(w.PumpUntil([&] { return l->RoomList().empty(); }));
    // the player list reads the same, in actor order, everywhere
    std::vector<ActorNumber> atA, atB;
    for (const auto& p : a->Players()) atA.push_back(p.actorNumber);
    for (const auto& p : b->Players()) atB.push_back(p.actorNumber);
    // The creator is first and the later member second, on both clients.
    EXPECT_EQ(atA, (std::vector<ActorNumber>{ActorNumber{1}, ActorNumber{2}}));
    EXPECT_EQ(atA, atB);
}

// With an executor set, nothing is reported and no state changes until the executor is drained.
TEST(RoomService, WithAnExecutorReportsArriveOnlyThroughIt) {
    RoomWorld w;
    auto executor = std::make_shared<base::QueueExecutor>();
    TestClient& a = w.Add("a");
    net::room::RoomClientOptions options;
    options.transports = w.hub.Factory();
    options.clock = w.clock;
    options.executor = executor;
    // Takes the place of the client that Add made, because options are given at construction. The
    // log has to be added again, as it was registered with the previous client.
    a.client = std::make_unique<net::room::RoomClient>(options);
    a.client->AddCallbackTarget(a.log);
    ASSERT_TRUE(a->Connect({"squadfall", "1.0", "eu", "token-a", "a"}));
    w.Pump(3);
    // Three frames are enough for the relay to answer, but no one has drained the executor yet.
    EXPECT_FALSE(a->IsConnected());  // the welcome waits on the executor
    EXPECT_TRUE(a.log->Lines().empty());
    // Drains and pumps in turns, since handling one report may lead to a message whose answer
    // needs another drain. Five rounds bound the loop.
    for (int i = 0; i < 5 && !a->IsConnected(); ++i) {
        executor->Drain();
        w.Pump();
    }
    EXPECT_TRUE(a->IsConnected());
    EXPECT_TRUE(a.log->Has("connected"));
}

// A join without an answer ends with a failure report, and the client is ready for another
// request.
TEST(RoomService, AnUnansweredJoinFailsAfterItsTimeOut) {
    RoomWorld w;
    TestClient& a = w.Add("a");
    net::room::RoomClientOptions options;
    options.transports = w.hub.Factory();
    options.clock = w.clock;
    // Two seconds, shorter than the five seconds of lag set below, so the request cannot arrive
    // before the client gives up.
    options.operationTimeout = std::chrono::milliseconds(2'000);
    a.client = std::make_unique<net::room::RoomClient>(options);
    a.client->AddCallbackTarget(a.log);
    ASSERT_TRUE(a->Connect({"squadfall", "1.0", "eu", "token-a", "a"}));
    ASSERT_TRUE(w.PumpUntil([&] { return a->IsConnected(); }));
    // everything a sends now takes longer than the time-out to arrive
    a->SetNetworkSimulation({true, {}, {std::chrono::milliseconds(5'000), {}, 0}});
    ASSERT_TRUE(a->JoinRoom("nowhere"));
    // 60 frames are three seconds. That is past the two-second limit and still before the delayed
    // request would reach the relay, so the failure must come from the client's own clock.
    ASSERT_TRUE(w.PumpUntil([&] { return a.log->Has("join failed " + std::to_string(rc::TimedOut)); }, 60));
    EXPECT_EQ(a->State(), net::room::ClientState::ConnectedToMaster);
}

// Pausing holds back the answer to a join as well as the messages after it, and when the pause
// ends they come out in their order.
TEST(RoomService, PausedDispatchKeepsAJoinAndItsCacheInOrder) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    CreateAndWait(w, a, "paused");
    ASSERT_TRUE(a->Instantiate(ViewAt(ViewId{1001}, "Players/Hero"), false));
    ASSERT_TRUE(a->Rpc(ViewId{1001}, "RPC_OpenParachute", Target::OthersBuffered, {}));
    a->FlushOutgoing();
    w.Pump(2);
    b->SetDispatchPaused(true);
    ASSERT_TRUE(b->JoinRoom("paused"));
    // Leaves time for the answer and the replay to arrive. The client must still not count itself
    // as being in the room.
    w.Pump(5);
    EXPECT_FALSE(b->InRoom());
    EXPECT_FALSE(b.log->Has("joined"));
    b->SetDispatchPaused(false);
    w.Pump(2);
    std::vector<std::string> seen;
    for (const auto& l : b.log->Lines()) {
        if (l == "joined" || l.starts_with("instantiate") || l.starts_with("call")) seen.push_back(l);
    }
    // "joined" has to come first. An object or a call reported ahead of it would reach a client
    // that does not know its room yet.
    EXPECT_EQ(seen, (std::vector<std::string>{"joined", "instantiate 1001 Players/Hero owner 1",
                                              "call RPC_OpenParachute on 1001 from 1"}));
}

/// A region whose relay never answers.
class SilentTransport final : public net::room::Transport {
public:
    // The listener is dropped unused, so the client hears neither that the link opened nor that it
    // closed. It has to give up on this region by itself.
    void Open(std::shared_ptr<net::room::TransportListener>) override {}
    void Send(base::Bytes) override {}
    void Close() override {}
};

// The first client measures the regions and stores the result, the second one uses it, and
// forgetting clears it.
TEST(RoomService, BestRegionIsMeasuredRememberedAndForgotten) {
    RoomWorld w;
    std::string stored;
    std::vector<std::string> asked;
    net::room::RoomClientOptions options;
    options.clock = w.clock;
    options.regions = {"eu", "us"};
    // Notes each region a transport is asked for, which shows later how often the client connected
    // and where. The return type is spelled out because the two returns have different types.
    options.transports = [&](const std::string& region) -> std::shared_ptr<net::room::Transport> {
        asked.push_back(region);
        if (region == "us") return w.hub.MakeTransport();
        return std::make_shared<SilentTransport>();
    };
    // Both functions work on the same local text, so what the first client stores is there for the
    // second one, which is built from the same options.
    options.loadBestRegion = [&stored] { return stored; };
    options.storeBestRegion = [&stored](const std::string& s) { stored = s; };
    TestClient& a = w.Add("a");
    a.client = std::make_unique<net::room::RoomClient>(options);
    a.client->AddCallbackTarget(a.log);
    ASSERT_TRUE(a->Connect({"squadfall", "1.0", "", "token-a", "a"}));
    ASSERT_TRUE(w.PumpUntil([&] { return a->IsConnected(); }));
    EXPECT_EQ(a->CurrentRegion(), "us");
    // The text starts with the region chosen, followed by the measured ones. "eu" has no entry
    // because it gave no answer to measure.
    EXPECT_TRUE(stored.starts_with("us;us=")) << stored;
    EXPECT_EQ(stored.find("eu="), std::string::npos) << "eu never answered";
    // Both regions are asked for the measurement, and "us" a second time for the connection
    // itself.
    EXPECT_EQ(asked, (std::vector<std::string>{"eu", "us", "us"}));

    // a later client takes the remembered region without measuring
    asked.clear();
    TestClient& b = w.Add("b");
    b.client = std::make_unique<net::room::RoomClient>(options);
    ASSERT_TRUE(b->Connect({"squadfall", "1.0", "", "token-b", "b"}));
    ASSERT_TRUE(w.PumpUntil([&] { return b->IsConnected(); }));
    // One transport, for the connection. A measurement would have asked for "eu" as well.
    EXPECT_EQ(asked, std::vector<std::string>{"us"});
    b->ForgetBestRegion();
    // Forgetting reaches the stored text and also what the client itself remembers.
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(b->BestRegionSummary().empty());
}

}  // namespace
}  // namespace relay::test
