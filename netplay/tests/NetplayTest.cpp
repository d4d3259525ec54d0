/*
 * Tests netplay from end to end by running several clients in one process and comparing what each
 * of them saw. Most tests gather a room, spawn a Unit, act on one client and step until the others
 * have caught up, then compare whole logs, so a call that is lost, doubled or out of order shows
 * up. Client 0 creates the room and is its master; client i is actor i + 1, which is why client 1
 * appears as actor 2 in the expected strings. They cover spawning, calls, streams, ownership,
 * scene views, paused dispatch and offline mode.
 */
#include "NetWorld.h"

#include <engine/content/Scenes.h>

#include <base/Log.h>

using namespace nettest;
using Strings = std::vector<std::string>;
using netplay::Value;

namespace {

// Spawns on one client and returns the id at once, or ViewId{} when the spawn is refused. Other
// clients get the object some frames later, so callers wait with AllHave before using it there.
ViewId SpawnUnit(NetWorld& w, std::size_t index, net::room::ObjectArray data, bool roomObject = false) {
    return w.On(index, [&data, roomObject] {
        const glm::vec3 at{3, 0, 4};
        const Ref<SceneObject> o = roomObject
                                       ? Network::InstantiateRoomObject("Templates/Unit", at, glm::quat(1, 0, 0, 0), 0, Value(data))
                                       : Network::Instantiate("Templates/Unit", at, glm::quat(1, 0, 0, 0), 0, Value(data));
        return o ? o->Get<NetView>()->ViewId() : ViewId{};
    });
}

// One slot per client thread: the loader stores the operation on its client's thread, and the test
// must read it through On with the same client.
Ref<engine::LoadOperation>& HeldLoad() {
    thread_local Ref<engine::LoadOperation> op;
    return op;
}

// Looks at clients 0 to count - 1, so a client that has not joined yet must lie beyond count.
bool AllHave(NetWorld& w, ViewId viewId, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!w.Has(i, viewId)) return false;
    }
    return true;
}

/// Leaves the room while handling "Travel" sent from here, as a level travel does, after telling
/// the others to follow; what it handled is kept on the thread, past its object.
class Traveller final : public engine::Component {
public:
    static Strings& Seen() {
        // Per thread, so each client has its own list, and it stays readable after leaving the
        // room has removed the component.
        thread_local Strings seen;
        return seen;
    }
    void Serialize(engine::Archive&) {}
    void Travel(std::int32_t n, const netplay::CallInfo& info) {
        Seen().push_back("Travel " + std::to_string(n));
        // Receivers stop here. Without this check each of them would send its own Follow and leave
        // the room too.
        if (info.sender != Network::Room()->LocalPlayer().actorNumber) return;
        // Has to come before LeaveRoom, because a call needs the room. With n = 7 the others get
        // Follow 8.
        EXPECT_TRUE(Get<NetView>()->Rpc("Follow", Target::Others, n + 1));
        EXPECT_TRUE(Network::Room()->LeaveRoom());
    }
    void Follow(std::int32_t n) { Seen().push_back("Follow " + std::to_string(n)); }
};

}  // namespace

