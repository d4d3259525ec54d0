/*
 * Checks that PreferenceStore keeps typed values in a SQLite file and recovers when that file is
 * damaged, with each test working in its own temporary folder. Values go in through the setters
 * and come back through getters whose default usually differs from the stored value, so a failed
 * read shows. Several tests end a scope to close the store and then open the same path again,
 * which tests the file and not the object's memory. The damage tests spoil the file behind the
 * store's back, then look at the captured log, the files moved aside and whether new values still
 * stick.
 */
#include <engine/platform/Preferences.h>

#include <base/Log.h>
#include <engine/platform/Files.h>

#include "PlatformTestFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using engine::Bytes;
using engine::File;
using engine::FileMode;
using engine::Files;
using engine::SeekOrigin;
using engine::PreferenceStore;
using engine::test::PlatformTestFolder;

namespace {

// Finds what the store moved aside, whether a file or a folder. A write-ahead log moved along with
// its database carries the same prefix, so names ending in -wal are dropped:
// "preferences.db.damaged-1" and "preferences.db.damaged-1-wal" count as one. The order of the
// result is unspecified.
std::vector<fs::path> AsideFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("preferences.db.damaged-") && !name.ends_with("-wal")) found.push_back(entry.path());
    }
    return found;
}

// Works through its own SQLite connection, so a test can make states the store would not write
// itself. A failed ASSERT returns only from this helper; the calling test goes on, already marked
// as failed.
void RunSql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

}  // namespace

TEST(Preferences, EntriesReadBackExactly) {
    PlatformTestFolder folder;
    PreferenceStore store(folder / "preferences.db");
    ASSERT_TRUE(store.IsPersistent());

    // The lengths 10 and 3 are given because a std::string built from the bare literal would stop
    // at the zero byte and hold just "nul" and "a". The quote entry would break a statement that
    // had keys pasted into its text.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"plain", "value"},
        {"KXh0eXBlK0tleQ==/+", "U29tZSBjaXBoZXIgdGV4dA=="},  // Base64 cipher texts as names and values
        {"accent", "caf\xc3\xa9 \xf0\x9f\x8e\xae"},
        {"quote'); DROP TABLE preferences; --", "it's \"quoted\""},
        {std::string("nul\0inside", 10), std::string("a\0b", 3)},
        {"", "the empty key is a key too"},
    };
    // All entries are set before the first is read, so a key that overwrote another would show up.
    for (const auto& [key, value] : texts) store.SetString(key, value);
    for (const auto& [key, value] : texts) EXPECT_EQ(store.GetString(key, "default"), value) << key;

    const int ints[] = {0, -1, 1, INT_MIN, INT_MAX};
    // One key is overwritten each time, and 42 is not among the values, so a lost write cannot
    // pass.
    for (const int value : ints) {
        store.SetInt("int", value);
        EXPECT_EQ(store.GetInt("int", 42), value);
    }
    const float floats[] = {0.04f, 20.0f, -0.5f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
    // The comparison is exact: a detour through short decimal text would lose bits of 0.04f, and
    // flushing denormals would turn denorm_min into zero.
    for (const float value : floats) {
        store.SetFloat("float", value);
        EXPECT_EQ(store.GetFloat("float", 1.0f), value);
    }
    // NaN is unequal to itself, hence isnan below. SQLite turns a NaN bound as a double into NULL,
    // so a store that passed it on as a plain real would lose it.
    store.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(store.GetFloat("nan", 1.0f)));
}

TEST(Preferences, AbsentAndEmptyDiffer) {
    PlatformTestFolder folder;
    PreferenceStore store(folder / "preferences.db");
    EXPECT_FALSE(store.HasKey("name"));
    EXPECT_EQ(store.GetString("name", "fallback"), "fallback");
    EXPECT_EQ(store.GetInt("count", 50), 50);
    EXPECT_EQ(store.GetFloat("speed", 0.04f), 0.04f);

    // A stored empty string is an entry like the others and must win over the default.
    store.SetString("name", "");
    EXPECT_TRUE(store.HasKey("name"));
    EXPECT_EQ(store.GetString("name", "fallback"), "");
}

