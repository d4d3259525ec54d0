/*
 * Checks the path of a log line from the call to the sink that receives it, the redaction done on
 * the way, and the queue that can carry lines between threads. Sinks belong to a thread and nest
 * by scope, so a capture sees what its own thread logs while it is the innermost one. A worker's
 * lines reach another thread's capture only through a sink that posts them to an executor, and
 * then only once that executor is drained. The last tests cover the executor itself: awaited
 * replies, job order and closing.
 */
#include <base/Check.h>
#include <base/Executor.h>
#include <base/Log.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

// A negative value logs the failed condition and returns -1 before the division: 8 gives 4, and -3
// gives -1 with one log line.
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
    // One line, not two: the inner capture took the warning, and its end put the outer capture
    // back in place.
    ASSERT_EQ(outer.Lines().size(), 1u);
    EXPECT_EQ(outer.Lines()[0].context, "test");
    EXPECT_EQ(outer.Lines()[0].text, "outer line");
}

TEST(Log, CapturedSinkCarriesAnotherThreadsLinesToTheOwner) {
    base::LogCapture capture;
    base::QueueExecutor loop;
    // CurrentSink is read here, on the test's thread, because on the worker it would name the
    // worker's own sink. The line is copied into the job, since the reference is good only during
    // the call while the job runs later.
    base::LogSink marshal = [&loop, owner = base::Log::CurrentSink()](const base::LogLine& line) {
        loop.Post([owner, line] { owner(line); });
    };
    std::thread worker([marshal] {
        base::ScopedLogSink scope(marshal);
        base::Log::Error("io", "from the worker");
    });
    worker.join();
    // After the join the line waits in the queue; Drain then delivers it on this thread, so the
    // capture is never touched by the worker.
    EXPECT_TRUE(capture.Lines().empty());
    loop.Drain();
    EXPECT_TRUE(capture.Contains("from the worker", base::LogLevel::Error));
}

TEST(Check, LogsPlaceAndAnswersFallback) {
    base::LogCapture capture;
    EXPECT_EQ(GuardedHalf(8), 4);
    EXPECT_EQ(GuardedHalf(-3), -1);
    // Only the negative call logs; the valid one must stay silent.
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(capture.Lines()[0].text.find("value < 0"), std::string::npos);
    EXPECT_NE(capture.Lines()[0].text.find("LogTest.cpp"), std::string::npos);
}

TEST(RedactSecrets, HidesSecretValuesAndKeepsTheRest) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A quoted value keeps its quotes around the mask, while null, an object or an array is
    // replaced by a bare mask, and an empty text stays empty. Where JSON is nested in a string,
    // the quotes that close a value carry the same escaping as those that open it, so a more
    // deeply escaped quote must not end the value early.
    const Case cases[] = {
        {"Password=hunter2&Email=a@b.c", "Password=***&Email=a@b.c"},
        {R"({"Password":"hunter2","Name":"Ann"})", R"({"Password":"***","Name":"Ann"})"},
        {"APIKEY: abc123", "APIKEY: ***"},
        {"nothing secret here", "nothing secret here"},
        // Whole values, whatever they hold.
        {R"({"Password":"correct horse battery"})", R"({"Password":"***"})"},
        {R"({"Password":"a\"b, c}","Name":"Ann"})", R"({"Password":"***","Name":"Ann"})"},
        {R"({"Password":"ends in \\","Name":"Ann"})", R"({"Password":"***","Name":"Ann"})"},
        {R"({"Password" : "x y", "Email":"a@b.c"})", R"({"Password" : "***", "Email":"a@b.c"})"},
        {R"({"NotificationId":"fcm-tok-123","DeviceId":"d1"})", R"({"NotificationId":"***","DeviceId":"d1"})"},
        {R"({"LoginToken":"t0k","CurrentPassword":"a","NewPassword":"b"})",
         R"({"LoginToken":"***","CurrentPassword":"***","NewPassword":"***"})"},
        {R"({"PushToken":"p","api_key":"k","bundle_api_key":"k2","encryptionSalt":"s"})",
         R"({"PushToken":"***","api_key":"***","bundle_api_key":"***","encryptionSalt":"***"})"},
        {R"({"Password":null,"UserId":"1"})", R"({"Password":***,"UserId":"1"})"},
        {R"({"Password":"","UserId":"1"})", R"({"Password":"","UserId":"1"})"},
        // JSON held in a JSON string, twice over.
        {R"({"Data":"{\"Password\":\"a \\\"q\\\" b\",\"Name\":\"Ann\"}"})",
         R"({"Data":"{\"Password\":\"***\",\"Name\":\"Ann\"}"})"},
        {R"("{\"Inner\":\"{\\\"LoginToken\\\":\\\"t t\\\"}\"}")",
         R"("{\"Inner\":\"{\\\"LoginToken\\\":\\\"***\\\"}\"}")"},
        // Form bodies and queries.
        {"UserId=1&Password=a%20b+c&LoginToken=xyz", "UserId=1&Password=***&LoginToken=***"},
        {"GET /x?token=abc&n=1", "GET /x?token=***&n=1"},
        // Header lines: the rest of the line.
        {"APIKEY: abc 123\r\nHost: h", "APIKEY: ***\r\nHost: h"},
        {"X-Api-Key: k1\nAccept: */*", "X-Api-Key: ***\nAccept: */*"},
        // A value another layer already hid keeps what follows it.
        {"POST /api/x [APIKEY: ***, Accept: */*]", "POST /api/x [APIKEY: ***, Accept: */*]"},
        {"APIKEY: ***real key", "APIKEY: ***"},
        // Names that merely contain a secret word are left alone.
        {"monkey: banana, DeviceId=d1, Tokens are fine", "monkey: banana, DeviceId=d1, Tokens are fine"},
        // A cut-off value is hidden to the end.
        {R"({"Password":"never closed)", R"({"Password":"***)"},
        // A secret held in an object or array is hidden whole, not only its first member.
        {R"({"authorization":{"scheme":"Bearer","value":"SECRET1"},"Name":"Ann"})", R"({"authorization":***,"Name":"Ann"})"},
        {R"({"Tokens":1,"PushToken":["a","SECRET2",{"x":"]"}],"n":2})", R"({"Tokens":1,"PushToken":***,"n":2})"},
        {R"({"Data":"{\"authorization\":{\"value\":\"S}E\"},\"Name\":\"Ann\"}"})",
         R"({"Data":"{\"authorization\":***,\"Name\":\"Ann\"}"})"},
        {R"({"authorization":{"value":"cut off)", R"({"authorization":***)"},
        // A key's look-alike inside an earlier text opens no value that could run past a secret.
        {R"({"nickName":"pwd\":\"","password":"ab\"SECRET3"})", R"({"nickName":"pwd\":\"","password":"***"})"},
        {R"({"nickName":"\"pwd\":\"","password":"ab\"SECRET4"})", R"({"nickName":"\"pwd\":\"","password":"***"})"},
        // The relay's session ticket is a secret too.
        {R"({"RelayTicket":"8812","UserId":"1"})", R"({"RelayTicket":"***","UserId":"1"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(base::RedactSecrets(c.in), c.out);
    }
}

