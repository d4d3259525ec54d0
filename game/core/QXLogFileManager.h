#pragma once

#include <base/Log.h>
#include <engine/core/Component.h>
#include <engine/platform/Files.h>
#include <engine/core/Routine.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <span>
#include <thread>

namespace engine {
class Archive;
}

namespace game {

/// The rotating log file of the game. While it is the logger's handler, every message and
/// exception logged on this client's thread (and, marshalled through its dispatcher, on the
/// threads working for it) is stamped with the local time and appended, one text at a time and
/// off the main loop, to "QXLogFile_0.txt" in the data folder. Past `maxLogFileSizeInByte` the
/// file is moved to "OLD_" + its name after the drain that made it so. One per client; a later
/// copy destroys its object. Secrets are redacted before a text is queued.
class QXLogFileManager final : public engine::Component {
public:
    /// The logger's numbering of log types.
    enum class LogType : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

    using LogHandler = base::LogSink;

    /// The live instance of this client, or empty.
    [[nodiscard]] static engine::Ref<QXLogFileManager> Instance();

    bool enableLogInLogcat = false;
    bool createLogFile = true;
    std::int64_t maxLogFileSizeInByte = 2'097'152;
    bool isWriteLogTypeLog = true;
    bool isWriteErrorTypeLog = true;
    bool isWriteExceptionTypeLog = true;
    bool isWriteAssertTypeLog = false;
    bool isWriteWarningTypeLog = false;
    std::string logfileName = "QXLogFile_0.txt";
    bool fileInUse = false;
    LogHandler defaultLogHandler;
    std::deque<std::string> pendingLogs;
    bool isWritingRoutineRunning = false;
    engine::RoutineHandle writingRoutine;

    [[nodiscard]] static std::filesystem::path LogFileFolder();
    [[nodiscard]] std::filesystem::path LogfilePath() const;
    [[nodiscard]] std::filesystem::path OldLogfilePath() const;

    /// The handler interface: a message of a type (already formatted) and an exception's full text.
    void LogFormat(LogType type, std::string_view context, std::string_view text);
    void LogException(std::string_view exceptionText, std::string_view context);

    void ResetLogFileManager(int windowIndex);
    void SetupLogActions();
    void WriteToLogFile(std::string message);
    void WriteToLogFileWithTime(std::string_view message);
    void WriteToLogFileWithDateTime(std::string_view message);
    [[nodiscard]] bool IsAllowedWriteLogType(LogType type) const;

    /// The newest log (tail of the old file, then the current file) as standard Base64; ""
    /// without a current file; a read error is answered, not thrown.
    [[nodiscard]] engine::FileResult<std::string> GenerateLogFileBase64Sync() const;
    [[nodiscard]] engine::FileResult<std::string> GenerateLogFileBase64Sync(std::int64_t sizeLimit) const;
    /// Writes the newest log into `destination` at once (no file without a current log).
    engine::FileStatus GenerateLogFileSync(const std::filesystem::path& destination) const;
    engine::FileStatus GenerateLogFileSync(const std::filesystem::path& destination, std::int64_t sizeLimit) const;
    /// Copies the newest log into `destination` in chunks across frames; `progress` gets 0..1,
    /// `completion` runs once at the end (0.1 s of real time after the copy). Either may be empty.
    engine::RoutineHandle GenerateLogFile(std::filesystem::path destination, std::function<void(float)> progress,
                                          std::function<void()> completion);
    engine::RoutineHandle GenerateLogFile(std::filesystem::path destination, std::function<void(float)> progress,
                                          std::function<void()> completion, std::int64_t sizeLimit);

    /// Reads the last min(size, length) bytes of `path` into `buffer` from `offset` on (which
    /// must have room); answers the count read.
    static engine::FileResult<std::size_t> ReadByteDataFromFile(const std::filesystem::path& path, std::size_t size,
                                                                std::span<std::uint8_t> buffer, std::size_t offset);

    /// The switches content may set on the component's object.
    void Serialize(engine::Archive& archive);

    /// The size of one chunk of the chunked export.
    static constexpr std::size_t kChunkSize = 100'000;
    /// The chunked export takes the old file only when more room than this is left.
    static constexpr std::int64_t kChunkedOldFileMinRoom = 2000;

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    struct Window {
        std::int64_t oldBytes = 0;  // taken from the end of the old file
        std::int64_t currentBytes = 0;
        bool hasCurrent = false;
        bool hasOld = false;
    };
    [[nodiscard]] Window ExportWindow(std::int64_t sizeLimit, std::int64_t minOldRoom) const;
    [[nodiscard]] engine::FileResult<engine::Bytes> ReadWindow(std::int64_t sizeLimit) const;

    static void HandleOnMainLoop(const base::LogLine& line);
    void HandleLine(const base::LogLine& line);
    void InstallHandler();
    void StopWritingRoutine();
    engine::Routine WritingRoutine();
    engine::Routine ExportRoutine(std::filesystem::path destination, std::function<void(float)> progress,
                                  std::function<void()> completion, std::int64_t sizeLimit);
    engine::Routine CopyTail(std::filesystem::path source, std::shared_ptr<engine::File> destination,
                             std::int64_t dataSize, std::function<void(float)> progress, float start, float end);

    void PassToDefault(base::LogLevel level, std::string_view context, std::string_view text) const;
    void NoteFailure(std::string_view what) const;

    bool passThrough_ = false;  // the pair of handler functions SetupLogActions chose
    std::shared_ptr<base::Executor> executor_;
    std::thread::id mainThread_;
    bool writerHoldsFile_ = false;
    bool installed_ = false;
    bool kept_ = false;  // we hold a previous handler to put back
};

}  // namespace game
