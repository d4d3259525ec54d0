#include "storage/StorageWorker.h"

#include <base/Log.h>

namespace gameserver::storage {

StorageWorker::StorageWorker(const std::string& path) : db_(path) {
    Migrate(db_);
    thread_ = std::thread([this] { Loop(); });
}

StorageWorker::~StorageWorker() { Stop(); }

void StorageWorker::Post(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void StorageWorker::WaitIdle() {
    std::unique_lock lock(mutex_);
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
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    idle_.notify_all();
}

void StorageWorker::LogJobFailure(const char* what) {
    base::Log::Error("gameserver.storage", std::string("storage job failed and was rolled back: ") + what);
}

void StorageWorker::Loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) break;  // stopping and drained
            job = std::move(jobs_.front());
            jobs_.pop_front();
            running_ = true;
        }
        try {
            job(db_);
        } catch (const std::exception& error) {
            LogJobFailure(error.what());
        } catch (...) {
            LogJobFailure("unknown exception");
        }
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        idle_.notify_all();
    }
}

}  // namespace gameserver::storage
