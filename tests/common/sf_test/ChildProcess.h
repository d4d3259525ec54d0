#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace sf_test {
namespace detail {

/// The exit status, or the signal number + 128 when a signal ended the process.
inline int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// A peer that died must not take the test process with it when we write to its pipe.
inline const bool kIgnoreSigpipe = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

}  // namespace detail

/// A child process whose standard output (and, with `withErrors`, its standard error) is
/// collected line by line by a reader thread; with `withInput` its standard input is a pipe
/// too. Killed and reaped when destroyed. Every wait has a limit.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::vector<std::string>& argv, bool withInput = false, bool withErrors = true);
    /// Waits until a collected line contains `fragment` (lines after `from` only); the line.
    std::optional<std::string> WaitForLine(const std::string& fragment, std::chrono::milliseconds limit,
                                           std::size_t from = 0);
    /// The line at `index` once it is collected; none when `limit` passes or the output ends
    /// before it.
    std::optional<std::string> LineAt(std::size_t index, std::chrono::milliseconds limit);
    /// The number of lines collected so far (a starting point for WaitForLine).
    [[nodiscard]] std::size_t LineCount();
    [[nodiscard]] std::string Output();
    bool WriteLine(const std::string& line);
    void Signal(int signal);
    /// The exit status once the process ended within `limit` (the signal number + 128 when a
    /// signal ended it), else nullopt.
    std::optional<int> WaitExit(std::chrono::milliseconds limit);
    void Kill();
    [[nodiscard]] int Pid() const noexcept { return pid_; }

private:
    void ReadLoop(int fd);

    int pid_ = -1;
    int input_ = -1;
    std::optional<int> status_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string partial_;
    bool ended_ = false;  ///< the output pipe is closed: no more lines come
};

inline ChildProcess::~ChildProcess() { Kill(); }

inline bool ChildProcess::Start(const std::vector<std::string>& argv, bool withInput, bool withErrors) {
    Kill();  // a restart reuses the object: the previous process is reaped first
    status_.reset();
    {
        // Lines of an earlier run stay (callers wait from a LineCount taken before Start).
        std::lock_guard lock(mutex_);
        ended_ = false;
    }
    int output[2];
    int input[2] = {-1, -1};
    if (pipe(output) != 0) return false;
    if (withInput && pipe(input) != 0) {
        close(output[0]);
        close(output[1]);
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(output[1], STDOUT_FILENO);
        if (withErrors) dup2(output[1], STDERR_FILENO);
        if (withInput) dup2(input[0], STDIN_FILENO);
        close(output[0]);
        close(output[1]);
        if (withInput) {
            close(input[0]);
            close(input[1]);
        }
        std::vector<char*> raw;
        for (const std::string& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
        raw.push_back(nullptr);
        execvp(raw[0], raw.data());
        _exit(127);
    }
    close(output[1]);
    if (withInput) {
        close(input[0]);
        input_ = input[1];
    }
    if (pid_ < 0) {
        close(output[0]);
        return false;
    }
    reader_ = std::thread([this, fd = output[0]] { ReadLoop(fd); });
    return true;
}

inline void ChildProcess::ReadLoop(int fd) {
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        std::lock_guard lock(mutex_);
        partial_.append(chunk, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = partial_.find('\n')) != std::string::npos) {
            lines_.push_back(partial_.substr(0, newline));
            partial_.erase(0, newline + 1);
        }
        changed_.notify_all();
    }
    close(fd);
    std::lock_guard lock(mutex_);
    if (!partial_.empty()) lines_.push_back(std::move(partial_));
    partial_.clear();
    ended_ = true;
    changed_.notify_all();
}

inline std::optional<std::string> ChildProcess::WaitForLine(const std::string& fragment, std::chrono::milliseconds limit,
                                                     std::size_t from) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    changed_.wait_for(lock, limit, [&] {
        for (std::size_t i = from; i < lines_.size(); ++i) {
            if (lines_[i].find(fragment) != std::string::npos) {
                found = lines_[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

inline std::optional<std::string> ChildProcess::LineAt(std::size_t index, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return index < lines_.size() || ended_; });
    return index < lines_.size() ? std::optional<std::string>(lines_[index]) : std::nullopt;
}

inline std::size_t ChildProcess::LineCount() {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

inline std::string ChildProcess::Output() {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& line : lines_) out += line + "\n";
    return out + partial_;
}

inline bool ChildProcess::WriteLine(const std::string& line) {
    if (input_ < 0) return false;
    const std::string text = line + "\n";
    return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

inline void ChildProcess::Signal(int signal) {
    if (pid_ > 0 && !status_) kill(pid_, signal);
}

inline std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds limit) {
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            status_ = detail::StatusOf(raw);
            break;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // Another process is involved: poll its end in short, bounded steps.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (reader_.joinable()) reader_.join();
    return status_;
}

inline void ChildProcess::Kill() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        int raw = 0;
        waitpid(pid_, &raw, 0);
        status_ = detail::StatusOf(raw);
    }
    if (reader_.joinable()) reader_.join();
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

}  // namespace sf_test
