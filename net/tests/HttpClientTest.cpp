/*
 * Drives the HTTP client against small servers started inside each test. Requests run on the
 * client's network thread, while their callbacks are queued on an executor and run only when a
 * thread drains it; most tests drain on their own thread and collect what the callbacks saw in a
 * shared Record. That split lets a test choose between draining, to let a request finish, and
 * merely waiting, to hold a reply in the queue. The cases cover forms and headers, errors and time
 * limits, downloads through a temporary file, cancelling, shutdown, logging and TLS trust.
 */
#include <net/HttpClient.h>

#include <base/Executor.h>
#include <base/Log.h>

#include "support/TestHttpServer.h"

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace net {
namespace {

using namespace std::chrono_literals;
using test::TestHttpReply;
using test::TestHttpRequest;
using test::TestHttpServer;

constexpr auto kBound = 10s;  // the longest any step may take before the test gives up

/// Runs the executor's jobs on this thread until `done` holds or the bound passes.
template <class Predicate>
bool DrainUntil(base::QueueExecutor& executor, Predicate done, std::chrono::milliseconds bound = kBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // Drains before testing, so the predicate sees the effect of the newest jobs, and a
        // condition that becomes true in the last round still counts although the bound has
        // passed.
        executor.Drain();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

/// Waits without running any job, for checks that nothing runs until the owner drains.
template <class Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds bound = kBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The predicate runs on this thread while the network thread works, so it should read only
    // state meant for several threads, such as Pending() or a handle's progress, and not a Record.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Pseudo-random bytes that depend only on size and seed, so two calls with the same arguments give
// the same content and a failure can be repeated. They cover all byte values, including NUL and
// line breaks.
std::string Bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Opens in binary mode so that nothing is translated. A file that cannot be opened reads as an
// empty string, so a comparison with expected content also proves that the file exists.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A port on 127.0.0.1 that nothing listens on: bound once, then released.
unsigned short UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the system pick a free port at bind; getsockname then reads back which one it
    // was.
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

using TempFolder = sf_test::TempFolder;

/// What the callbacks of one request saw; touched only on the thread that drains.
struct Record {
    // Stays empty until the completion has run, so tests call Finish before they read it.
    std::optional<HttpResult> result;
    // A count rather than a flag, so that a completion that ran twice is noticed.
    int completions = 0;
    std::vector<HttpProgress> progress;
    std::vector<std::string> events;  // "progress" and "complete", in the order they ran
    std::thread::id thread;
};

// The returned callback owns a share of the record, which therefore stays alive while a queued job
// still refers to it, even if the test has let go of its own pointer.
HttpCompletion Completion(const std::shared_ptr<Record>& record) {
    return [record](HttpResult result) {
        record->result = std::move(result);
        ++record->completions;
        record->events.emplace_back("complete");
        record->thread = std::this_thread::get_id();
    };
}

HttpProgressHandler ProgressOf(const std::shared_ptr<Record>& record) {
    return [record](const HttpProgress& progress) {
        // Copies the report, as the callback is only lent a reference to it.
        record->progress.push_back(progress);
        record->events.emplace_back("progress");
    };
}

// Reports at most 1 ms apart, so that even the short transfers here give several of them.
HttpClientOptions FastProgress() {
    HttpClientOptions options;
    options.progressInterval = 1ms;
    return options;
}

// Gives every test its own queue and its own client, so no callback or connection carries over
// from one test to the next.
class HttpClientTest : public ::testing::Test {
protected:
    /// Drains until the request's completion ran; fails the test on the bound.
    void Finish(const std::shared_ptr<Record>& record) {
        ASSERT_TRUE(DrainUntil(*executor_, [&] { return record->completions > 0; }))
            << "no completion within " << kBound.count() << " s";
    }

    std::shared_ptr<base::QueueExecutor> executor_ = std::make_shared<base::QueueExecutor>();
    // Declared after the executor and therefore destroyed first: the client ends while the queue
    // it posts to still exists.
    HttpClient client_{FastProgress()};
};

// Letters, digits and "-._~" stay as they are; other bytes become % and two upper-case hex digits.
// A blank is written as %20 and not as "+", and the fields keep their order.
TEST(HttpForm, EscapesEveryByteOutsideTheUnreservedSet) {
    struct Case {
        FormFields fields;
        std::string_view expected;
    };
    const Case cases[] = {
        {{{"Data", "abc"}}, "Data=abc"},
        {{{"Data", ""}}, "Data="},  // an empty value still sends the field
        {{{"Data", "q+/9=="}}, "Data=q%2B%2F9%3D%3D"},  // Base64 survives: "+" is not a blank
        {{{"a b", "x&y=z"}}, "a%20b=x%26y%3Dz"},
        {{{"k", "-._~"}}, "k=-._~"},
        {{{"k", "\xC3\xA9\n"}}, "k=%C3%A9%0A"},  // UTF-8 bytes one by one
        {{{"a", "1"}, {"b", "2"}}, "a=1&b=2"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expected));
        EXPECT_EQ(HttpClient::EncodeForm(c.fields), c.expected);
        // Decoding must give back the fields, so a wrong expectation in the table cannot hide a
        // loss of data.
        EXPECT_EQ(test::DecodeForm(HttpClient::EncodeForm(c.fields)), c.fields);
    }
}

TEST(HttpHeaders, DescriptionHidesSecretValues) {
    const HttpHeaders headers{{"APIKEY", "k1"}, {"x-api-key", "k2"}, {"Authorization", "Bearer t"}, {"Accept", "*/*"}};
    // Names stay readable and keep their order; only the values of the key and authorization
    // headers are replaced, while Accept shows its own.
    EXPECT_EQ(DescribeHeaders(headers), "APIKEY: ***, x-api-key: ***, Authorization: ***, Accept: */*");
}

TEST_F(HttpClientTest, PostedFormAndHeadersArriveAsSent) {
    TestHttpServer server([](const TestHttpRequest&) {
        TestHttpReply reply;
        reply.headers = {{"X-Reply", "yes"}, {"Content-Type", "application/json"}};
        reply.body = R"({"Data":"abc"})";
        return reply;
    });
    // The values hold characters with a meaning of their own in a form ("+", "/", "=", "&"), a
    // blank and a two-byte UTF-8 letter, so missing escaping would change what the server decodes.
    const FormFields fields{{"Data", "3q1Vb0+/x=="}, {"Note", "a b&c=d\xC3\xA9"}};
    auto record = std::make_shared<Record>();
    const auto handle = client_.PostForm(server.Url("/api/auth/login"), fields, {{"APIKEY", "k-123"}}, executor_,
                                         Completion(record));
    // Nothing has been drained yet, so the completion cannot have run and the request must still
    // count as active.
    EXPECT_TRUE(handle.IsActive());
    Finish(record);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const TestHttpRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/auth/login");
    EXPECT_EQ(request.Header("APIKEY"), "k-123");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    // With an Expect header the client would wait for the server's go-ahead before it sends the
    // body.
    EXPECT_FALSE(request.Header("Expect").has_value());
    EXPECT_EQ(test::DecodeForm(request.body), fields);

    const HttpResult& result = *record->result;
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_EQ(result.status, 200);
    EXPECT_TRUE(result.error.empty());
    EXPECT_EQ(result.body, R"({"Data":"abc"})");
    EXPECT_EQ(result.Header("x-reply"), "yes");  // names compare case-insensitively
    // Counts the encoded body as it went over the wire, which is longer than the raw field values.
    EXPECT_EQ(result.uploadedBytes, request.body.size());
    EXPECT_FALSE(handle.IsActive());
}

// An answer with an error status is still an answer: isHttpError is set, the status and body are
// kept, and the error text is the status line.
TEST_F(HttpClientTest, ErrorStatusIsAnHttpErrorWithItsBody) {
    struct Case {
        unsigned status;
        std::string body;
        std::string_view error;
    };
    const Case cases[] = {
        {500, "boom", "HTTP/1.1 500 Internal Server Error"},
        {404, "missing", "HTTP/1.1 404 Not Found"},
        {401, "", "HTTP/1.1 401 Unauthorized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The server lives for one round only, so its handler may refer to the loop's current
        // case.
        TestHttpServer server([&c](const TestHttpRequest&) { return TestHttpReply{.status = c.status, .body = c.body}; });
        auto record = std::make_shared<Record>();
        client_.Get(server.Url("/x"), {}, executor_, Completion(record));
        Finish(record);
        const HttpResult& result = *record->result;
        EXPECT_TRUE(result.isHttpError);
        EXPECT_FALSE(result.isNetworkError);
        EXPECT_EQ(result.status, static_cast<long>(c.status));
        EXPECT_EQ(result.body, c.body);
        EXPECT_EQ(result.error, c.error);
    }
}

// A request that got no HTTP response reports isNetworkError, status 0 and an empty body. The
// three rows fail at different points: while connecting, on the scheme, and on a URL whose IPv6
// bracket is never closed.
TEST_F(HttpClientTest, TransportFailuresAreNetworkErrors) {
    struct Case {
        std::string url;
        std::string_view errorFragment;  // lower case
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/x", "connect"},  // refused
        {"file:///etc/hostname", "protocol"},  // only http and https are fetched
        {"http://[::1/x", "url"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto record = std::make_shared<Record>();
        client_.Get(c.url, {}, executor_, Completion(record));
        Finish(record);
        const HttpResult& result = *record->result;
        EXPECT_TRUE(result.isNetworkError);
        EXPECT_FALSE(result.isHttpError);
        EXPECT_EQ(result.status, 0);
        // Looks for a fragment in lower case, so the test does not depend on the exact wording or
        // capitals of the message.
        EXPECT_NE(Lower(result.error).find(c.errorFragment), std::string::npos) << result.error;
        EXPECT_TRUE(result.body.empty());
    }
}

TEST_F(HttpClientTest, TimeOutsEndRequestsThatHang) {
    struct Case {
        std::string_view name;
        TestHttpReply reply;
        HttpTimeouts timeouts;
    };
    // Each row sets one bound and puts 0 ms in the other: 300 ms in the second field for the total
    // time, 1 s in the third for a stalled body. The error then has to come from the bound that
    // the row names.
    const Case cases[] = {
        {"no answer, total bound", TestHttpReply{.neverAnswer = true}, HttpTimeouts{2s, 300ms, 0ms}},
        {"body never comes, stall bound", TestHttpReply{.body = std::string(4096, 'x'), .stallAfter = 0},
         HttpTimeouts{2s, 0ms, 1s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server([&c](const TestHttpRequest&) { return c.reply; });
        auto record = std::make_shared<Record>();
        client_.Send(HttpRequest{.url = server.Url("/slow"), .timeouts = c.timeouts}, executor_, Completion(record));
        Finish(record);
        const HttpResult& result = *record->result;
        EXPECT_TRUE(result.isNetworkError);
        EXPECT_FALSE(result.isHttpError);
        EXPECT_NE(Lower(result.error).find("timeout"), std::string::npos) << result.error;
        // Exactly one request arrived, so the client did not try again by itself after the
        // time-out.
        EXPECT_EQ(server.RequestCount(), 1u);
    }
}

// The executor counts replies that are still on their way. The count must return to 0 after a
// failure just as after an answer, or the owner of the queue would go on waiting for a reply that
// never comes.
TEST_F(HttpClientTest, ARequestIsAnAwaitedReplyUntilItsAnswerOrFailureIsPosted) {
    TestHttpServer server([](const TestHttpRequest& request) {
        return request.target == "/hang" ? TestHttpReply{.neverAnswer = true} : TestHttpReply{.body = "ok"};
    });
    const struct {
        const char* path;
        bool fails;
    } cases[] = {{"/ok", false}, {"/hang", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto record = std::make_shared<Record>();
        // The 2 s bound keeps the hanging request out long enough for the check that follows, yet
        // ends it well within the limit of Finish.
        client_.Send(HttpRequest{.url = server.Url(c.path), .timeouts = HttpTimeouts{5s, 2s, 0ms}}, executor_,
                     Completion(record));
        // Only the hanging one is surely still out when looked at.
        if (c.fails) {
            EXPECT_EQ(executor_->AwaitedReplies(), 1);
        }
        Finish(record);
        EXPECT_EQ(record->result->isNetworkError, c.fails);
        EXPECT_EQ(executor_->AwaitedReplies(), 0);
    }
}

TEST_F(HttpClientTest, DownloadStreamsToTheFileWithProgressUpToTheTotal) {
    // 256 KiB in pieces of 16 KiB makes 16 pieces with 2 ms between them, long enough for several
    // reports at the 1 ms interval.
    const std::string content = Bytes(256 * 1024, 7);
    // Without an announced length the client cannot know the total in advance, yet the last report
    // must still show the total as equal to the bytes received.
    for (const bool announceLength : {true, false}) {
        SCOPED_TRACE(announceLength ? "with a length" : "without a length");
        TestHttpServer server([&](const TestHttpRequest&) {
            return TestHttpReply{.body = content, .announceLength = announceLength, .chunkSize = 16 * 1024,
                                 .chunkDelay = 2ms};
        });
        TempFolder folder;
        const auto target = folder.Path() / "bundle.zip";
        auto record = std::make_shared<Record>();
        client_.Download(server.Url("/asset-bundle-versions/download/7/0/abc"), target, {{"X-Api-Key", "b-1"}},
                         executor_, Completion(record), ProgressOf(record));
        Finish(record);

        const HttpResult& result = *record->result;
        ASSERT_TRUE(result.IsSuccess()) << result.error;
        EXPECT_TRUE(result.body.empty());  // the body went to the file, not to memory
        EXPECT_EQ(result.downloadedBytes, content.size());
        EXPECT_EQ(ReadFile(target), content);
        // Lists the whole folder, so a temporary file left under any name would show.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"bundle.zip"});  // no temporary file left
        EXPECT_EQ(server.Requests().at(0).Header("X-Api-Key"), "b-1");

        ASSERT_GE(record->progress.size(), 2u);
        // Progress may repeat a value but must never go back.
        for (std::size_t i = 1; i < record->progress.size(); ++i) {
            EXPECT_GE(record->progress[i].downloaded, record->progress[i - 1].downloaded);
        }
        EXPECT_EQ(record->progress.back().downloaded, content.size());
        EXPECT_EQ(record->progress.back().downloadTotal, content.size());
        EXPECT_FLOAT_EQ(record->progress.back().DownloadFraction(), 1.0f);
        // The completion comes after the last progress report and runs once.
        EXPECT_EQ(record->events.back(), "complete");
        EXPECT_EQ(std::count(record->events.begin(), record->events.end(), "complete"), 1);
    }
}

// The same slow reply is fetched twice with a total bound of 150 ms: the fetch into memory must
// fail, while the download must outlive the bound because its data keeps arriving.
TEST_F(HttpClientTest, DownloadsAreBoundByStallNotByTotalTime) {
    HttpClientOptions options;
    // Well under the reply's sending time: 8 pieces with 50 ms between them.
    options.timeouts.total = 150ms;  // in-memory requests only
    HttpClient client(options);
    TestHttpServer server([](const TestHttpRequest&) {
        return TestHttpReply{.body = std::string(8 * 100, 'b'), .chunkSize = 100, .chunkDelay = 50ms};  // ~400 ms
    });
    TempFolder folder;
    auto toFile = std::make_shared<Record>();
    auto toMemory = std::make_shared<Record>();
    client.Download(server.Url("/slow"), folder.Path() / "b.zip", {}, executor_, Completion(toFile));
    client.Get(server.Url("/slow"), {}, executor_, Completion(toMemory));
    Finish(toFile);
    Finish(toMemory);
    EXPECT_TRUE(toFile->result->IsSuccess()) << toFile->result->error;
    EXPECT_TRUE(toMemory->result->isNetworkError);
    EXPECT_NE(Lower(toMemory->result->error).find("timeout"), std::string::npos) << toMemory->result->error;
}

// A download that fails must leave an existing target as it was, whether the server answered with
// an error or stopped halfway.
TEST_F(HttpClientTest, FailedDownloadLeavesNoPartialFileAndKeepsTheOldOne) {
    struct Case {
        std::string_view name;
        TestHttpReply reply;
        bool httpError;
    };
    // The second reply announces 100,000 bytes and stops after 50,000, so the failure comes when
    // part of the body has already been written.
    const Case cases[] = {
        {"error status", TestHttpReply{.status = 500, .body = "nope"}, true},
        {"cut short", TestHttpReply{.body = std::string(100'000, 'y'), .stallAfter = 50'000}, false},
    };
    // A folder that does not exist fails before anything is sent.
    {
        TempFolder folder;
        auto record = std::make_shared<Record>();
        // The target's parent folder is missing and is not created: the request ends with "cannot
        // write" and leaves the outer folder empty.
        client_.Download("http://127.0.0.1:1/b", folder.Path() / "missing" / "b.zip", {}, executor_,
                         Completion(record));
        Finish(record);
        EXPECT_TRUE(record->result->isNetworkError);
        EXPECT_NE(record->result->error.find("cannot write"), std::string::npos) << record->result->error;
        EXPECT_TRUE(folder.Names().empty());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server([&c](const TestHttpRequest&) { return c.reply; });
        TempFolder folder;
        const auto target = folder.Path() / "bundle.zip";
        // The temporary stream is closed at the end of this statement, so the old content is on
        // disk before the request starts.
        std::ofstream(target) << "old";
        auto record = std::make_shared<Record>();
        // Goes through Send to set its own limits; the 500 ms total bound is what ends the reply
        // that stops halfway.
        HttpRequest request{.url = server.Url("/b"), .downloadTo = target, .timeouts = HttpTimeouts{2s, 500ms, 0ms}};
        client_.Send(std::move(request), executor_, Completion(record));
        Finish(record);
        const HttpResult& result = *record->result;
        EXPECT_EQ(result.isHttpError, c.httpError);
        EXPECT_EQ(result.isNetworkError, !c.httpError);
        if (c.httpError) {
            EXPECT_EQ(result.body, "nope");  // the error body is kept for the message
        }
        // Holds only if the new data goes elsewhere first and takes the target's place after
        // success.
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"bundle.zip"});
    }
}

TEST_F(HttpClientTest, CancelMidDownloadRunsNoCallbackAndRemovesThePartialFile) {
    TestHttpServer server([](const TestHttpRequest&) {
        // Sends 64 KiB of 256 KiB and then nothing more, so the transfer cannot finish before the
        // test cancels it.
        return TestHttpReply{.body = Bytes(256 * 1024, 3), .stallAfter = 64 * 1024};
    });
    TempFolder folder;
    auto record = std::make_shared<Record>();
    auto handle = client_.Download(server.Url("/b"), folder.Path() / "bundle.zip", {}, executor_, Completion(record),
                                   ProgressOf(record));
    // Reads the progress from the handle instead of the record, so it does not depend on which
    // reports have been drained.
    ASSERT_TRUE(DrainUntil(*executor_, [&] { return handle.Progress().downloaded >= 64 * 1024; }))
        << "the first part never arrived";
    EXPECT_FALSE(folder.Names().empty());  // the partial file is being written

    handle.Cancel();
    // Taken right after the cancel on the only thread that drains, so no callback can slip in
    // between; any later growth means that a report ran after Cancel().
    const std::size_t progressAtCancel = record->progress.size();
    EXPECT_FALSE(handle.IsActive());
    // Cancel() does not wait for the network thread, which removes the partial file a little
    // later, hence a wait instead of a direct check.
    EXPECT_TRUE(DrainUntil(*executor_, [&] { return folder.Names().empty(); })) << "the partial file stayed";
    // Anything the network thread had queued before it saw the cancel drains without effect.
    executor_->Drain();
    EXPECT_EQ(record->completions, 0);
    EXPECT_EQ(record->progress.size(), progressAtCancel);
}

TEST_F(HttpClientTest, CancelFromTheProgressCallbackEndsTheDownload) {
    TestHttpServer server([](const TestHttpRequest&) {
        // 32 pieces of 8 KiB with 2 ms between them, so the first report with data comes long
        // before the end.
        return TestHttpReply{.body = Bytes(256 * 1024, 4), .chunkSize = 8 * 1024, .chunkDelay = 2ms};
    });
    TempFolder folder;
    auto record = std::make_shared<Record>();
    // Declared first because the progress callback refers to it. The assignment is complete before
    // any callback can run, since callbacks run only in the drain below.
    HttpRequestHandle handle;
    handle = client_.Download(server.Url("/b"), folder.Path() / "b.zip", {}, executor_, Completion(record),
                              [&handle, record](const HttpProgress& progress) {
                                  record->progress.push_back(progress);
                                  // Reports without data are passed over, so the cancel falls in
                                  // the middle of the transfer.
                                  if (progress.downloaded > 0) handle.Cancel();
                              });
    ASSERT_TRUE(DrainUntil(*executor_, [&] { return !handle.IsActive() && folder.Names().empty(); }));
    const std::size_t progressAtCancel = record->progress.size();
    executor_->Drain();
    EXPECT_EQ(record->completions, 0);
    EXPECT_EQ(record->progress.size(), progressAtCancel);
}

TEST_F(HttpClientTest, CancelAfterTheReplyArrivedStillRunsNoCallback) {
    TestHttpServer server([](const TestHttpRequest&) { return TestHttpReply{.body = "late"}; });
    auto record = std::make_shared<Record>();
    auto handle = client_.Get(server.Url("/x"), {}, executor_, Completion(record));
    // Waits without draining, so the completion sits in the queue and the cancel comes between its
    // posting and its run.
    ASSERT_TRUE(WaitFor([&] { return executor_->Pending() > 0; })) << "no completion was queued";
    handle.Cancel();
    // Runs the job that was queued before the cancel; it must find the request cancelled and leave
    // the callback alone.
    executor_->Drain();
    EXPECT_EQ(record->completions, 0);
}

// The test thread starts the request and a second thread drains, which makes the draining thread
// distinct from both the caller and the network thread.
TEST_F(HttpClientTest, CompletionRunsOnTheExecutorThreadOnlyWhenDrained) {
    TestHttpServer server([](const TestHttpRequest&) { return TestHttpReply{.body = "ok"}; });
    auto record = std::make_shared<Record>();
    std::thread::id loopThread;
    std::atomic<bool> drained{false};
    // The loop is a thread of its own, as a client's main loop would be.
    std::thread loop([&] {
        loopThread = std::this_thread::get_id();
        // A failed ASSERT only leaves this lambda, so the test learns through "drained" whether
        // the loop got to its end.
        ASSERT_TRUE(WaitFor([&] { return executor_->Pending() > 0; })) << "no completion was queued";
        EXPECT_EQ(record->completions, 0);  // queued, but not run until the owner drains
        executor_->Drain();
        drained = true;
    });
    client_.Get(server.Url("/x"), {}, executor_, Completion(record));
    // After the join the loop thread's writes to loopThread and the record are visible here, so
    // neither needs a lock.
    loop.join();
    ASSERT_TRUE(drained);
    EXPECT_EQ(record->completions, 1);
    EXPECT_EQ(record->thread, loopThread);
    EXPECT_NE(record->thread, std::this_thread::get_id());
}

// InlineExecutor runs a job at once on the thread that posts it, which puts the callback on the
// network thread. Shutting down from there means that the thread is asked to end while it is still
// inside a callback.
TEST_F(HttpClientTest, InlineExecutorRunsCallbacksOnTheNetworkThreadAndMayShutDown) {
    TestHttpServer server([](const TestHttpRequest&) { return TestHttpReply{.body = "ok"}; });
    auto client = std::make_unique<HttpClient>();
    std::atomic<bool> done{false};
    std::atomic<bool> elsewhere{false};
    const auto testThread = std::this_thread::get_id();
    HttpClient* raw = client.get();
    client->Get(server.Url("/x"), {}, std::make_shared<base::InlineExecutor>(), [&](HttpResult result) {
        elsewhere = std::this_thread::get_id() != testThread && result.IsSuccess();
        raw->Shutdown();  // from the network thread itself: must neither deadlock nor crash
        // Set last, so once the wait below succeeds, "elsewhere" is final and Shutdown() has
        // returned.
        done = true;
    });
    ASSERT_TRUE(WaitFor([&] { return done.load(); })) << "the inline completion never ran";
    EXPECT_TRUE(elsewhere);
    // Destroys the client on the test's thread after it has already been shut down from its own
    // callback; this must return as well.
    client.reset();
}

// Catches requests in each state at once: answered but not drained, waiting for an answer, and
// halfway through a download. None of them may run a callback after Shutdown().
TEST_F(HttpClientTest, ShutdownWithRequestsInFlightRunsNoCallback) {
    TestHttpServer server([](const TestHttpRequest& request) {
        if (request.target == "/fast") return TestHttpReply{.body = "done"};
        if (request.target == "/download") return TestHttpReply{.body = Bytes(128 * 1024, 5), .stallAfter = 32 * 1024};
        return TestHttpReply{.neverAnswer = true};
    });
    TempFolder folder;
    auto record = std::make_shared<Record>();
    // One finished but not yet drained...
    client_.Get(server.Url("/fast"), {}, executor_, Completion(record));
    // Waits without draining, so the completion of /fast is still queued when the client shuts
    // down.
    ASSERT_TRUE(WaitFor([&] { return executor_->Pending() > 0; }));
    // ...and several still running.
    for (int i = 0; i < 3; ++i) client_.Get(server.Url("/hang"), {}, executor_, Completion(record), ProgressOf(record));
    client_.PostForm(server.Url("/hang"), {{"Data", "x"}}, {}, executor_, Completion(record));
    auto download =
        client_.Download(server.Url("/download"), folder.Path() / "b.zip", {}, executor_, Completion(record));
    // Six requests are one /fast, three /hang, one form and one download. The download must also
    // have received data, so that there is a partial file to clean up.
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 6 && download.Progress().downloaded > 0; }));

    client_.Shutdown();
    EXPECT_FALSE(download.IsActive());
    // Checked without a wait, unlike after Cancel(): once Shutdown() returns, the transfers have
    // ended and their files are gone.
    EXPECT_TRUE(folder.Names().empty());  // the partial file went with the transfer
    executor_->Drain();
    EXPECT_EQ(record->completions, 0);
    EXPECT_TRUE(record->progress.empty());

    // Refused afterwards, still without a callback; shutting down again is harmless.
    const auto late = client_.Get(server.Url("/fast"), {}, executor_, Completion(record));
    EXPECT_FALSE(late.IsActive());
    client_.Shutdown();
    executor_->Drain();
    EXPECT_EQ(record->completions, 0);
}

TEST_F(HttpClientTest, RequestsFromManyThreadsEachCompleteOnceUnlessCancelled) {
    TestHttpServer server([](const TestHttpRequest& request) {
        // Some replies come slowly, so some cancels land mid-transfer and some after the reply.
        const bool slow = request.target.ends_with("0") || request.target.ends_with("3");
        // A slow reply of about 4,100 bytes goes out in 9 pieces with 2 ms between them, while a
        // chunk size of 0 with no delay sends it without such pauses.
        return TestHttpReply{.body = request.target + std::string(4096, '.'), .chunkSize = slow ? 512u : 0u,
                             .chunkDelay = slow ? 2ms : 0ms};
    });
    struct Started {
        HttpRequestHandle handle;
        std::shared_ptr<Record> record;
        std::string target;
    };
    // Guards "started", which four threads append to while this thread walks it. The records need
    // no lock, as callbacks run only on this thread.
    std::mutex mutex;
    std::vector<Started> started;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Numbers the requests from 0 to 99 without overlap (thread 3, round 24 gives
                // /r99), so each body can be matched to its request.
                const std::string target = "/r" + std::to_string(t * kPerThread + i);
                auto record = std::make_shared<Record>();
                auto handle = client_.Get(server.Url(target), {}, executor_, Completion(record), ProgressOf(record));
                std::lock_guard lock(mutex);
                started.push_back({handle, record, target});
            }
        });
    }
    // This thread is the loop: it drains and cancels every other request at once, so a cancel
    // and a completion never race and the count of each request is exact.
    std::vector<bool> cancelledFirst(kThreads * kPerThread, false);
    std::size_t seen = 0;
    // DrainUntil calls this after each drain on the same thread, so no completion can run between
    // reading a record and cancelling its request.
    const bool allDone = DrainUntil(*executor_, [&] {
        std::lock_guard lock(mutex);
        // "seen" lives outside the lambda, so each entry is judged once, in the first round after
        // it was added.
        for (; seen < started.size(); ++seen) {
            if (seen % 2 == 1) {
                // Noted before the cancel: a request whose completion already ran must still show
                // exactly one, and only one cancelled ahead of it must show none.
                cancelledFirst[seen] = started[seen].record->completions == 0;
                started[seen].handle.Cancel();
            }
        }
        // Until all 100 requests are listed, a short list of finished ones must not pass for the
        // end.
        if (started.size() < cancelledFirst.size()) return false;
        return std::all_of(started.begin(), started.end(), [](const Started& s) { return !s.handle.IsActive(); });
    });
    // Joined before the assertion below, because returning with a thread still joinable would end
    // the whole program.
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(allDone) << "some requests never finished";
    // Runs whatever is still queued, so a completion that wrongly follows a cancel is counted
    // before the checks.
    executor_->Drain();
    for (std::size_t i = 0; i < started.size(); ++i) {
        SCOPED_TRACE(started[i].target);
        const Record& record = *started[i].record;
        if (cancelledFirst[i]) {
            EXPECT_EQ(record.completions, 0);
        } else {
            ASSERT_EQ(record.completions, 1);
            EXPECT_TRUE(record.result->IsSuccess()) << record.result->error;
            // The body starts with the target that was asked for, which shows that replies were
            // not mixed up between requests.
            EXPECT_EQ(record.result->body.substr(0, started[i].target.size()), started[i].target);
        }
    }
}

