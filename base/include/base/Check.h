#pragma once

#include <string_view>

namespace base::detail {
/// Logs a failed guard with its place and what happens now; used by the macros below.
void ReportFailedCheck(const char* file, int line, const char* condition, std::string_view what);
}  // namespace base::detail

/// Guards for misuse and bad input: log file, line, condition and consequence, then return.
#define SF_FAIL_IF(cond, what)                                                    \
    do {                                                                          \
        if (cond) [[unlikely]] {                                                  \
            ::base::detail::ReportFailedCheck(__FILE__, __LINE__, #cond, (what)); \
            return;                                                               \
        }                                                                         \
    } while (false)

#define SF_FAIL_IF_V(cond, fallback, what)                                        \
    do {                                                                          \
        if (cond) [[unlikely]] {                                                  \
            ::base::detail::ReportFailedCheck(__FILE__, __LINE__, #cond, (what)); \
            return fallback;                                                      \
        }                                                                         \
    } while (false)

#define SF_CONTINUE_IF(cond, what)                                                \
    if (cond) [[unlikely]] {                                                      \
        ::base::detail::ReportFailedCheck(__FILE__, __LINE__, #cond, (what));     \
        continue;                                                                 \
    }
