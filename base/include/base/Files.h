#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace base {

/// The whole content of a file as bytes in a string; none when it cannot be opened or read.
/// No size limit: callers read their own files (content, settings, seeds), never a peer's.
[[nodiscard]] std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace base
