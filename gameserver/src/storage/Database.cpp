#include "storage/Database.h"

#include <base/Log.h>

#include <sqlite3.h>

#include <mutex>

namespace gameserver::storage {
namespace {

/// SQLite keeps allocation statistics under a process-wide mutex that every allocation takes;
/// nothing here reads them. Only possible before SQLite starts, so a process that used it
/// first (the client's preferences) keeps the statistics, which costs speed only.
void ConfigureSqliteOnce() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

Statement::Statement(Database& db, std::string_view sql) : db_(db), stmt_(db.Acquire(sql, borrowed_)) {}

Statement::~Statement() { db_.Release(stmt_, borrowed_); }

Statement& Statement::Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_.Fail("bind");
    return *this;
}

Statement& Statement::Bind(int index, std::string_view value) {
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        db_.Fail("bind");
    }
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) db_.Fail("bind");
    return *this;
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_.Fail("step");
}

void Statement::Run() {
    while (Step()) {
    }
}

void Statement::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const { return std::string(TextView(column)); }

std::string_view Statement::TextView(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (text == nullptr) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Database::Database(const std::string& path) {
    ConfigureSqliteOnce();
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StorageError("cannot open " + path + ": " + why);
    }
    // Another connection (the operator's admin command) may hold the write lock briefly.
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec("PRAGMA foreign_keys=ON");
}

Database::~Database() {
    // Unfinalized statements would keep the connection open.
    for (auto& [sql, entry] : cache_) sqlite3_finalize(entry.statement);
    cache_.clear();
    sqlite3_close(db_);
}

void Database::Exec(std::string_view sql) {
    const std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw StorageError("exec: " + why);
    }
}

void Database::Run(std::string_view sql) { Statement(*this, sql).Run(); }

sqlite3_stmt* Database::Acquire(std::string_view sql, bool*& borrowed) {
    borrowed = nullptr;
    jobSavepoint_ = nullptr;  // the job has run something a later Transaction must not undo
    const auto found = cache_.find(sql);
    if (found != cache_.end() && !found->second.inUse) {
        found->second.inUse = true;
        borrowed = &found->second.inUse;
        return found->second.statement;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                           found == cache_.end() ? SQLITE_PREPARE_PERSISTENT : 0, &statement, nullptr) != SQLITE_OK) {
        Fail("prepare");
    }
    // The same text already borrowed (a statement nested in another's loop) gets its own copy.
    if (found == cache_.end() && cache_.size() < MaxCachedStatements) {
        const auto added = cache_.emplace(std::string(sql), Cached{statement, true}).first;
        borrowed = &added->second.inUse;
    }
    return statement;
}

void Database::Release(sqlite3_stmt* statement, bool* borrowed) noexcept {
    if (statement == nullptr) return;
    if (borrowed == nullptr) {
        sqlite3_finalize(statement);
        return;
    }
    // Reset ends any read the statement still holds, so it cannot pin a WAL snapshot.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    *borrowed = false;
}

std::int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int Database::Changes() const { return sqlite3_changes(db_); }

bool Database::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

void Database::Fail(std::string_view what) const {
    throw StorageError(std::string(what) + ": " + sqlite3_errmsg(db_));
}

Transaction::Transaction(Database& db) : db_(db), nested_(db.InTransaction()) {
    if (nested_) adopted_ = db_.TakeJobSavepoint();
    if (adopted_ != nullptr) return;
    db_.Run(nested_ ? "SAVEPOINT sf_transaction" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (done_) return;
    try {
        if (adopted_ != nullptr) {
            // Back to the job's start; the worker releases the (now empty) savepoint.
            if (db_.InTransaction()) db_.Run(std::string("ROLLBACK TO ") + adopted_);
        } else if (!nested_) {
            db_.Run("ROLLBACK");
        } else if (db_.InTransaction()) {  // SQLite may have ended the enclosing one on a hard error
            db_.Run("ROLLBACK TO sf_transaction");
            db_.Run("RELEASE sf_transaction");
        }
    } catch (const StorageError& error) {
        base::Log::Error("gameserver.storage", std::string("rollback failed: ") + error.what());
    }
}

void Transaction::Commit() {
    // An adopted savepoint is released by the worker once the job returns.
    if (adopted_ == nullptr) db_.Run(nested_ ? "RELEASE sf_transaction" : "COMMIT");
    done_ = true;
}

}  // namespace gameserver::storage