TEST(Preferences, ReadingAnotherKindAnswersTheDefaultAndWarnsOnce) {
    PlatformTestFolder folder;
    PreferenceStore store(folder / "preferences.db");
    base::LogCapture capture;
    store.SetString("volume", "5");
    // The text "5" is not parsed into a number; the int read gives the default 7.
    EXPECT_EQ(store.GetInt("volume", 7), 7);
    EXPECT_EQ(store.GetInt("volume", 7), 7);
    // This is the third read of the wrong kind, yet it adds no line, because the warning does not
    // depend on the kind asked for. The one line names the int, which was asked for first.
    EXPECT_EQ(store.GetFloat("volume", 0.5f), 0.5f);
    EXPECT_EQ(store.GetString("volume", "x"), "5");
    ASSERT_EQ(capture.Lines().size(), 1u);  // once per key, not once per read
    EXPECT_TRUE(capture.Contains("is a string entry, read as an int", base::LogLevel::Warning));

    store.SetInt("volume", 3);  // a set of another kind replaces the entry
    EXPECT_EQ(store.GetInt("volume", 7), 3);
    EXPECT_EQ(store.GetString("volume", "x"), "x");
}

TEST(Preferences, DeleteOneAndDeleteAllLastAcrossReopening) {
    PlatformTestFolder folder;
    {
        PreferenceStore store(folder / "preferences.db");
        store.SetInt("a", 1);
        store.SetInt("b", 2);
        store.SetString("c", "3");
        store.DeleteKey("a");
        store.DeleteKey("missing");  // harmless
    }
    {
        PreferenceStore store(folder / "preferences.db");
        EXPECT_FALSE(store.HasKey("a"));
        // The surviving entry shows that the deletes touched nothing but their own key.
        EXPECT_EQ(store.GetInt("b", 0), 2);
        store.DeleteAll();
        EXPECT_FALSE(store.HasKey("b"));
        EXPECT_FALSE(store.HasKey("c"));
        // Written after DeleteAll so that the last block can tell an emptied store from one whose
        // file was lost: "after" must be there while "b" is not.
        store.SetInt("after", 9);
    }
    PreferenceStore store(folder / "preferences.db");
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_EQ(store.GetInt("after", 0), 9);
}

// The reader is opened before the write, so a store that loaded everything on opening and answered
// from that copy would fail here. No Save is needed in between.
TEST(Preferences, SetsAreVisibleAtOnceToAnotherStoreOnTheSameFile) {
    PlatformTestFolder folder;
    PreferenceStore writer(folder / "preferences.db");
    PreferenceStore reader(folder / "preferences.db");
    writer.SetString("k", "v");
    EXPECT_EQ(reader.GetString("k"), "v");
}

TEST(Preferences, ASetSurvivesTheProcessBeingKilledBeforeAnyFlush) {
    PlatformTestFolder folder;
    const fs::path file = folder / "preferences.db";
    // The store is opened after the fork, in the child, because a SQLite connection must not be
    // carried across a fork.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child sets and dies at once: no Save, no destructor, no exit handlers.
        PreferenceStore store(file);
        store.SetString("PlayerName", "Ayla");
        store.SetInt("isLogin", 1);
        store.SetFloat("_GyroSensitivity", 22.5f);
        ::kill(::getpid(), SIGKILL);
        ::_exit(3);  // not reached
    }
    int status = 0;
    // Waits until the child is dead, so its writes are over before the parent looks at the files.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child was meant to die by SIGKILL";
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // Not flushed: the sets are still only in the write-ahead log.
    EXPECT_TRUE(Files::Exists(folder / "preferences.db-wal"));

    base::LogCapture capture;
    // SQLite recovers the log a dead process left behind when the database is next used, which is
    // how these values come back.
    PreferenceStore store(file);
    EXPECT_EQ(store.GetString("PlayerName", "?"), "Ayla");
    EXPECT_EQ(store.GetInt("isLogin", 0), 1);
    EXPECT_EQ(store.GetFloat("_GyroSensitivity", 0.0f), 22.5f);
    EXPECT_FALSE(capture.Contains("", base::LogLevel::Error));
}

