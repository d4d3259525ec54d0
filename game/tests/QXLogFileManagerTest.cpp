/*
 * Runs a log file manager inside a client whose wall clock, time zone and culture are fixed, so
 * the text it writes can be compared byte for byte. Each test runs on a thread of its own, builds
 * a LogClient, logs through base::Log and then calls Drain, because texts are queued and appended
 * over later frames. Only after that are the files read. The tests cover the written format,
 * pass-through to the previous log handler, rotation into the old file, and the three exports that
 * join the end of the old file to the current one. The writer and the chunked export take turns on
 * the files through the manager's fileInUse flag.
 */
#include <game/core/QXLogFileManager.h>

#include <base/Base64.h>
#include <base/Clock.h>
#include <base/Culture.h>
#include <base/Log.h>
#include <base/TimeZone.h>
#include <engine/platform/App.h>
#include <engine/core/Client.h>
#include <engine/platform/Files.h>
#include <engine/core/SceneObject.h>

#include "TestClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using game::QXLogFileManager;
using engine::Files;
using engine::Ref;
namespace gt = game::test;

namespace {

// Equals 2 x 1024 x 1024 bytes. It is both the size the current file may reach without rotating
// and the largest window an export returns.
constexpr std::int64_t kLimit = 2'097'152;

// 14:05:09.042 on 4 March 2026, read in UTC.
base::UtcTime FixedNow() { return base::TimeZone::Utc().ToUtc(*base::MakeLocalTime(2026, 3, 4, 14, 5, 9, 42)); }

std::string ReadText(const std::filesystem::path& path) {
    engine::FileResult<std::string> text = Files::ReadAllText(path);
    return text.value;
}

/// One client with a fixed clock, zone and culture, a data folder, and a manager on an
/// object of its own (switches set before it is created).
class LogClient final {
public:
    // The members are built first, so the clock, zone and culture are in force before the client
    // and the manager exist. App::Start then gets the temporary data folder, and the manager is
    // created last, after the folder is set.
    explicit LogClient(const std::function<void(QXLogFileManager&)>& configure = {})
        : clock_(std::make_shared<base::ManualWallClock>(FixedNow())),
          wallClock_(clock_),
          zone_(base::TimeZone::Utc()),
          culture_(base::Culture::Find("en-US")) {
        engine::AppOptions options;
        options.dataFolder = data_.Path();
        EXPECT_TRUE(engine::App::Start(options).Ok());
        manager = Create(configure);
    }
    // File work still under way must end before the members go, since it may use the data folder.
    ~LogClient() {
        Files::WaitForPendingOperations();
    }
    LogClient(const LogClient&) = delete;
    LogClient& operator=(const LogClient&) = delete;

    // The object stays inactive while the component is added and configured, so the manager first
    // becomes active with its switches already set. A test may call this again to get a second
    // manager beside the first.
    Ref<QXLogFileManager> Create(const std::function<void(QXLogFileManager&)>& configure) {
        Ref<engine::SceneObject> object = engine::SceneObject::Create("QXLogFileManager");
        object->SetActive(false);
        Ref<QXLogFileManager> made = object->AddComponent<QXLogFileManager>();
        if (configure) configure(*made);
        object->SetActive(true);
        return made;
    }