TEST(Netplay, ASpawnAppearsOnEveryClientWithItsDataAndOwner) {
    NetWorld w(3);
    w.Gather({0, 1, 2});
    const ViewId id = w.On(1, [] {
        const Ref<SceneObject> o = Network::Instantiate("Templates/Unit", {3, 0, 4}, glm::quat(1, 0, 0, 0), 0,
                                                        Value(net::room::ObjectArray{Value("user-1"), Value(7)}));
        EXPECT_TRUE(o) << "the spawn returns at once";
        const Ref<Unit> u = o->Get<Unit>();
        EXPECT_TRUE(u->ownedAtCreate) << "the creation hook already sees the view set up";
        EXPECT_EQ(u->idAtCreate, o->Get<NetView>()->ViewId());
        EXPECT_FALSE(u->started) << "the start hook comes on a later frame";
        EXPECT_EQ(u->log, (Strings{"created", "instantiated by 2 text \"user-1\" int32 7"}));
        return o->Get<NetView>()->ViewId();
    });
    ASSERT_EQ(net::room::ViewRangeActor(id), ActorNumber{2}) << "the id comes from the creator's range";
    ASSERT_TRUE(w.Until([&] { return AllHave(w, id, 3); }));
    // The objects may have arrived only in the last frame, and the start hook checked below needs
    // one more.
    w.Step();
    for (std::size_t i = 0; i < 3; ++i) {
        w.On(i, [id, i] {
            const Ref<NetView> v = Network::Find(id);
            // A failed ASSERT inside the lambda leaves only the lambda, so the loop still checks
            // the remaining clients.
            ASSERT_TRUE(v);
            EXPECT_EQ(v->OwnerActor(), ActorNumber{2});
            EXPECT_EQ(v->OwnedHere(), i == 1) << "client " << i;
            EXPECT_EQ(v->TemplatePath(), "Templates/Unit");
            ASSERT_EQ(v->InstantiationData().size(), 2u);
            EXPECT_EQ(v->InstantiationData()[0], Value("user-1"));
            EXPECT_EQ(v->InstantiationData()[1], Value(7));
            EXPECT_EQ(v->GetTransform().Position(), glm::vec3(3, 0, 4));
            const Ref<Unit> u = v->Get<Unit>();
            EXPECT_TRUE(u->started);
            // Only the creating client saw itself as owner in the creation hook; on the others the
            // same hook ran with the view already set to actor 2.
            EXPECT_EQ(u->ownedAtCreate, i == 1);
            EXPECT_EQ(u->log, (Strings{"created", "instantiated by 2 text \"user-1\" int32 7"}));
        });
    }

    // destroyed by its owner, everywhere; a non-owner is refused
    w.On(0, [id] {
        base::LogCapture quiet;
        // Client 0 is the master, so this shows that being master does not allow destroying
        // another player's object.
        EXPECT_FALSE(Network::Destroy(Network::Find(id)->Owner()));
    });
    w.On(1, [id] { EXPECT_TRUE(Network::Destroy(Network::Find(id)->Owner())); });
    // Client 1 is left out of the wait because it made the request; the loop below looks at all
    // three.
    ASSERT_TRUE(w.Until([&] { return !w.Has(0, id) && !w.Has(2, id); }));
    w.Step();
    for (std::size_t i = 0; i < 3; ++i) {
        // Searches by the name of the copy rather than by view id, so an object that merely lost
        // its view would still be found.
        w.On(i, [] { EXPECT_FALSE(engine::FindObject("Unit(Clone)")) << "the copy is gone"; });
    }
}

TEST(Netplay, AMissingTemplateOrViewGivesNothingAndAClearError) {
    NetWorld w(1);
    // Must come before Gather, while the client is still outside a room.
    w.On(0, [] {
        base::LogCapture log;
        EXPECT_FALSE(Network::Instantiate("Templates/Unit", {}, glm::quat(1, 0, 0, 0))) << "outside a room";
        EXPECT_TRUE(log.Contains("needs a room"));
    });
    w.Gather({0});
    w.On(0, [] {
        // One capture serves all three refusals. Each check looks for a different text, so an
        // earlier line cannot satisfy a later check.
        base::LogCapture log;
        EXPECT_FALSE(Network::Instantiate("Templates/Nope", {}, glm::quat(1, 0, 0, 0)));
        EXPECT_TRUE(log.Contains("no template \"Templates/Nope\""));
        EXPECT_FALSE(Network::Instantiate("Templates/Plain", {}, glm::quat(1, 0, 0, 0)));
        EXPECT_TRUE(log.Contains("has no NetView"));
        // A bare integer is refused as creation data; it has to be wrapped in an object array,
        // even for one value.
        EXPECT_FALSE(Network::Instantiate("Templates/Unit", {}, glm::quat(1, 0, 0, 0), 0, Value(3)));
        EXPECT_TRUE(log.Contains("must be an object array"));
    });
}

