// The preferences file as found on the device: damaged, foreign or of another version.
#include <engine/platform/Preferences.h>

#include <base/Log.h>
#include <sf_test/FuzzScratch.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static base::ScopedLogSink quiet([](const base::LogLine&) {});
    // a folder of its own: a damaged file is moved aside beside it
    static const std::filesystem::path folder = sf_test::FuzzScratch() / "prefs";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path file = folder / "preferences.db";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        engine::PreferenceStore store(file);
        (void)store.GetString("PlayerName");
        (void)store.GetInt("Level");
        (void)store.GetFloat("Volume");
        (void)store.HasKey("Missing");
        store.SetString("PlayerName", "Ann");
        (void)store.GetString("PlayerName");
        (void)store.Save();
    }
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