    /// Frames until the writer has appended everything queued (bounded).
    void Drain() {
        // Each pass finishes the file work in flight, then gives the client a frame in which the
        // routine can act on the result. The flag is read only after a frame, so at least one
        // always runs. The frames do not move the manual wall clock, which is why times in the
        // expected texts stay the same.
        for (int frame = 0; frame < 10'000; ++frame) {
            Files::WaitForPendingOperations();
            client.Advance(0.01);
            if (!manager->isWritingRoutineRunning) return;
        }
        ADD_FAILURE() << "the log writer did not finish within 10000 frames";
    }
    // Runs a fixed number of frames without looking at the writer's flag, for tests where the
    // writer is held back or an export is running.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            Files::WaitForPendingOperations();
            client.Advance(0.01);
        }
    }

    [[nodiscard]] std::filesystem::path Current() const { return data_.Path() / "QXLogFile_0.txt"; }
    [[nodiscard]] std::filesystem::path Old() const { return data_.Path() / "OLD_QXLogFile_0.txt"; }
    [[nodiscard]] const gt::TempFolder& Data() const { return data_; }
    base::ManualWallClock& Clock() { return *clock_; }

    // The order of these members matters, as they are destroyed in reverse: the manager reference
    // and the client go first, then the scoped culture, zone and clock, and the folder last.
    // clock_ must also stay ahead of wallClock_, which is built from it.
    gt::TempFolder data_;
    std::shared_ptr<base::ManualWallClock> clock_;
    base::ScopedWallClock wallClock_;
    base::ScopedTimeZone zone_;
    base::ScopedCulture culture_;
    engine::Client client;
    Ref<QXLogFileManager> manager;
};

// The fixed time 14:05:09.042 appears on the 12-hour clock as 02_05_09_042 PM, after the date as
// month, day and year.
const std::string kStartMarkerLine =
    "\n03_04_2026 02_05_09_042 PM\n\n\n---------------- Log File Started ----------------\n\n";

// The log sink is set per thread, as the worker test below shows, so a fresh thread keeps one
// test's sink away from the next. The join makes the call synchronous, so bodies may capture
// locals by reference.
void OnOwnThread(const std::function<void()>& body) {
    std::thread thread(body);
    thread.join();
}