TEST(Netplay, ACallByNameReachesEveryTargetClientWithTheOverloadOfItsArgumentTypes) {
    NetWorld w(3);
    w.Gather({0, 1, 2});
    // Spawned without data, so the instantiate line in the expected logs ends after the actor
    // number.
    const ViewId id = SpawnUnit(w, 1, {});
    ASSERT_TRUE(w.Until([&] { return AllHave(w, id, 3); }));
    w.On(1, [id] {
        const Ref<NetView> v = Network::Find(id);
        // This call and the next use the same name, and the element type of the array alone
        // decides which overload runs.
        v->Rpc("SetTriggers", Target::Others, net::room::IntArray{1, 2});
        v->Rpc("SetTriggers", Target::Others, net::room::TextArray{"WeakAttack"});
        v->Rpc("CrossFadeInFixedTime", Target::All, "Roll", 0.1f);
        EXPECT_EQ(v->Get<Unit>()->log.back(), "CrossFade Roll 0.1 from 2") << "All runs in the sender, inside the call";
        v->Rpc("Hit", Target::AllViaServer, 5);
        // Reaches client 0 only, which is why the expected logs of the two receivers differ by
        // this one entry.
        v->Rpc("Ping", Target::MasterClient);
        v->Rpc("Step", Target::Others, static_cast<std::int16_t>(1));  // no overload takes an int16
        // No component has this method. The call still goes out, and the receivers log that nobody
        // took it.
        v->Rpc("Nobody", Target::Others);
        // Sent last on purpose: its arrival shows that the two failing calls before it do not hold
        // up later ones.
        v->Rpc("Place", Target::Others, glm::vec3(9, 0, 0), glm::quat(1, 0, 0, 0));
    });
    // The counts are the full expected logs: seven entries for client 2, eight for the master with
    // its Ping, and four for the sender, which gets no Others calls.
    ASSERT_TRUE(w.Until([&] { return w.Log(2, id).size() >= 7 && w.Log(0, id).size() >= 8 && w.Log(1, id).size() >= 4; }));
    // Gives a surplus or repeated call time to arrive before the logs are compared exactly.
    w.Step(3);
    const Strings others{"created", "instantiated by 2", "SetTriggers int[2]", "SetTriggers text[WeakAttack]",
                         "CrossFade Roll 0.1 from 2", "Hit 5"};
    Strings atMaster = others;
    atMaster.push_back("Ping");
    atMaster.push_back("Place 9");
    Strings atOther = others;
    atOther.push_back("Place 9");
    EXPECT_EQ(w.Log(0, id), atMaster) << "the master gets the master-client call";
    EXPECT_EQ(w.Log(2, id), atOther);
    EXPECT_EQ(w.Log(1, id), (Strings{"created", "instantiated by 2", "CrossFade Roll 0.1 from 2", "Hit 5"}))
        << "the sender: All at once, All via server on delivery, never Others";
    EXPECT_TRUE(w.Logged(0, "\"Step\" on \"Unit\" has no overload for (int16)"));
    EXPECT_TRUE(w.Logged(2, "no receiver of \"Nobody\""));
}

TEST(Netplay, ACallToAllReachesTheOthersWhenTheSendersOwnShareLeavesTheRoom) {
    NetWorld w(3);
    w.Gather({0, 1, 2});
    const ViewId id = SpawnUnit(w, 1, {});
    ASSERT_TRUE(w.Until([&] { return AllHave(w, id, 3); }));
    for (std::size_t i = 0; i < 3; ++i) {
        w.On(i, [id] {
            static std::once_flag once;
            // The lambda runs once for each client, but the method table needs each name only
            // once.
            std::call_once(once, [] {
                netplay::RemoteMethods::Register<Traveller>("Travel", &Traveller::Travel);
                netplay::RemoteMethods::Register<Traveller>("Follow", &Traveller::Follow);
            });
            // The list lives as long as the thread, so it is emptied before use. The component is
            // added by hand on each client because the template has no Traveller.
            Traveller::Seen().clear();
            (void)Network::Find(id)->Owner()->AddComponent<Traveller>();
        });
    }
    // 1 sends everybody on a travel; its own share, run inside the send, leaves the room.
    w.On(1, [id] {
        // Returns true even though the sender has left the room by the time the call ends.
        EXPECT_TRUE(Network::Find(id)->Rpc("Travel", Target::All, 7));
        EXPECT_EQ(Traveller::Seen(), (Strings{"Travel 7"})) << "the sender's share ran inside the call";
    });
    ASSERT_TRUE(w.Until([&] { return w.On(1, [] { return !Network::Room()->InRoom(); }); }));
    for (std::size_t i : {0u, 2u}) {
        ASSERT_TRUE(w.Until([&] { return w.On(i, [] { return Traveller::Seen().size() >= 2; }); })) << i;
        w.Step(3);
        // Follow is sent from inside the handling of Travel, yet it must arrive second. That holds
        // only if Travel goes out to the others before the sender runs its own share.
        EXPECT_EQ(w.On(i, [] { return Traveller::Seen(); }), (Strings{"Travel 7", "Follow 8"}))
            << "client " << i << " got the call, and what its handler sent after it";
    }
    // Still one entry: the sender gets neither its own Travel a second time nor the Follow meant
    // for the others.
    EXPECT_EQ(w.On(1, [] { return Traveller::Seen(); }), (Strings{"Travel 7"}));
}

