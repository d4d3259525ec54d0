/*
 * Keeps string, int and float settings by key in a SQLite file and falls back to a store in memory
 * when the file cannot be used. The static calls at the end forward to one store per thread, whose
 * setters, getters and deletes run prepared statements through Run, which can replace a damaged
 * file and repeat the step once. Getters answer their fallback when the key is absent, unreadable
 * or of another kind, and problems go to the log instead of the caller. A set is committed at
 * once, while Save and Close also move the write-ahead log into the main file.
 */
#include <engine/platform/Preferences.h>

#include <base/Log.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>

#include <sqlite3.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;

namespace engine {
namespace {

constexpr std::string_view kContext = "engine.prefs";
constexpr int kFormatVersion = 1;

// The stored kind numbers are part of the file format.
constexpr int KindNumber(PreferenceKind kind) noexcept {
    switch (kind) {
        case PreferenceKind::String: return 0;
        case PreferenceKind::Int: return 1;
        case PreferenceKind::Float: return 2;
    }
    return 0;
}

// The inverse of KindNumber, so both switches have to change together. The number comes from the
// file and may be anything, hence the optional: 7 gives nullopt, and the getters then warn and
// answer the fallback.
std::optional<PreferenceKind> KindFromNumber(std::int64_t number) noexcept {
    switch (number) {
        case 0: return PreferenceKind::String;
        case 1: return PreferenceKind::Int;
        case 2: return PreferenceKind::Float;
        default: return std::nullopt;
    }
}

std::string_view KindName(PreferenceKind kind) noexcept {
    switch (kind) {
        case PreferenceKind::String: return "string";
        case PreferenceKind::Int: return "int";
        case PreferenceKind::Float: return "float";
    }
    return "unknown";
}

// Decides whether a failed open may move the file aside. Extended codes carry the primary code in
// the low byte: SQLITE_IOERR_READ is 266, and 266 & 0xff is 10, SQLITE_IOERR. SQLITE_BUSY is not
// in the list, so a file that is merely locked by another connection stays where it is.
bool IsDamage(int code) noexcept {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_CANTOPEN ||
           primary == SQLITE_FORMAT || primary == SQLITE_IOERR || primary == SQLITE_READONLY ||
           primary == SQLITE_PERM;
}

// Why an open failed, and whether the file itself is to blame (moved aside) or not (kept).
struct OpenFailure {
    std::string reason;
    bool fileAtFault = true;
};

// Uses UTC, so the name does not depend on the local time zone. The result is eight digits, a dash
// and six digits, 15 characters plus the terminator, which fits the buffer.
std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// Looks at the link itself and does not follow it, so a symbolic link whose target is gone still
// counts as present and can be moved aside.
bool PathPresent(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Appends to the file name without a separator, where operator/ would start a new path component.
// SQLite names its side files this way: "a.db" has the log "a.db-wal".
fs::path WithSuffix(const fs::path& path, std::string_view suffix) {
    fs::path result = path;
    result += std::string(suffix);
    return result;
}

}  // namespace

// Owns the connection and the four prepared statements. They live and die together: CloseDatabase
// nulls them, and a null setStatement tells Run that no store is open.
struct PreferenceStore::Impl {
    fs::path path;
    sqlite3* db = nullptr;
    // True only while a file on disk is in use. It can turn false during the run, when a damaged
    // file cannot be replaced and the store moves to memory.
    bool persistent = false;
    sqlite3_stmt* setStatement = nullptr;
    sqlite3_stmt* getStatement = nullptr;
    sqlite3_stmt* deleteStatement = nullptr;
    sqlite3_stmt* deleteAllStatement = nullptr;
    std::unordered_set<std::string> warnedKeys;

    explicit Impl(fs::path where) : path(std::move(where)) { Open(); }
    ~Impl() { CloseDatabase(); }

