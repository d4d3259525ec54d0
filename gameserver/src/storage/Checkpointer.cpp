#include "storage/Checkpointer.h"

#include <base/Log.h>

#include <sqlite3.h>

#include <pthread.h>

namespace gameserver::storage {
namespace {
constexpr const char* Context = "gameserver.storage";
}

Checkpointer::Checkpointer(const std::string& path, Limits limits) : limits_(limits) {
    try {
        db_ = std::make_unique<Database>(path);
    } catch (const std::exception& error) {
        base::Log::Warning(Context, std::string("checkpoints stay inside commits: ") + error.what());
        return;
    }
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "sf-checkpoint");
        Loop();
    });
}

Checkpointer::~Checkpointer() { Stop(); }

void Checkpointer::Attach(Database& writer) {
    if (!db_) return;
    writer_ = &writer;
    // Replaces SQLite's own automatic checkpoint, which is itself such a hook.
    sqlite3_wal_hook(writer.Handle(), &Checkpointer::OnCommit, this);
}

int Checkpointer::OnCommit(void* self, sqlite3*, const char*, int pages) {
    static_cast<Checkpointer*>(self)->Committed(pages);
    return SQLITE_OK;
}

void Checkpointer::Committed(std::int64_t pages) {
    logPages_ = pages;
    // A shorter log than before was started afresh: everything before it is in the file.
    if (pages < passBaseline_) passBaseline_ = 0;
    if (pages < waitBaseline_) waitBaseline_ = 0;
    if (pages - passBaseline_ < limits_.softPages) return;
    passBaseline_ = pages;
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    wake_.notify_one();
}

void Checkpointer::BeforeWrite() {
    if (writer_ == nullptr || logPages_ - waitBaseline_ < limits_.hardPages) return;
    waitBaseline_ = logPages_;
    std::unique_lock lock(mutex_);
    if (stopping_) return;
    // Only a pass that starts now sees the whole log; then the next write starts it afresh.
    const std::int64_t target = started_ + 1;
    requested_ = true;
    wake_.notify_one();
    passed_.wait(lock, [&] { return finished_ >= target || stopping_; });
}

void Checkpointer::Loop() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return requested_ || stopping_; });
            if (stopping_) return;
            requested_ = false;
            ++started_;
        }
        Pass(SQLITE_CHECKPOINT_PASSIVE);
        {
            std::lock_guard lock(mutex_);
            ++finished_;
        }
        passed_.notify_all();
    }
}

bool Checkpointer::Pass(int mode) {
    int logFrames = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db_->Handle(), nullptr, mode, &logFrames, &copied);
    // Busy: another connection (the operator's command) is checkpointing; the next pass catches up.
    if (rc == SQLITE_OK) return true;
    if (rc != SQLITE_BUSY) {
        base::Log::Error(Context, std::string("checkpoint failed: ") + sqlite3_errmsg(db_->Handle()));
    }
    return false;
}

void Checkpointer::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    passed_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (!db_) return;
    if (writer_ != nullptr) {
        // Writes after this (none are expected) checkpoint themselves again.
        sqlite3_wal_autocheckpoint(writer_->Handle(), static_cast<int>(limits_.softPages));
        writer_ = nullptr;
    }
    // The writer is done: copy the whole log into the file and empty it.
    if (Pass(SQLITE_CHECKPOINT_TRUNCATE)) {
        std::lock_guard lock(mutex_);
        ++finished_;
    }
    db_.reset();
}

std::int64_t Checkpointer::Passes() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

}  // namespace gameserver::storage