TEST(Netplay, ABufferedCallIsSeenByALateJoinerInOrderAfterItsObject) {
    NetWorld w(3);
    w.Gather({0, 1});
    const ViewId id = SpawnUnit(w, 1, {Value("late")});
    w.On(1, [id] {
        const Ref<NetView> v = Network::Find(id);
        v->Rpc("Hit", Target::OthersBuffered, 1);
        v->Rpc("Step", Target::OthersBuffered, 10);
        v->Rpc("Hit", Target::Others, 99);  // not kept
        v->Rpc("Step", Target::AllBuffered, 11);
        // Takes Step 10 and Step 11 out of the buffer, but not the two Hit calls around them or
        // the Step sent afterwards. Clients already in the room have their copies regardless.
        v->RemoveBufferedCalls("Step");
        v->Rpc("Step", Target::OthersBuffered, 12);
        v->Rpc("Hit", Target::OthersBuffered, 2);
    });
    // Client 0 ends with eight entries: two from the spawn and six calls, Hit 99 included. Waiting
    // for them all means that what client 2 gets later can only come from the buffer.
    ASSERT_TRUE(w.Until([&] { return w.Log(0, id).size() == 8; }));
    w.Connect(2);
    w.Join(2);
    // Five entries are two from the object and three kept calls, Hit 1, Step 12 and Hit 2.
    ASSERT_TRUE(w.Until([&] { return w.Log(2, id).size() >= 5; }));
    w.Step(2);
    EXPECT_EQ(w.Log(2, id), (Strings{"created", "instantiated by 2 text \"late\"", "Hit 1", "Step 12", "Hit 2"}))
        << "the object first, then the kept calls in send order, without the removed ones";
}

TEST(Netplay, AStreamIsMirroredAtItsRateInObservedOrderAndStopsWhenSwitchedOff) {
    NetWorld w(2);
    w.Gather({0, 1});
    const ViewId id = SpawnUnit(w, 0, {});
    ASSERT_TRUE(w.Until([&] { return AllHave(w, id, 2); }));
    w.On(0, [id] {
        // Set on the sending client, whose rate decides how often the view is written.
        Network::Room()->SetSerializationRate(10);
        const Ref<NetView> v = Network::Find(id);
        v->Get<Unit>()->value = 41;
        v->Get<Tail>()->text = "tail";
    });
    ASSERT_TRUE(w.Until([&] { return w.On(1, [id] { return Network::Find(id)->Get<Unit>()->value == 41; }); }));
    w.Step(2);
    EXPECT_EQ(w.On(1, [id] { return Network::Find(id)->Get<Tail>()->text; }), "tail");
    const auto counts = [&] {
        // Both counters are read between the same two frames, so they belong to the same moment.
        return std::pair{w.On(0, [id] { return Network::Find(id)->Get<Unit>()->writes; }),
                         w.On(1, [id] { return Network::Find(id)->Get<Unit>()->reads; })};
    };
    const auto before = counts();
    w.Step(40);  // two seconds at 20 frames per second
    const auto after = counts();
    // Two seconds at 10 per second make 20 writes. One more or less is allowed, because the window
    // may start anywhere between two writes.
    EXPECT_NEAR(after.first - before.first, 20, 1) << "written at the serialisation rate (10 per second)";
    // Allows two, since a message can be under way at either end of the window.
    EXPECT_NEAR(after.second - before.second, 20, 2) << "each write is read on the other client";
    EXPECT_EQ(w.On(0, [id] { return Network::Find(id)->Get<Unit>()->reads; }), 0) << "the owner never reads its own";

    // a reader whose types do not match skips the rest of the message
    w.On(0, [id] { Network::Find(id)->Get<Unit>()->writeText = true; });
    w.Step(3);  // what was written before is read meanwhile
    // Done after the steps above, or a good message still under way would put the old text back.
    w.On(1, [id] { Network::Find(id)->Get<Tail>()->text = "kept"; });
    w.Step(10);
    EXPECT_TRUE(w.Logged(1, "did not match its readers"));
    // Tail is read after Unit, so its unchanged text shows that a failed read in Unit drops what
    // follows in the message. Otherwise the text would be "tail" again.
    EXPECT_EQ(w.On(1, [id] { return Network::Find(id)->Get<Tail>()->text; }), "kept");

    w.On(0, [id] { Network::Find(id)->SetSynchronization(false); });
    // Lets any write already due happen before the counter is sampled.
    w.Step(2);
    const int writes = w.On(0, [id] { return Network::Find(id)->Get<Unit>()->writes; });
    // Ten frames are half a second, enough for about five writes if the stream were still on.
    w.Step(10);
    EXPECT_EQ(w.On(0, [id] { return Network::Find(id)->Get<Unit>()->writes; }), writes) << "switched off: no stream";
}

