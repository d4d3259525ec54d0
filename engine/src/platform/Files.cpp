/*
 * Reads, writes and manages files through POSIX descriptors and std::filesystem, reporting
 * failures as text in the result. The synchronous calls work on the caller's thread. The
 * asynchronous ones post a job to the single FileWorker, and the job sends its outcome through
 * PostCompletion to the given executor, where the operation is finished and the completion runs. A
 * File lent to such a job is held busy from the request until that moment, and its own reads,
 * writes and seeks are refused meanwhile.
 */
#include <engine/platform/Files.h>

#include <base/Log.h>
#include <engine/core/MainLoopExecutor.h>

#include "platform/FileWorker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>

namespace fs = std::filesystem;

namespace engine {

/// The private parts of File and FileOperation that the asynchronous jobs set.
struct FileAccess {
    static int Descriptor(const File& file) noexcept { return file.descriptor_; }
    static bool TryHold(File& file) noexcept {
        // Succeeds for one caller at a time: on a file already held the exchange fails and the
        // first holder keeps it. Acquire here pairs with the release below, so a new holder sees
        // what the previous one did.
        bool expected = false;
        return file.busy_.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
    }
    static void Release(File& file) noexcept { file.busy_.store(false, std::memory_order_release); }
    static void Finish(FileOperation& operation, FileStatus status, std::size_t bytes, Bytes data) {
        operation.status_ = std::move(status);
        operation.bytesTransferred_ = bytes;
        operation.data_ = std::move(data);
        operation.done_ = true;
    }
};

namespace {

// Builds texts such as: cannot open '/a/b': No such file or directory.
std::string ErrorText(std::string_view what, const fs::path& path, int error) {
    std::string text(what);
    text += " '";
    text += path.string();
    text += "': ";
    text += std::system_category().message(error);
    return text;
}

std::string ErrorText(std::string_view what, const fs::path& path, const std::error_code& error) {
    return ErrorText(what, path, error.value());
}

std::string PlainError(std::string_view what, const fs::path& path, std::string_view why) {
    std::string text(what);
    text += " '";
    text += path.string();
    text += "': ";
    text += why;
    return text;
}

// Reads until `size` bytes or the end; answers the count or -errno.
long long ReadFully(int descriptor, std::uint8_t* buffer, std::size_t size) {
    // A read may return less than asked without being at the end, so it goes on until size is
    // reached or read gives 0: for 100 bytes, perhaps 60 and then 40. A count below size therefore
    // means the end was met, which ReadRemaining relies on. Errors come back negative, so one
    // number carries both.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(descriptor, buffer + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

// Writes every byte; answers 0 or errno.
int WriteFully(int descriptor, const std::uint8_t* bytes, std::size_t size) {
    // A write may take just part of the bytes; the rest follows from done onward. On an error the
    // count already written is not reported.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(descriptor, bytes + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

int CloseDescriptor(int descriptor) {
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    return ::close(descriptor) == 0 ? 0 : errno;
}

FileResult<Bytes> ReadRemaining(int descriptor, const fs::path& path, std::uint64_t expected) {
    FileResult<Bytes> result;
    try {
        constexpr std::size_t kStep = 64 * 1024;
        Bytes bytes;
        // expected merely sizes the first allocation. The end is found by reading, so a file that
        // grew, or one that reports length 0 as many under /proc do, is still read whole.
        bytes.reserve(static_cast<std::size_t>(expected));
        for (;;) {
            const std::size_t offset = bytes.size();
            bytes.resize(offset + kStep);
            const long long got = ReadFully(descriptor, bytes.data() + offset, kStep);
            if (got < 0) {
                result.error = ErrorText("cannot read", path, static_cast<int>(-got));
                return result;
            }
            bytes.resize(offset + static_cast<std::size_t>(got));
            // A short block marks the end: 100000 bytes come as 65536 and 34464. A file of exactly
            // 131072 bytes takes a third block of 0.
            if (static_cast<std::size_t>(got) < kStep) break;
        }
        result.value = std::move(bytes);
    } catch (const std::bad_alloc&) {
        result.error = PlainError("cannot read", path, "not enough memory");
    }
    return result;
}

/// `held` is the file the operation holds: it stays busy until the result is handed over on
/// the executor, so the caller never sees it free while its operation still looks pending.
void PostCompletion(const std::shared_ptr<base::Executor>& executor, std::shared_ptr<FileOperation> operation,
                    FileStatus status, std::size_t bytes, Bytes data, FileCompletion completion,
                    std::shared_ptr<File> held = nullptr) {
    executor->Post([operation = std::move(operation), status = std::move(status), bytes, data = std::move(data),
                    completion = std::move(completion), held = std::move(held)]() mutable {
        // Released before the completion runs, so the completion can start the next operation on
        // the same file. Finish precedes it too, so it finds status and data filled in.
        if (held) FileAccess::Release(*held);
        FileAccess::Finish(*operation, std::move(status), bytes, std::move(data));
        if (completion) completion(*operation);
    });
}

// A started operation that cannot run: its failure still arrives through the executor, so a
// caller sees every outcome in the same place and at the same time in its frame.
std::shared_ptr<FileOperation> FailThrough(std::shared_ptr<base::Executor> executor, std::string error,
                                           FileCompletion completion) {
    auto operation = std::make_shared<FileOperation>();
    // The operation is passed as a copy of the pointer, so the caller holds the same object and
    // sees it pending until the executor runs the task.
    PostCompletion(executor, operation, FileStatus{std::move(error)}, 0, {}, std::move(completion));
    return operation;
}

thread_local bool missingExecutorLogged = false;

// The main-loop executor for the overloads without one; null (and a logged error, once per
// thread) when the client has not set it.
std::shared_ptr<base::Executor> RequireMainLoopExecutor() {
    std::shared_ptr<base::Executor> executor = MainLoopExecutor();
    if (!executor && !missingExecutorLogged) {
        missingExecutorLogged = true;
        base::Log::Error("engine.files",
                         "asynchronous file operation without a main-loop executor on this thread; not started");
    }
    return executor;
}

std::shared_ptr<FileOperation> FailedAtOnce(std::string error) {
    auto operation = std::make_shared<FileOperation>();
    // Without an executor there is nowhere to run a completion, so none is called; the failure
    // shows in the returned operation, which is already done.
    FileAccess::Finish(*operation, FileStatus{std::move(error)}, 0, {});
    return operation;
}

}  // namespace

// ---- File ----

File::File(Token, int descriptor, fs::path path) noexcept : descriptor_(descriptor), path_(std::move(path)) {}

File::~File() {
    // An error from closing is lost here; call Close to learn of it. Asynchronous jobs own a share
    // of the file, so this does not run under them.
    if (descriptor_ >= 0) CloseDescriptor(descriptor_);
}

FileResult<std::shared_ptr<File>> File::Open(const fs::path& path, FileMode mode) {
    // Keeps the descriptor from being inherited by programs the process starts.
    int flags = O_CLOEXEC;
    switch (mode) {
        case FileMode::Read: flags |= O_RDONLY; break;
        // Create empties an existing file, Append writes at the end whatever the position, and
        // ReadWrite keeps the contents and starts at 0.
        case FileMode::Create: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case FileMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
        case FileMode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
    }
    FileResult<std::shared_ptr<File>> result;
    int descriptor = -1;
    do {
        // 0644 is narrowed by the process's umask and matters when the file is created.
        descriptor = ::open(path.c_str(), flags, 0644);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        result.error = ErrorText("cannot open", path, errno);
        return result;
    }
    struct stat info {};
    // Linux lets a folder be opened for reading, and the failure would otherwise first show up at
    // the read.
    if (::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        CloseDescriptor(descriptor);
        result.error = PlainError("cannot open", path, "is a folder");
        return result;
    }
    result.value = std::make_shared<File>(Token{}, descriptor, path);
    return result;
}

// The worker uses the same descriptor and file position, so synchronous calls are refused while an
// operation holds the file. Read, Write, Seek, Position and Length ask here first.
FileStatus File::CheckUsable(std::string_view what) const {
    if (descriptor_ < 0) return {PlainError(what, path_, "the file is closed")};
    if (IsBusy()) return {PlainError(what, path_, "busy with an asynchronous operation")};
    return {};
}

FileResult<std::uint64_t> File::Length() const {
    FileResult<std::uint64_t> result;
    if (FileStatus usable = CheckUsable("cannot measure"); !usable) {
        result.error = std::move(usable.error);
        return result;
    }
    struct stat info {};
    // Asks for the metadata, so the file position does not move.
    if (::fstat(descriptor_, &info) != 0) {
        result.error = ErrorText("cannot measure", path_, errno);
        return result;
    }
    result.value = static_cast<std::uint64_t>(info.st_size);
    return result;
}

FileResult<std::uint64_t> File::Position() const {
    FileResult<std::uint64_t> result;
    if (FileStatus usable = CheckUsable("cannot tell the position in"); !usable) {
        result.error = std::move(usable.error);
        return result;
    }
    const off_t position = ::lseek(descriptor_, 0, SEEK_CUR);
    if (position < 0) {
        result.error = ErrorText("cannot tell the position in", path_, errno);
        return result;
    }
    result.value = static_cast<std::uint64_t>(position);
    return result;
}

FileResult<std::uint64_t> File::Seek(std::int64_t offset, SeekOrigin origin) {
    FileResult<std::uint64_t> result;
    if (FileStatus usable = CheckUsable("cannot seek in"); !usable) {
        result.error = std::move(usable.error);
        return result;
    }
    const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    // A target before the start fails; one past the end is allowed, and a later write there leaves
    // a gap that reads as zeros.
    const off_t position = ::lseek(descriptor_, static_cast<off_t>(offset), whence);
    if (position < 0) {
        result.error = ErrorText("cannot seek in", path_, errno);
        return result;
    }
    result.value = static_cast<std::uint64_t>(position);
    return result;
}

FileResult<std::size_t> File::Read(std::span<std::uint8_t> buffer) {
    FileResult<std::size_t> result;
    if (FileStatus usable = CheckUsable("cannot read"); !usable) {
        result.error = std::move(usable.error);
        return result;
    }
    // Fewer bytes than the buffer holds means the end was reached; at the end the count is 0 and
    // there is no error.
    const long long got = ReadFully(descriptor_, buffer.data(), buffer.size());
    if (got < 0) {
        result.error = ErrorText("cannot read", path_, static_cast<int>(-got));
        return result;
    }
    result.value = static_cast<std::size_t>(got);
    return result;
}

FileStatus File::Write(std::span<const std::uint8_t> bytes) {
    if (FileStatus usable = CheckUsable("cannot write"); !usable) return usable;
    if (const int error = WriteFully(descriptor_, bytes.data(), bytes.size()); error != 0) {
        return {ErrorText("cannot write", path_, error)};
    }
    return {};
}

FileStatus File::Write(std::string_view text) {
    return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

FileResult<Bytes> File::ReadLast(std::uint64_t count) {
    FileResult<Bytes> result;
    const FileResult<std::uint64_t> length = Length();
    if (!length) {
        result.error = length.error;
        return result;
    }
    // Asking for more than there is gives the whole file. Length 1000 and count 300 read from 700;
    // count 5000 reads from 0. The position ends up after the bytes read.
    const std::uint64_t take = std::min(count, length.value);
    const FileResult<std::uint64_t> start =
        Seek(static_cast<std::int64_t>(length.value - take), SeekOrigin::Begin);
    if (!start) {
        result.error = start.error;
        return result;
    }
    try {
        Bytes bytes(static_cast<std::size_t>(take));
        const long long got = ReadFully(descriptor_, bytes.data(), bytes.size());
        if (got < 0) {
            result.error = ErrorText("cannot read", path_, static_cast<int>(-got));
            return result;
        }
        bytes.resize(static_cast<std::size_t>(got));  // the file shrank meanwhile
        result.value = std::move(bytes);
    } catch (const std::bad_alloc&) {
        result.error = PlainError("cannot read", path_, "not enough memory");
    }
    return result;
}

FileStatus File::Close() {
    // Closing under a running job would pull the descriptor away, and its number could then be
    // given to another file.
    if (IsBusy()) return {PlainError("cannot close", path_, "busy with an asynchronous operation")};
    if (descriptor_ < 0) return {};
    const int error = CloseDescriptor(descriptor_);
    // Cleared even when close reported an error, since the descriptor is gone either way and the
    // destructor must not close it again.
    descriptor_ = -1;
    if (error != 0) return {ErrorText("cannot close", path_, error)};
    return {};
}

// ---- Files: synchronous ----

bool Files::DirectoryExists(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

FileStatus Files::CreateDirectory(const fs::path& path) {
    std::error_code error;
    // Creates missing parents too; a folder that already exists is no error, so the call can be
    // repeated.
    fs::create_directories(path, error);
    if (error) return {ErrorText("cannot create the folder", path, error)};
    if (!fs::is_directory(path, error)) return {PlainError("cannot create the folder", path, "a file is in the way")};
    return {};
}

bool Files::Exists(const fs::path& path) {
    std::error_code error;
    // True for regular files, also through a link; a folder answers false, as does a path that
    // cannot be examined.
    return fs::is_regular_file(path, error);
}

FileResult<std::uint64_t> Files::Length(const fs::path& path) {
    FileResult<std::uint64_t> result;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        result.error = ErrorText("cannot measure", path, error);
        return result;
    }
    result.value = size;
    return result;
}

FileStatus Files::Delete(const fs::path& path) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link to a folder is removed as a link and its
    // target stays.
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found) return {};
    if (status.type() == fs::file_type::directory) return {PlainError("cannot delete", path, "is a folder")};
    // remove gives false without an error when the file vanished since the check; that counts as
    // success, like a file that was missing from the start.
    if (!fs::remove(path, error) && error) return {ErrorText("cannot delete", path, error)};
    return {};
}

FileStatus Files::Move(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (!Exists(from)) return {PlainError("cannot move", from, "no such file")};
    // A dangling link counts as an existing destination, because the link is not followed.
    if (fs::exists(fs::symlink_status(to, error))) {
        return {PlainError("cannot move", from, "the destination '" + to.string() + "' exists")};
    }
    fs::rename(from, to, error);
    if (!error) return {};
    // rename cannot cross file systems. In that case the contents are copied, and the source is
    // deleted after the copy succeeded, so a failed copy leaves the source in place; if just the
    // deletion fails, both files exist.
    if (error != std::errc::cross_device_link) return {ErrorText("cannot move", from, error)};
    fs::copy_file(from, to, fs::copy_options::none, error);
    if (error) {
        std::error_code ignored;
        fs::remove(to, ignored);
        return {ErrorText("cannot copy", from, error)};
    }
    fs::remove(from, error);
    if (error) return {ErrorText("copied, but cannot delete", from, error)};
    return {};
}

FileResult<Bytes> Files::ReadAllBytes(const fs::path& path) {
    FileResult<Bytes> result;
    FileResult<std::shared_ptr<File>> file = File::Open(path, FileMode::Read);
    if (!file) {
        result.error = std::move(file.error);
        return result;
    }
    const FileResult<std::uint64_t> length = file.value->Length();
    return ReadRemaining(FileAccess::Descriptor(*file.value), path, length ? length.value : 0);
}

FileResult<std::string> Files::ReadAllText(const fs::path& path) {
    FileResult<std::string> result;
    FileResult<Bytes> bytes = ReadAllBytes(path);
    if (!bytes) {
        result.error = std::move(bytes.error);
        return result;
    }
    std::size_t skip = 0;
    // A UTF-8 byte order mark is dropped so that it does not become part of the first word. The
    // size test comes first, as shorter files have no third byte.
    if (bytes.value.size() >= 3 && bytes.value[0] == 0xEF && bytes.value[1] == 0xBB && bytes.value[2] == 0xBF) skip = 3;
    result.value.assign(bytes.value.begin() + static_cast<std::ptrdiff_t>(skip), bytes.value.end());
    return result;
}

FileStatus Files::WriteAllBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    if (DirectoryExists(path)) return {PlainError("cannot write", path, "is a folder")};
    static std::atomic<unsigned> counter{0};
    // Written beside the target, so the rename stays within one file system and replaces it in one
    // step: a reader opens either the old contents or the new. The process id and the counter keep
    // parallel writers from sharing a temporary.
    fs::path temporary = path;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    FileResult<std::shared_ptr<File>> file = File::Open(temporary, FileMode::Create);
    if (!file) return {std::move(file.error)};
    FileStatus written = file.value->Write(bytes);
    // Closed whether or not the write succeeded, and before the rename, because close can report a
    // write error late. If both fail, the write's error is returned.
    FileStatus closed = file.value->Close();
    std::error_code error;
    if (!written || !closed) {
        fs::remove(temporary, error);
        return written ? closed : written;
    }
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return {ErrorText("cannot replace", path, error)};
    }
    return {};
}

