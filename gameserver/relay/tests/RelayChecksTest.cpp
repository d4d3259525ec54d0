/*
 * Drives the relay with frames a client library would not send, and checks both what it refuses
 * and what it lets through. Some tests run in a RoomWorld, where a raw peer talks to the relay
 * through the hub beside ordinary clients. Two others build a Relay directly on links whose
 * backlog the test sets by hand. A typical test says hello, enters a room, clears what was
 * recorded so far, sends its frames and then reads the frames and log lines that followed. Time is
 * a manual clock, so budgets and time-outs pass when a test moves it.
 */
#include "support/RoomWorld.h"

#include <base/Log.h>

#include <gtest/gtest.h>

#include <random>

namespace relay::test {
namespace {

using net::room::Dictionary;
using net::room::EventCache;
using net::room::ObjectArray;
using net::room::Op;
using net::room::Value;

/// A peer that speaks raw frames, to send what an honest client never would.
class RawPeer final : public net::room::TransportListener {
public:
    void OnOpened() override {}
    // Frames are kept in order of arrival. One that ReadFrame cannot decode is left out, so the
    // counts in the tests below are counts of readable frames.
    void OnFrame(base::Bytes frame) override {
        if (auto f = net::room::ReadFrame(frame)) frames.push_back(std::move(*f));
    }
    void OnClosed(net::room::DisconnectCause, std::string) override { closed = true; }

    // Nothing here compares the fields with the operation. That is what lets a test send a Kick
    // whose field is a text.
    void Send(Op op, ObjectArray fields) { SendBytes(net::room::WriteFrame(op, std::move(fields))); }
    // Does nothing once the world has let go of the transport, so a late send is no error.
    void SendBytes(base::Bytes bytes) {
        if (auto t = transport.lock()) t->Send(std::move(bytes));
    }

    // Takes the reason text from field 1 of every refusal still in the list. The text is
    // dereferenced unchecked, so a refusal without a string there would break the test itself.
    [[nodiscard]] std::vector<std::string> Refusals() const {
        std::vector<std::string> out;
        for (const auto& f : frames) {
            if (f.op == static_cast<std::uint16_t>(Op::Refusal)) out.push_back(*f.fields[1].As<std::string>());
        }
        return out;
    }
    // Looks at everything received since the frames were last cleared. A test that asks about a
    // new reply has to clear the list first, or an older frame of the same operation answers for
    // it.
    [[nodiscard]] bool Got(Op op) const {
        for (const auto& f : frames) {
            if (f.op == static_cast<std::uint16_t>(op)) return true;
        }
        return false;
    }

