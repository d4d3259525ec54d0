/*
 * Tests whole-file calls, open file handles and asynchronous operations, each test in a folder
 * object of its own. Failures come back as results that convert to false and carry an error text.
 * Asynchronous work has two stages: a worker does the disk work in the order started, and the
 * completion then waits in an executor until that is drained. Tests wait for the worker first and
 * drain second, which lets them look at the state in between.
 */
#include <engine/platform/Files.h>

#include <base/Executor.h>
#include <base/Log.h>
#include <engine/core/MainLoopExecutor.h>

#include "PlatformTestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using engine::Bytes;
using engine::File;
using engine::FileMode;
using engine::FileOperation;
using engine::Files;
using engine::SeekOrigin;
using engine::test::PlatformTestFolder;

namespace {

// Makes each byte depend on its position, so lost, repeated or shifted data is noticed. Without
// the i / 251 term the values would repeat every 256 bytes, and a block from a wrong offset could
// look right: byte 0 is 0, while byte 256 is (7936 + 1) & 0xff = 1 instead of 0 again.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + i / 251) & 0xff);
    return bytes;
}

// The worker has run everything started so far; what it posted waits in the executors.
void LetTheWorkerFinish() { Files::WaitForPendingOperations(); }

}  // namespace

TEST(Files, FoldersAreCreatedWithTheirParents) {
    PlatformTestFolder folder;
    const fs::path deep = folder / "a" / "b" / "c";
    EXPECT_FALSE(Files::DirectoryExists(deep));
    EXPECT_TRUE(Files::CreateDirectory(deep));
    EXPECT_TRUE(Files::DirectoryExists(deep));
    EXPECT_TRUE(Files::CreateDirectory(deep));  // existing is success
    EXPECT_FALSE(Files::Exists(deep));          // a folder is not a file

    ASSERT_TRUE(Files::WriteAllText(folder / "file", "x"));
    // A plain file stands where a parent folder is needed, so the folder can't be made; the reason
    // arrives in the result.
    const engine::FileStatus blocked = Files::CreateDirectory(folder / "file" / "sub");
    EXPECT_FALSE(blocked);
    EXPECT_NE(blocked.error.find("file"), std::string::npos);
}

TEST(Files, WholeFilesReadBackAsWritten) {
    PlatformTestFolder folder;
    const Bytes bytes = Pattern(200'000);
    ASSERT_TRUE(Files::WriteAllBytes(folder / "data.bin", bytes));
    EXPECT_EQ(Files::ReadAllBytes(folder / "data.bin").value, bytes);
    EXPECT_EQ(Files::Length(folder / "data.bin").value, 200'000u);

    // The bytes c3 a9 are one UTF-8 character. The text is compared byte for byte, so neither it
    // nor the line end may come back altered.
    ASSERT_TRUE(Files::WriteAllText(folder / "text.txt", "caf\xc3\xa9\n"));
    EXPECT_EQ(Files::ReadAllText(folder / "text.txt").value, "caf\xc3\xa9\n");
    ASSERT_TRUE(Files::WriteAllText(folder / "text.txt", "shorter"));  // replaces, never appends
    EXPECT_EQ(Files::ReadAllText(folder / "text.txt").value, "shorter");

    // The text comes back without its leading UTF-8 byte order mark, so a parser would see the
    // brace first.
    ASSERT_TRUE(Files::WriteAllText(folder / "bom.txt", "\xEF\xBB\xBF{}"));
    EXPECT_EQ(Files::ReadAllText(folder / "bom.txt").value, "{}");
    ASSERT_TRUE(Files::WriteAllText(folder / "empty.txt", ""));
    // Checked separately, because an empty string read back doesn't by itself prove that a file
    // was created.
    EXPECT_TRUE(Files::Exists(folder / "empty.txt"));
    EXPECT_EQ(Files::ReadAllText(folder / "empty.txt").value, "");

    // No temporary files are left beside the written ones.
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path())) ++count;
    // The four are data.bin, text.txt, bom.txt and empty.txt; writing text.txt twice still makes
    // one entry, so a fifth would be a leftover.
    EXPECT_EQ(count, 4);
}