    // Tries the file, then a fresh file at the same path once the old one is moved aside, and
    // finally memory. Each step down is logged, so the constructor finishes without reporting a
    // failure to its caller.
    void Open() {
        if (const FileStatus folder = Files::CreateDirectory(path.parent_path().empty() ? "." : path.parent_path());
            !folder) {
            base::Log::Error(kContext, "cannot create the preferences folder (" + folder.error +
                                           "); preferences are kept in memory only and will not survive this run");
            OpenInMemory();
            return;
        }
        std::optional<OpenFailure> failure = TryOpen(path.string());
        if (!failure) return;
        // Only a file that is present and itself at fault is moved. A healthy file that failed for
        // another reason, such as a lock, keeps its entries for the next run.
        if (!failure->fileAtFault || !PathPresent(path)) {
            base::Log::Error(kContext, "cannot open the preferences file '" + path.string() + "' (" + failure->reason +
                                           "); preferences are kept in memory only and will not survive this run");
            OpenInMemory();
            return;
        }
        const std::optional<fs::path> aside = SetAside();
        if (!aside) {
            base::Log::Error(kContext, "the preferences file '" + path.string() + "' is damaged or unreadable (" +
                                           failure->reason +
                                           ") and cannot be moved aside; preferences are kept in memory only");
            OpenInMemory();
            return;
        }
        base::Log::Error(kContext, "the preferences file '" + path.string() + "' is damaged or unreadable (" +
                                       failure->reason + "); moved aside to '" + aside->string() +
                                       "'; starting with empty preferences");
        // SetAside has freed the name, so this open creates an empty database. A second failure
        // goes straight to memory and does not move anything again.
        if (std::optional<OpenFailure> again = TryOpen(path.string())) {
            base::Log::Error(kContext, "cannot create a new preferences file '" + path.string() + "' (" +
                                           again->reason + "); preferences are kept in memory only");
            OpenInMemory();
        }
    }

    void OpenInMemory() {
        if (TryOpen(":memory:")) {
            // Nothing left to fall back to; every call below then answers its default.
            base::Log::Error(kContext, "cannot open an in-memory preference store either");
        }
        persistent = false;
    }

    // Opens and checks the database at `where`; nullopt on success.
    std::optional<OpenFailure> TryOpen(const std::string& where) {
        // Starts from a closed state, because the same Impl is opened again after a fallback or
        // after damage. Statements of the old connection must not outlive it.
        CloseDatabase();
        const bool inMemory = where == ":memory:";
        std::error_code error;
        // is_regular_file follows links while PathPresent does not. A link to a normal file
        // therefore passes, but a folder or a link without a target is refused, with fileAtFault
        // left at its default of true.
        if (!inMemory && PathPresent(where) && !fs::is_regular_file(where, error)) {
            return OpenFailure{"not a regular file"};
        }
        // NOMUTEX drops SQLite's own locking of the connection, so one connection must not be used
        // by two threads at the same time. The per-thread store below keeps to that rule.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        // SQLite can hand back a handle even when the open fails. Fail reads the message from it
        // and then closes it, so it does not leak.
        int rc = sqlite3_open_v2(where.c_str(), &db, flags, nullptr);
        if (rc != SQLITE_OK) return Fail(rc);
        sqlite3_extended_result_codes(db, 1);
        // Waits up to 2000 milliseconds for a lock held by another connection, for example the
        // store of another thread on the same file, before a call gives up with SQLITE_BUSY.
        sqlite3_busy_timeout(db, 2000);

        // The first statement reads the header: a file that is not a database fails here.
        if (!inMemory) {
            std::optional<std::string> mode = QueryText("PRAGMA journal_mode=WAL", rc);
            if (!mode) return Fail(rc);
            if (*mode != "wal") {
                base::Log::Warning(kContext, "the preferences file cannot use write-ahead logging (mode '" + *mode +
                                                 "'); every set is still committed at once");
            }
        }
        // The check answers the single row "ok" for a sound file and otherwise rows that describe
        // problems. QueryText takes just the first row, which is enough for the reason.
        std::optional<std::string> check = QueryText("PRAGMA integrity_check", rc);
        if (!check) return Fail(rc);
        if (*check != "ok") return OpenFailure{"integrity check: " + *check};

        std::optional<std::int64_t> version = QueryInt("PRAGMA user_version", rc);
        if (!version) return Fail(rc);
        // A database that was never stamped has version 0. With no tables it is new or empty and
        // gets the layout; with tables it belongs to something else and must not be written to.
        if (*version == 0) {
            std::optional<std::int64_t> tables = QueryInt("SELECT count(*) FROM sqlite_master", rc);
            if (!tables) return Fail(rc);
            if (*tables != 0) return OpenFailure{"a database of another program (unknown tables)"};
            // The table and the version number are committed together. If the table were committed
            // alone and the process stopped, the next open would find version 0 with one table and
            // take the file for another program's. The value column has no declared type, so
            // SQLite keeps each value in the type it was bound with, which the getters check.
            rc = sqlite3_exec(db,
                              "BEGIN;"
                              "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL,"
                              " value) WITHOUT ROWID;"
                              "PRAGMA user_version = 1;"
                              "COMMIT;",
                              nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return Fail(rc);
        } else if (*version != kFormatVersion) {
            return OpenFailure{"unknown format version " + std::to_string(*version)};
        }
        // Each commit reaches the log before the set returns, so a crash of the process loses
        // nothing. The log is synced to the disk at checkpoints (Save, and automatically as it
        // grows), not per set: settings sliders write every frame while dragged. A power loss
        // can therefore drop the sets since the last checkpoint, never damage the file.
        rc = sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return Fail(rc);

        // Preparing also tests the layout: a file stamped with the right version but lacking a
        // column fails here and counts as at fault. Statements already prepared are released by
        // the next CloseDatabase. OR REPLACE overwrites the whole row, so setting an existing key
        // can also change its kind.
        if (!Prepare("INSERT OR REPLACE INTO preferences (key, kind, value) VALUES (?1, ?2, ?3)", setStatement) ||
            !Prepare("SELECT kind, value FROM preferences WHERE key = ?1", getStatement) ||
            !Prepare("DELETE FROM preferences WHERE key = ?1", deleteStatement) ||
            !Prepare("DELETE FROM preferences", deleteAllStatement)) {
            return OpenFailure{std::string("unexpected table layout: ") + sqlite3_errmsg(db)};
        }
        persistent = !inMemory;
        return std::nullopt;
    }

    // Copies the message before closing, because the text belongs to the connection. When there is
    // no handle, the general text for the code is used.
    OpenFailure Fail(int rc) {
        OpenFailure failure;
        failure.reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        failure.fileAtFault = IsDamage(rc);
        CloseDatabase();
        return failure;
    }

    // The persistent flag tells SQLite that the statement will be kept and reused for long, unlike
    // the one-off statements in QueryText and QueryInt.
    bool Prepare(const char* sql, sqlite3_stmt*& statement) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) == SQLITE_OK;
    }