TEST(Netplay, RoomObjectsAreCreatedByTheMasterAndFollowANewMaster) {
    NetWorld w(3);
    w.Gather({0, 1, 2});
    w.On(1, [] {
        base::LogCapture quiet;
        // Client 1 is in the room but not its master, so it may not create room objects.
        EXPECT_FALSE(Network::InstantiateRoomObject("Templates/Unit", {}, glm::quat(1, 0, 0, 0))) << "not the master";
    });
    // Both objects come from client 0 and differ only in kind, so what happens to each after it
    // leaves depends on the kind alone.
    const ViewId bot = SpawnUnit(w, 0, {Value("bot")}, true);
    const ViewId player = SpawnUnit(w, 0, {});
    ASSERT_NE(bot, ViewId{});
    ASSERT_TRUE(w.Until([&] { return AllHave(w, bot, 3) && AllHave(w, player, 3); }));
    EXPECT_TRUE(w.On(0, [bot] { return Network::Find(bot)->OwnedHere(); }));
    EXPECT_FALSE(w.On(1, [bot] { return Network::Find(bot)->OwnedHere(); }));
    EXPECT_EQ(w.On(2, [bot] { return Network::Find(bot)->Controller(); }), ActorNumber{1});

    // Client 0 is the master, so this one step removes a player and forces a change of master.
    w.On(0, [] { Network::Room()->Disconnect(); });
    ASSERT_TRUE(w.Until([&] { return w.On(1, [] { return Network::Room()->IsMasterClient(); }); }));
    ASSERT_TRUE(w.Until([&] { return !w.Has(1, player) && !w.Has(2, player); })) << "the leaver's own objects go";
    EXPECT_TRUE(w.Has(1, bot) && w.Has(2, bot)) << "room objects stay";
    EXPECT_TRUE(w.On(1, [bot] { return Network::Find(bot)->OwnedHere(); })) << "controlled by the new master";
    EXPECT_FALSE(w.On(2, [bot] { return Network::Find(bot)->OwnedHere(); }));
    // Unit hears about the change through the same hook as an ownership transfer, from old
    // controller 1 to new controller 2.
    EXPECT_EQ(w.Log(1, bot).back(), "control 1->2");
    EXPECT_FALSE(w.Has(0, bot)) << "the leaver drops the objects of the room it left";
}

TEST(Netplay, OwnershipTransferMovesControlAndTellsTheViewEverywhere) {
    NetWorld w(2);
    w.Gather({0, 1});
    const ViewId id = SpawnUnit(w, 0, {});
    ASSERT_TRUE(w.Until([&] { return AllHave(w, id, 2); }));
    // Actor 2 is client 1.
    w.On(0, [id] { EXPECT_TRUE(Network::Find(id)->TransferOwnership(ActorNumber{2})); });
    ASSERT_TRUE(w.Until([&] {
        // Waits for both sides: the new owner must have control, and the old one must have been
        // told through the hook.
        return w.On(1, [id] { return Network::Find(id)->OwnedHere(); }) && w.Log(0, id).back() == "control 1->2";
    }));
    EXPECT_FALSE(w.On(0, [id] { return Network::Find(id)->OwnedHere(); }));
    // The owner itself has moved, not just control; a change of master, by contrast, moves control
    // of a room object.
    EXPECT_EQ(w.On(0, [id] { return Network::Find(id)->OwnerActor(); }), ActorNumber{2});
    EXPECT_EQ(w.Log(0, id).back(), "control 1->2");
    EXPECT_EQ(w.Log(1, id).back(), "control 1->2");
}

