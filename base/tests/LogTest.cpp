#include <base/Check.h>
#include <base/Executor.h>
#include <base/Log.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

int GuardedHalf(int value) {
    SF_FAIL_IF_V(value < 0, -1, "negative input; answering -1");
    return value / 2;
}

}  // namespace

TEST(Log, ThreadSinkReceivesLinesAndRestoresAfterScope) {
    base::LogCapture outer;
    {
        base::LogCapture inner;
        base::Log::Warning("test", "inner line");
        EXPECT_TRUE(inner.Contains("inner line", base::LogLevel::Warning));
    }
    base::Log::Info("test", "outer line");
    ASSERT_EQ(outer.Lines().size(), 1u);
    EXPECT_EQ(outer.Lines()[0].context, "test");
    EXPECT_EQ(outer.Lines()[0].text, "outer line");
}

TEST(Log, CapturedSinkCarriesAnotherThreadsLinesToTheOwner) {
    base::LogCapture capture;
    base::QueueExecutor loop;
    base::LogSink marshal = [&loop, owner = base::Log::CurrentSink()](const base::LogLine& line) {
        loop.Post([owner, line] { owner(line); });
    };
    std::thread worker([marshal] {
        base::ScopedLogSink scope(marshal);
        base::Log::Error("io", "from the worker");
    });
    worker.join();
    EXPECT_TRUE(capture.Lines().empty());
    loop.Drain();
    EXPECT_TRUE(capture.Contains("from the worker", base::LogLevel::Error));
}

TEST(Check, LogsPlaceAndAnswersFallback) {
    base::LogCapture capture;
    EXPECT_EQ(GuardedHalf(8), 4);
    EXPECT_EQ(GuardedHalf(-3), -1);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(capture.Lines()[0].text.find("value < 0"), std::string::npos);
    EXPECT_NE(capture.Lines()[0].text.find("LogTest.cpp"), std::string::npos);
}

TEST(RedactSecrets, HidesSecretValuesAndKeepsTheRest) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Password=hunter2&Email=a@b.c", "Password=***&Email=a@b.c"},
        {R"({"Password":"hunter2","Name":"Ann"})", R"({"Password":"***","Name":"Ann"})"},
        {"APIKEY: abc123", "APIKEY: ***"},
        {"nothing secret here", "nothing secret here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(base::RedactSecrets(c.in), c.out);
    }
}

TEST(QueueExecutor, RunsInOrderSurvivesThrowingJobsAndDropsAfterClose) {
    base::LogCapture capture;
    base::QueueExecutor executor;
    std::vector<int> order;
    executor.Post([&] { order.push_back(1); });
    executor.Post([] { throw std::runtime_error("boom"); });
    executor.Post([&] {
        order.push_back(2);
        executor.Post([&] { order.push_back(3); });  // waits for the next drain
    });
    EXPECT_EQ(executor.Drain(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(capture.Contains("boom", base::LogLevel::Exception));
    executor.Close();
    executor.Post([&] { order.push_back(4); });
    EXPECT_EQ(executor.Drain(), 0u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