    std::weak_ptr<net::room::Transport> transport;  // the world owns it: it holds this listener
    std::vector<net::room::Frame> frames;
    bool closed = false;
};

// Opens a connection and says hello with a token of the form "token-" plus the user. The transport
// goes into the world's list first, because the peer keeps a weak pointer and the transport would
// otherwise have no owner. Callers join a room straight after this and find the Joined frame
// without pumping.
std::shared_ptr<RawPeer> Raw(RoomWorld& w, const std::string& user) {
    auto peer = std::make_shared<RawPeer>();
    w.rawTransports.push_back(w.hub.MakeTransport());
    peer->transport = w.rawTransports.back();
    w.rawTransports.back()->Open(peer);
    peer->Send(Op::Hello, {Value("squadfall"), Value("1.0"), Value("eu"), Value("token-" + user), Value(user), Value("")});
    return peer;
}

// Runs a table of frames that each break one rule. The sender gets exactly one refusal with the
// expected reason, the other member gets nothing of it, and the connection stays open.
TEST(RelayChecks, RefusedOperationsGetARefusalToTheSenderOnly) {
    base::LogCapture capture;
    RoomWorld w;
    TestClient& a = w.Connected("a");
    ASSERT_TRUE(a->CreateRoom("checks", {}));
    ASSERT_TRUE(w.PumpUntil([&] { return a->InRoom(); }));
    net::room::InstantiateData hero;
    // View 1001 belongs to actor 1, the creator of the room. The raw peer joins second and is
    // actor 2, so the cases can use 1001 as someone else's view and 1005 as an id outside the
    // sender's range.
    hero.viewId = net::room::ViewId{1001};
    hero.path = "Players/Hero";
    ASSERT_TRUE(a->Instantiate(hero, false));
    a->FlushOutgoing();
    auto raw = Raw(w, "m");
    raw->Send(Op::JoinRoom, {Value("checks"), Value(""), Value(Dictionary{}), Value("m")});
    ASSERT_TRUE(raw->Got(Op::Joined));
    // Lets the reports of the join reach the master before its log is cleared. What the log holds
    // at the end then comes from the cases alone.
    w.Pump(2);
    a.log->Clear();

    const net::room::Vector3 at{};
    const net::room::Quaternion facing{};
    struct Case {
        std::string name;
        std::function<void()> send;
        std::string reason;
    };
    // The text alone is 600 * 1024 = 614,400 bytes. The frame is built once here and the case
    // sends a copy of it.
    base::Bytes oversize = net::room::WriteFrame(Op::SetNickname, {Value(std::string(600 * 1024, 'x'))});
    // The lambdas capture by reference, so the peer, the vectors and the large frame above have to
    // outlive this table. The reasons are fragments, not whole messages.
    const Case cases[] = {
        {"room object from a non-master",
         [&] { raw->Send(Op::Instantiate, {Value(2001), Value("Enemies/Grunt"), Value(at), Value(facing), Value(std::uint8_t{0}), Value(), Value(true)}); },
         "only the master may create room objects"},
        {"a view id in another player's range",
         [&] { raw->Send(Op::Instantiate, {Value(1005), Value("Players/Hero"), Value(at), Value(facing), Value(std::uint8_t{0}), Value(), Value(false)}); },
         "view id outside the sender's range"},
        {"kick from a non-master", [&] { raw->Send(Op::Kick, {Value(1)}); }, "only the master may kick"},
        {"stream of someone else's view",
         [&] { raw->Send(Op::Stream, {Value(1001), Value(std::uint8_t{0}), Value(ObjectArray{Value(1.0f)}), Value(1.0)}); },
         "only the view's owner may stream it"},
        {"owner-only call from a non-owner",
         [&] { raw->Send(Op::Rpc, {Value(1001), Value("SetTriggers"), Value(std::uint8_t{1}), Value(ObjectArray{}), Value(1.0)}); },
         "only the view's owner may call SetTriggers"},
        {"destroy of someone else's view", [&] { raw->Send(Op::Destroy, {Value(1001)}); },
         "only the view's owner may destroy it"},
        {"master-only event",
         [&] { raw->Send(Op::RaiseEvent, {Value(std::uint8_t{101}), Value(ObjectArray{}), Value(std::uint8_t{0}), Value(std::uint8_t{2}), Value(true)}); },
         "only the master may raise event 101"},
        {"service event code",
         [&] { raw->Send(Op::RaiseEvent, {Value(std::uint8_t{250}), Value(ObjectArray{}), Value(std::uint8_t{0}), Value(std::uint8_t{0}), Value(true)}); },
         "event codes from 200 are the service's own"},
        {"master-only room property",
         [&] { raw->Send(Op::SetRoomProperties, {Value(Dictionary{{"SYNC_TIME", Value(3.0)}})}); },
         "only the master may set SYNC_TIME"},
        {"property removal from a non-master",
         [&] { raw->Send(Op::SetRoomProperties, {Value(Dictionary{{"RN", Value()}})}); },
         "only the master may remove properties"},
        {"room level from a non-master", [&] { raw->Send(Op::LoadLevel, {Value("Hub")}); },
         "only the master may load the room's level"},
        {"room flags from a non-master", [&] { raw->Send(Op::SetRoomFlags, {Value(false), Value(false)}); },
         "only the master may change the room's flags"},
        {"unknown call target",
         [&] { raw->Send(Op::Rpc, {Value(2001), Value("X"), Value(std::uint8_t{9}), Value(ObjectArray{}), Value(1.0)}); },
         "unknown target"},
        {"malformed frame", [&] { raw->SendBytes(base::Bytes{0x93, 0xc1, 0x00}); }, "malformed frame"},
        {"frame of the wrong shape", [&] { raw->Send(Op::Kick, {Value("one")}); }, "malformed frame: Kick: field 0"},
        {"oversize frame", [&] { raw->SendBytes(oversize); }, "over the limit"},
        {"a relay-only operation", [&] { raw->Send(Op::Welcome, {Value("x"), Value(1.0), Value("eu")}); },
         "not an operation clients send"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the refusals of earlier cases would be counted again, and the check for
        // exactly one would fail from the second case on.
        raw->frames.clear();
        c.send();
        const auto refusals = raw->Refusals();
        ASSERT_EQ(refusals.size(), 1u);
        // A substring search, so the relay may put details around the reason as long as the
        // fragment is there.
        EXPECT_NE(refusals[0].find(c.reason), std::string::npos) << refusals[0];
        EXPECT_TRUE(capture.Contains("refused", base::LogLevel::Error));
    }
    // Gives anything the relay might have passed on time to reach the master's log before the log
    // is read.
    w.Pump(3);
    // the master heard nothing of any of it
    for (const auto& line : a.log->Lines()) EXPECT_FALSE(line.starts_with("event") || line.starts_with("call") ||
                                                         line.starts_with("instantiate") || line.starts_with("room props") ||
                                                         line.starts_with("destroy")) << line;
    EXPECT_TRUE(a->InRoom());
    // A refusal costs the sender its operation, not its connection: the whole table went through
    // this one peer.
    EXPECT_FALSE(raw->closed);
}

// The other side of the rules above. A member may make a buffered call on an object it does not
// own, and an owner may send a call on its own view to the master.
TEST(RelayChecks, CallsAnyMemberMaySendAndMasterCallsFromTheOwnerPass) {
    RoomWorld w;
    TestClient& a = w.Connected("a");
    TestClient& b = w.Connected("b");
    ASSERT_TRUE(a->CreateRoom("allowed", {}));
    ASSERT_TRUE(w.PumpUntil([&] { return a->InRoom(); }));
    ASSERT_TRUE(b->JoinRoom("allowed"));
    ASSERT_TRUE(w.PumpUntil([&] { return b->InRoom(); }));
    net::room::InstantiateData pickup;
    // Created with the room-object flag by the master, so b is not its owner when it calls
    // NetworkCollect on it.
    pickup.viewId = net::room::ViewId{1001};
    pickup.path = "Pickups/Box";
    ASSERT_TRUE(a->Instantiate(pickup, true));
    net::room::InstantiateData hero;
    // The first id of actor 2's range. PlayerDropItem is called on this view by its owner.
    hero.viewId = net::room::ViewId{2001};
    hero.path = "Players/Hero";
    ASSERT_TRUE(b->Instantiate(hero, false));
    w.Pump(2);
    ASSERT_TRUE(b->Rpc(net::room::ViewId{1001}, "NetworkCollect", net::room::Target::OthersBuffered, {Value(2001)}));
    ASSERT_TRUE(b->Rpc(net::room::ViewId{2001}, "PlayerDropItem", net::room::Target::MasterClient, {Value("Items/Gun")}));
    // Waiting for the second call is enough. Both come from b in this order, so the first one must
    // be in the log by then.
    ASSERT_TRUE(w.PumpUntil([&] { return a.log->Has("call PlayerDropItem on 2001 from 2 text \"Items/Gun\""); }));
    EXPECT_TRUE(a.log->Has("call NetworkCollect on 1001 from 2 int32 2001"));
    EXPECT_TRUE(b.log->Starting("refused").empty());
}

/// A link that reports a full queue until told otherwise.
class SlowLink final : public PeerLink {
public:
    // Records the frame but leaves the backlog alone. The link looks exactly as full as the test
    // last made it, however much is sent.
    void Send(std::shared_ptr<const base::Bytes> frame) override {
        if (auto f = net::room::ReadFrame(*frame)) frames.push_back(std::move(*f));
    }
    void Close() override {}
    [[nodiscard]] std::size_t Backlog() const override { return backlog; }
    std::vector<net::room::Frame> frames;
    // What the relay is told is still queued, in bytes. Zero means the link takes everything.
    std::size_t backlog = 0;
};

// Two views stream to a receiver whose queue is full. Once the queue is free, one frame per view
// comes out, carrying the last values written.
TEST(RelayChecks, StreamsToASlowReceiverAreCoalescedLatestWins) {
    auto clock = std::make_shared<net::room::ManualClock>(std::chrono::seconds(1));
    Relay relay({}, std::make_shared<FakeAuthenticator>(), clock);
    auto fast = std::make_shared<SlowLink>();
    auto slow = std::make_shared<SlowLink>();
    const auto send = [&relay](Relay::PeerId id, Op op, ObjectArray fields) {
        relay.Receive(id, net::room::WriteFrame(op, std::move(fields)));
    };
    const Relay::PeerId a = relay.Attach(fast);
    const Relay::PeerId b = relay.Attach(slow);
    // Hello has to come first, since the relay refuses other operations before it. The token
    // prefix is wrapped in a std::string because adding two character pointers would not compile.
    for (auto [id, user] : {std::pair{a, "a"}, std::pair{b, "b"}}) {
        send(id, Op::Hello, {Value("app"), Value("1"), Value("eu"), Value(std::string("token-") + user), Value(user), Value("")});
    }
    // The first link creates the room and becomes actor 1, which is why it may create views 1001
    // and 1002 below.
    send(a, Op::CreateRoom, {Value("slow"), Value(Dictionary{}), Value(""), Value(Dictionary{}), Value("a")});
    send(b, Op::JoinRoom, {Value("slow"), Value(""), Value(Dictionary{}), Value("b")});
    send(a, Op::Instantiate, {Value(1001), Value("P"), Value(net::room::Vector3{}), Value(net::room::Quaternion{}),
                              Value(std::uint8_t{0}), Value(), Value(false)});
    send(a, Op::Instantiate, {Value(1002), Value("P"), Value(net::room::Vector3{}), Value(net::room::Quaternion{}),
                              Value(std::uint8_t{0}), Value(), Value(false)});
    // 1 << 30 bytes is one gigabyte of backlog. It is set after the join and the creations, so
    // those frames have already gone out and the next line can discard them.
    slow->backlog = 1 << 30;
    slow->frames.clear();
    // One view carries i and the other -i, so a value that ended up under the wrong view would
    // show.
    for (int i = 1; i <= 50; ++i) {
        send(a, Op::Stream, {Value(1001), Value(std::uint8_t{0}), Value(ObjectArray{Value(i)}), Value(double(i))});
        send(a, Op::Stream, {Value(1002), Value(std::uint8_t{0}), Value(ObjectArray{Value(-i)}), Value(double(i))});
    }
    relay.Step();
    EXPECT_TRUE(slow->frames.empty());  // nothing while the queue is full
    slow->backlog = 0;
    // The same call as before, now with an empty queue: this step sends what the full queue held
    // back.
    relay.Step();
    ASSERT_EQ(slow->frames.size(), 2u);  // one per view, the latest
    // Field 2 of a stream frame holds the values. The last round had i = 50, so the two frames
    // must carry 50 and -50, in the order of the views.
    EXPECT_EQ((*slow->frames[0].fields[2].As<ObjectArray>())[0], Value(50));
    EXPECT_EQ((*slow->frames[1].fields[2].As<ObjectArray>())[0], Value(-50));
    // 50 rounds of two streams make 100. Two were sent and the other 98 were replaced by newer
    // ones.
    EXPECT_EQ(relay.Stats().streamsCoalesced, 98u);
}

// Two ways to lose the connection: a token that is not accepted ends it at once, and a peer that
// does not say hello is dropped when its time is up.
TEST(RelayChecks, SilentAndUnauthenticatedPeersAreDropped) {
    base::LogCapture capture;
    RoomWorld w;
    auto bad = std::make_shared<RawPeer>();
    w.rawTransports.push_back(w.hub.MakeTransport());
    bad->transport = w.rawTransports.back();
    w.rawTransports.back()->Open(bad);
    // The other peers use "token-" plus their user name. This token does not follow that form, so
    // the hello is answered with Rejected.
    bad->Send(Op::Hello, {Value("squadfall"), Value("1.0"), Value("eu"), Value("stolen"), Value("x"), Value("")});
    EXPECT_TRUE(bad->Got(Op::Rejected));
    EXPECT_TRUE(bad->closed);

    auto quiet = std::make_shared<RawPeer>();
    w.rawTransports.push_back(w.hub.MakeTransport());
    quiet->transport = w.rawTransports.back();
    w.rawTransports.back()->Open(quiet);
    quiet->Send(Op::Ping, {Value(1.0)});
    // Comparing the whole list also shows that the ping brought one refusal and no second one.
    EXPECT_EQ(quiet->Refusals(), std::vector<std::string>{"say hello first"});
    // Moving the clock changes nothing by itself. The relay notices the eleven seconds when the
    // next line makes it step.
    w.clock->Advance(std::chrono::seconds(11));
    w.hub.Step();
    EXPECT_TRUE(quiet->closed);
    // Starts at 1 so that the final check cannot pass if the callback was not run.
    std::size_t peers = 1;
    w.hub.WithRelay([&](Relay& r) { peers = r.PeerCount(); });
    EXPECT_EQ(peers, 0u);
}

// Sends 20,000 damaged frames from a member of the room, then checks that an event from an honest
// client still reaches both of them.
TEST(RelayChecks, MutatedFramesNeverCrashTheRelayAndHonestClientsGoOn) {
    base::LogCapture capture;  // thousands of refusals are expected here
    RelaySettings settings;
    settings.frameBurst = 100'000;  // every mutated frame reaches the rules, not the frame budget
    RoomWorld w(settings);
    TestClient& a = w.Connected("a");
    ASSERT_TRUE(a->CreateRoom("fuzzed", {}));
    ASSERT_TRUE(w.PumpUntil([&] { return a->InRoom(); }));
    auto raw = Raw(w, "m");
    raw->Send(Op::JoinRoom, {Value("fuzzed"), Value(""), Value(Dictionary{}), Value("m")});
    ASSERT_TRUE(raw->Got(Op::Joined));
    const net::room::Vector3 at{1, 2, 3};
    // Valid frames of eight operations, using view 2001 from the sender's own range. Starting from
    // valid frames lets many edits get past the decoding and into the rules, where random bytes
    // would mostly stop early.
    const std::vector<base::Bytes> seeds = {
        net::room::WriteFrame(Op::Instantiate, {Value(2001), Value("Players/Hero"), Value(at), Value(net::room::Quaternion{}),
                                                Value(std::uint8_t{0}), Value(ObjectArray{Value("m")}), Value(false)}),
        net::room::WriteFrame(Op::Rpc, {Value(2001), Value("SetTriggers"), Value(std::uint8_t{4}),
                                        Value(ObjectArray{Value(net::room::IntArray{1, 2})}), Value(1.0)}),
        net::room::WriteFrame(Op::RaiseEvent, {Value(std::uint8_t{1}), Value(ObjectArray{Value(true), Value("m")}),
                                               Value(std::uint8_t{0}), Value(std::uint8_t{1}), Value(true)}),
        net::room::WriteFrame(Op::Stream, {Value(2001), Value(std::uint8_t{0}), Value(ObjectArray{Value(at)}), Value(2.0)}),
        net::room::WriteFrame(Op::SetPlayerProperties, {Value(Dictionary{{"TeamId", Value(std::int64_t{3})}})}),
        net::room::WriteFrame(Op::ChatSubscribe, {Value(net::room::TextArray{"fuzzed_data"}), Value(-1), Value(true)}),
        net::room::WriteFrame(Op::ChatPublish, {Value("fuzzed_data"), Value("hello")}),
        net::room::WriteFrame(Op::Destroy, {Value(2001)}),
    };
    // A fixed seed, so a failing run can be repeated with the same build.
    std::mt19937 random(1234);
    for (int i = 0; i < 20'000; ++i) {
        base::Bytes frame = seeds[random() % seeds.size()];
        // Between one and four edits, applied on top of one another.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // Overwrites a byte, cuts the frame at a random length, or inserts a byte. The + 1 in
            // the last two makes the full length a possible result: a cut may leave the frame
            // whole, and an insertion may land at its end.
            switch (random() % 3) {
                case 0: frame[random() % frame.size()] = static_cast<std::uint8_t>(random()); break;
                case 1: frame.resize(random() % (frame.size() + 1)); break;
                default: frame.insert(frame.begin() + static_cast<long>(random() % (frame.size() + 1)),
                                      static_cast<std::uint8_t>(random()));
            }
            // A cut to length 0 would make the next edit compute a remainder by zero. One byte is
            // put back to prevent that.
            if (frame.empty()) frame.push_back(0x90);
        }
        raw->SendBytes(frame);
        // Twenty times in the run the world moves on, so the honest client keeps working while the
        // damaged frames arrive.
        if (i % 1000 == 0) w.Pump();
    }
    // Drops the replies to the damaged frames, so the EventRaised looked for below is one that
    // came afterwards.
    raw->frames.clear();
    // the relay still serves both the mutating peer and an honest client
    ASSERT_TRUE(a->RaiseEvent(4, Value(ObjectArray{Value(true)}), net::room::Receivers::All, net::room::EventCache::None));
    ASSERT_TRUE(w.PumpUntil([&] { return a.log->Has("event 4 from 1 object[](1)"); }));
    EXPECT_TRUE(raw->Got(Op::EventRaised));
}

// A chat id is bound to the first user who says hello with it. The binding holds for further
// connections of that user, against other users, and after all connections are closed.
TEST(RelayChecks, AChatIdBelongsToTheUserWhoFirstHoldsIt) {
    base::LogCapture capture;
    RoomWorld w;
    // Like Raw, but with a chat id in the last field. The peer is returned whether the relay
    // welcomed or rejected it.
    const auto hello = [&](const std::string& user, const std::string& chatId) {
        auto peer = std::make_shared<RawPeer>();
        w.rawTransports.push_back(w.hub.MakeTransport());
        peer->transport = w.rawTransports.back();
        w.rawTransports.back()->Open(peer);
        peer->Send(Op::Hello, {Value("chat"), Value("1.0"), Value("eu"), Value("token-" + user), Value(user), Value(chatId)});
        return peer;
    };
    auto owner = hello("a", "Ann:1f2e");
    ASSERT_TRUE(owner->Got(Op::Welcome));
    struct Case {
        std::string user;
        std::string chatId;
        bool welcome;
    };
    // The order of the rows matters: the third gives "Mallory:77" to m, and that is why the fourth
    // is refused to a.
    const Case cases[] = {
        {"m", "Ann:1f2e", false},  // someone else's id
        {"a", "Ann:1f2e", true},   // the owner's second device
        {"m", "Mallory:77", true},
        {"a", "Mallory:77", false},  // it holds for the other way round too
    };
    // Holds the peers so that the loop further down can close the connection of each one.
    std::vector<std::shared_ptr<RawPeer>> kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + " " + c.chatId);
        auto peer = hello(c.user, c.chatId);
        EXPECT_EQ(peer->Got(Op::Welcome), c.welcome);
        EXPECT_EQ(peer->Got(Op::Rejected), !c.welcome);
        EXPECT_EQ(peer->closed, !c.welcome);
        kept.push_back(peer);
    }
    // the impostor never published: its connection ended before it could subscribe
    owner->Send(Op::ChatSubscribe, {Value(net::room::TextArray{"global"}), Value(-1), Value(true)});
    ASSERT_TRUE(owner->Got(Op::ChatSubscribed));
    // The reply arrives while Send runs, so it is the last frame. This is a reference into the
    // vector, so nothing may be sent through the owner before the next line has read it.
    const auto& subscribed = owner->frames.back();
    EXPECT_EQ(*subscribed.fields[2].As<ObjectArray>(), (ObjectArray{Value(net::room::TextArray{"Ann:1f2e"})}));

