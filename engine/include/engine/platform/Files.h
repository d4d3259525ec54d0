#pragma once

#include <base/Bytes.h>
#include <base/Executor.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

using base::Bytes;

/// The outcome of a file operation: success, or a failure with a text naming the path and the
/// cause. Files never log; the caller decides whether a failure is worth a line.
struct FileStatus {
    std::string error;  ///< empty on success

    [[nodiscard]] bool Ok() const noexcept { return error.empty(); }
    explicit operator bool() const noexcept { return Ok(); }
};

/// A value, or a failure with its text; `value` holds its default on failure.
template <typename T>
struct FileResult {
    T value{};
    std::string error;  ///< empty on success

    [[nodiscard]] bool Ok() const noexcept { return error.empty(); }
    explicit operator bool() const noexcept { return Ok(); }
};

enum class FileMode {
    Read,       ///< existing file, reading only
    Create,     ///< created or truncated, writing only
    Append,     ///< created when missing, every write goes to the end
    ReadWrite,  ///< created when missing, kept as it is, reading and writing
};

enum class SeekOrigin { Begin, Current, End };

/// An open file. Held by `std::shared_ptr` so that an asynchronous read or write can keep it
/// alive; while one is pending, the file's own calls fail with "busy" instead of racing it.
/// Not for use by two threads at once otherwise.
class File final {
    struct Token {};

public:
    /// Opens `path`; on failure `value` is null and `error` says why.
    [[nodiscard]] static FileResult<std::shared_ptr<File>> Open(const std::filesystem::path& path, FileMode mode);

    File(Token, int descriptor, std::filesystem::path path) noexcept;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }
    [[nodiscard]] bool IsOpen() const noexcept { return descriptor_ >= 0; }
    /// True while an asynchronous operation holds the file.
    [[nodiscard]] bool IsBusy() const noexcept { return busy_.load(std::memory_order_acquire); }

    [[nodiscard]] FileResult<std::uint64_t> Length() const;
    [[nodiscard]] FileResult<std::uint64_t> Position() const;
    /// Moves the read and write position; answers the new position. A position before the
    /// start fails and leaves the position unchanged.
    FileResult<std::uint64_t> Seek(std::int64_t offset, SeekOrigin origin);
    /// Reads until `buffer` is full or the file ends (short reads are retried); answers how
    /// many bytes were read, 0 at the end of the file.
    FileResult<std::size_t> Read(std::span<std::uint8_t> buffer);
    /// Writes every byte (short writes are retried).
    FileStatus Write(std::span<const std::uint8_t> bytes);
    FileStatus Write(std::string_view text);
    /// The last `count` bytes of the file (all of it when shorter); leaves the position at the end.
    [[nodiscard]] FileResult<Bytes> ReadLast(std::uint64_t count);
    /// Closes the file; later calls fail with "closed". Closing twice is harmless.
    FileStatus Close();

private:
    friend struct FileAccess;
    [[nodiscard]] FileStatus CheckUsable(std::string_view what) const;

    int descriptor_ = -1;
    std::filesystem::path path_;
    std::atomic<bool> busy_{false};
};

/// One asynchronous file operation as its main loop sees it. It turns done only when its
/// completion runs on the executor it was started with, so it is read on that loop only.
class FileOperation final {
public:
    [[nodiscard]] bool IsDone() const noexcept { return done_; }
    /// The outcome; meaningful once done.
    [[nodiscard]] const FileStatus& Status() const noexcept { return status_; }
    /// Bytes appended, written or read.
    [[nodiscard]] std::size_t BytesTransferred() const noexcept { return bytesTransferred_; }
    /// The bytes a read brought (empty for writes).
    [[nodiscard]] const Bytes& Data() const noexcept { return data_; }
    [[nodiscard]] Bytes TakeData() noexcept { return std::exchange(data_, {}); }

private:
    friend struct FileAccess;
    bool done_ = false;
    FileStatus status_;
    std::size_t bytesTransferred_ = 0;
    Bytes data_;
};

