#pragma once

#include "storage/Checkpointer.h"
#include "storage/Database.h"

#include <base/Executor.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace gameserver::storage {

/// The one thread that runs SQL. Jobs run in the order posted, each against the worker's
/// own connection, which no other thread ever touches: it is opened and migrated before the
/// thread starts, only the thread's loop hands it to jobs, and the thread is joined before it
/// closes. So the connection needs no SQLite mutex.
///
/// The jobs waiting when the thread wakes run as one batch inside one transaction, each in a
/// savepoint of its own: a job that throws is rolled back alone and answered with its error
/// value, the others keep their changes, and all of them commit with one write. Results are
/// posted only once that commit has succeeded, in job order; when it fails every job of the
/// batch gets its error value, so no caller hears of a change that was not stored. A batch's
/// answers for one executor travel as one posted job (one wake-up), still in job order.
///
/// Checkpoints of the write-ahead log run on a thread of their own (Checkpointer), so a
/// batch never waits for the disk syncs they need; Stop leaves the log copied into the file.
class StorageWorker final {
public:
    /// Opens the database (WAL) and applies migrations before the thread starts; throws
    /// StorageError when that fails, so a bad data folder stops the server at start.
    explicit StorageWorker(const std::string& path);
    ~StorageWorker();
    StorageWorker(const StorageWorker&) = delete;
    StorageWorker& operator=(const StorageWorker&) = delete;

    using Job = std::function<void(Database&)>;
    /// Runs `job` on the worker; nothing is reported back (WaitIdle tells when it has run).
    void Post(Job job);

    /// Runs `job` on the worker and posts `then(result)` to `back` once the result is stored.
    /// When the job throws, or its batch cannot commit, `then(onError)` is delivered instead,
    /// so the caller always hears back exactly once.
    template <typename R>
    void Run(std::function<R(Database&)> job, R onError, std::shared_ptr<base::Executor> back,
             std::function<void(R)> then) {
        auto reply = std::make_shared<Delivery<R>>(std::move(onError), std::move(back), std::move(then));
        Enqueue(Item{[job = std::move(job), reply](Database& db) { reply->result.emplace(job(db)); },
                     [reply](bool stored) { return reply->Answer(stored); }});
    }

    /// Blocks until every job posted so far has run and its result is out (tests and shutdown).
    void WaitIdle();
    /// Runs the jobs still queued, then stops the thread. Later posts are dropped.
    void Stop();

    /// The most jobs one transaction groups; a longer queue runs as several batches.
    static constexpr std::size_t MaxBatch = 64;

private:
    /// A job's answer and where it runs.
    struct Answer {
        std::shared_ptr<base::Executor> to;
        base::Job job;
    };
    template <typename R>
    struct Delivery {
        Delivery(R fallback, std::shared_ptr<base::Executor> executor, std::function<void(R)> handler)
            : onError(std::move(fallback)), back(std::move(executor)), then(std::move(handler)) {}
        StorageWorker::Answer Answer(bool stored) {
            R value = stored && result ? std::move(*result) : std::move(onError);
            return {std::move(back),
                    [then = std::move(then), value = std::move(value)]() mutable { then(std::move(value)); }};
        }
        R onError;
        std::shared_ptr<base::Executor> back;
        std::function<void(R)> then;
        std::optional<R> result;
    };
    struct Item {
        Job body;
        /// Told once whether the body's changes were stored; gives the answer to post
        /// (absent for Post).
        std::function<Answer(bool)> finish;
    };

    struct Waiting {
        std::function<Answer(bool)> finish;
        bool ran = false;
    };

    void Enqueue(Item item);
    static void LogJobFailure(const char* what);
    void Loop();
    void RunBatch(std::vector<Item>& batch);
    /// Runs one job's body; false when it threw (logged).
    bool RunBody(Item& item);
    bool BeginBatch();
    void Settle(std::vector<Waiting>& waiting, bool stored);
    /// Posts the answers in order, those for one executor in a row as one job.
    static void Deliver(std::vector<Answer>& answers);
    static void Deliver(Answer answer);

    Database db_;
    Checkpointer checkpoints_;  // after db_: stopped and closed before the writer's connection
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Item> jobs_;
    bool running_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace gameserver::storage
