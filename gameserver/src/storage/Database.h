#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

/// One prepared statement with bound parameters; values never enter the SQL text.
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
    [[nodiscard]] bool IsNull(int column) const;

private:
    Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

/// One SQLite connection in WAL mode. Used by one thread at a time.
class Database final {
public:
    /// Opens (creating) the file; throws StorageError when it cannot.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(std::string_view sql);
    [[nodiscard]] std::int64_t LastInsertId() const;
    [[nodiscard]] int Changes() const;
    [[nodiscard]] sqlite3* Handle() const noexcept { return db_; }
    [[noreturn]] void Fail(std::string_view what) const;

private:
    sqlite3* db_ = nullptr;
};

/// BEGIN IMMEDIATE on construction (the write lock is taken at once, so a check and the
/// change that depends on it cannot interleave with another writer); ROLLBACK unless
/// Commit() was called.
class Transaction final {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Database& db_;
    bool done_ = false;
};

/// Applies the numbered migrations the schema_version table has not seen yet, each in
/// its own transaction. Returns the schema version reached.
int Migrate(Database& db);
/// The newest schema version this build knows.
[[nodiscard]] int LatestSchemaVersion();

}  // namespace gameserver::storage