TEST(Netplay, AViewNumberedByHandWithAReservedIdIsOwnedByThatPlayerEverywhere) {
    NetWorld w(2);
    // Client 0 is the master and client 1 is actor 2, the player the id is reserved for.
    w.Gather({0, 1});
    // the master reserves an id for the other player's entry; every client numbers its own copy
    const ViewId id = w.On(0, [] { return Network::Room()->AllocateViewId(ActorNumber{2}); });
    ASSERT_EQ(net::room::ViewRangeActor(id), ActorNumber{2});
    for (std::size_t i = 0; i < 2; ++i) {
        w.On(i, [id] {
            // the lobby scene's own views are numbered with it; entries made afterwards have no id
            EXPECT_EQ(SceneObject::Create("Lobby")->AddComponent<NetView>()->ViewId(), ViewId{1});
            const Ref<SceneObject> entry = SceneObject::Create("PlayerEntry");
            const Ref<NetView> view = entry->AddComponent<NetView>();
            // There is no template to fill in the observed list, so it is set by hand; the stream
            // check below depends on it.
            view->observed = {entry->AddComponent<Unit>()};
            view->ownership = netplay::OwnershipOption::Takeover;
            // The owner comes from the range the id lies in, so both clients arrive at actor 2
            // without exchanging a message.
            EXPECT_TRUE(view->SetViewId(id));
            EXPECT_EQ(Network::Find(id), view);
            EXPECT_EQ(view->OwnerActor(), ActorNumber{2});
            base::LogCapture quiet;
            EXPECT_FALSE(view->SetViewId(ViewId{2500})) << "an id is set once";
            const Ref<NetView> other = SceneObject::Create("Other")->AddComponent<NetView>();
            EXPECT_FALSE(other->SetViewId(id)) << "taken here";
            EXPECT_FALSE(other->SetViewId(ViewId{3000})) << "in no range";
            // Both refused attempts leave the view without an id.
            EXPECT_EQ(other->ViewId(), ViewId{});
        });
    }
    // Client 0 reserved the id and is the master, yet it does not control the view; the owner
    // named by the range does.
    EXPECT_FALSE(w.On(0, [id] { return Network::Find(id)->OwnedHere(); }));
    EXPECT_TRUE(w.On(1, [id] { return Network::Find(id)->OwnedHere(); }));
    w.On(1, [id] { Network::Find(id)->Get<Unit>()->value = 9; });
    ASSERT_TRUE(w.Until([&] { return w.On(0, [id] { return Network::Find(id)->Get<Unit>()->value == 9; }); }))
        << "the player streams its entry's view";
    // a client that is not the master may not reserve for someone else
    EXPECT_TRUE(w.On(1, [] {
        base::LogCapture capture;
        // Asks for both signs of refusal, the empty id and the logged reason, while the capture
        // still exists.
        return Network::Room()->AllocateViewId(ActorNumber{1}) == ViewId{} &&
               capture.Contains("only the master client reserves view ids");
    }));
}

TEST(Netplay, SceneViewsTakeIdsFromTheFileOrderAndAreControlledByTheMaster) {
    NetWorld w(2);
    // Both clients load the scene before there is a room. They agree on the ids because each
    // numbers the same file in the same order.
    w.On(0, [] { engine::Scenes::Load("Arena"); });
    w.On(1, [] { engine::Scenes::Load("Arena"); });
    w.Step();
    for (std::size_t i = 0; i < 2; ++i) {
        w.On(i, [] {
            // Gives "-" when there is no such view, so a failed check prints a readable difference
            // instead of using a null view.
            const auto name = [](ViewId id) {
                const Ref<NetView> v = Network::Find(id);
                return v ? v->Owner()->Name() : std::string("-");
            };
            // Rock stands between Lever and Chest in the file but has no view, so it leaves no gap
            // in the numbers.
            EXPECT_EQ(name(ViewId{1}), "Gate");
            EXPECT_EQ(name(ViewId{2}), "Lever") << "children follow their parent";
            EXPECT_EQ(name(ViewId{3}), "Chest") << "inactive objects are numbered too";
            EXPECT_EQ(Network::Find(ViewId{1})->Get<Unit>()->idAtCreate, ViewId{1}) << "numbered before any creation hook";
            EXPECT_TRUE(Network::Find(ViewId{1})->IsSceneView());
        });
    }
    w.Gather({0, 1});
    // Nobody spawned these views; control goes to the master once the clients are in the room.
    EXPECT_TRUE(w.On(0, [] { return Network::Find(ViewId{2})->OwnedHere(); }));
    EXPECT_FALSE(w.On(1, [] { return Network::Find(ViewId{2})->OwnedHere(); }));
    w.On(1, [] { Network::Find(ViewId{2})->Rpc("InvokeNoInputEvent", Target::Others); });
    w.On(0, [] { Network::Find(ViewId{1})->Get<Unit>()->value = 5; });
    ASSERT_TRUE(w.Until([&] { return w.On(1, [] { return Network::Find(ViewId{1})->Get<Unit>()->value == 5; }); }))
        << "the master streams scene views";
    w.On(1, [] {
        base::LogCapture quiet;
        EXPECT_FALSE(Network::Destroy(Network::Find(ViewId{1})->Owner())) << "scene views stay";
    });
}