TEST(Preferences, SaveCheckpointsTheLogIntoTheFile) {
    PlatformTestFolder folder;
    PreferenceStore store(folder / "preferences.db");
    store.SetString("k", std::string(10000, 'x'));
    // The log must hold something first, or its zero length after Save would prove nothing.
    ASSERT_GT(Files::Length(folder / "preferences.db-wal").value, 0u);
    EXPECT_TRUE(store.Save());
    // Copying the pages into the database is not enough: a passive checkpoint leaves the log at
    // its length, so zero means it was truncated as well.
    EXPECT_EQ(Files::Length(folder / "preferences.db-wal").value, 0u);
    EXPECT_EQ(store.GetString("k").size(), 10000u);
}

TEST(Preferences, ADamagedFileIsSetAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* name;
        void (*damage)(const fs::path& file);
    };
    // The first three cases never held a store. The other three let a real store write the file
    // and close it before the damage is done.
    const Case cases[] = {
        {"not a database", [](const fs::path& file) { Files::WriteAllText(file, "this is not a database at all"); }},
        {"a folder in its place", [](const fs::path& file) { fs::create_directories(file / "inside"); }},
        {"another program's database", [](const fs::path& file) { RunSql(file, "CREATE TABLE other (x);"); }},
        {"an unknown format version",
         [](const fs::path& file) {
             { PreferenceStore store(file); }
             // SQLite gives user_version no meaning of its own, so the file stays a valid database
             // and only the store's own check of the format can reject it.
             RunSql(file, "PRAGMA user_version = 9;");
         }},
        {"a damaged page",
         [](const fs::path& file) {
             {
                 PreferenceStore store(file);
                 // 300 values of 200 bytes are 60000 bytes, about 15 pages of 4096, which leaves
                 // plenty beyond the pages spoiled below. Save moves them out of the log into the
                 // file that gets edited.
                 for (int i = 0; i < 300; ++i) store.SetString("key" + std::to_string(i), std::string(200, 'v'));
                 store.Save();
             }
             engine::Bytes bytes = Files::ReadAllBytes(file).value;
             ASSERT_GT(bytes.size(), 3 * 4096u);
             // Page 1 stays intact, so the file still opens as a database and the damage has to be
             // found further in. The 16 bytes spared at the start of page 2 cover its b-tree
             // header.
             for (std::size_t i = 4096 + 16; i < 3 * 4096; ++i) bytes[i] = 0xA5;  // pages 2 and 3
             ASSERT_TRUE(Files::WriteAllBytes(file, bytes));
         }},
        {"rows out of key order",
         [](const fs::path& file) {
             {
                 PreferenceStore store(file);
                 for (int i = 0; i < 10; ++i) store.SetInt("key" + std::to_string(i), i);
                 store.Save();
             }
             // Swap two keys of equal length in place: the page stays well-formed, its order does not.
             engine::Bytes bytes = Files::ReadAllBytes(file).value;
             // A copy made for the search; offsets found in it are valid in bytes too.
             std::string text(bytes.begin(), bytes.end());
             const std::size_t three = text.find("key3");
             const std::size_t five = text.find("key5");
             ASSERT_NE(three, std::string::npos);
             ASSERT_NE(five, std::string::npos);
             // Offset 3 is the digit, so key3 becomes key5 and the reverse. A lookup that trusts
             // the order can then miss a row that is present.
             bytes[three + 3] = '5';
             bytes[five + 3] = '3';
             ASSERT_TRUE(Files::WriteAllBytes(file, bytes));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformTestFolder folder;
        const fs::path file = folder / "preferences.db";
        c.damage(file);

        // Starts after the damage, so messages from stores used to prepare the case are not
        // counted.
        base::LogCapture capture;
        {
            PreferenceStore store(file);
            EXPECT_TRUE(store.IsPersistent());
            EXPECT_TRUE(capture.Contains("moved aside", base::LogLevel::Error));
            // Only the last two cases ever wrote key0; for them this shows that no old entries
            // were carried over.
            EXPECT_FALSE(store.HasKey("key0"));
            store.SetInt("fresh", 1);
        }
        EXPECT_EQ(AsideFiles(folder.Path()).size(), 1u);
        // From here on the log covers only the reopening, where the replacement file must be
        // accepted as it is.
        capture.Clear();
        PreferenceStore reopened(file);
        EXPECT_EQ(reopened.GetInt("fresh", 0), 1);
        // A value set now reads back as set, also after reopening.
        reopened.SetInt("key3", 3);
        EXPECT_EQ(reopened.GetInt("key3", 0), 3);
        EXPECT_FALSE(capture.Contains("", base::LogLevel::Warning));
    }
}

TEST(Preferences, TheSetAsideFileKeepsTheDamagedBytes) {
    PlatformTestFolder folder;
    const fs::path file = folder / "preferences.db";
    ASSERT_TRUE(Files::WriteAllText(file, "garbage that was once a store"));
    base::LogCapture capture;
    PreferenceStore store(file);
    // The constructor does the moving, so the file is already aside while the store is still open.
    const std::vector<fs::path> aside = AsideFiles(folder.Path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Files::ReadAllText(aside[0]).value, "garbage that was once a store");
}

TEST(Preferences, AFolderThatCannotHoldTheFileLeavesTheStoreInMemory) {
    PlatformTestFolder folder;
    // A regular file as the parent blocks the path even for root, which missing permissions would
    // not.
    ASSERT_TRUE(Files::WriteAllText(folder / "blocker", "a file where a folder should be"));
    base::LogCapture capture;
    PreferenceStore store(folder / "blocker" / "preferences.db");
    EXPECT_FALSE(store.IsPersistent());
    EXPECT_TRUE(capture.Contains("in memory only", base::LogLevel::Error));
    store.SetString("k", "v");  // still works for this run
    EXPECT_EQ(store.GetString("k"), "v");
}
TEST(Preferences, AFileDamagedWhileOpenIsSetAsideAndTheStoreGoesOn) {
    PlatformTestFolder folder;
    const fs::path file = folder / "preferences.db";
    {
        PreferenceStore store(file);
        // About 4.8 million bytes, more than SQLite's default page cache of about 2 MB, so the
        // reads below cannot all be answered from memory.
        for (int i = 0; i < 600; ++i) store.SetString("key" + std::to_string(i), std::string(8000, 'v'));
        store.Save();
    }
    PreferenceStore store(file);
    ASSERT_TRUE(store.IsPersistent());
    {
        // Damage the pages in place, under the open connection.
        auto raw = File::Open(file, FileMode::ReadWrite).value;
        ASSERT_TRUE(raw);
        const std::uint64_t length = raw->Length().value;
        // Keeps the first two pages of 4096 bytes and spoils everything after them.
        ASSERT_TRUE(raw->Seek(8192, SeekOrigin::Begin));
        // The length stays the same and the file is not replaced; a replaced file would leave the
        // open connection reading the old one.
        ASSERT_TRUE(raw->Write(Bytes(static_cast<std::size_t>(length - 8192), 0xA5)));
    }
    base::LogCapture capture;
    bool sawDefault = false;
    // Early keys may still read correctly, so the loop goes on until the first default. "gone" is
    // never a stored value, so it can only mean that the entry was lost.
    for (int i = 0; i < 600 && !sawDefault; ++i) {
        sawDefault = store.GetString("key" + std::to_string(i), "gone") == "gone";
    }
    EXPECT_TRUE(sawDefault);
    EXPECT_TRUE(capture.Contains("moved aside", base::LogLevel::Error));
    EXPECT_EQ(AsideFiles(folder.Path()).size(), 1u);
    store.SetInt("after", 1);
    EXPECT_EQ(store.GetInt("after", 0), 1);
    // A second store on the same path proves that the first one now writes to the new file there,
    // not to the one moved aside.
    PreferenceStore reopened(file);
    EXPECT_EQ(reopened.GetInt("after", 0), 1);
}