FileStatus Files::WriteAllText(const fs::path& path, std::string_view text) {
    return WriteAllBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

FileResult<Bytes> Files::ReadLastBytes(const fs::path& path, std::uint64_t count) {
    FileResult<std::shared_ptr<File>> file = File::Open(path, FileMode::Read);
    if (!file) return {{}, std::move(file.error)};
    return file.value->ReadLast(count);
}

// ---- Files: asynchronous ----

std::shared_ptr<FileOperation> Files::AppendTextAsync(const fs::path& path, std::string text,
                                                      std::shared_ptr<base::Executor> executor,
                                                      FileCompletion completion) {
    // The file is opened in the job, not here, so a bad path is reported through the completion.
    // Jobs run in order, so texts a thread appends to one path keep the order of its calls.
    if (!executor) return FailedAtOnce(PlainError("cannot append to", path, "no executor for the completion"));
    auto operation = std::make_shared<FileOperation>();
    detail::FileWorker::Instance().Post([path, text = std::move(text), executor = std::move(executor), operation,
                                         completion = std::move(completion)]() mutable {
        FileStatus status;
        std::size_t written = 0;
        FileResult<std::shared_ptr<File>> file = File::Open(path, FileMode::Append);
        if (!file) {
            status.error = std::move(file.error);
        } else {
            status = file.value->Write(text);
            // A failed write counts as 0 bytes, even if part of the text reached the file.
            if (status) written = text.size();
            // A close error is taken over after a successful write, so the first failure is the
            // one kept.
            if (FileStatus closed = file.value->Close(); status && !closed) status = std::move(closed);
        }
        PostCompletion(executor, std::move(operation), std::move(status), written, {}, std::move(completion));
    });
    return operation;
}

std::shared_ptr<FileOperation> Files::AppendTextAsync(const fs::path& path, std::string text,
                                                      FileCompletion completion) {
    std::shared_ptr<base::Executor> executor = RequireMainLoopExecutor();
    if (!executor) return FailedAtOnce(PlainError("cannot append to", path, "no main-loop executor"));
    return AppendTextAsync(path, std::move(text), std::move(executor), std::move(completion));
}

std::shared_ptr<FileOperation> Files::ReadAsync(std::shared_ptr<File> file, std::size_t maxBytes,
                                                std::shared_ptr<base::Executor> executor,
                                                FileCompletion completion) {
    if (!executor) return FailedAtOnce("cannot read: no executor for the completion");
    // The executor is checked first, because FailThrough needs one to deliver these failures.
    if (!file) return FailThrough(std::move(executor), "cannot read: no file", std::move(completion));
    if (!file->IsOpen()) {
        return FailThrough(std::move(executor), PlainError("cannot read", file->Path(), "the file is closed"),
                           std::move(completion));
    }
    // Held on the caller's thread, before the job is queued, so a second request is refused
    // instead of waiting behind the first. From here the job must reach PostCompletion with the
    // file, or it stays busy for good.
    if (!FileAccess::TryHold(*file)) {
        return FailThrough(std::move(executor),
                           PlainError("cannot read", file->Path(), "busy with an asynchronous operation"),
                           std::move(completion));
    }
    auto operation = std::make_shared<FileOperation>();
    detail::FileWorker::Instance().Post([file = std::move(file), maxBytes, executor = std::move(executor), operation,
                                         completion = std::move(completion)]() mutable {
        FileStatus status;
        Bytes data;
        try {
            // maxBytes is allocated up front, whatever the file holds. Running out of memory is
            // caught below: left to the worker's own catch, no completion would be posted and the
            // file would stay busy.
            data.resize(maxBytes);
            // Uses the descriptor directly, as File::Read would refuse a file that is held.
            const long long got = ReadFully(FileAccess::Descriptor(*file), data.data(), data.size());
            if (got < 0) {
                status.error = ErrorText("cannot read", file->Path(), static_cast<int>(-got));
                data.clear();
            } else {
                data.resize(static_cast<std::size_t>(got));
            }
        } catch (const std::bad_alloc&) {
            status.error = PlainError("cannot read", file->Path(), "not enough memory");
            data.clear();
        }
        // Taken before the call, because data is moved away in the same argument list.
        const std::size_t bytes = data.size();
        PostCompletion(executor, std::move(operation), std::move(status), bytes, std::move(data),
                       std::move(completion), std::move(file));
    });
    return operation;
}

std::shared_ptr<FileOperation> Files::ReadAsync(std::shared_ptr<File> file, std::size_t maxBytes,
                                                FileCompletion completion) {
    std::shared_ptr<base::Executor> executor = RequireMainLoopExecutor();
    if (!executor) return FailedAtOnce("cannot read: no main-loop executor");
    return ReadAsync(std::move(file), maxBytes, std::move(executor), std::move(completion));
}

std::shared_ptr<FileOperation> Files::WriteAsync(std::shared_ptr<File> file, Bytes bytes,
                                                 std::shared_ptr<base::Executor> executor,
                                                 FileCompletion completion) {
    if (!executor) return FailedAtOnce("cannot write: no executor for the completion");
    if (!file) return FailThrough(std::move(executor), "cannot write: no file", std::move(completion));
    if (!file->IsOpen()) {
        return FailThrough(std::move(executor), PlainError("cannot write", file->Path(), "the file is closed"),
                           std::move(completion));
    }
    if (!FileAccess::TryHold(*file)) {
        return FailThrough(std::move(executor),
                           PlainError("cannot write", file->Path(), "busy with an asynchronous operation"),
                           std::move(completion));
    }
    auto operation = std::make_shared<FileOperation>();
    // The job owns the bytes and a share of the file, so both last until it has run, even if the
    // caller lets go of the file.
    detail::FileWorker::Instance().Post([file = std::move(file), bytes = std::move(bytes),
                                         executor = std::move(executor), operation,
                                         completion = std::move(completion)]() mutable {
        FileStatus status;
        std::size_t written = 0;
        if (const int error = WriteFully(FileAccess::Descriptor(*file), bytes.data(), bytes.size()); error != 0) {
            status.error = ErrorText("cannot write", file->Path(), error);
        } else {
            written = bytes.size();
        }
        PostCompletion(executor, std::move(operation), std::move(status), written, {}, std::move(completion),
                       std::move(file));
    });
    return operation;
}

std::shared_ptr<FileOperation> Files::WriteAsync(std::shared_ptr<File> file, Bytes bytes, FileCompletion completion) {
    std::shared_ptr<base::Executor> executor = RequireMainLoopExecutor();
    if (!executor) return FailedAtOnce("cannot write: no main-loop executor");
    return WriteAsync(std::move(file), std::move(bytes), std::move(executor), std::move(completion));
}

// Waits for the jobs, not for their completions: those still have to be run by the executor, and
// until then the operations are not done and their files stay busy.
void Files::WaitForPendingOperations() { detail::FileWorker::Instance().WaitUntilIdle(); }

}  // namespace engine
