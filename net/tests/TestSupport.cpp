#include "TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nettest {

namespace {
// A peer that died must not take the test process with it when we write to its pipe.
const bool kIgnoreSigpipe = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();
}  // namespace

std::string PeerProcess::ScriptPath(const std::string& name) {
    return std::string(SF_SOURCE_DIR) + "/tests/peers/" + name;
}

bool PeerProcess::Available() {
    static const bool available = [] {
        if (std::system("node --version > /dev/null 2>&1") != 0) {
            return false;
        }
        const std::string modules = std::string(SF_SOURCE_DIR) + "/tests/peers/node_modules/";
        return std::filesystem::exists(modules + "socket.io") && std::filesystem::exists(modules + "socket.io-client");
    }();
    return available;
}

PeerProcess::~PeerProcess() { Kill(); }

bool PeerProcess::Start(const std::string& script, const std::vector<std::string>& args) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0) {
        return false;
    }
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    std::vector<std::string> argv = {"node", ScriptPath(script)};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        close(toChild[0]);
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        std::vector<char*> raw;
        for (auto& arg : argv) {
            raw.push_back(arg.data());
        }
        raw.push_back(nullptr);
        execvp("node", raw.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
    return pid_ > 0;
}

std::optional<std::string> PeerProcess::ReadLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) {
            return std::nullopt;
        }
        pollfd fd{out_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char chunk[4096];
        const auto n = read(out_, chunk, sizeof chunk);
        if (n == 0) {
            return std::nullopt;
        }
        if (n > 0) {
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
    }
}

std::optional<std::string> PeerProcess::WaitForLine(const std::string& prefix, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        auto line = ReadLine(left);
        if (!line) {
            return std::nullopt;
        }
        if (line->rfind(prefix, 0) == 0) {
            return line;
        }
    }
}

bool PeerProcess::WriteLine(const std::string& line) {
    if (in_ < 0) {
        return false;
    }
    const std::string text = line + "\n";
    return write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void PeerProcess::Signal(int signal) {
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

void PeerProcess::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    pending_.clear();
}

int StartReferenceServer(PeerProcess& peer, int port, int pingIntervalMs, int pingTimeoutMs) {
    if (!peer.Start("server.js", {std::to_string(port), std::to_string(pingIntervalMs), std::to_string(pingTimeoutMs)})) {
        return 0;
    }
    const auto line = peer.WaitForLine("PORT ", 10s);
    return line ? std::atoi(line->c_str() + 5) : 0;
}

}  // namespace nettest