    // Answers the first column of the first row. On a row, rc is turned into SQLITE_OK, while
    // nullopt leaves the failing code in rc for the caller to pass to Fail.
    std::optional<std::string> QueryText(const char* sql, int& rc) {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        if (rc != SQLITE_OK) return std::nullopt;
        rc = sqlite3_step(statement);
        std::optional<std::string> result;
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            // The text is copied into the string here, because the pointer from SQLite is no
            // longer valid after the finalize below.
            result = text != nullptr ? text : "";
            rc = SQLITE_OK;
        }
        sqlite3_finalize(statement);
        return result;
    }

    std::optional<std::int64_t> QueryInt(const char* sql, int& rc) {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        if (rc != SQLITE_OK) return std::nullopt;
        rc = sqlite3_step(statement);
        std::optional<std::int64_t> result;
        if (rc == SQLITE_ROW) {
            result = sqlite3_column_int64(statement, 0);
            rc = SQLITE_OK;
        }
        sqlite3_finalize(statement);
        return result;
    }

    // Can be called repeatedly: finalizing a null statement does nothing, and a null db is
    // skipped. The statements go before the connection, since sqlite3_close_v2 would otherwise
    // keep the connection alive until the last one is finalized.
    void CloseDatabase() {
        for (sqlite3_stmt** statement : {&setStatement, &getStatement, &deleteStatement, &deleteAllStatement}) {
            sqlite3_finalize(*statement);
            *statement = nullptr;
        }
        if (db != nullptr) sqlite3_close_v2(db);
        db = nullptr;
        persistent = false;
    }

