/*
 * Drains a queue of jobs on one thread and groups the waiting ones into shared transactions.
 * Enqueue adds an item under the mutex, Loop takes a batch out, RunBatch runs the bodies, and
 * Settle and Deliver send the answers to their executors. The mutex guards the queue and the state
 * flags; jobs run without it, so callers can post while a batch is being written. Stop lets the
 * loop drain the queue and joins it before it stops the checkpoints.
 */
#include "storage/StorageWorker.h"

#include <base/Log.h>

#include <pthread.h>

namespace gameserver::storage {
namespace {
constexpr const char* Context = "gameserver.storage";
}

StorageWorker::StorageWorker(const std::string& path) : db_(path), checkpoints_(path) {
    Migrate(db_);
    checkpoints_.Attach(db_);
    // Started last, so a throw from the steps above leaves no thread to join, and the loop meets a
    // migrated connection.
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "sf-storage");  // for per-thread profiles
        Loop();
    });
}

StorageWorker::~StorageWorker() { Stop(); }

void StorageWorker::Post(Job job) { Enqueue(Item{std::move(job), nullptr}); }

void StorageWorker::Enqueue(Item item) {
    {
        std::lock_guard lock(mutex_);
        // The loop may already have seen its last job, so a later item is dropped and its finish
        // is not called.
        if (stopping_) return;
        jobs_.push_back(std::move(item));
    }
    wake_.notify_one();
}

void StorageWorker::WaitIdle() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since the loop may still be running a batch it has taken out.
    // stopped_ frees a waiter after shutdown.
    idle_.wait(lock, [this] { return (jobs_.empty() && !running_) || stopped_; });
}

void StorageWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    // Comes after the join, when no batch can write any more.
    checkpoints_.Stop();
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    idle_.notify_all();
}

void StorageWorker::LogJobFailure(const char* what) {
    base::Log::Error(Context, std::string("storage job failed and was rolled back: ") + what);
}

void StorageWorker::Loop() {
    std::vector<Item> batch;
    batch.reserve(MaxBatch);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) break;  // stopping and drained
            // A queue of 100 runs as batches of 64 and 36 when nothing is added meanwhile.
            while (!jobs_.empty() && batch.size() < MaxBatch) {
                batch.push_back(std::move(jobs_.front()));
                jobs_.pop_front();
            }
            // Set under the same lock that emptied the queue; otherwise WaitIdle could find no
            // jobs and no running batch in between.
            running_ = true;
        }
        checkpoints_.BeforeWrite();
        RunBatch(batch);
        batch.clear();
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        idle_.notify_all();
    }
}

bool StorageWorker::RunBody(Item& item) {
    try {
        item.body(db_);
        return true;
    } catch (const std::exception& error) {
        LogJobFailure(error.what());
    } catch (...) {
        LogJobFailure("unknown exception");
    }
    return false;
}

bool StorageWorker::BeginBatch() {
    try {
        db_.Run("BEGIN IMMEDIATE");
        return true;
    } catch (const std::exception& error) {
        // Another process holds the write lock past the busy time-out: the jobs run on their own.
        base::Log::Warning(Context, std::string("cannot group storage jobs: ") + error.what());
        return false;
    }
}

void StorageWorker::Settle(std::vector<Waiting>& waiting, bool stored) {
    std::vector<Answer> answers;
    answers.reserve(waiting.size());
    // A job that threw gets its error value even when the batch was stored.
    for (Waiting& entry : waiting) answers.push_back(entry.finish(stored && entry.ran));
    waiting.clear();
    Deliver(answers);
}

void StorageWorker::Deliver(Answer answer) {
    if (answer.to) answer.to->Post(std::move(answer.job));
}

