#include "storage/Checkpointer.h"
#include "ReadBack.h"

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace gameserver::storage {
namespace {

TEST(Checkpointer, NonstopWritesKeepTheLogBoundedAndStopLeavesEverythingInTheFile) {
    sf_test::TempFolder dir{"sf-checkpoint"};
    const std::string path = (dir / "log.db").string();
    Database writer(path);
    writer.Exec("CREATE TABLE blobs (id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
    std::int64_t pageSize = 0;
    {
        Statement q(writer, "PRAGMA page_size");
        ASSERT_TRUE(q.Step());
        pageSize = q.Int(0);
    }
    const Checkpointer::Limits limits{20, 100};
    Checkpointer checkpoints(path, limits);
    checkpoints.Attach(writer);
    // A few pages per transaction, one after another with no pause for a pass to catch up in.
    const std::string body(static_cast<std::size_t>(3 * pageSize), 'x');
    constexpr int Writes = 600;
    for (int i = 0; i < Writes; ++i) {
        checkpoints.BeforeWrite();
        Transaction transaction(writer);
        Statement(writer, "INSERT INTO blobs (body) VALUES (?1)").Bind(1, body).Run();
        transaction.Commit();
    }
    EXPECT_GT(checkpoints.Passes(), 0);
    // SQLite reuses the log file from its start without shrinking it: its size is the most
    // the log ever held. One transaction may carry it past the hard limit.
    const std::uintmax_t frame = static_cast<std::uintmax_t>(pageSize) + 24;
    const std::uintmax_t most = 32 + static_cast<std::uintmax_t>(limits.hardPages + 10) * frame;
    EXPECT_LE(std::filesystem::file_size(path + "-wal"), most);
    EXPECT_GT(static_cast<std::uintmax_t>(Writes) * 3 * frame, 4 * most);  // the test wrote far more than that

    checkpoints.Stop();
    EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
    // Written after Stop: SQLite's own checkpoints are back on the writer.
    Statement(writer, "INSERT INTO blobs (body) VALUES ('last')").Run();
    EXPECT_EQ(ReadBack(path, "SELECT COUNT(*) FROM blobs"), std::to_string(Writes + 1));
    EXPECT_EQ(ReadBack(path, "PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace gameserver::storage