TEST_F(HttpClientTest, UploadProgressReachesTheBodySize) {
    TestHttpServer server([](const TestHttpRequest&) { return TestHttpReply{.body = "ok"}; });
    auto record = std::make_shared<Record>();
    // Most of the random bytes grow to three characters when escaped, so the upload is larger than
    // 512 KiB; the sizes below are therefore compared with the body the server received.
    client_.PostForm(server.Url("/api/users/reportbug"), {{"Data", Bytes(512 * 1024, 9)}}, {}, executor_,
                     Completion(record), ProgressOf(record));
    Finish(record);
    ASSERT_TRUE(record->result->IsSuccess()) << record->result->error;
    const std::size_t sent = server.Requests().at(0).body.size();
    ASSERT_FALSE(record->progress.empty());
    EXPECT_EQ(record->progress.back().uploaded, sent);
    EXPECT_EQ(record->progress.back().uploadTotal, sent);
    EXPECT_EQ(record->result->uploadedBytes, sent);
}

// A line break in a value would end the header line and start another header of the caller's
// making. The request is refused before it is sent, and the refusal still comes through the
// completion.
TEST_F(HttpClientTest, HeaderWithALineBreakIsRefusedUnsent) {
    TestHttpServer server([](const TestHttpRequest&) { return TestHttpReply{}; });
    base::LogCapture capture;
    auto record = std::make_shared<Record>();
    client_.Get(server.Url("/x"), {{"APIKEY", "k\r\nX-Injected: 1"}}, executor_, Completion(record));
    Finish(record);
    EXPECT_TRUE(record->result->isNetworkError);
    EXPECT_NE(record->result->error.find("line break"), std::string::npos) << record->result->error;
    // The server is there only to prove that no request reached it.
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_FALSE(capture.Contains("X-Injected"));  // the secret header's value is not logged either
}

