/*
 * Reads a file's bytes in binary mode into a string; a directory or a file that does not open
 * gives nullopt, an empty file an empty string.
 */
#include <base/Files.h>

#include <fstream>
#include <sstream>

namespace base {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return std::nullopt;  // opens on Linux, reads nothing
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

}  // namespace base