TEST(QXLogFileManager, WritesTheGoldenFileForAFixedClockAndCulture) {
    OnOwnThread([] {
        LogClient log;
        base::Log::Info("test", "Socket closed");
        // Moves the clock from 14:05:09.042 to 14:05:10.292.
        log.Clock().Advance(std::chrono::milliseconds(1'250));
        base::Log::Warning("test", "not written by default");
        base::Log::Assert("test", "not written either");
        base::Log::Error("net.socket", "[Socket] Server Emit LOGIN : 401");
        // Ten more hours lead to 00:05:10.292 on 5 March, past midnight and into the AM half of
        // the clock.
        log.Clock().Advance(std::chrono::hours(10));
        base::Log::Exception("engine.routine", "std::runtime_error: bad data\n  at HomeScene::OnStart()");
        log.Drain();
        const std::string golden = ReadText(std::string(SF_SOURCE_DIR) + "/game/tests/golden/QXLogFile_0.txt");
        // Guards the comparison below: two failed reads must not pass as equal texts.
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(ReadText(log.Current()), golden);
        EXPECT_FALSE(Files::Exists(log.Old()));
    });
}

TEST(QXLogFileManager, PassesCallsToThePreviousHandlerOnlyWhenAsked) {
    for (const bool passThrough : {false, true}) {
        SCOPED_TRACE(passThrough ? "pass-through on" : "pass-through off");
        OnOwnThread([passThrough] {
            // Must exist before LogClient, so that the manager finds it as the previous handler
            // when it takes over.
            base::LogCapture capture;  // stands for the platform's system log
            LogClient log([passThrough](QXLogFileManager& m) { m.enableLogInLogcat = passThrough; });
            base::Log::Info("test", "hello");
            base::Log::Warning("test", "careful");  // not in the file, yet passed on
            log.Drain();
            EXPECT_EQ(capture.Contains("hello"), passThrough);
            EXPECT_EQ(capture.Contains("careful", base::LogLevel::Warning), passThrough);
            // The file gets the text in both passes; the switch adds a second receiver and does
            // not redirect.
            EXPECT_NE(ReadText(log.Current()).find("PM : hello\n"), std::string::npos);
        });
    }
}

TEST(QXLogFileManager, WithoutTheFileSwitchStillWritesTheStartMarker) {
    OnOwnThread([] {
        base::LogCapture capture;
        LogClient log([](QXLogFileManager& m) { m.createLogFile = false; });
        base::Log::Info("test", "goes nowhere: the logger is off without pass-through");
        log.Drain();
        // Comparing the whole file, not searching it, proves that nothing followed the marker.
        EXPECT_EQ(ReadText(log.Current()), kStartMarkerLine);
        EXPECT_FALSE(capture.Contains("goes nowhere"));
    });
}

TEST(QXLogFileManager, RotatesOnlyPastTheLimitAtTheEndOfADrain) {
    OnOwnThread([] {
        LogClient log;
        log.Drain();
        // A logged text adds its time line around it: "\n02_05_09_042 PM : " and "\n".
        constexpr std::int64_t kLineOverhead = 20;
        const auto filled = static_cast<std::int64_t>(Files::Length(log.Current()).value);
        // Fills the file to exactly the limit. If it holds just the 82-byte start marker, that
        // takes 2,097,152 - 82 - 20 = 2,097,050 dots.
        base::Log::Info("test", std::string(static_cast<std::size_t>(kLimit - filled - kLineOverhead), '.'));
        log.Drain();
        // Reaching the limit exactly does not rotate; the size has to exceed it.
        EXPECT_EQ(static_cast<std::int64_t>(Files::Length(log.Current()).value), kLimit);
        EXPECT_FALSE(Files::Exists(log.Old()));

        // One byte more: rotated at the end of that drain; the marker waits for the next text.
        base::Log::Info("test", "x");
        log.Drain();
        // The text that crosses the limit still goes into the file being closed: 20 bytes of time
        // line plus the "x" give 2,097,173 bytes.
        EXPECT_EQ(static_cast<std::int64_t>(Files::Length(log.Old()).value), kLimit + kLineOverhead + 1);
        EXPECT_FALSE(Files::Exists(log.Current()));
        // The one entry left is the new start marker. A drain can therefore end with the queue not
        // empty, and the current file is missing until another text is logged.
        ASSERT_EQ(log.manager->pendingLogs.size(), 1U);

        base::Log::Info("test", "after");
        log.Drain();
        // The queued marker is written ahead of the text that woke the writer. Here it has no
        // blank lines around it, unlike the marker of a fresh start.
        EXPECT_EQ(ReadText(log.Current()),
                  "\n03_04_2026 02_05_09_042 PM\n---------------- Log File Started ----------------"
                  "\n02_05_09_042 PM : after\n");
    });
}

// Old and current files of given sizes, each byte telling which file and where it came from.
void WriteLogFiles(const LogClient& log, std::size_t oldSize, std::size_t currentSize) {
    engine::Bytes old(oldSize);
    // Lower-case letters repeat every 13 bytes here and capitals every 7 below, so a window
    // shifted by one byte no longer matches.
    for (std::size_t i = 0; i < oldSize; ++i) old[i] = static_cast<std::uint8_t>('a' + i % 13);
    engine::Bytes current(currentSize);
    for (std::size_t i = 0; i < currentSize; ++i) current[i] = static_cast<std::uint8_t>('A' + i % 7);
    // These writes bypass the manager, so callers drain first; otherwise the writer could still
    // append to the current file.
    ASSERT_TRUE(Files::WriteAllBytes(log.Old(), old).Ok());
    ASSERT_TRUE(Files::WriteAllBytes(log.Current(), current).Ok());
}

// Builds the answer an export should give: the last oldBytes bytes of the old file, then the whole
// current file.
engine::Bytes ExpectedWindow(const LogClient& log, std::size_t oldBytes) {
    engine::Bytes old = Files::ReadLastBytes(log.Old(), oldBytes).value;
    // With zero bytes wanted, the result must not depend on what ReadLastBytes returns for a count
    // of 0.
    if (oldBytes == 0) old.clear();
    const engine::Bytes current = Files::ReadAllBytes(log.Current()).value;
    old.insert(old.end(), current.begin(), current.end());
    return old;
}

// Runs the chunked export to `destination` and answers the progress values it reported.
std::vector<float> ChunkedExport(LogClient& log, const std::filesystem::path& destination, int* completions) {
    std::vector<float> progress;
    log.manager->GenerateLogFile(
        destination, [&progress](float value) { progress.push_back(value); }, [completions] { ++*completions; });
    // The export advances with the frames. Running out of the 2000 frames is not reported here, so
    // callers check the completion count.
    for (int frame = 0; frame < 2000 && *completions == 0; ++frame) log.Frames(1);
    return progress;
}

TEST(QXLogFileManager, ExportsTheNewestWindowOfBothFiles) {
    OnOwnThread([] {
        LogClient log;
        log.Drain();
        WriteLogFiles(log, 3'000'000, 1'500'000);
        // The current file is taken whole and the old one fills the rest: 2,097,152 - 1,500,000 =
        // 597,152 bytes.
        const engine::Bytes expected = ExpectedWindow(log, 597'152);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(kLimit));

        const engine::FileResult<std::string> base64 = log.manager->GenerateLogFileBase64Sync();
        ASSERT_TRUE(base64.Ok()) << base64.error;
        EXPECT_EQ(base64.value, base::Base64Encode(expected));

        const std::filesystem::path now = log.Data() / "now.txt";
        ASSERT_TRUE(log.manager->GenerateLogFileSync(now).Ok());
        EXPECT_EQ(Files::ReadAllBytes(now).value, expected);

        int completions = 0;
        const std::filesystem::path chunked = log.Data() / "chunked.txt";
        const std::vector<float> progress = ChunkedExport(log, chunked, &completions);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(Files::ReadAllBytes(chunked).value, expected);
        // At least one value between the first 0 and the last 1 must be reported. Equal neighbours
        // are allowed below, falling ones are not.
        ASSERT_GE(progress.size(), 3U);
        EXPECT_FLOAT_EQ(progress.front(), 0.0F);
        EXPECT_FLOAT_EQ(progress.back(), 1.0F);
        for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
    });
}

TEST(QXLogFileManager, ChunkedExportLeavesOutTheOldFileWithLittleRoom) {
    OnOwnThread([] {
        LogClient log;
        log.Drain();
        WriteLogFiles(log, 3'000'000, 2'096'000);
        // 1,152 bytes of room: the Base64 export takes them, the chunked one does not.
        EXPECT_EQ(log.manager->GenerateLogFileBase64Sync().value, base::Base64Encode(ExpectedWindow(log, 1'152)));
        int completions = 0;
        const std::filesystem::path chunked = log.Data() / "chunked.txt";
        (void)ChunkedExport(log, chunked, &completions);
        EXPECT_EQ(completions, 1);
        // The whole old file is dropped, not just cut short, so this export is 2,096,000 bytes and
        // stays below the limit.
        EXPECT_EQ(Files::ReadAllBytes(chunked).value, ExpectedWindow(log, 0));
    });
}

TEST(QXLogFileManager, ExportsWithoutACurrentFile) {
    OnOwnThread([] {
        LogClient log;
        log.Drain();
        ASSERT_TRUE(Files::Delete(log.Current()).Ok());
        // With neither file present the three exports differ: this one answers an empty text, the
        // direct one succeeds without creating a file, and the chunked one leaves an empty file.
        EXPECT_EQ(log.manager->GenerateLogFileBase64Sync().value, "");
        const std::filesystem::path now = log.Data() / "now.txt";
        EXPECT_TRUE(log.manager->GenerateLogFileSync(now).Ok());
        EXPECT_FALSE(Files::Exists(now));
        int completions = 0;
        const std::filesystem::path chunked = log.Data() / "chunked.txt";
        (void)ChunkedExport(log, chunked, &completions);
        // Completion is reported even when there is nothing to copy, so a caller waiting for it is
        // released.
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(Files::Exists(chunked));
        EXPECT_EQ(Files::Length(chunked).value, 0U);
    });
}

TEST(QXLogFileManager, ChunkedExportWaitsForTheDrainAndTextsWaitForTheExport) {
    OnOwnThread([] {
        LogClient log;
        log.Drain();
        base::Log::Info("test", "before the export");  // the writer now holds the files
        ASSERT_TRUE(log.manager->fileInUse);
        int completions = 0;
        std::vector<float> progress;
        const std::filesystem::path chunked = log.Data() / "chunked.txt";
        // Requested while the writer holds the files, so the export has to wait its turn. The
        // empty progress callback is accepted.
        log.manager->GenerateLogFile(chunked, {}, [&completions] { ++completions; });
        bool loggedDuring = false;
        for (int frame = 0; frame < 2000 && completions == 0; ++frame) {
            log.Frames(1);
            // Files in use with no writer running means that the export holds them, which is the
            // moment to log.
            if (!loggedDuring && log.manager->fileInUse && !log.manager->isWritingRoutineRunning) {
                base::Log::Info("test", "during the export");
                loggedDuring = true;
            }
        }
        // Without this, the check that the text is absent from the export would pass even if it
        // had never been logged.
        ASSERT_TRUE(loggedDuring);
        EXPECT_EQ(completions, 1);
        const std::string exported = ReadText(chunked);
        EXPECT_NE(exported.find("before the export"), std::string::npos);
        EXPECT_EQ(exported.find("during the export"), std::string::npos);
        base::Log::Info("test", "later");
        log.Drain();
        const std::string file = ReadText(log.Current());
        // The waiting text keeps its place ahead of newer ones. If it were lost, find would give
        // npos, the largest value, and the comparison would fail.
        EXPECT_LT(file.find("during the export"), file.find("later"));
    });
}

TEST(QXLogFileManager, QueuesWhileDisabledAndWritesOnceEnabledAgain) {
    OnOwnThread([] {
        LogClient log;
        log.Drain();
        const std::string before = ReadText(log.Current());
        // Disabling stops the writing but not the collecting: texts still reach the queue.
        log.manager->SetEnabled(false);
        base::Log::Info("test", "first");
        base::Log::Info("test", "second");
        log.Frames(5);
        EXPECT_EQ(log.manager->pendingLogs.size(), 2U);
        EXPECT_EQ(ReadText(log.Current()), before);
        log.manager->SetEnabled(true);
        base::Log::Info("test", "third");
        log.Drain();
        // Queued texts come out in the order they were logged. Each brings its own leading and
        // trailing newline, hence the blank line between two of them.
        EXPECT_EQ(ReadText(log.Current()), before + "\n02_05_09_042 PM : first\n\n02_05_09_042 PM : second\n"
                                                    "\n02_05_09_042 PM : third\n");
    });
}

TEST(QXLogFileManager, TakesLinesFromThreadsWorkingForTheClient) {
    OnOwnThread([] {
        LogClient log;
        // The capture is evaluated on the client's thread, before the worker starts, so it picks
        // up the client's sink. The worker then installs that sink for itself.
        std::thread worker([sink = base::Log::CurrentSink()] {
            base::ScopedLogSink scope(sink);
            base::Log::Info("net.http", "from a worker");
        });
        worker.join();
        // Drain returns after its first frame if the writer is not running, so these frames give
        // the worker's line time to be taken in.
        log.Frames(2);
        log.Drain();
        EXPECT_NE(ReadText(log.Current()).find("PM : from a worker\n"), std::string::npos);
    });
}

TEST(QXLogFileManager, KeepsTheFirstInstanceAndRestoresTheHandlerWhenDestroyed) {
    OnOwnThread([] {
        base::LogCapture capture;
        {
            LogClient log;
            const Ref<QXLogFileManager> second = log.Create({});
            log.Frames(1);
            // The later instance gives way: after one frame its object is gone, and Instance still
            // answers the first manager.
            EXPECT_FALSE(second->Owner());
            EXPECT_EQ(QXLogFileManager::Instance(), log.manager);
            base::Log::Info("test", "password=hunter2 in a line");
            log.Drain();
            const std::string file = ReadText(log.Current());
            // The value after "password=" must not reach the file.
            EXPECT_EQ(file.find("hunter2"), std::string::npos);
            // Destroys the manager while the client is still alive, so the handler's return is the
            // manager's own doing and not an effect of the client shutting down.
            engine::DestroyNow(log.manager->Owner());
            EXPECT_FALSE(QXLogFileManager::Instance());
            base::Log::Info("test", "back to the system log");
        }
        EXPECT_TRUE(capture.Contains("back to the system log"));
    });
}

}  // namespace