void StorageWorker::Deliver(std::vector<Answer>& answers) {
    for (std::size_t first = 0; first < answers.size();) {
        // Only neighbours are joined, which keeps job order: answers for executors A, A, B, A
        // become three posts.
        std::size_t end = first + 1;
        while (end < answers.size() && answers[end].to == answers[first].to) ++end;
        // Without an executor there is nowhere to post: the single Deliver drops the answer, and
        // the jump to end passes over the rest of that run.
        if (end - first == 1 || !answers[first].to) {
            Deliver(std::move(answers[first]));
        } else {
            auto jobs = std::make_shared<std::vector<base::Job>>();
            jobs->reserve(end - first);
            for (std::size_t i = first; i < end; ++i) jobs->push_back(std::move(answers[i].job));
            // Each answer on its own, as if posted alone: one that throws does not stop the rest.
            answers[first].to->Post([jobs] {
                for (base::Job& job : *jobs) {
                    try {
                        job();
                    } catch (const std::exception& error) {
                        base::Log::Exception(Context, std::string("storage answer failed: ") + error.what());
                    } catch (...) {
                        base::Log::Exception(Context, "storage answer failed with an unknown exception");
                    }
                }
            });
        }
        first = end;
    }
    answers.clear();
}

void StorageWorker::RunBatch(std::vector<Item>& batch) {
    // One job alone gains nothing from the enclosing transaction.
    if (batch.size() == 1 || !BeginBatch()) {
        for (Item& item : batch) {
            const bool ran = RunBody(item);
            if (db_.InTransaction()) {
                // A job that left its transaction open must not carry it into the next one.
                try {
                    db_.Run("ROLLBACK");
                } catch (const std::exception&) {
                }
            }
            if (item.finish) Deliver(item.finish(ran));
        }
        return;
    }
    std::vector<Waiting> waiting;
    waiting.reserve(batch.size());
    // Turns false when SQLite has ended the transaction; the next job then tries to open a new one
    // for the remainder of the batch.
    bool open = true;
    for (Item& item : batch) {
        if (!open) {
            open = BeginBatch();
            if (!open) {
                const bool ran = RunBody(item);
                if (item.finish) Deliver(item.finish(ran && !db_.InTransaction()));
                continue;
            }
        }
        bool ran = false;
        try {
            // Has to run before the mark is set, because every statement clears the mark.
            db_.Run("SAVEPOINT sf_job");
            // A job that opens its Transaction first uses this savepoint as its own.
            db_.MarkJobSavepoint("sf_job");
            ran = RunBody(item);
            (void)db_.TakeJobSavepoint();
            if (ran) {
                db_.Run("RELEASE sf_job");
            } else if (db_.InTransaction()) {
                // ROLLBACK TO undoes the job's writes but keeps the savepoint on SQLite's stack;
                // the RELEASE after it takes it off before the next job.
                db_.Run("ROLLBACK TO sf_job");
                db_.Run("RELEASE sf_job");
            }
        } catch (const std::exception& error) {
            base::Log::Error(Context, std::string("storage batch failed: ") + error.what());
            ran = false;
        }
        if (!db_.InTransaction()) {
            // SQLite ended the batch itself (a hard I/O error): nothing of it was stored.
            base::Log::Error(Context, "storage batch was rolled back; " + std::to_string(waiting.size()) +
                                          " earlier job(s) answered as failed");
            // The earlier jobs are answered before this one, so job order holds here too.
            Settle(waiting, false);
            if (item.finish) Deliver(item.finish(false));
            open = false;
            continue;
        }
        // A failed job waits too, so the answers leave in job order.
        if (item.finish) waiting.push_back(Waiting{std::move(item.finish), ran});
    }
    // Whatever was waiting has been settled when the batch closed, so there is nothing to commit.
    if (!open) return;
    try {
        db_.Run("COMMIT");
        Settle(waiting, true);
    } catch (const std::exception& error) {
        base::Log::Error(Context, std::string("storage batch could not commit: ") + error.what());
        try {
            // A refused COMMIT can leave the transaction open, and the next BEGIN would then fail.
            if (db_.InTransaction()) db_.Run("ROLLBACK");
        } catch (const std::exception&) {
        }
        Settle(waiting, false);
    }
}

}  // namespace gameserver::storage