TEST(Netplay, DispatchWaitsDuringARoomLevelLoadAndIsDeliveredInOrderAfterIt) {
    NetWorld w(2);
    w.Gather({0, 1});
    w.On(1, [] {
        Network::Room()->SetAutoSceneSync(true);
        // the member's load waits for the test, so the master's traffic arrives meanwhile
        Network::SetLevelLoader([](const std::string& level) {
            Ref<engine::LoadOperation> op = engine::Scenes::LoadAsync(level);
            // Holds the load just before the new scene becomes active, until the test lets it go
            // below.
            op->SetAllowActivation(false);
            // Runs on client 1's thread, which is where the test later looks for the operation.
            HeldLoad() = op;
            return op;
        });
    });
    w.On(0, [] { EXPECT_TRUE(Network::LoadRoomLevel("Arena")); });
    ASSERT_TRUE(w.Until([&] {
        // The master has to be in the new scene with its dispatch running again, or the spawn
        // below would land in the old one.
        return w.On(0, [] { return engine::Scenes::Active()->Name() == "Arena" && !Network::DispatchPaused(); });
    })) << "the master loads the level";
    ASSERT_TRUE(w.Until([&] { return w.On(1, [] { return Network::DispatchPaused(); }); })) << "the member pauses for the load";
    const ViewId id = SpawnUnit(w, 0, {Value("after load")});
    ASSERT_NE(id, ViewId{});
    w.On(0, [id] {
        // Sent while client 1 is paused, so the spawn and both calls have to wait there in order.
        Network::Find(id)->Rpc("Hit", Target::Others, 1);
        Network::Find(id)->Rpc("Hit", Target::Others, 2);
    });
    // Enough frames for the traffic to reach client 1, so that a missing view means held back
    // rather than still on its way.
    w.Step(5);
    EXPECT_FALSE(w.Has(1, id)) << "nothing is dispatched while the level loads";
    w.On(1, [] { HeldLoad()->SetAllowActivation(true); });
    ASSERT_TRUE(w.Until([&] { return w.Has(1, id); }));
    w.Step(2);
    w.On(1, [id] {
        EXPECT_EQ(engine::Scenes::Active()->Name(), "Arena");
        // Dispatched before the scene change, the object would have been made in the old scene.
        EXPECT_EQ(Network::Find(id)->Owner()->GetScene()->Name(), "Arena") << "made in the new scene";
        EXPECT_EQ(Network::Find(ViewId{1})->Owner()->Name(), "Gate");
        EXPECT_FLOAT_EQ(Network::Room()->LevelLoadProgress(), 1.0f);
        // Drops the thread's reference, which would otherwise keep the operation until the thread
        // ends.
        HeldLoad().Reset();
    });
    EXPECT_EQ(w.Log(1, id), (Strings{"created", "instantiated by 1 text \"after load\"", "Hit 1", "Hit 2"}));

    // and on request
    w.On(1, [] {
        // The same pause without a level load, this time with an event between two calls.
        Network::SetDispatchPaused(true);
        const Ref<SceneObject> o = SceneObject::Create("Listener");
        Network::AddCallbackTarget(o->AddComponent<Listener>());
    });
    w.On(0, [id] {
        Network::Find(id)->Rpc("Hit", Target::Others, 3);
        Network::Room()->RaiseEvent(4, Value(net::room::ObjectArray{Value(true)}), net::room::Receivers::Others,
                                    net::room::EventCache::None);
        Network::Find(id)->Rpc("Hit", Target::Others, 4);
    });
    w.Step(5);
    // Four entries are the ones from before the pause: two from the spawn, then Hit 1 and Hit 2.
    EXPECT_EQ(w.Log(1, id).size(), 4u) << "nothing while paused";
    w.On(1, [] { Network::SetDispatchPaused(false); });
    w.Step(2);
    EXPECT_EQ(w.Log(1, id), (Strings{"created", "instantiated by 1 text \"after load\"", "Hit 1", "Hit 2", "Hit 3", "Hit 4"}));
    w.On(1, [] {
        const Ref<Listener> l = engine::FindObjectOfType<Listener>();
        // There is no "joined" entry, because this listener was registered after the room was
        // joined.
        EXPECT_EQ(l->log, (Strings{"event 4 object[](1)"}));
    });
}

