#pragma once

#include <base/Json.h>

#include <filesystem>
#include <string_view>
#include <vector>

namespace services {

/// Where the local layers keep what they would have sent: one file per service in the
/// "services" folder of this client's data folder, so an operator can read it.
class Records final {
public:
    /// The file of `name` (e.g. "product-analytics.jsonl") under <data folder>/services/.
    [[nodiscard]] static std::filesystem::path PathOf(std::string_view name);
    /// Appends `record` as one JSON line (secrets redacted). A failure is logged, never thrown.
    static void Append(std::string_view name, const base::Json& record);
    /// Every JSON line of the file, in order; lines that do not parse are skipped (logged).
    [[nodiscard]] static std::vector<base::Json> Read(std::string_view name);
    /// Replaces a file that holds one JSON document (kept state rather than a log).
    static void WriteDocument(std::string_view name, const base::Json& document);
    /// The document of the file; null when it is missing or damaged (damage is logged).
    [[nodiscard]] static base::Json ReadDocument(std::string_view name);
};

}  // namespace services
