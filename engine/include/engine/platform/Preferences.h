#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

/// The kind an entry was last set as.
enum class PreferenceKind { String, Int, Float };

/// A key-value store of string, int and float entries in one SQLite file. Keys and values are
/// any text (bound as parameters, never spliced into SQL). Every set is written through at
/// once (one autocommit transaction in WAL mode), so a crash of the process loses nothing;
/// `Save` (a checkpoint) also makes the sets so far safe from a power loss.
/// An entry has one kind: setting a key as another kind replaces it, and reading it as a
/// kind it does not hold answers the caller's default (with a warning, once per key), as an
/// absent key does. Used on one thread; another store on the same file is allowed.
class PreferenceStore final {
public:
    /// Opens or creates the store. A file that is damaged, of an unknown format or cannot be
    /// opened is moved aside (renamed with a time stamp) with a logged error, and the store
    /// starts empty. When no file can be created at all the store lives in memory only
    /// (logged; `IsPersistent` is false).
    explicit PreferenceStore(std::filesystem::path path);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const noexcept;
    [[nodiscard]] bool IsPersistent() const noexcept;

    void SetString(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    /// The entry's text; `fallback` when absent or of another kind. An empty entry is "".
    [[nodiscard]] std::string GetString(std::string_view key, std::string_view fallback = {});
    [[nodiscard]] int GetInt(std::string_view key, int fallback = 0);
    [[nodiscard]] float GetFloat(std::string_view key, float fallback = 0.0f);
    /// True for an entry of any kind, an empty text included.
    [[nodiscard]] bool HasKey(std::string_view key);
    void DeleteKey(std::string_view key);
    void DeleteAll();
    /// Writes the log of committed sets into the main file and syncs it (a checkpoint). Sets
    /// already survive a crash of the process without it; answers false when the checkpoint
    /// failed (logged; the sets stay in the log).
    bool Save();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// This client thread's preferences: a `PreferenceStore` on "preferences.db" in `App`'s data
/// folder, opened at first use on the thread. Each client thread has its own.
class Preferences final {
public:
    static void SetString(std::string_view key, std::string_view value);
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    [[nodiscard]] static std::string GetString(std::string_view key, std::string_view fallback = {});
    [[nodiscard]] static int GetInt(std::string_view key, int fallback = 0);
    [[nodiscard]] static float GetFloat(std::string_view key, float fallback = 0.0f);
    [[nodiscard]] static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static bool Save();

    /// This thread's store (opened now if needed).
    [[nodiscard]] static PreferenceStore& Store();
    /// Checkpoints and closes this thread's store; the next call opens it again (from the
    /// data folder current then). `App::Start` and `App::Stop` call it.
    static void Close();

    static constexpr std::string_view kFileName = "preferences.db";
};

}  // namespace engine
