/*
 * Stores service data under the data folder in two forms: logs with one JSON value per line, which
 * grow by appending, and single documents, which are replaced as a whole. Failures to read or
 * write are logged and not returned, so a service call carries on even when its record is lost.
 */
#include <services/Records.h>

#include <base/Log.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace services {
namespace {

constexpr std::string_view kContext = "services";

}  // namespace

// Resolved on each call, so it follows the current data folder. The name must be relative, since
// joining an absolute path would discard the folder.
std::filesystem::path Records::PathOf(std::string_view name) {
    return engine::App::DataFolder() / "services" / std::string(name);
}

void Records::Append(std::string_view name, const base::Json& record) {
    const std::filesystem::path path = PathOf(name);
    if (const engine::FileStatus made = engine::Files::CreateDirectory(path.parent_path()); !made) {
        base::Log::Error(kContext, "cannot keep the service record: " + made.error);
        return;
    }
    // Binary mode keeps the line ending a plain newline on all platforms, matching how Read splits
    // the file.
    std::ofstream file(path, std::ios::app | std::ios::binary);
    file << base::RedactSecrets(base::json::Dump(record)) << '\n';
    // A file that did not open is caught here too, because writing to it fails.
    if (!file) base::Log::Error(kContext, "cannot append to " + path.string());
}

// A missing file yields an empty list. A line that does not parse, such as one cut short, is
// skipped with a warning so that the rest remain readable.
std::vector<base::Json> Records::Read(std::string_view name) {
    std::vector<base::Json> records;
    std::ifstream file(PathOf(name), std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty()) continue;
        std::optional<base::Json> record = base::json::TryParse(line);
        if (!record) {
            base::Log::Warning(kContext, "a damaged line of " + std::string(name) + " was skipped");
            continue;
        }
        records.push_back(std::move(*record));
    }
    return records;
}

void Records::WriteDocument(std::string_view name, const base::Json& document) {
    const std::filesystem::path path = PathOf(name);
    engine::FileStatus status = engine::Files::CreateDirectory(path.parent_path());
    // Written only if the folder is there; status then holds the first failure, and one check
    // reports either.
    if (status) status = engine::Files::WriteAllText(path, base::json::Dump(document));
    if (!status) base::Log::Error(kContext, "cannot keep the service state: " + status.error);
}

// Null stands for both a missing file and an unreadable one, though only the latter is logged.
// Callers must therefore check the type before indexing.
base::Json Records::ReadDocument(std::string_view name) {
    const std::filesystem::path path = PathOf(name);
    if (!engine::Files::Exists(path)) return nullptr;
    const engine::FileResult<std::string> text = engine::Files::ReadAllText(path);
    if (!text) {
        base::Log::Error(kContext, "cannot read the service state: " + text.error);
        return nullptr;
    }
    return base::json::Parse(text.value);
}

}  // namespace services