TEST(Files, FailuresAreResultsWithTheirReason) {
    PlatformTestFolder folder;
    const fs::path missing = folder / "missing.txt";
    struct Case {
        const char* name;
        // A string of its own, since the result it comes from is a temporary that is gone once the
        // row is built.
        std::string error;
    };
    // The calls run while this table is built; the loop below only looks at the texts they left.
    const Case cases[] = {
        {"read text", Files::ReadAllText(missing).error},
        {"read bytes", Files::ReadAllBytes(missing).error},
        {"length", Files::Length(missing).error},
        {"last bytes", Files::ReadLastBytes(missing, 10).error},
        {"open", File::Open(missing, FileMode::Read).error},
        {"write into a missing folder", Files::WriteAllText(folder / "no" / "such.txt", "x").error},
        {"move a missing file", Files::Move(missing, folder / "other.txt").error},
        {"delete a folder", Files::Delete(folder.Path()).error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.error.empty());
    }
    EXPECT_TRUE(Files::Delete(missing));  // nothing to delete is success
    // A failed open carries a null pointer, so a caller has to test the result before using the
    // file.
    EXPECT_EQ(File::Open(missing, FileMode::Read).value, nullptr);
}

TEST(Files, MoveAndDelete) {
    PlatformTestFolder folder;
    ASSERT_TRUE(Files::WriteAllText(folder / "a.txt", "first"));
    ASSERT_TRUE(Files::WriteAllText(folder / "b.txt", "second"));

    // The refused move must leave both files alone: b.txt keeps its text, and a.txt has to be
    // there still for the second move, which succeeds once the target is gone.
    EXPECT_FALSE(Files::Move(folder / "a.txt", folder / "b.txt"));  // never replaces a file
    EXPECT_EQ(Files::ReadAllText(folder / "b.txt").value, "second");

    ASSERT_TRUE(Files::Delete(folder / "b.txt"));
    EXPECT_FALSE(Files::Exists(folder / "b.txt"));
    ASSERT_TRUE(Files::Move(folder / "a.txt", folder / "b.txt"));
    EXPECT_FALSE(Files::Exists(folder / "a.txt"));
    EXPECT_EQ(Files::ReadAllText(folder / "b.txt").value, "first");
}

TEST(Files, OpenSeekAndReadTheLastBytes) {
    PlatformTestFolder folder;
    const fs::path path = folder / "log.txt";
    ASSERT_TRUE(Files::WriteAllText(path, "0123456789"));

    struct Case {
        std::uint64_t count;
        std::string expected;
    };
    // The file holds ten characters. Asking for 25 is cut to those ten, and asking for none
    // succeeds with no bytes.
    const Case cases[] = {{3, "789"}, {10, "0123456789"}, {25, "0123456789"}, {0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const engine::FileResult<Bytes> last = Files::ReadLastBytes(path, c.count);
        ASSERT_TRUE(last) << last.error;
        EXPECT_EQ(std::string(last.value.begin(), last.value.end()), c.expected);
    }

    auto opened = File::Open(path, FileMode::ReadWrite);
    ASSERT_TRUE(opened) << opened.error;
    // Borrowed from opened, which has to stay in scope as long as the reference is used.
    File& file = *opened.value;
    EXPECT_EQ(file.Length().value, 10u);
    // Seek returns the new position from the start: 10 - 4 = 6.
    EXPECT_EQ(file.Seek(-4, SeekOrigin::End).value, 6u);
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(file.Read(buffer).value, 4u);  // stops at the end
    EXPECT_EQ(std::string(buffer, buffer + 4), "6789");
    // At the end of the file a read delivers 0 bytes, which is what the chunked copy further down
    // uses to stop.
    EXPECT_EQ(file.Read(buffer).value, 0u);
    EXPECT_FALSE(file.Seek(-20, SeekOrigin::Current));  // before the start
    // The refused seek, to 10 - 20 = -10, leaves the position at the end, so the write that
    // follows extends the file.
    EXPECT_EQ(file.Position().value, 10u);
    EXPECT_TRUE(file.Write("AB"));
    // The file is now 0123456789AB, and the new bytes are readable before it is closed.
    EXPECT_EQ(file.ReadLast(3).value, (Bytes{'9', 'A', 'B'}));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Read(buffer));  // closed
    // Closing a second time succeeds, so cleanup code needn't remember whether it was done.
    EXPECT_TRUE(file.Close());
}