// The client follows the redirect, and the headers of the first response must not mix with those
// of the last: Location belongs to the 302 and has to be gone.
TEST_F(HttpClientTest, ResponseHeadersAreThoseOfTheFinalResponse) {
    TestHttpServer server([](const TestHttpRequest& request) {
        if (request.target == "/old") return TestHttpReply{.status = 302, .headers = {{"Location", "/new"}}};
        return TestHttpReply{.headers = {{"X-Final", "1"}}, .body = "moved"};
    });
    auto record = std::make_shared<Record>();
    client_.Get(server.Url("/old"), {}, executor_, Completion(record));
    Finish(record);
    const HttpResult& result = *record->result;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "moved");
    EXPECT_EQ(result.Header("X-Final"), "1");
    EXPECT_FALSE(result.Header("Location").has_value());
}

TEST_F(HttpClientTest, BodyOverTheLimitIsANetworkError) {
    HttpClientOptions options;
    // The reply of 5000 bytes goes over this limit, so the request fails with a message that
    // states the limit, even though the server answered normally.
    options.maxBodyBytes = 1000;
    HttpClient small(options);
    TestHttpServer server([](const TestHttpRequest&) { return TestHttpReply{.body = std::string(5000, 'z')}; });
    auto record = std::make_shared<Record>();
    small.Get(server.Url("/big"), {}, executor_, Completion(record));
    Finish(record);
    EXPECT_TRUE(record->result->isNetworkError);
    EXPECT_NE(record->result->error.find("exceeds 1000 bytes"), std::string::npos) << record->result->error;
}

