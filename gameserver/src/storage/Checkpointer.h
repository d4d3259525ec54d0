#pragma once

#include "storage/Database.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace gameserver::storage {

/// Copies the write-ahead log back into the database file on a thread of its own, so the
/// disk syncs a checkpoint needs never hold up a write. SQLite would otherwise run them
/// inside whichever commit pushes the log past its limit.
///
/// The writer's connection is told when it is attached: SQLite's own automatic checkpoints
/// are turned off on it and every commit reports the log's length here. A pass starts once
/// `softPages` frames have been added since the last one. Should the log still reach
/// `hardPages` (a pass cannot finish while writes keep coming), the writer waits in
/// `BeforeWrite` for one whole pass, after which its next write starts the log afresh, so
/// the log stays bounded. Nothing changes in what a crash can lose: a commit is in the log
/// before it is answered, exactly as before, and a pass syncs the log before it copies it.
///
/// Threads: `Attach`, `BeforeWrite` and the commit reports belong to the writer's thread;
/// `Stop` is called once the writer has written its last (the final pass leaves the log
/// empty). When the second connection cannot be opened, the writer keeps SQLite's own
/// automatic checkpoints and nothing here runs.
class Checkpointer final {
public:
    struct Limits {
        /// Frames added to the log between passes (SQLite's own automatic limit).
        std::int64_t softPages = 1000;
        /// The longest the log may grow (in frames) before the writer waits for a pass.
        std::int64_t hardPages = 8000;
    };

    /// Opens a connection of its own to `path` (never throws: a failure is logged).
    explicit Checkpointer(const std::string& path) : Checkpointer(path, Limits{}) {}
    Checkpointer(const std::string& path, Limits limits);
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    /// Takes over the checkpoints of `writer`, which must outlive this object's `Stop`.
    void Attach(Database& writer);
    /// Called by the writer before it starts a transaction: waits for a pass when the log
    /// has reached the hard limit.
    void BeforeWrite();
    /// Ends the thread after a final pass that empties the log. Idempotent.
    void Stop();

    /// Passes finished so far (tests).
    [[nodiscard]] std::int64_t Passes() const;

private:
    static int OnCommit(void* self, struct sqlite3* connection, const char* schema, int pages);
    void Committed(std::int64_t pages);
    void Loop();
    /// One checkpoint of the log on this object's connection; true when it ran.
    bool Pass(int mode);

    const Limits limits_;
    std::unique_ptr<Database> db_;
    Database* writer_ = nullptr;

    // The writer's thread only.
    std::int64_t logPages_ = 0;       // the log's length after the last commit
    std::int64_t passBaseline_ = 0;   // frames already handed to a pass
    std::int64_t waitBaseline_ = 0;   // the log's length when the writer last waited

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable passed_;
    bool requested_ = false;
    bool stopping_ = false;
    std::int64_t started_ = 0;
    std::int64_t finished_ = 0;
    std::thread thread_;
};

}  // namespace gameserver::storage