TEST(Files, AppendsKeepTheirOrderAndCompleteOnlyWhenTheLoopDrains) {
    PlatformTestFolder folder;
    const fs::path path = folder / "QXLogFile_0.txt";
    // Stands in for the main loop: posted completions stay queued until the test calls Drain.
    auto loop = std::make_shared<base::QueueExecutor>();
    std::vector<int> completed;
    std::vector<std::shared_ptr<FileOperation>> operations;
    std::string expected;
    std::vector<std::size_t> sizes;
    const std::thread::id mainThread = std::this_thread::get_id();
    for (int i = 0; i < 200; ++i) {
        std::string text = "\nline " + std::to_string(i) + "\n";
        expected += text;
        sizes.push_back(text.size());
        // The callback keeps a reference to completed, so that vector has to outlive it, while i
        // is copied because the loop moves on.
        operations.push_back(Files::AppendTextAsync(path, text, loop, [&completed, i, mainThread](FileOperation& op) {
            // Completions run on the thread that drains the executor, not on the worker.
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            EXPECT_TRUE(op.Status()) << op.Status().error;
            completed.push_back(i);
        }));
    }
    LetTheWorkerFinish();
    EXPECT_TRUE(completed.empty()) << "completions must wait for the main loop";
    // An operation counts as done only after its completion ran in the loop, even though its text
    // is already on disk.
    for (const auto& op : operations) EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(Files::ReadAllText(path).value, expected);  // written in the order started

    // Drain returns how many jobs it ran: one completion for each append.
    EXPECT_EQ(loop->Drain(), 200u);
    ASSERT_EQ(completed.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(completed[static_cast<std::size_t>(i)], i);
    for (std::size_t i = 0; i < operations.size(); ++i) {
        EXPECT_TRUE(operations[i]->IsDone());
        EXPECT_EQ(operations[i]->BytesTransferred(), sizes[i]);
    }
}

TEST(Files, AFailedAppendStillCompletesThroughTheLoop) {
    PlatformTestFolder folder;
    auto loop = std::make_shared<base::QueueExecutor>();
    // An append makes a missing file but not a missing folder, so this one fails on the worker.
    auto op = Files::AppendTextAsync(folder / "no-folder" / "log.txt", "text", loop);
    LetTheWorkerFinish();
    // A failure waits for the loop just as a success does, so callers never see a result earlier
    // than expected.
    EXPECT_FALSE(op->IsDone());
    loop->Drain();
    ASSERT_TRUE(op->IsDone());
    EXPECT_FALSE(op->Status());
    EXPECT_NE(op->Status().error.find("no-folder"), std::string::npos);
}

TEST(Files, AsyncCallsWithoutAnExecutorUseTheMainLoopOne) {
    PlatformTestFolder folder;
    // A fresh thread has no main-loop executor (and has not logged its absence yet).
    std::thread([&folder] {
        base::LogCapture capture;
        auto op = Files::AppendTextAsync(folder / "a.txt", "lost");
        // With no executor there is nowhere to post a completion, so the operation comes back
        // already finished and failed.
        EXPECT_TRUE(op->IsDone());
        EXPECT_FALSE(op->Status());
        EXPECT_TRUE(capture.Contains("without a main-loop executor", base::LogLevel::Error));
        // Emptied so that the next check sees only what the second call logs.
        capture.Clear();
        (void)Files::ReadAsync(nullptr, 1);
        EXPECT_TRUE(capture.Lines().empty()) << "logged once per thread";
    }).join();
    auto loop = std::make_shared<base::QueueExecutor>();
    // Used from here on by calls on this thread that pass no executor.
    engine::SetMainLoopExecutor(loop);
    auto op = Files::AppendTextAsync(folder / "a.txt", "kept");
    LetTheWorkerFinish();
    EXPECT_EQ(loop->Drain(), 1u);
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(Files::ReadAllText(folder / "a.txt").value, "kept");
    // Taken off again so that later tests on this thread don't inherit the queue.
    engine::SetMainLoopExecutor(nullptr);
}

TEST(Files, ChunkedReadDeliversEachChunkOnTheLoop) {
    PlatformTestFolder folder;
    const Bytes source = Pattern(250'000);
    ASSERT_TRUE(Files::WriteAllBytes(folder / "old.txt", source));
    auto loop = std::make_shared<base::QueueExecutor>();

    auto input = File::Open(folder / "old.txt", FileMode::Read).value;
    auto output = File::Open(folder / "export.txt", FileMode::Create).value;
    ASSERT_TRUE(input && output);
    // An asynchronous read starts at the file's current position, so this seek decides where the
    // copy begins.
    ASSERT_TRUE(input->Seek(1000, SeekOrigin::Begin));  // copy the last 249,000 bytes

    // The copy a log export makes: read a chunk, wait for it; write it, wait; and again.
    std::vector<std::size_t> chunks;
    std::shared_ptr<FileOperation> pending = Files::ReadAsync(input, 100'000, loop);
    EXPECT_TRUE(input->IsBusy());
    // Even a read of no bytes is refused while an operation holds the file.
    EXPECT_FALSE(input->Read(std::span<std::uint8_t>()));  // busy: refused, not raced
    int frames = 0;
    // Says what pending is, true for a read and false for a write, and so what has to follow when
    // it is done.
    bool reading = true;
    // The bound keeps a completion that never arrives from hanging the test. Each operation takes
    // two turns, one to drain and one to act on the result, so four reads and three writes need
    // 14.
    while (frames++ < 100) {
        LetTheWorkerFinish();
        if (!pending->IsDone()) {
            loop->Drain();  // one frame of the main loop
            continue;
        }
        ASSERT_TRUE(pending->Status()) << pending->Status().error;
        if (reading) {
            if (pending->BytesTransferred() == 0) break;  // the end of the file
            chunks.push_back(pending->BytesTransferred());
            // Takes the bytes out of the finished read and passes them to the write before pending
            // is replaced. Their count was noted first.
            pending = Files::WriteAsync(output, pending->TakeData(), loop);
        } else {
            pending = Files::ReadAsync(input, 100'000, loop);
        }
        reading = !reading;
    }
    // 249,000 bytes in chunks of up to 100,000 leave 49,000 for the third; a fourth read returns 0
    // and ends the loop.
    EXPECT_EQ(chunks, (std::vector<std::size_t>{100'000, 100'000, 49'000}));
    EXPECT_FALSE(input->IsBusy());
    // Closed before the file is read back by its path, so the comparison sees the finished output.
    ASSERT_TRUE(output->Close());
    EXPECT_EQ(Files::ReadAllBytes(folder / "export.txt").value, Bytes(source.begin() + 1000, source.end()));
}

TEST(Files, AnAsyncReadOfABusyOrClosedFileFailsThroughTheLoop) {
    PlatformTestFolder folder;
    ASSERT_TRUE(Files::WriteAllText(folder / "f.txt", "abc"));
    auto loop = std::make_shared<base::QueueExecutor>();
    auto file = File::Open(folder / "f.txt", FileMode::Read).value;
    ASSERT_TRUE(file);

    auto first = Files::ReadAsync(file, 10, loop);
    // The test relies on the first read keeping the file until its completion runs in Drain, so
    // this call is refused however fast the worker is.
    auto second = Files::ReadAsync(file, 10, loop);  // while the first holds the file
    LetTheWorkerFinish();
    loop->Drain();
    ASSERT_TRUE(first->IsDone() && second->IsDone());
    EXPECT_TRUE(first->Status());
    // Ten bytes were asked for and three exist: a short read is a success.
    EXPECT_EQ(std::string(first->Data().begin(), first->Data().end()), "abc");
    EXPECT_FALSE(second->Status());
    EXPECT_NE(second->Status().error.find("busy"), std::string::npos);

    ASSERT_TRUE(file->Close());
    auto closed = Files::ReadAsync(file, 10, loop);
    // There is no wait for the worker here: the failure must be queued when the call returns, yet
    // the operation isn't done until the loop drains.
    EXPECT_FALSE(closed->IsDone());
    loop->Drain();
    ASSERT_TRUE(closed->IsDone());
    EXPECT_FALSE(closed->Status());
}
