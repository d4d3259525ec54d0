#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace gameserver::storage {

/// A failed SQL call. Thrown only inside storage jobs and caught at the job boundary
/// (StorageWorker), which rolls the transaction back and answers 500.
class StorageError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Database;

/// One prepared statement with bound parameters; values never enter the SQL text. The
/// compiled form is borrowed from the connection's cache and handed back, reset, when this
/// object ends, so a statement is parsed once per connection rather than once per use.
class Statement final {
public:
    Statement(Database& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
    Statement& Bind(int index, std::string_view value);
    Statement& Bind(int index, const std::string& value) { return Bind(index, std::string_view(value)); }
    Statement& Bind(int index, const char* value) { return Bind(index, std::string_view(value)); }
    Statement& BindNull(int index);
    Statement& Bind(int index, const std::optional<std::string>& value) {
        return value ? Bind(index, *value) : BindNull(index);
    }

    /// Advances to the next row; false when done.
    bool Step();
    /// Runs a statement that returns no rows.
    void Run();
    void Reset();

    [[nodiscard]] std::int64_t Int(int column) const;
    [[nodiscard]] std::string Text(int column) const;
    /// The column's text without a copy: valid until the next Step, Reset or the end of this
    /// statement.
    [[nodiscard]] std::string_view TextView(int column) const;
    [[nodiscard]] bool IsNull(int column) const;

private:
    Database& db_;
    bool* borrowed_ = nullptr;  // the cache entry's flag, set by Acquire, so declared before stmt_
    sqlite3_stmt* stmt_ = nullptr;
};

/// One SQLite connection in WAL mode, opened without SQLite's own connection mutex: it must
/// be used by one thread only (the storage worker's thread, or the one call that opened it).
class Database final {
public:
    /// Opens (creating) the file; throws StorageError when it cannot.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Runs SQL text that may hold several statements (migrations); not cached.
    void Exec(std::string_view sql);
    /// Runs one statement through the statement cache.
    void Run(std::string_view sql);
    [[nodiscard]] std::int64_t LastInsertId() const;
    [[nodiscard]] int Changes() const;
    /// True while a transaction (or a batch of them) is open on this connection.
    [[nodiscard]] bool InTransaction() const;
    [[nodiscard]] sqlite3* Handle() const noexcept { return db_; }
    [[noreturn]] void Fail(std::string_view what) const;

    /// Borrows a compiled statement for `sql`: the cached one when it is free (`borrowed` then
    /// points at its entry's in-use flag, valid as long as this connection), otherwise a fresh
    /// one the caller finalizes (`borrowed` null).
    [[nodiscard]] sqlite3_stmt* Acquire(std::string_view sql, bool*& borrowed);
    /// Gives back what Acquire lent.
    void Release(sqlite3_stmt* statement, bool* borrowed) noexcept;

    /// The storage worker has just opened the savepoint `name` for one job: a Transaction
    /// that job opens before running any statement takes that savepoint over instead of
    /// nesting a second one (undoing either undoes exactly the same writes). `name` must
    /// outlive the job.
    void MarkJobSavepoint(const char* name) noexcept { jobSavepoint_ = name; }
    /// The savepoint the worker opened when no statement has run since, once; otherwise null.
    [[nodiscard]] const char* TakeJobSavepoint() noexcept {
        const char* name = jobSavepoint_;
        jobSavepoint_ = nullptr;
        return name;
    }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    struct Cached {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };
    // A fixed set of SQL texts runs here; the bound only guards against a caller building
    // texts without end. Entries are never erased before the connection closes, so a
    // borrowed entry's flag stays where it is.
    static constexpr std::size_t MaxCachedStatements = 512;

    sqlite3* db_ = nullptr;
    const char* jobSavepoint_ = nullptr;  // cleared by every statement (Acquire)
    std::unordered_map<std::string, Cached, TextHash, std::equal_to<>> cache_;
};

/// BEGIN IMMEDIATE on construction (the write lock is taken at once, so a check and the
/// change that depends on it cannot interleave with another writer); ROLLBACK unless
/// Commit() was called. Inside an open transaction (the storage worker's batch) it is a
/// savepoint instead: rolling back undoes this transaction's changes only, and committing
/// makes them part of the enclosing one; the storage worker's savepoint for the job when
/// nothing ran in the job before it (Database::TakeJobSavepoint).
class Transaction final {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Database& db_;
    const char* adopted_ = nullptr;  // the worker's job savepoint, released by the worker
    bool nested_ = false;
    bool done_ = false;
};

/// Applies the numbered migrations the schema_version table has not seen yet, each in
/// its own transaction. Returns the schema version reached.
int Migrate(Database& db);
/// The newest schema version this build knows.
[[nodiscard]] int LatestSchemaVersion();

}  // namespace gameserver::storage