// Sends one successful and one failing request, since both kinds of log line could give the keys
// away.
TEST_F(HttpClientTest, LogLinesNameTheRequestButNeverTheKeys) {
    TestHttpServer server([](const TestHttpRequest& request) {
        return TestHttpReply{.status = request.target == "/fail" ? 500u : 200u};
    });
    base::LogCapture capture;  // completions log on the draining thread: this one
    for (const char* path : {"/ok", "/fail"}) {
        auto record = std::make_shared<Record>();
        client_.PostForm(server.Url(path), {{"Data", "x"}}, {{"APIKEY", "s3cret-web"}, {"X-Api-Key", "s3cret-store"}},
                         executor_, Completion(record));
        Finish(record);
    }
    EXPECT_TRUE(capture.Contains("POST " + server.Url("/ok")));
    // An error status is logged as a warning, with the same status line that the result carries in
    // "error".
    EXPECT_TRUE(capture.Contains("HTTP/1.1 500 Internal Server Error", base::LogLevel::Warning));
    EXPECT_TRUE(capture.Contains("APIKEY: ***"));
    // Checks every captured line, not just the expected ones, so a key in some additional message
    // fails the test as well.
    for (const auto& line : capture.Lines()) {
        EXPECT_EQ(line.context, "net.http");
        EXPECT_EQ(line.text.find("s3cret"), std::string::npos) << line.text;
    }
}