TEST(RedactSecrets, HandlesMegabyteValuesAndRedactsEveryLogLine) {
    // This is 1,048,576 characters, enough to expose a scan that recurses for each character or
    // slows down steeply with length.
    const std::string huge(1 << 20, 'x');
    EXPECT_EQ(base::RedactSecrets(R"({"Password":")" + huge + R"("})"), R"({"Password":"***"})");
    EXPECT_EQ(base::RedactSecrets("Password=" + huge), "Password=***");
    const std::string plain = "k" + huge;  // a long text with no secret is kept as it is
    EXPECT_EQ(base::RedactSecrets(plain), plain);

    base::LogCapture capture;
    base::Log::Error("http", R"(reply {"StatusCode":200,"LoginToken":"secret value"})");
    ASSERT_EQ(capture.Lines().size(), 1u);
    // The caller passed the token in plain text, so the masking happened inside the log before the
    // sink saw the line.
    EXPECT_EQ(capture.Lines()[0].text, R"(reply {"StatusCode":200,"LoginToken":"***"})");
}

// A reply is counted by its token, not by the call that made it: the count falls when the token is
// released or overwritten, on whichever thread that happens.
TEST(QueueExecutor, AwaitedRepliesCountWhileTheirTokensAreHeldAcrossMovesAndThreads) {
    auto executor = std::make_shared<base::QueueExecutor>();
    EXPECT_EQ(executor->AwaitedReplies(), 0);
    base::AwaitedReply first = executor->Await();
    base::AwaitedReply second = executor->Await();
    EXPECT_EQ(executor->AwaitedReplies(), 2);
    base::AwaitedReply moved = std::move(first);  // one reply, still awaited
    EXPECT_EQ(executor->AwaitedReplies(), 2);
    // The temporary thread is joined in the same statement, so the release is finished before the
    // count is read.
    std::thread([token = std::move(second)]() mutable { token.Release(); }).join();
    EXPECT_EQ(executor->AwaitedReplies(), 1);
    // Assigning an empty token gives up the one held before, which brings the count from 1 to 0.
    moved = base::AwaitedReply();
    EXPECT_EQ(executor->AwaitedReplies(), 0);
    // A token may outlive its executor.
    base::AwaitedReply late = executor->Await();
    executor.reset();
    // The executor is already destroyed here, so the release must not reach into it; it still has
    // to leave the token unheld.
    late.Release();
    EXPECT_FALSE(late.IsHeld());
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
    // The count covers the three jobs queued when the drain began, including the one that threw.
    // The job posted by the third stays behind, so a job that keeps posting itself cannot trap a
    // drain.
    EXPECT_EQ(executor.Drain(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(capture.Contains("boom", base::LogLevel::Exception));
    executor.Close();
    executor.Post([&] { order.push_back(4); });
    // Closing also discards the job still waiting from the first drain: neither 3 nor 4 is ever
    // recorded.
    EXPECT_EQ(executor.Drain(), 0u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