TEST(Netplay, OfflineModeLoopsCallsEventsAndInstantiationsBackInAOneMemberRoom) {
    NetWorld w(1);
    w.On(0, [] {
        const Ref<SceneObject> o = SceneObject::Create("Manager");
        // Registered before the room is created, so that both listeners also hear the join.
        ASSERT_TRUE(Network::AddCallbackTarget(o->AddComponent<Listener>()));
        ASSERT_TRUE(Network::AddCallbackTarget(SceneObject::Create("Second")->AddComponent<Listener>()));
        base::LogCapture quiet;
        // Tail observes streams but does not implement RoomCallbacks, so it cannot be a target.
        EXPECT_FALSE(Network::AddCallbackTarget(o->AddComponent<Tail>())) << "not a callback target";
        EXPECT_TRUE(Network::Room()->SetOfflineMode(true));
        EXPECT_TRUE(Network::Room()->IsConnected());
        Network::Room()->CreateRoom("TutorailLevel_1234", {});
    });
    ASSERT_TRUE(w.Until([&] { return w.On(0, [] { return Network::Room()->InRoom(); }); }));
    const ViewId player = SpawnUnit(w, 0, {Value("me")});
    // The lone member is also the master, so it may create a room object.
    const ViewId bot = SpawnUnit(w, 0, {Value("bot")}, true);
    ASSERT_NE(player, ViewId{});
    ASSERT_NE(bot, ViewId{});
    w.On(0, [player, bot] {
        EXPECT_TRUE(Network::Room()->IsMasterClient());
        EXPECT_TRUE(Network::Find(bot)->OwnedHere()) << "the local client is master";
        const Ref<NetView> v = Network::Find(player);
        EXPECT_TRUE(v->Get<Unit>()->ownedAtCreate);
        // The numbers give the order of sending, which is not the order of arrival: 1 and 5 run
        // inside their calls, 3 and 4 come back on a later frame, and 2 has no receiver.
        v->Rpc("Hit", Target::All, 1);
        v->Rpc("Hit", Target::Others, 2);
        v->Rpc("Hit", Target::MasterClient, 3);
        v->Rpc("Hit", Target::AllViaServer, 4);
        v->Rpc("Hit", Target::AllBuffered, 5);
        Network::Room()->RaiseEvent(101, Value(net::room::ObjectArray{}), net::room::Receivers::All,
                                    net::room::EventCache::Global);
        // Sent to Others, so in a room of one it must not show up in the listeners' logs.
        Network::Room()->RaiseEvent(6, Value(net::room::ObjectArray{}), net::room::Receivers::Others,
                                    net::room::EventCache::None);
    });
    // The calls and the event that come back need frames to be delivered; only the direct ones are
    // in the log by now.
    w.Step(3);
    EXPECT_EQ(w.Log(0, player), (Strings{"created", "instantiated by 1 text \"me\"", "Hit 1", "Hit 5", "Hit 3", "Hit 4"}))
        << "All at once; master-client and via-server calls come back; Others reach nobody";
    w.On(0, [] {
        const auto listeners = engine::FindObjectsOfType<Listener>();
        ASSERT_EQ(listeners.size(), 2u);
        for (const Ref<Listener>& l : listeners) {
            EXPECT_EQ(l->log, (Strings{"joined", "event 101 object[](0)"})) << "every target gets every report";
        }
    });
    w.On(0, [player] { EXPECT_TRUE(Network::Destroy(Network::Find(player)->Owner())); });
    w.Step();
    EXPECT_FALSE(w.Has(0, player));
    // A level load pauses dispatch offline as well, so the checks below make sure that it resumes.
    w.On(0, [] { EXPECT_TRUE(Network::LoadRoomLevel("Lobby")); });
    ASSERT_TRUE(w.Until([&] { return w.On(0, [] { return engine::Scenes::Active()->Name() == "Lobby"; }); }));
    w.Step(2);
    w.On(0, [] {
        EXPECT_FALSE(Network::DispatchPaused());
        // The view on Board, the only one in the Lobby scene, takes id 1.
        EXPECT_TRUE(Network::Find(ViewId{1})) << "the new scene's view";
        Network::Room()->Disconnect();  // offline: only leaves the room
        EXPECT_TRUE(Network::Room()->OfflineMode());
    });
    w.Step(2);
    w.On(0, [] {
        EXPECT_FALSE(Network::Room()->InRoom());
        // Offline mode still counts as connected after the room is left, so another room could be
        // created.
        EXPECT_TRUE(Network::Room()->IsConnected());
    });
}
