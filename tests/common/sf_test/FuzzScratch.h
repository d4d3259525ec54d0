#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace sf_test {

/// Where a fuzz target writes the files its inputs become: the shared-memory file system when
/// the machine has one (a file per input on a disk costs more than the code under test), else
/// the temp folder. One folder per process, made on first use.
inline const std::filesystem::path& FuzzScratch() {
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0) {
            base = std::filesystem::temp_directory_path();
        }
        std::filesystem::path own = base / ("sf-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(own, ec);
        return own;
    }();
    // shared memory is not emptied by a reboot's cleaning of temp folders: the process does it
    static struct Cleanup {
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup;
    (void)cleanup;
    return folder;
}

}  // namespace sf_test
