#include <base/Log.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace base {
namespace {

std::mutex& ProcessMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& ProcessSink() {
    static LogSink sink;
    return sink;
}

thread_local LogSink threadSink;
thread_local ScopedLogTap* threadTap = nullptr;

}  // namespace

std::string_view LogLevelName(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::Log: return "Log";
        case LogLevel::Warning: return "Warning";
        case LogLevel::Error: return "Error";
        case LogLevel::Exception: return "Exception";
        case LogLevel::Assert: return "Assert";
    }
    return "Log";
}

void Log::Info(std::string_view context, std::string_view text) { Write(LogLevel::Log, context, text); }
void Log::Warning(std::string_view context, std::string_view text) { Write(LogLevel::Warning, context, text); }
void Log::Error(std::string_view context, std::string_view text) { Write(LogLevel::Error, context, text); }
void Log::Exception(std::string_view context, std::string_view text) {
    Write(LogLevel::Exception, context, text);
}
void Log::Assert(std::string_view context, std::string_view text) { Write(LogLevel::Assert, context, text); }

void Log::Write(LogLevel level, std::string_view context, std::string_view text) {
    // Every line is redacted here, so no sink or file ever sees a secret value.
    LogLine line{level, std::string(context), RedactSecrets(text)};
    if (threadTap != nullptr) threadTap->Observe(line);
    if (threadSink) {
        threadSink(line);
        return;
    }
    LogSink sink = CurrentSink();
    if (sink) {
        sink(line);
    } else {
        WriteToStandardError(line);
    }
}

void Log::SetProcessSink(LogSink sink) {
    std::lock_guard lock(ProcessMutex());
    ProcessSink() = std::move(sink);
}

void Log::SetThreadSink(LogSink sink) { threadSink = std::move(sink); }

LogSink Log::CurrentSink() {
    if (threadSink) return threadSink;
    std::lock_guard lock(ProcessMutex());
    return ProcessSink();
}

void Log::WriteToStandardError(const LogLine& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "[%.*s] %.*s: %.*s\n", static_cast<int>(LogLevelName(line.level).size()),
                 LogLevelName(line.level).data(), static_cast<int>(line.context.size()), line.context.data(),
                 static_cast<int>(line.text.size()), line.text.data());
}

ScopedLogTap::ScopedLogTap(LogSink tap) : tap_(std::move(tap)), previous_(threadTap) { threadTap = this; }

ScopedLogTap::~ScopedLogTap() { threadTap = previous_; }

void ScopedLogTap::Observe(const LogLine& line) const {
    if (tap_) tap_(line);
    if (previous_ != nullptr) previous_->Observe(line);
}

ScopedLogSink::ScopedLogSink(LogSink sink) : previous_(std::move(threadSink)) {
    threadSink = std::move(sink);
}

ScopedLogSink::~ScopedLogSink() { threadSink = std::move(previous_); }

LogCapture::LogCapture() : scope_([this](const LogLine& line) { lines_.push_back(line); }) {}

