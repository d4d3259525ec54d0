/*
 * Pins down when a ChangebleValue calls its handlers. A write through Value(x) notifies the
 * entries of OnChange, and AddOnChange also calls the new handler at once, while the constructor
 * and a direct push onto OnChange do not. Handlers can be removed through an equal copy, can be
 * bound to an owner's lifetime, and may throw or unsubscribe during a notification.
 */
#include <game/core/ChangebleValue.h>

#include <base/Log.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using game::ChangebleValue;

TEST(ChangebleValue, AddOnChangeCallsAtOnceAndEveryWriteNotifies) {
    ChangebleValue<std::int64_t> coins(5);
    std::vector<std::int64_t> seen;
    coins.AddOnChange([&](const std::int64_t& v) { seen.push_back(v); });
    EXPECT_EQ(seen, (std::vector<std::int64_t>{5}));
    coins.Value(7);
    coins.Value(7);  // an equal value notifies again
    EXPECT_EQ(seen, (std::vector<std::int64_t>{5, 7, 7}));
    EXPECT_EQ(coins.Value(), 7);
}

TEST(ChangebleValue, HandlerAddedTwiceRunsTwiceAndIsRemovedOneCopyAtATime) {
    ChangebleValue<bool> flag;
    int calls = 0;
    // Kept in a variable because RemoveOnChange needs the same handler that was added.
    const ChangebleValue<bool>::Handler handler([&](const bool&) { ++calls; });
    flag.AddOnChange(handler);
    flag.AddOnChange(handler);
    // Both additions have already run the handler, so the count restarts to cover the write alone.
    calls = 0;
    flag.Value(true);
    EXPECT_EQ(calls, 2);
    flag.RemoveOnChange(handler);
    calls = 0;
    flag.Value(false);
    EXPECT_EQ(calls, 1);
    flag.RemoveOnChange(handler);
    flag.RemoveOnChange(handler);  // absent: nothing
    calls = 0;
    flag.Value(true);
    EXPECT_EQ(calls, 0);
}

TEST(ChangebleValue, EmptyEntriesAreDroppedAndNeverCalled) {
    ChangebleValue<float> value(1.0f);
    value.OnChange.emplace_back();  // no function
    int ownerCalls = 0;
    auto owner = std::make_shared<int>(0);
    value.AddOnChange(ChangebleValue<float>::Handler::Bound(owner, [&](const float&) { ++ownerCalls; }));
    owner.reset();  // the screen went away without unsubscribing
    ownerCalls = 0;
    value.Value(2.0f);
    EXPECT_EQ(ownerCalls, 0);
    // The write itself prunes the list: the entry without a function and the one whose owner is
    // gone have both left it.
    EXPECT_TRUE(value.OnChange.empty());
}

TEST(ChangebleValue, ConstructorWithHandlerDoesNotCallIt) {
    int calls = 0;
    ChangebleValue<int> value(3, [&](const int&) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(value.OnChange.size(), 1u);
    value.Value(4);
    EXPECT_EQ(calls, 1);
}

TEST(ChangebleValue, AThrowingHandlerIsLoggedAndOthersStillRun) {
    ChangebleValue<int> value;
    // Pushed directly, since AddOnChange would call it at once, before the log capture exists.
    value.OnChange.emplace_back([](const int&) { throw std::runtime_error("boom"); });
    int calls = 0;
    value.OnChange.emplace_back([&](const int&) { ++calls; });
    base::LogCapture capture;
    value.Value(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(capture.Contains("boom", base::LogLevel::Exception));
}

TEST(ChangebleValue, HandlerMayUnsubscribeItselfWhileNotified) {
    ChangebleValue<int> value;
    // Declared before the lambda that captures it by reference; it is filled in before the copy
    // goes into OnChange, so removal finds an equal entry.
    ChangebleValue<int>::Handler self;
    int calls = 0;
    self = ChangebleValue<int>::Handler([&](const int&) {
        ++calls;
        value.RemoveOnChange(self);
    });
    value.OnChange.push_back(self);
    value.Value(1);
    value.Value(2);
    EXPECT_EQ(calls, 1);
}
