#pragma once

#include "storage/Database.h"

#include <base/Executor.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace gameserver::storage {

/// The one thread that runs SQL. Jobs run in the order posted, each against the worker's
/// own connection; a StorageError or other exception escaping a job is logged and ends
/// that job only. Results go back to their caller through the executor it names.
class StorageWorker final {
public:
    /// Opens the database (WAL) and applies migrations before the thread starts; throws
    /// StorageError when that fails, so a bad data folder stops the server at start.
    explicit StorageWorker(const std::string& path);
    ~StorageWorker();
    StorageWorker(const StorageWorker&) = delete;
    StorageWorker& operator=(const StorageWorker&) = delete;

    using Job = std::function<void(Database&)>;
    void Post(Job job);

    /// Runs `job` on the worker and posts `then(result)` to `back`. When the job throws,
    /// `onError` is delivered instead, so the caller always hears back exactly once.
    template <typename R>
    void Run(std::function<R(Database&)> job, R onError, std::shared_ptr<base::Executor> back,
             std::function<void(R)> then) {
        Post([job = std::move(job), onError = std::move(onError), back = std::move(back),
              then = std::move(then)](Database& db) mutable {
            R result = RunGuarded<R>(job, db, std::move(onError));
            back->Post([then = std::move(then), result = std::move(result)]() mutable { then(std::move(result)); });
        });
    }

    /// Blocks until every job posted so far has run (tests and shutdown).
    void WaitIdle();
    /// Runs the jobs still queued, then stops the thread. Later posts are dropped.
    void Stop();

private:
    template <typename R>
    static R RunGuarded(std::function<R(Database&)>& job, Database& db, R onError) {
        try {
            return job(db);
        } catch (const std::exception& error) {
            LogJobFailure(error.what());
        } catch (...) {
            LogJobFailure("unknown exception");
        }
        return onError;
    }
    static void LogJobFailure(const char* what);
    void Loop();

    Database db_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool running_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace gameserver::storage