bool LogCapture::Contains(std::string_view fragment, LogLevel level) const {
    for (const LogLine& line : lines_) {
        if (static_cast<int>(line.level) >= static_cast<int>(level) &&
            line.text.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

namespace {

bool IsNameChar(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool EndsWith(std::string_view text, std::string_view suffix) noexcept {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Field names whose values are secrets: passwords, login and push tokens, relay tickets, keys, salts.
bool IsSecretName(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    for (char c : name) {
        if (c == '-' || c == '_') continue;
        folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    static constexpr std::string_view kSuffixes[] = {"password", "passwd", "pwd",  "apikey",        "token",
                                                     "secret",   "salt",   "authorization", "notificationid",
                                                     "ticket"};
    for (std::string_view suffix : kSuffixes) {
        if (EndsWith(folded, suffix)) return true;
    }
    return folded == "key";
}

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// End of a quoted value whose opening quote was preceded by `escapes` backslashes (0 in plain
// JSON, 1 in JSON held inside a JSON string, ...). Returns the offset of the backslashes before
// the closing quote that belong to it, or the end of the text when the value is cut off.
std::size_t QuotedValueEnd(std::string_view text, std::size_t from, std::size_t escapes) noexcept {
    const std::size_t period = 2 * (escapes + 1);
    std::size_t run = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++run;
            continue;
        }
        if (c == '"' && run >= escapes && (run - escapes) % period == 0) return i - escapes;
        // A quote escaped less than the value's own: the text holding the value ended first.
        if (c == '"' && run < escapes) return i - run;
        run = 0;
    }
    return text.size();
}

// End of an object or array value starting at `from` (its opening bracket), whose strings are
// quoted with `escapes` backslashes: brackets inside those strings do not count. A quote escaped
// less ends it too (the text holding it ended); a cut-off value runs to the end of the text.
std::size_t StructuredValueEnd(std::string_view text, std::size_t from, std::size_t escapes) noexcept {
    std::size_t depth = 0;
    std::size_t run = 0;
    bool inString = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++run;
            continue;
        }
        if (c == '"') {
            if (run < escapes) return i - run;
            if (run == escapes) inString = !inString;
        } else if (!inString) {
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
        }
        run = 0;
    }
    return text.size();
}

std::size_t BackslashesBefore(std::string_view text, std::size_t at) noexcept {
    std::size_t run = 0;
    while (at > run && text[at - run - 1] == '\\') ++run;
    return run;
}

// A value some layer already replaced ("***" and then an end), so what follows it is kept.
bool IsAlreadyHidden(std::string_view value) noexcept {
    if (value.substr(0, 3) != "***") return false;
    if (value.size() == 3) return true;
    const char next = value[3];
    return next == ']' || next == ',' || next == ' ' || next == '\r' || next == '\n' || next == '"' || next == '&';
}

}  // namespace

std::string RedactSecrets(std::string_view text) {
    // One pass, no backtracking: every log line goes through here, values may be megabytes long.
    std::string out;
    std::size_t copied = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (!IsNameChar(text[i]) || (i > 0 && IsNameChar(text[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t nameEnd = i;
        while (nameEnd < n && IsNameChar(text[nameEnd])) ++nameEnd;
        const std::string_view name = text.substr(i, nameEnd - i);
        const bool quotedKey = i > 0 && text[i - 1] == '"';
        std::size_t j = nameEnd;
        if (quotedKey) {
            while (j < n && text[j] == '\\') ++j;
            // A key opens and closes with quotes of one level: `"pwd\":` inside some text is
            // no key, and must not open a value that runs into the next field.
            if (j >= n || text[j] != '"' || j - nameEnd != BackslashesBefore(text, i - 1)) {
                i = nameEnd;
                continue;
            }
            ++j;
        }
        while (j < n && IsBlank(text[j])) ++j;
        if (j >= n || (text[j] != ':' && text[j] != '=') || !IsSecretName(name)) {
            i = nameEnd;
            continue;
        }
        const char separator = text[j++];
        while (j < n && IsBlank(text[j])) ++j;
        std::size_t escapes = 0;
        while (j + escapes < n && text[j + escapes] == '\\') ++escapes;
        std::size_t valueStart = j;
        std::size_t valueEnd = j;
        if (j + escapes < n && text[j + escapes] == '"') {
            valueStart = j + escapes + 1;
            valueEnd = QuotedValueEnd(text, valueStart, escapes);
        } else if (escapes == 0 && j < n && (text[j] == '{' || text[j] == '[')) {
            // A secret held in an object or array is hidden whole, every member of it.
            const std::size_t keyEscapes = quotedKey ? BackslashesBefore(text, i - 1) : 0;
            valueEnd = StructuredValueEnd(text, j, keyEscapes);
        } else {
            while (valueEnd < n) {
                const char c = text[valueEnd];
                const bool stop = quotedKey ? (c == ',' || c == '}' || c == ']' || c == '\\' || c == '\r' ||
                                               c == '\n' || IsBlank(c))
                                  : separator == ':' ? (c == '\r' || c == '\n')
                                                     : (c == '&' || c == ';' || c == ',' || c == '"' || c == '\r' ||
                                                        c == '\n' || IsBlank(c));
                if (stop) break;
                ++valueEnd;
            }
        }
        if (valueEnd == valueStart || IsAlreadyHidden(text.substr(valueStart))) {
            i = nameEnd;
            continue;
        }
        if (out.empty()) out.reserve(n);
        out.append(text.substr(copied, valueStart - copied));
        out.append("***");
        copied = valueEnd;
        i = valueEnd;
    }
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

namespace detail {
void ReportFailedCheck(const char* file, int line, const char* condition, std::string_view what) {
    std::string text = std::string(file) + ":" + std::to_string(line) + ": check failed (" + condition +
                       "): " + std::string(what);
    Log::Error("check", text);
}
}  // namespace detail

}  // namespace base