    // once every connection of its owner has closed, long past any grace, the id is still its own
    kept.push_back(owner);
    for (auto& peer : kept) {
        if (auto t = peer->transport.lock()) t->Close();
    }
    kept.clear();
    // 40 frames of 50 ms make the two seconds. m is tried before a, so the refusal cannot come
    // from a new connection of the owner.
    w.Pump(40);  // two seconds
    auto late = hello("m", "Ann:1f2e");
    EXPECT_TRUE(late->Got(Op::Rejected));
    EXPECT_FALSE(late->Got(Op::Welcome));
    auto back = hello("a", "Ann:1f2e");
    EXPECT_TRUE(back->Got(Op::Welcome));
}

// First a flood of valid frames against the frame budget, then a burst of refused ones against the
// limit on log lines. At the end the same peer must still be able to send.
TEST(RelayChecks, AFloodMeetsTheFrameBudgetAndRefusalsAreLoggedSparingly) {
    base::LogCapture capture;
    RoomWorld w;
    TestClient& a = w.Connected("a");
    ASSERT_TRUE(a->CreateRoom("flood", {}));
    ASSERT_TRUE(w.PumpUntil([&] { return a->InRoom(); }));
    auto raw = Raw(w, "m");
    raw->Send(Op::JoinRoom, {Value("flood"), Value(""), Value(Dictionary{}), Value("m")});
    ASSERT_TRUE(raw->Got(Op::Joined));
    w.Pump(2);
    a.log->Clear();
    raw->frames.clear();
    capture.Clear();
    // The bounds below are computed from the default settings, which the world also runs with, so
    // they follow a change of those defaults.
    const RelaySettings defaults;
    // The clock stands still in this loop, so the budget does not refill while the 10,000 events
    // go out.
    for (int i = 0; i < 10'000; ++i) {
        raw->Send(Op::RaiseEvent, {Value(std::uint8_t{7}), Value(i), Value(std::uint8_t{1}), Value(std::uint8_t{0}), Value(true)});
    }
    w.Pump(1);
    // the burst went through, the rest did not, and the sender heard of it once
    EXPECT_LE(a.log->Starting("event 7").size(), defaults.frameBurst + defaults.framesPerSecond);
    // At least a full burst arrives. The upper bound adds one second's worth of frames for what
    // may refill around the flood.
    EXPECT_GE(a.log->Starting("event 7").size(), defaults.frameBurst);
    // Thousands of frames are over the budget but the sender gets a single refusal. Bad frames
    // within the budget are different: further down each one is answered.
    EXPECT_EQ(raw->Refusals(), std::vector<std::string>{"over the frame budget"});
    std::uint64_t over = 0;
    w.hub.WithRelay([&](Relay& r) { over = r.Stats().framesOverBudget; });
    // The counterpart of the upper bound above. The burst and the rate together have to stay under
    // 10,000 for this subtraction to make sense.
    EXPECT_GE(over, 10'000u - defaults.frameBurst - defaults.framesPerSecond);

    // a burst of bad frames: a few lines a second, then one line that counts the rest
    w.clock->Advance(std::chrono::seconds(5));
    capture.Clear();
    raw->frames.clear();
    // The peer is not the master, so every Kick is refused. All 200 fall on one instant of the
    // clock and so into one logging period.
    for (int i = 0; i < 200; ++i) raw->Send(Op::Kick, {Value(1)});
    EXPECT_EQ(raw->Refusals().size(), 200u);
    w.clock->Advance(std::chrono::seconds(2));
    // The summary of the first burst is written when another refusal comes later, so one more Kick
    // is needed after the two seconds.
    raw->Send(Op::Kick, {Value(1)});
    std::size_t refusedLines = 0;
    bool summary = false;
    for (const auto& line : capture.Lines()) {
        if (line.text.find("refused Kick") != std::string::npos) ++refusedLines;
        // 200 refusals less the 5 that were logged leave 195. The number is written out, so
        // changing the default of refusalLogsPerSecond means changing this text too.
        if (line.text.find("195 more refusals of user m were not logged") != std::string::npos) summary = true;
    }
    // Five lines from the burst and one from the Kick after the pause make six.
    EXPECT_EQ(refusedLines, defaults.refusalLogsPerSecond + 1);
    EXPECT_TRUE(summary);
    // the flooder still plays once it keeps within the budget
    a.log->Clear();
    raw->Send(Op::RaiseEvent, {Value(std::uint8_t{8}), Value(1), Value(std::uint8_t{1}), Value(std::uint8_t{0}), Value(true)});
    ASSERT_TRUE(w.PumpUntil([&] { return !a.log->Starting("event 8").empty(); }));
}

// A member fills its share of the room's cache, the master can still add to it, and a late joiner
// then receives the whole cache in order, held back while its queue is full.
TEST(RelayChecks, TheCacheIsCappedInBytesAndALateJoinersReplayIsPaced) {
    base::LogCapture capture;
    // The clock is not moved in this test, so the pace of the replay depends on the backlog alone.
    auto clock = std::make_shared<net::room::ManualClock>();
    RelaySettings settings;
    Relay relay(settings, std::make_shared<FakeAuthenticator>(), clock);
    const auto send = [&relay](Relay::PeerId id, Op op, ObjectArray fields) {
        relay.Receive(id, net::room::WriteFrame(op, std::move(fields)));
    };
    auto masterLink = std::make_shared<SlowLink>();
    auto memberLink = std::make_shared<SlowLink>();
    auto joinerLink = std::make_shared<SlowLink>();
    // All three say hello here, but the joiner enters the room only after the cache is filled. The
    // member joins second and is actor 2.
    const Relay::PeerId master = relay.Attach(masterLink);
    const Relay::PeerId member = relay.Attach(memberLink);
    const Relay::PeerId joiner = relay.Attach(joinerLink);
    for (auto [id, user] : {std::pair{master, "a"}, std::pair{member, "m"}, std::pair{joiner, "j"}}) {
        send(id, Op::Hello, {Value("app"), Value("1"), Value("eu"), Value(std::string("token-") + user), Value(user), Value("")});
    }
    send(master, Op::CreateRoom, {Value("cached"), Value(Dictionary{}), Value(""), Value(Dictionary{}), Value("a")});
    send(member, Op::JoinRoom, {Value("cached"), Value(""), Value(Dictionary{}), Value("m")});
    send(master, Op::Instantiate, {Value(1001), Value("P"), Value(net::room::Vector3{}), Value(net::room::Quaternion{}),
                                   Value(std::uint8_t{0}), Value(), Value(false)});
    // a member caches large events until the relay says no: its share is capped in bytes
    const Value big(ObjectArray(7, Value(std::string(56 * 1024, 'x'))));  // about 390 KB
    // Encodes the event as the relay sends it on, with actor 2 in front, to learn what one entry
    // costs. The content is 7 * 56 KB = 392 KB and the rest adds a little.
    const std::size_t eventBytes = net::room::WriteFrame(Op::EventRaised, {Value(2), Value(std::uint8_t{9}), big}).size();
    memberLink->frames.clear();
    // 52 events of about 392 KB ask for roughly 20 MB of cache.
    for (int i = 0; i < 52; ++i) {
        send(member, Op::RaiseEvent, {Value(std::uint8_t{9}), big, Value(std::uint8_t{1}),
                                      Value(static_cast<std::uint8_t>(EventCache::Global)), Value(true)});
    }
    std::size_t refused = 0;
    for (const auto& f : memberLink->frames) {
        if (f.op == static_cast<std::uint16_t>(Op::Refusal) && *f.fields[1].As<std::string>() == "room cache full") ++refused;
    }
    const std::size_t kept = 52 - refused;
    // Integer division, because only whole events are kept. A cap worth 3.9 events would keep 3.
    EXPECT_EQ(kept, settings.maxCacheBytesPerSender / eventBytes);
    // The one extra entry is the master's object 1001, which is cached as well.
    EXPECT_EQ(relay.CacheSize("cached"), kept + 1);
    // the master may still cache: the cap is per sender
    send(master, Op::RaiseEvent, {Value(std::uint8_t{10}), Value(1), Value(std::uint8_t{1}),
                                  Value(static_cast<std::uint8_t>(EventCache::Global)), Value(true)});
    EXPECT_EQ(relay.CacheSize("cached"), kept + 2);

    // a joiner whose queue is full gets its replay as the queue drains, live frames after it
    joinerLink->backlog = settings.replayBacklogBytes;
    joinerLink->frames.clear();
    // The join and the live event 11 both happen while the replay is held back, so event 11 has to
    // wait behind the cached frames.
    send(joiner, Op::JoinRoom, {Value("cached"), Value(""), Value(Dictionary{}), Value("j")});
    send(master, Op::RaiseEvent, {Value(std::uint8_t{11}), Value(2), Value(std::uint8_t{0}), Value(std::uint8_t{0}), Value(true)});
    // The answer to the join is sent in spite of the full queue. The replay is not.
    ASSERT_EQ(joinerLink->frames.size(), 1u);
    EXPECT_EQ(joinerLink->frames[0].op, static_cast<std::uint16_t>(Op::Joined));
    relay.Step();
    EXPECT_EQ(joinerLink->frames.size(), 1u);  // still full: nothing more
    // The link does not fill up by itself, so one step now delivers the complete replay and the
    // live event.
    joinerLink->backlog = 0;
    relay.Step();
    std::vector<std::string> got;
    for (const auto& f : joinerLink->frames) {
        if (f.op == static_cast<std::uint16_t>(Op::Instantiated)) got.push_back("instantiated");
        // Field 1 is the event code, as in the frame that was measured above.
        if (f.op == static_cast<std::uint16_t>(Op::EventRaised)) got.push_back("event " + std::to_string(*f.fields[1].As<std::uint8_t>()));
    }
    // The object comes first, then the member's events, the master's cached one and last the live
    // one. Comparing whole lists catches a lost, doubled or misplaced frame.
    std::vector<std::string> expected{"instantiated"};
    for (std::size_t i = 0; i < kept; ++i) expected.push_back("event 9");
    expected.push_back("event 10");
    expected.push_back("event 11");
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace relay::test
