#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

enum class LogLevel { Log, Warning, Error, Exception, Assert };

[[nodiscard]] std::string_view LogLevelName(LogLevel level) noexcept;

/// One line as a sink receives it. `context` names the subsystem ("net.socket", "engine.scene").
struct LogLine {
    LogLevel level = LogLevel::Log;
    std::string context;
    std::string text;
};

/// A sink is called on the thread that logged, unless it marshals the line itself.
using LogSink = std::function<void(const LogLine&)>;

/// Logging through one replaceable sink. Each thread may install its own sink; a thread
/// without one uses the process sink (standard error by default). A client captures its
/// sink and installs it on threads that work for it, so their lines reach its main loop.
class Log final {
public:
    static void Info(std::string_view context, std::string_view text);
    static void Warning(std::string_view context, std::string_view text);
    static void Error(std::string_view context, std::string_view text);
    static void Exception(std::string_view context, std::string_view text);
    static void Assert(std::string_view context, std::string_view text);
    static void Write(LogLevel level, std::string_view context, std::string_view text);

    /// Replaces the process sink; an empty sink restores standard error. Thread-safe.
    static void SetProcessSink(LogSink sink);
    /// Replaces this thread's sink; an empty sink falls back to the process sink.
    static void SetThreadSink(LogSink sink);
    /// The sink this thread writes to now, to hand to another thread.
    [[nodiscard]] static LogSink CurrentSink();
    /// The default sink: one line per call on standard error, serialised across threads.
    static void WriteToStandardError(const LogLine& line);
};

/// Installs a thread sink for its lifetime and restores the previous one after.
class ScopedLogSink final {
public:
    explicit ScopedLogSink(LogSink sink);
    ~ScopedLogSink();
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

private:
    LogSink previous_;
};

/// Sees every line written on this thread, whatever sink takes it, for its lifetime (nested
/// taps all see them). For observers such as scripted players, which must not steal lines.
class ScopedLogTap final {
public:
    explicit ScopedLogTap(LogSink tap);
    ~ScopedLogTap();
    ScopedLogTap(const ScopedLogTap&) = delete;
    ScopedLogTap& operator=(const ScopedLogTap&) = delete;
    void Observe(const LogLine& line) const;

private:
    LogSink tap_;
    ScopedLogTap* previous_;
};

/// Records this thread's lines for tests; lines still reach nothing else while it lives.
class LogCapture final {
public:
    LogCapture();
    [[nodiscard]] const std::vector<LogLine>& Lines() const noexcept { return lines_; }
    /// True when some line of at least `level` contains `fragment`.
    [[nodiscard]] bool Contains(std::string_view fragment, LogLevel level = LogLevel::Log) const;
    void Clear() noexcept { lines_.clear(); }

private:
    std::vector<LogLine> lines_;
    ScopedLogSink scope_;
};

/// Replaces the whole value of every secret field in a text with "***": JSON members (also JSON
/// held inside JSON strings), form and query fields ("password=...") and header lines
/// ("APIKEY: ..."). Secret names are passwords, tokens (login, push), API keys, secrets, salts
/// and "NotificationId". Linear in the text's length. `Log` applies it to every line.
[[nodiscard]] std::string RedactSecrets(std::string_view text);

}  // namespace base
