#pragma once

#include <string_view>

namespace base::detail {

/// Logs a malformed format or pattern once per thread and text: formatting runs in per-frame
/// paths (timer labels), where one line per frame would flood the log.
void ReportFormatProblem(std::string_view format, std::string_view what);

}  // namespace base::detail