using FileCompletion = std::function<void(FileOperation&)>;

/// Files and folders. Every call answers a result the caller can test; none throws. Paths are
/// taken as given (relative ones from the working folder); the app's folders are in `App`.
class Files final {
public:
    [[nodiscard]] static bool DirectoryExists(const std::filesystem::path& path);
    /// Creates the folder and any missing parents; an existing folder is success.
    static FileStatus CreateDirectory(const std::filesystem::path& path);

    /// True for an existing regular file (not a folder).
    [[nodiscard]] static bool Exists(const std::filesystem::path& path);
    [[nodiscard]] static FileResult<std::uint64_t> Length(const std::filesystem::path& path);
    /// Deletes a file; a missing file is success, a folder is refused.
    static FileStatus Delete(const std::filesystem::path& path);
    /// Moves a file; refuses to replace an existing destination (nothing is lost by a move).
    /// Works across file systems by copying, then deleting the source.
    static FileStatus Move(const std::filesystem::path& from, const std::filesystem::path& to);

    [[nodiscard]] static FileResult<Bytes> ReadAllBytes(const std::filesystem::path& path);
    /// The file's text as UTF-8, without a leading byte-order mark.
    [[nodiscard]] static FileResult<std::string> ReadAllText(const std::filesystem::path& path);
    /// Replaces the file's contents as one step: written beside it, then renamed over it, so
    /// a crash leaves the old contents or the new, never half. The folder must exist.
    static FileStatus WriteAllBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
    /// As `WriteAllBytes`, with the text's UTF-8 bytes and no byte-order mark.
    static FileStatus WriteAllText(const std::filesystem::path& path, std::string_view text);
    /// The last `count` bytes of a file (all of it when shorter).
    [[nodiscard]] static FileResult<Bytes> ReadLastBytes(const std::filesystem::path& path, std::uint64_t count);

    /// Appends `text` to the file (created when missing; its folder must exist) on the
    /// process's file worker thread. Appends run in the order they were started, whichever
    /// thread started them. `completion` and the operation's done flag come through
    /// `executor`, never on the worker; with a closed executor they never come, but the text
    /// is still written.
    static std::shared_ptr<FileOperation> AppendTextAsync(const std::filesystem::path& path, std::string text,
                                                          std::shared_ptr<base::Executor> executor,
                                                          FileCompletion completion = {});
    /// As above, through this thread's main-loop executor (`SetMainLoopExecutor`). Without
    /// one, nothing is written and the answer is a done, failed operation (logged once).
    static std::shared_ptr<FileOperation> AppendTextAsync(const std::filesystem::path& path, std::string text,
                                                          FileCompletion completion = {});

    /// Reads up to `maxBytes` from the file's position on the worker thread (one chunk of a
    /// chunked read: the position moves on, and a read of 0 bytes means the end). The file
    /// is busy until the completion has been posted.
    static std::shared_ptr<FileOperation> ReadAsync(std::shared_ptr<File> file, std::size_t maxBytes,
                                                    std::shared_ptr<base::Executor> executor,
                                                    FileCompletion completion = {});
    static std::shared_ptr<FileOperation> ReadAsync(std::shared_ptr<File> file, std::size_t maxBytes,
                                                    FileCompletion completion = {});
    /// Writes `bytes` at the file's position on the worker thread; as `ReadAsync` otherwise.
    static std::shared_ptr<FileOperation> WriteAsync(std::shared_ptr<File> file, Bytes bytes,
                                                     std::shared_ptr<base::Executor> executor,
                                                     FileCompletion completion = {});
    static std::shared_ptr<FileOperation> WriteAsync(std::shared_ptr<File> file, Bytes bytes,
                                                     FileCompletion completion = {});

    /// Blocks until every asynchronous operation started so far has run on the worker (their
    /// completions are then waiting in their executors). For shutdown and tests.
    static void WaitForPendingOperations();
};

}  // namespace engine