    // Renames the file (and its write-ahead log, so the copy stays readable) to a free name
    // with the time; answers the new name.
    std::optional<fs::path> SetAside() {
        // Closes first, so that this connection does not go on using files that are being renamed.
        // The store stays closed on return, even on failure, so the caller has to open another
        // one.
        CloseDatabase();
        const std::string stamp = TimeStamp();
        fs::path aside = WithSuffix(path, ".damaged-" + stamp);
        // Two files set aside within the same second would get the same name, so the second one
        // ends in "-2", the next in "-3", and so on.
        for (int n = 2; PathPresent(aside) && n < 1000; ++n) {
            aside = WithSuffix(path, ".damaged-" + stamp + "-" + std::to_string(n));
        }
        std::error_code error;
        fs::rename(path, aside, error);
        if (error) return std::nullopt;
        const fs::path wal = WithSuffix(path, "-wal");
        // A log left under the old name would sit beside the fresh database of that name. It has
        // to follow its own file, because it may hold commits that are not yet in the main file.
        if (PathPresent(wal)) fs::rename(wal, WithSuffix(aside, "-wal"), error);
        // The "-shm" file is only an index of the log, which SQLite can rebuild, so it is dropped
        // and not moved.
        fs::remove(WithSuffix(path, "-shm"), error);
        warnedKeys.clear();
        return aside;
    }

    // Runs `step` once; when the file turns out damaged mid-run, it is set aside, a fresh one
    // opened, and `step` runs once more. Answers the last SQLite code.
    template <typename Step>
    int Run(Step&& step) {
        // Reached when even the in-memory store could not be opened. Callers treat the code as a
        // failure: getters answer their fallback and setters log an error.
        if (setStatement == nullptr) return SQLITE_MISUSE;
        int rc = step();
        const int primary = rc & 0xff;
        // Narrower than IsDamage: an I/O error or a read-only file during the run is returned to
        // the caller and the file stays in place. An in-memory store has no file to replace.
        if (persistent && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)) {
            // Copied now, because SetAside closes the connection that owns this text.
            const std::string reason = sqlite3_errmsg(db);
            const std::optional<fs::path> aside = SetAside();
            base::Log::Error(kContext, "the preferences file '" + path.string() + "' is damaged (" + reason + "); " +
                                           (aside ? "moved aside to '" + aside->string() + "'"
                                                  : std::string("it could not be moved aside")) +
                                           "; continuing with empty preferences");
            if (!aside || TryOpen(path.string())) OpenInMemory();
            if (setStatement == nullptr) return rc;
            // The steps read the statement members when they are called, so the repeat binds to
            // the newly prepared statements. A step that captured the old pointers would use
            // finalized ones.
            rc = step();
        }
        return rc;
    }

    // Returns the code of the step and not that of the reset. The reset matters for reads too: a
    // SELECT left on its row keeps a read transaction open, which would get in the way of the
    // checkpoint in Save. Clearing the bindings releases the copied key and value.
    static int Finish(sqlite3_stmt* statement, int rc) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return rc;
    }

    // Passes the length because a string_view need not end in a zero. SQLITE_TRANSIENT makes
    // SQLite take its own copy, so the caller's text need not outlive the call.
    static void BindKey(sqlite3_stmt* statement, std::string_view key) {
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    }

    // Binds the key as parameter 1 and the kind as 2, and leaves parameter 3 to `bindValue`. That
    // callback may run twice, because Run can repeat the step, so it must not use up what it
    // captured.
    template <typename Bind>
    void Set(std::string_view key, PreferenceKind kind, Bind&& bindValue) {
        // SQLite takes the length as an int. The limit of 1073741823 bytes keeps the cast in
        // BindKey from overflowing.
        if (key.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) {
            base::Log::Error(kContext, "preference key too long; not stored");
            return;
        }
        const int rc = Run([&] {
            BindKey(setStatement, key);
            sqlite3_bind_int(setStatement, 2, KindNumber(kind));
            bindValue(setStatement);
            return Finish(setStatement, sqlite3_step(setStatement));
        });
        if (rc != SQLITE_DONE) {
            base::Log::Error(kContext, "preference '" + std::string(key) + "' not stored: " +
                                           (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        }
    }

    // Reads the entry and hands the statement to `read` while the row is current. Answers
    // false when the key is absent or unreadable.
    template <typename Read>
    bool Get(std::string_view key, Read&& read) {
        bool found = false;
        const int rc = Run([&] {
            BindKey(getStatement, key);
            const int step = sqlite3_step(getStatement);
            if (step == SQLITE_ROW) {
                found = true;
                // The statement is still on its row here. Finish resets it right afterwards, so
                // `read` has to copy what it needs and must not keep pointers to column data.
                read(getStatement);
            }
            return Finish(getStatement, step);
        });
        // SQLITE_ROW means the key was found and SQLITE_DONE that it is absent. Neither is an
        // error, so an absent key is not logged.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            base::Log::Error(kContext, "preference '" + std::string(key) + "' cannot be read: " +
                                           (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) +
                                           "; answering the default");
            return false;
        }
        return found;
    }

    // Keeps a value that is read every frame from flooding the log. Only the key is remembered, so
    // a different problem with the same key stays silent until the set is cleared.
    void WarnOnce(std::string_view key, std::string_view text) {
        if (!warnedKeys.emplace(key).second) return;
        base::Log::Warning(kContext, "preference '" + std::string(key) + "' " + std::string(text) +
                                         "; answering the default");
    }

    // The entry's kind, or nullopt for a kind number this build does not know.
    static std::optional<PreferenceKind> RowKind(sqlite3_stmt* statement) {
        return KindFromNumber(sqlite3_column_int64(statement, 0));
    }
};

