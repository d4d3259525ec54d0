#include <base/Log.h>

#include <cstdio>
#include <mutex>
#include <regex>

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
    LogLine line{level, std::string(context), std::string(text)};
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

std::string RedactSecrets(std::string_view text) {
    // key=value, key: value and "key":"value" forms of the secret field names we carry.
    static const std::regex pattern(
        R"((\"?(?:password|pwd|apikey|api_key|x-api-key|token|pushtoken|secret|key)\"?\s*[:=]\s*\"?)([^\"&,\s}]+))",
        std::regex::icase);
    return std::regex_replace(std::string(text), pattern, "$1***");
}

namespace detail {
void ReportFailedCheck(const char* file, int line, const char* condition, std::string_view what) {
    std::string text = std::string(file) + ":" + std::to_string(line) + ": check failed (" + condition +
                       "): " + std::string(what);
    Log::Error("check", text);
}
}  // namespace detail

}  // namespace base