// Needs no fixture client, as each case builds one with its own certificate setting; one server
// with a self-signed identity serves both.
TEST(HttpsClient, VerifiesTheServerAgainstTheTrustedCertificates) {
    const auto identity = test::TestTlsIdentity::GenerateSelfSigned();
    TestHttpServer server([](const TestHttpRequest&) { return TestHttpReply{.body = "secure"}; }, identity);
    TempFolder folder;
    const auto caFile = folder.Path() / "ca.pem";
    // The temporary stream is closed at the end of this statement, so the certificate is complete
    // on disk before a client reads it.
    std::ofstream(caFile) << identity.certificatePem;
    auto executor = std::make_shared<base::QueueExecutor>();

    struct Case {
        std::string_view name;
        std::filesystem::path caBundle;
        bool trusted;
    };
    const Case cases[] = {
        {"our CA trusted", caFile, true},
        {"system CAs only", {}, false},  // a self-signed server is refused by default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClientOptions options;
        options.caBundle = c.caBundle;
        HttpClient client(options);
        auto record = std::make_shared<Record>();
        client.Get(server.Url("/x"), {}, executor, Completion(record));
        ASSERT_TRUE(DrainUntil(*executor, [&] { return record->completions > 0; }));
        const HttpResult& result = *record->result;
        if (c.trusted) {
            EXPECT_TRUE(result.IsSuccess()) << result.error;
            EXPECT_EQ(result.body, "secure");
        } else {
            EXPECT_TRUE(result.isNetworkError);
            // The message has to mention the certificate, which separates a refused identity from
            // a connection that failed for another reason.
            EXPECT_NE(Lower(result.error).find("certificate"), std::string::npos) << result.error;
        }
    }
}

}  // namespace
}  // namespace net