PreferenceStore::PreferenceStore(fs::path path) : impl_(std::make_unique<Impl>(std::move(path))) {}

PreferenceStore::~PreferenceStore() = default;

// This is the requested path, which stays the same when the store is in memory. IsPersistent tells
// whether the file is in use.
const fs::path& PreferenceStore::Path() const noexcept { return impl_->path; }

bool PreferenceStore::IsPersistent() const noexcept { return impl_->persistent; }

void PreferenceStore::SetString(std::string_view key, std::string_view value) {
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) {
        base::Log::Error(kContext, "preference '" + std::string(key) + "' value too long; not stored");
        return;
    }
    impl_->Set(key, PreferenceKind::String, [value](sqlite3_stmt* statement) {
        sqlite3_bind_text(statement, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
}

void PreferenceStore::SetInt(std::string_view key, int value) {
    impl_->Set(key, PreferenceKind::Int,
               [value](sqlite3_stmt* statement) { sqlite3_bind_int64(statement, 3, value); });
}

void PreferenceStore::SetFloat(std::string_view key, float value) {
    // SQLite keeps NaN as NULL; a float entry whose value is NULL reads back as NaN.
    impl_->Set(key, PreferenceKind::Float,
               [value](sqlite3_stmt* statement) { sqlite3_bind_double(statement, 3, static_cast<double>(value)); });
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view fallback) {
    std::optional<std::string> result;
    impl_->Get(key, [&](sqlite3_stmt* statement) {
        const std::optional<PreferenceKind> kind = Impl::RowKind(statement);
        // The type is asked before the text is read, because a conversion by SQLite can make a
        // later type query meaningless. Both the recorded kind and the actual storage type have to
        // match.
        if (kind != PreferenceKind::String || sqlite3_column_type(statement, 1) != SQLITE_TEXT) {
            impl_->WarnOnce(key, kind ? "is a " + std::string(KindName(*kind)) + " entry, read as a string"
                                      : std::string("has an unknown kind"));
            return;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        const int size = sqlite3_column_bytes(statement, 1);
        // Built with the byte count, so a string with a zero byte inside comes back whole.
        result.emplace(text != nullptr ? text : "", static_cast<std::size_t>(size));
    });
    return result ? std::move(*result) : std::string(fallback);
}

// Does not convert between kinds: after SetFloat("a", 2.0f), GetInt("a", 5) warns once and answers
// 5. The result stays empty unless every check passes, so an absent key gives the fallback without
// a warning.
int PreferenceStore::GetInt(std::string_view key, int fallback) {
    std::optional<int> result;
    impl_->Get(key, [&](sqlite3_stmt* statement) {
        const std::optional<PreferenceKind> kind = Impl::RowKind(statement);
        if (kind != PreferenceKind::Int || sqlite3_column_type(statement, 1) != SQLITE_INTEGER) {
            impl_->WarnOnce(key, kind ? "is a " + std::string(KindName(*kind)) + " entry, read as an int"
                                      : std::string("has an unknown kind"));
            return;
        }
        const std::int64_t value = sqlite3_column_int64(statement, 1);
        // SetInt cannot write such a number, but the column holds 64 bits. A stored 3000000000
        // exceeds 2147483647 and gives the fallback, where a plain cast would give a different
        // number.
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            impl_->WarnOnce(key, "holds a number outside the int range");
            return;
        }
        result = static_cast<int>(value);
    });
    return result.value_or(fallback);
}

float PreferenceStore::GetFloat(std::string_view key, float fallback) {
    std::optional<float> result;
    impl_->Get(key, [&](sqlite3_stmt* statement) {
        const std::optional<PreferenceKind> kind = Impl::RowKind(statement);
        const int type = sqlite3_column_type(statement, 1);
        if (kind != PreferenceKind::Float || (type != SQLITE_FLOAT && type != SQLITE_INTEGER && type != SQLITE_NULL)) {
            impl_->WarnOnce(key, kind ? "is a " + std::string(KindName(*kind)) + " entry, read as a float"
                                      : std::string("has an unknown kind"));
            return;
        }
        // Each float fits a double exactly, so a stored float reads back unchanged. NULL stands
        // for NaN only because the kind was checked above.
        result = type == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                     : static_cast<float>(sqlite3_column_double(statement, 1));
    });
    return result.value_or(fallback);
}

// Looks only for the row and not at its kind. It can answer true for a key whose getter still
// answers the fallback.
bool PreferenceStore::HasKey(std::string_view key) {
    return impl_->Get(key, [](sqlite3_stmt*) {});
}

// Deleting an absent key also ends in SQLITE_DONE, so it passes without an error.
void PreferenceStore::DeleteKey(std::string_view key) {
    const int rc = impl_->Run([&] {
        Impl::BindKey(impl_->deleteStatement, key);
        return Impl::Finish(impl_->deleteStatement, sqlite3_step(impl_->deleteStatement));
    });
    if (rc != SQLITE_DONE) base::Log::Error(kContext, "preference '" + std::string(key) + "' not deleted");
}

void PreferenceStore::DeleteAll() {
    const int rc = impl_->Run(
        [&] { return Impl::Finish(impl_->deleteAllStatement, sqlite3_step(impl_->deleteAllStatement)); });
    if (rc != SQLITE_DONE) base::Log::Error(kContext, "preferences not deleted");
    // With the entries gone, a key written again later can warn again if it is read as the wrong
    // kind.
    impl_->warnedKeys.clear();
}

// Moves the logged commits into the main file and cuts the log to zero length. A store in memory
// has nothing to write, so it reports only whether it is open. False means that the checkpoint
// failed, for example because another connection was still busy after the wait.
bool PreferenceStore::Save() {
    if (!impl_->persistent) return impl_->db != nullptr;
    int logFrames = 0;
    int checkpointed = 0;
    const int rc = sqlite3_wal_checkpoint_v2(impl_->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &checkpointed);
    if (rc != SQLITE_OK) {
        base::Log::Error(kContext, std::string("preferences checkpoint failed: ") + sqlite3_errmsg(impl_->db) +
                                       "; the entries stay safe in the write-ahead log");
        return false;
    }
    return true;
}

// ---- the per-thread store ----

namespace {
// One store, and so one connection, per thread. Threads share entries through the file; when their
// stores are in memory, each thread sees only its own.
thread_local std::unique_ptr<PreferenceStore> threadStore;
}  // namespace

// Opens the store on first use and takes the data folder at that moment. After Close, the next
// call opens a new one.
PreferenceStore& Preferences::Store() {
    if (!threadStore) threadStore = std::make_unique<PreferenceStore>(App::DataFolder() / kFileName);
    return *threadStore;
}

// Affects the calling thread only, so each thread has to close its own store. Unlike the calls
// below, it does not open a store just to close it. A failed checkpoint does not stop the close.
void Preferences::Close() {
    if (!threadStore) return;
    threadStore->Save();
    threadStore.reset();
}

// These forwarders open the store if needed, so even a read such as HasKey can create the file.
void Preferences::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
void Preferences::SetInt(std::string_view key, int value) { Store().SetInt(key, value); }
void Preferences::SetFloat(std::string_view key, float value) { Store().SetFloat(key, value); }
std::string Preferences::GetString(std::string_view key, std::string_view fallback) {
    return Store().GetString(key, fallback);
}
int Preferences::GetInt(std::string_view key, int fallback) { return Store().GetInt(key, fallback); }
float Preferences::GetFloat(std::string_view key, float fallback) { return Store().GetFloat(key, fallback); }
bool Preferences::HasKey(std::string_view key) { return Store().HasKey(key); }
void Preferences::DeleteKey(std::string_view key) { Store().DeleteKey(key); }
void Preferences::DeleteAll() { Store().DeleteAll(); }
bool Preferences::Save() { return Store().Save(); }

}  // namespace engine
