/*
 * Takes over the thread's log sink and copies log lines into a text file, passing them on to the
 * earlier sink when that is switched on. A line goes through HandleOnMainLoop, is filtered by
 * type, stamped with the time and put on pendingLogs. A writing routine appends the queue to the
 * file and rotates the file once it has grown too large. Exports put the tail of the old file in
 * front of the current one, either at once or in chunks as a routine. The writing and exporting
 * routines take turns through fileInUse.
 */
#include <game/core/QXLogFileManager.h>

#include <base/Base64.h>
#include <base/Clock.h>
#include <base/Format.h>
#include <engine/platform/App.h>
#include <engine/content/Archive.h>
#include <engine/core/Client.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/core/SceneObject.h>

#include <algorithm>
#include <utility>

namespace game {
namespace {

// Thread-local, so another thread does not see the manager through it; that is why the sink posts
// lines from other threads to the executor.
thread_local engine::Ref<QXLogFileManager> instance;
// Set while a line is being handled, so a line logged from inside the handler (a failing
// default handler, say) goes to the system log instead of queueing forever.
thread_local bool handling = false;

// {0} takes the local time and {1} the message.
constexpr std::string_view kTimeFormat = "\n{0:hh_mm_ss_fff tt} : {1}\n";
constexpr std::string_view kDateTimeFormat = "\n{0:MM_dd_yyyy hh_mm_ss_fff tt}\n{1}";
constexpr std::string_view kStartMarker = "\n\n---------------- Log File Started ----------------\n\n";
constexpr std::string_view kRotationMarker = "---------------- Log File Started ----------------";

}  // namespace

engine::Ref<QXLogFileManager> QXLogFileManager::Instance() { return instance; }

std::filesystem::path QXLogFileManager::LogFileFolder() { return engine::App::DataFolder(); }
std::filesystem::path QXLogFileManager::LogfilePath() const { return LogFileFolder() / logfileName; }
// One earlier file is kept per log name: QXLogFile_0.txt is rotated to OLD_QXLogFile_0.txt.
std::filesystem::path QXLogFileManager::OldLogfilePath() const { return LogFileFolder() / ("OLD_" + logfileName); }

void QXLogFileManager::OnCreate() {
    // The first manager wins; a later one destroys its object before it has touched the sink.
    if (instance && instance.Get() != this) {
        engine::Destroy(Owner());
        return;
    }
    instance = engine::Ref<QXLogFileManager>(this);
    engine::KeepAcrossScenes(Owner());
    // Must be read before ResetLogFileManager installs the new sink, or the fallback would be this
    // manager's own handler.
    defaultLogHandler = base::Log::CurrentSink();
    if (!defaultLogHandler) defaultLogHandler = &base::Log::WriteToStandardError;
    kept_ = true;
    // Also needed before ResetLogFileManager, because InstallHandler copies the executor into the
    // sink. The client's dispatcher steps in when there is no main loop executor.
    executor_ = engine::MainLoopExecutor();
    if (!executor_ && engine::Client::Current() != nullptr) executor_ = engine::Client::Current()->GetDispatcher();
    ResetLogFileManager(0);
}

// A rejected duplicate leaves at the first line, so it neither resets the sink nor clears the
// reference to the kept manager. For the kept one the earlier sink is put back first, and texts
// still in the queue are discarded.
void QXLogFileManager::OnDestroyed() {
    if (instance.Get() != this) return;
    if (kept_) base::Log::SetThreadSink(defaultLogHandler);
    installed_ = false;
    StopWritingRoutine();
    pendingLogs.clear();
    instance = {};
}

void QXLogFileManager::InstallHandler() {
    mainThread_ = std::this_thread::get_id();
    // The sink captures copies of the executor and the thread id, not `this`, so it does not
    // depend on the component still existing. On a different thread without an executor the line
    // is dropped.
    base::Log::SetThreadSink([executor = executor_, mainThread = mainThread_](const base::LogLine& line) {
        if (std::this_thread::get_id() == mainThread) {
            HandleOnMainLoop(line);
        } else if (executor) {
            // A thread working for this client: the queue belongs to the main loop.
            executor->Post([line] { HandleOnMainLoop(line); });
        }
    });
    installed_ = true;
}

void QXLogFileManager::HandleOnMainLoop(const base::LogLine& line) {
    // Looked up when the line is handled, not when it was logged: a posted line may arrive after
    // the manager was destroyed and then goes to standard error.
    const engine::Ref<QXLogFileManager> manager = instance;
    if (!manager) {
        base::Log::WriteToStandardError(line);
        return;
    }
    // A nested line skips the file and goes straight to the earlier handler, whatever the
    // pass-through switch says.
    if (handling) {
        manager->PassToDefault(line.level, line.context, line.text);
        return;
    }
    handling = true;
    manager->HandleLine(line);
    handling = false;
}

void QXLogFileManager::HandleLine(const base::LogLine& line) {
    switch (line.level) {
        case base::LogLevel::Exception: LogException(line.text, line.context); return;
        case base::LogLevel::Error: LogFormat(LogType::Error, line.context, line.text); return;
        case base::LogLevel::Warning: LogFormat(LogType::Warning, line.context, line.text); return;
        case base::LogLevel::Assert: LogFormat(LogType::Assert, line.context, line.text); return;
        case base::LogLevel::Log: LogFormat(LogType::Log, line.context, line.text); return;
    }
}

void QXLogFileManager::PassToDefault(base::LogLevel level, std::string_view context, std::string_view text) const {
    if (defaultLogHandler) defaultLogHandler(base::LogLine{level, std::string(context), std::string(text)});
}

void QXLogFileManager::NoteFailure(std::string_view what) const {
    // Never through the logger: that would queue a text about the file into the file.
    const base::LogLine line{base::LogLevel::Warning, "game.log", std::string(what)};
    if (defaultLogHandler) {
        defaultLogHandler(line);
    } else {
        base::Log::WriteToStandardError(line);
    }
}

void QXLogFileManager::Serialize(engine::Archive& archive) {
    archive.Field("enableLogInLogcat", enableLogInLogcat);
    archive.Field("createLogFile", createLogFile);
    archive.Field("maxLogFileSizeInByte", maxLogFileSizeInByte);
    archive.Field("isWriteLogTypeLog", isWriteLogTypeLog);
    archive.Field("isWriteErrorTypeLog", isWriteErrorTypeLog);
    archive.Field("isWriteExceptionTypeLog", isWriteExceptionTypeLog);
    archive.Field("isWriteAssertTypeLog", isWriteAssertTypeLog);
    archive.Field("isWriteWarningTypeLog", isWriteWarningTypeLog);
}

void QXLogFileManager::ResetLogFileManager(int windowIndex) {
    logfileName = "QXLogFile_" + std::to_string(windowIndex) + ".txt";
    // A writer from before the reset is stopped first; its unwritten texts stay in the queue and
    // go to the file with the new name.
    StopWritingRoutine();
    if (createLogFile) {
        InstallHandler();
        SetupLogActions();
    } else {
        // The platform's handler again, switched on or off as the pass-through switch says.
        installed_ = false;
        if (enableLogInLogcat) {
            base::Log::SetThreadSink(defaultLogHandler);
        } else {
            base::Log::SetThreadSink([](const base::LogLine&) {});
        }
    }
    WriteToLogFileWithDateTime(kStartMarker);
}

// Takes a copy of the switch, so LogFormat and LogException keep using the value from the last
// reset.
void QXLogFileManager::SetupLogActions() { passThrough_ = enableLogInLogcat; }

// Writing to the file and passing on are decided separately: a type that is switched off for the
// file can still reach the earlier handler.
void QXLogFileManager::LogFormat(LogType type, std::string_view context, std::string_view text) {
    if (type == LogType::Error) {
        // Errors get a prefix in the file, which is why they are handled apart from the types that
        // IsAllowedWriteLogType decides.
        if (isWriteErrorTypeLog) WriteToLogFileWithTime("Error : " + base::RedactSecrets(text));
    } else if (IsAllowedWriteLogType(type)) {
        WriteToLogFileWithTime(base::RedactSecrets(text));
    }
    if (passThrough_) {
        base::LogLevel level = base::LogLevel::Log;
        switch (type) {
            case LogType::Error: level = base::LogLevel::Error; break;
            case LogType::Assert: level = base::LogLevel::Assert; break;
            case LogType::Warning: level = base::LogLevel::Warning; break;
            case LogType::Exception: level = base::LogLevel::Exception; break;
            case LogType::Log: break;
        }
        PassToDefault(level, context, text);
    }
}

void QXLogFileManager::LogException(std::string_view exceptionText, std::string_view context) {
    if (isWriteExceptionTypeLog) WriteToLogFileWithTime(base::RedactSecrets(exceptionText));
    if (passThrough_) PassToDefault(base::LogLevel::Exception, context, exceptionText);
}

bool QXLogFileManager::IsAllowedWriteLogType(LogType type) const {
    switch (type) {
        case LogType::Assert: return isWriteAssertTypeLog;
        case LogType::Warning: return isWriteWarningTypeLog;
        case LogType::Log: return isWriteLogTypeLog;
        // These two have switches of their own, read in LogFormat and LogException, so this answer
        // does not mean they are kept out of the file.
        case LogType::Error:
        case LogType::Exception: return false;
    }
    return false;
}

// The time is put in when the text is queued, so it shows when the line was logged even if the
// append comes many frames later.
void QXLogFileManager::WriteToLogFileWithTime(std::string_view message) {
    WriteToLogFile(base::FormatText(kTimeFormat, base::LocalNow(), message));
}

void QXLogFileManager::WriteToLogFileWithDateTime(std::string_view message) {
    WriteToLogFile(base::FormatText(kDateTimeFormat, base::LocalNow(), message));
}

// Queues the text and starts a writer if none is running. A running writer picks the text up
// itself, because it loops until the queue is empty.
void QXLogFileManager::WriteToLogFile(std::string message) {
    pendingLogs.push_back(std::move(message));
    if (isWritingRoutineRunning) return;
    writingRoutine = StartRoutine(WritingRoutine());
    // A refused start must leave the flag clear, otherwise no later text would try to start a
    // writer again.
    if (writingRoutine.IsEmpty()) isWritingRoutineRunning = false;  // refused: the text waits
}

// Stops the writer wherever it is suspended and leaves pendingLogs as it is, so the next writer
// goes on with the remaining texts.
void QXLogFileManager::StopWritingRoutine() {
    if (writingRoutine.IsRunning()) {
        StopRoutine(writingRoutine);
        // A writer still waiting for its turn does not own fileInUse; clearing it then would take
        // the files away from a running export.
        if (writerHoldsFile_) fileInUse = false;
    }
    writerHoldsFile_ = false;
    writingRoutine = {};
    isWritingRoutineRunning = false;
}

// Waits for its turn, appends the queue text by text, then checks the file size once. Disabling
// the component ends the loop early and skips the size check, leaving the rest queued.
engine::Routine QXLogFileManager::WritingRoutine() {
    isWritingRoutineRunning = true;
    while (fileInUse) co_await engine::NextFrame{};
    fileInUse = true;
    writerHoldsFile_ = true;
    while (!pendingLogs.empty() && IsEnabled()) {
        // Moved out before the wait below, since new lines can be queued while the append runs. A
        // text whose append fails is reported and dropped, not tried again.
        std::string text = std::move(pendingLogs.front());
        pendingLogs.pop_front();
        const std::shared_ptr<engine::FileOperation> append =
            engine::Files::AppendTextAsync(LogfilePath(), std::move(text), executor_);
        // Waiting for each append before starting the next keeps the lines in the order they were
        // logged.
        co_await append;
        if (!append->Status()) NoteFailure("a log text was lost: " + append->Status().error);
    }
    if (IsEnabled()) {
        const engine::FileResult<std::uint64_t> length = engine::Files::Length(LogfilePath());
        // Checked after the queue is drained, so the file can pass the limit before it is rotated.
        // With a limit of 1000, a file of 1000 bytes stays and one of 1001 is moved, replacing the
        // old file.
        if (length && static_cast<std::int64_t>(length.value) > maxLogFileSizeInByte) {
            (void)engine::Files::Delete(OldLogfilePath());
            const engine::FileStatus moved = engine::Files::Move(LogfilePath(), OldLogfilePath());
            if (moved) {
                // The running flag is still set here, so this call just queues the marker and
                // starts no second writer.
                WriteToLogFileWithDateTime(kRotationMarker);  // written by the next writer
            } else {
                NoteFailure("the log file was not rotated: " + moved.error);
            }
        }
    }
    fileInUse = false;
    writerHoldsFile_ = false;
    isWritingRoutineRunning = false;
}

// Works out how many bytes to take from the end of each file so that both fit in sizeLimit. The
// current file has priority and the old one fills what is left. Without a readable current file
// the window is empty, even if an old file exists.
QXLogFileManager::Window QXLogFileManager::ExportWindow(std::int64_t sizeLimit, std::int64_t minOldRoom) const {
    Window window;
    const engine::FileResult<std::uint64_t> current = engine::Files::Length(LogfilePath());
    window.hasCurrent = engine::Files::Exists(LogfilePath()) && current.Ok();
    if (!window.hasCurrent) return window;
    const auto currentLength = static_cast<std::int64_t>(current.value);
    // With a limit of 1000, a current file of 300 leaves 700, so an old file of 900 gives its last
    // 700 bytes. A current file of 1200 makes this -200: the old file is left out and the current
    // one gives its last 1000.
    const std::int64_t room = sizeLimit - currentLength;
    window.hasOld = engine::Files::Exists(OldLogfilePath());
    // The old file is used when the room is greater than minOldRoom, not equal to it; hasOld stays
    // true even if no bytes are taken from it.
    if (window.hasOld && room > minOldRoom) {
        const engine::FileResult<std::uint64_t> old = engine::Files::Length(OldLogfilePath());
        if (old) window.oldBytes = std::min(room, static_cast<std::int64_t>(old.value));
    }
    window.currentBytes = std::max<std::int64_t>(0, std::min(sizeLimit, currentLength));
    return window;
}

// Reads the window into one buffer, old file first, so the lines stay in order of time. A missing
// current file gives empty bytes without an error.
engine::FileResult<engine::Bytes> QXLogFileManager::ReadWindow(std::int64_t sizeLimit) const {
    engine::FileResult<engine::Bytes> result;
    const Window window = ExportWindow(sizeLimit, 0);
    if (!window.hasCurrent) return result;
    result.value.resize(static_cast<std::size_t>(window.oldBytes + window.currentBytes));
    std::size_t filled = 0;
    if (window.oldBytes > 0) {
        const auto read = ReadByteDataFromFile(OldLogfilePath(), static_cast<std::size_t>(window.oldBytes),
                                               result.value, filled);
        if (!read) return {{}, read.error};
        filled += read.value;
    }
    const auto read =
        ReadByteDataFromFile(LogfilePath(), static_cast<std::size_t>(window.currentBytes), result.value, filled);
    if (!read) return {{}, read.error};
    filled += read.value;
    // Cuts off the tail of the buffer when a file gave fewer bytes than the window had planned.
    result.value.resize(filled);
    return result;
}

// Reads the last `size` bytes of the file, or the whole file if it is shorter, into the buffer
// from `offset` on, and returns the number of bytes read.
engine::FileResult<std::size_t> QXLogFileManager::ReadByteDataFromFile(const std::filesystem::path& path,
                                                                      std::size_t size,
                                                                      std::span<std::uint8_t> buffer,
                                                                      std::size_t offset) {
    auto opened = engine::File::Open(path, engine::FileMode::Read);
    if (!opened) return {0, opened.error};
    const std::shared_ptr<engine::File>& file = opened.value;
    const engine::FileResult<std::uint64_t> length = file->Length();
    if (!length) return {0, length.error};
    const std::size_t count = std::min<std::size_t>(size, static_cast<std::size_t>(length.value));
    // The offset is compared first because the subtraction is unsigned and would wrap round for an
    // offset beyond the end.
    if (offset > buffer.size() || buffer.size() - offset < count) {
        return {0, "the buffer has no room for " + std::to_string(count) + " bytes of " + path.string()};
    }
    // For 700 bytes of a 900-byte file this moves to byte 200.
    if (const auto moved = file->Seek(-static_cast<std::int64_t>(count), engine::SeekOrigin::End); !moved) {
        return {0, moved.error};
    }
    const engine::FileResult<std::size_t> read = file->Read(buffer.subspan(offset, count));
    (void)file->Close();
    return read;
}

engine::FileResult<std::string> QXLogFileManager::GenerateLogFileBase64Sync() const {
    return GenerateLogFileBase64Sync(maxLogFileSizeInByte);
}

engine::FileResult<std::string> QXLogFileManager::GenerateLogFileBase64Sync(std::int64_t sizeLimit) const {
    engine::FileResult<engine::Bytes> bytes = ReadWindow(sizeLimit);
    if (!bytes) return {{}, bytes.error};
    // Empty bytes encode to an empty string, so a missing log file shows as an empty result
    // without an error.
    return {base::Base64Encode(bytes.value), {}};
}

engine::FileStatus QXLogFileManager::GenerateLogFileSync(const std::filesystem::path& destination) const {
    return GenerateLogFileSync(destination, maxLogFileSizeInByte);
}

engine::FileStatus QXLogFileManager::GenerateLogFileSync(const std::filesystem::path& destination,
                                                         std::int64_t sizeLimit) const {
    // The earlier export goes first, so a failure further down does not leave an outdated file
    // behind. If it cannot be deleted, nothing is written.
    if (const engine::FileStatus deleted = engine::Files::Delete(destination); !deleted) return deleted;
    // Without a log file the call ends with an empty status and no destination file.
    if (!engine::Files::Exists(LogfilePath())) return {};
    const engine::FileResult<engine::Bytes> bytes = ReadWindow(sizeLimit);
    if (!bytes) return {bytes.error};
    return engine::Files::WriteAllBytes(destination, bytes.value);
}

engine::RoutineHandle QXLogFileManager::GenerateLogFile(std::filesystem::path destination,
                                                        std::function<void(float)> progress,
                                                        std::function<void()> completion) {
    return GenerateLogFile(std::move(destination), std::move(progress), std::move(completion), maxLogFileSizeInByte);
}

engine::RoutineHandle QXLogFileManager::GenerateLogFile(std::filesystem::path destination,
                                                        std::function<void(float)> progress,
                                                        std::function<void()> completion, std::int64_t sizeLimit) {
    return StartRoutine(ExportRoutine(std::move(destination), std::move(progress), std::move(completion), sizeLimit));
}

// Exports the window chunk by chunk so that the main loop keeps running. Failures are reported
// through NoteFailure; completion is called after them too, so it signals the end, not success.
engine::Routine QXLogFileManager::ExportRoutine(std::filesystem::path destination, std::function<void(float)> progress,
                                                std::function<void()> completion, std::int64_t sizeLimit) {
    if (progress) progress(0.0F);
    (void)engine::Files::Delete(destination);
    // A writer started by a text logged in the frame we let pass would hold the files again,
    // so look once more before taking them.
    while (true) {
        while (fileInUse) co_await engine::NextFrame{};
        // A writer that has queued up for the files is stopped; its texts stay in pendingLogs for
        // a later writer.
        StopWritingRoutine();
        co_await engine::NextFrame{};
        if (!fileInUse) break;
    }
    // Nothing is awaited between the last look at the flag and this line, so no other routine on
    // the main loop can take the files in between.
    fileInUse = true;
    const auto opened = engine::File::Open(destination, engine::FileMode::Create);
    if (opened) {
        // Unlike ReadWindow, which asks for any room above 0, this export leaves the old file out
        // unless the room exceeds kChunkedOldFileMinRoom.
        const Window window = ExportWindow(sizeLimit, kChunkedOldFileMinRoom);
        if (window.hasCurrent) {
            if (window.hasOld && window.oldBytes > 0) {
                co_await CopyTail(OldLogfilePath(), opened.value, window.oldBytes, progress, 0.0F, 0.5F);
            }
            // When an old file exists the current one covers the second half of the progress, so
            // half of it copied reports 0.75. Without an old file it covers the whole range from 0
            // to 1.
            co_await CopyTail(LogfilePath(), opened.value, window.currentBytes, progress, window.hasOld ? 0.5F : 0.0F,
                              1.0F);
        }
        (void)opened.value->Close();
    } else {
        NoteFailure("the log export failed: " + opened.error);
    }
    // Released before the pause and the completion call, so log writing can go on meanwhile.
    fileInUse = false;
    co_await engine::RealSeconds(0.1);
    if (completion) completion();
}

// Copies the last dataSize bytes of the source to the destination's current position. The
// parameters are taken by value because the routine is suspended between chunks and must not refer
// to the caller's temporaries.
engine::Routine QXLogFileManager::CopyTail(std::filesystem::path source, std::shared_ptr<engine::File> destination,
                                           std::int64_t dataSize, std::function<void(float)> progress, float start,
                                           float end) {
    const auto opened = engine::File::Open(source, engine::FileMode::Read);
    if (!opened) {
        NoteFailure("the log export could not read: " + opened.error);
        co_return;
    }
    const std::shared_ptr<engine::File> file = opened.value;
    const engine::FileResult<std::uint64_t> length = file->Length();
    // A length that cannot be read counts as 0, so nothing is copied.
    const auto total = static_cast<std::int64_t>(length ? length.value : 0);
    const std::int64_t count = std::min(dataSize, total);
    // For 700 of 900 bytes reading starts at byte 200; a file that is copied whole needs no seek.
    if (count < total) (void)file->Seek(total - count, engine::SeekOrigin::Begin);
    std::int64_t copied = 0;
    // With a count of 0 the body is not entered, which also keeps the progress division below away
    // from zero.
    while (copied < count) {
        // The last chunk is cut to what is left, so copied cannot pass count and the progress does
        // not go beyond `end`.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kChunkSize, count - copied));
        const std::shared_ptr<engine::FileOperation> read = engine::Files::ReadAsync(file, want, executor_);
        co_await read;
        // A read of 0 bytes means the file ended sooner than its length said; without this check
        // the loop would not advance and would run forever.
        if (!read->Status() || read->BytesTransferred() == 0) break;
        const std::size_t got = read->BytesTransferred();
        const std::shared_ptr<engine::FileOperation> write =
            engine::Files::WriteAsync(destination, read->TakeData(), executor_);
        co_await write;
        if (!write->Status()) {
            NoteFailure("the log export could not write: " + write->Status().error);
            break;
        }
        // Counts the bytes that were actually read, which may be fewer than asked for; the next
        // round then asks for the rest.
        copied += static_cast<std::int64_t>(got);
        if (progress) {
            progress(start + static_cast<float>(static_cast<double>(copied) / static_cast<double>(count)) * (end - start));
        }
    }
    (void)file->Close();
}

}  // namespace game
