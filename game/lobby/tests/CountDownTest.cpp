/*
 * Checks the countdown's text formats, a count local to one client, and a count shared through
 * room properties. MakeCountDown builds a component whose events write into a Recorded, which the
 * test body reads after stepping the world. On runs code as the client with that index, and Step
 * moves the world on by frames of 0.05 s.
 */
#include "LobbyWorld.h"

#include <game/lobby/UI/Generics/GenericCountDown.h>
#include <game/lobby/UI/Legacy/Counter.h>

#include <engine/ui/Graphic.h>

using game::GenericCountDown;
using game::NumberType;
using game::test::LobbyWorld;
using game::test::RoomWorld;

TEST(CountDown, FormatsTheTimeFourWays) {
    struct Case {
        float seconds;
        NumberType type;
        std::string text;
    };
    // Halves round to the even neighbour, so 2.5 gives "2" and 3.5 gives "4". 75.25 s is 1 min, 15
    // s and 250 ms. 3700 s is 61 min 40 s, and as minutes wrap at 60 the text is "01:40".
    const Case cases[] = {
        {6.0f, NumberType::WholeNumber, "6"},   {2.5f, NumberType::WholeNumber, "2"},
        {3.5f, NumberType::WholeNumber, "4"},   {5.4f, NumberType::WholeNumber, "5"},
        {75.25f, NumberType::FullTime, "01:15:250"}, {75.25f, NumberType::AbbreviatedTime, "01:15"},
        {3700.0f, NumberType::AbbreviatedTime, "01:40"}, {2.25f, NumberType::Raw, "2.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GenericCountDown::Format(c.seconds, c.type).text, c.text);
    }
}

namespace {

// The listeners hold this by reference, so it must stay in place and alive while the countdown can
// fire.
struct Recorded {
    std::vector<std::string> shown;
    int zero = 0, stopped = 0, changes = 0;
};

engine::Ref<GenericCountDown> MakeCountDown(Recorded& r, bool synced, float start) {
    engine::Ref<engine::SceneObject> o = engine::SceneObject::Create("CountDown");
    auto label = o->AddComponent<ui::Label>();
    auto c = o->AddComponent<GenericCountDown>();
    c->texts = {label};
    c->startTime = start;
    c->syncWithRoomServer = synced;
    c->OnZero.AddListener([&r] { ++r.zero; });
    c->OnStopCounting.AddListener([&r] { ++r.stopped; });
    // The component's own event must not hold it: a plain pointer, alive while it can fire.
    GenericCountDown* self = c.Get();
    c->OnNumberChange.AddListener([&r, self](float) {
        ++r.changes;
        r.shown.push_back(self->TimeString());
    });
    return c;
}

}  // namespace

TEST(CountDown, CountsDownShowingEachWholeNumberOnceThenZero) {
    LobbyWorld lw(1);
    Recorded r;
    lw.world.On(0, [&] { (void)MakeCountDown(r, false, 6.0f); });
    lw.world.Step(1);
    lw.world.On(0, [] { engine::FindObjectOfType<GenericCountDown>()->StartCounting(); });
    lw.world.Step(150);  // 7.5 s
    EXPECT_EQ(r.zero, 1);
    EXPECT_EQ(r.stopped, 0);
    // Checked first because the next line takes five iterators from the start. Texts after the
    // fifth are left open, and the starting number 6 is not expected among them.
    ASSERT_GE(r.shown.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(r.shown.begin(), r.shown.begin() + 5),
              (std::vector<std::string>{"5", "4", "3", "2", "1"}));
    EXPECT_FALSE(lw.world.On(0, [] { return engine::FindObjectOfType<GenericCountDown>()->IsCounting(); }));

    // Outside its ownership rule a client stops instead of reaching zero.
    Recorded owned;
    lw.world.On(0, [&] {
        auto c = MakeCountDown(owned, false, 1.0f);
        c->useRoomOwnerShip = true;
        c->ifIsOwner = true;  // this client is not a master: it is in no room
    });
    lw.world.Step(1);
    lw.world.On(0, [] {
        // The countdown from the first part still exists and is started again too, but it reports
        // to r, which is not read any more.
        for (auto& c : engine::FindObjectsOfType<GenericCountDown>()) c->StartCounting();
    });
    // 2 s, twice the start time, so a wrongly allowed count would have reached zero by now.
    lw.world.Step(40);
    EXPECT_EQ(owned.zero, 0);
    EXPECT_EQ(owned.stopped, 1);

    // The plain counter.
    lw.world.On(0, [] {
        auto o = engine::SceneObject::Create("Counter");
        auto label = o->AddComponent<ui::Label>();
        auto up = o->AddComponent<game::Counter>();
        up->counter = label;
        up->counterType = game::Counter::CounterType::CountUp;
        up->StartCounting(3);
    });
    // 4 s for a count to 3: the label must also stay at 3 once the end is reached.
    lw.world.Step(80);
    EXPECT_EQ(lw.world.On(0, [] { return engine::FindObject("Counter")->Get<ui::Label>()->Text(); }), "3");
}

TEST(CountDown, ASynchronisedCountAgreesOnEveryClientAndForALateJoiner) {
    LobbyWorld lw(4);
    ASSERT_TRUE(lw.OneRoom("Clock", 3));
    // Sized up front, since growing the vector would move the elements that listeners refer to.
    std::vector<Recorded> r(4);
    // Client 3 gets its countdown now although it is not yet in the room.
    for (std::size_t i = 0; i < 4; ++i) lw.world.On(i, [&, i] { (void)MakeCountDown(r[i], true, 10.0f); });
    lw.world.Step(2);
    // A member cannot start the shared count: the relay keeps the start keys for the master.
    lw.world.On(1, [] { (void)RoomWorld::Room().SetRoomProperties({{"SYNC_TIME", net::room::Value(1.0)}, {"SYNC_TIMER_STARTED", net::room::Value(true)}}); });
    lw.world.Step(5);
    EXPECT_FALSE(lw.world.On(2, [] { return engine::FindObjectOfType<GenericCountDown>()->IsCounting(); }));

    lw.world.On(0, [] { engine::FindObjectOfType<GenericCountDown>()->StartCounting(); });
    ASSERT_TRUE(lw.world.Until([&] {
        return lw.world.On(1, [] { return engine::FindObjectOfType<GenericCountDown>()->IsCounting(); }) &&
               lw.world.On(2, [] { return engine::FindObjectOfType<GenericCountDown>()->IsCounting(); });
    }));
    lw.world.Step(80);  // 4 s in, a fourth client arrives
    lw.world.On(3, [] { LobbyWorld::Logic().JoinRoom("Clock"); });
    ASSERT_TRUE(lw.world.Until([&] {
        return lw.world.On(3, [] { return engine::FindObjectOfType<GenericCountDown>()->IsCounting(); });
    }));
    lw.world.Step(2);
    // At least 4 of the 10 s have gone by, so less than 6 s must be left; a fresh count would be
    // near 10.
    const float late = lw.world.On(3, [] { return engine::FindObjectOfType<GenericCountDown>()->CurrentTime(); });
    const float master = lw.world.On(0, [] { return engine::FindObjectOfType<GenericCountDown>()->CurrentTime(); });
    EXPECT_LT(late, 6.0f) << "the late joiner shows the remaining time, not a fresh count";
    EXPECT_NEAR(late, master, RoomWorld::kFrame * 1.5);

    // Every client reaches zero within one frame of the others.
    std::vector<int> zeroFrame(4, -1);
    // 200 frames are 10 s, more than the time left. Results are read before each step, so a count
    // that is already at zero is noted as frame 0, and -1 means not there yet.
    for (int frame = 0; frame < 200; ++frame) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (zeroFrame[i] < 0 && r[i].zero > 0) zeroFrame[i] = frame;
        }
        if (std::all_of(zeroFrame.begin(), zeroFrame.end(), [](int f) { return f >= 0; })) break;
        lw.world.Step(1);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(zeroFrame[i], 0);
        EXPECT_LE(std::abs(zeroFrame[i] - zeroFrame[0]), 1);
        EXPECT_EQ(r[i].zero, 1);
    }
    // The master cleared the shared start for the next count.
    EXPECT_TRUE(lw.world.Until([&] {
        // Asked of a member, so the removal must have travelled from the master through the room.
        return lw.world.On(2, [] { return !RoomWorld::Room().CurrentRoom()->properties.contains("SYNC_TIME"); });
    }));
}
