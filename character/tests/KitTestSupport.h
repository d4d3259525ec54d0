#pragma once

#include <base/Log.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>

#include <string>
#include <vector>

namespace kittest {

/// Captures this thread's log lines while alive.
class LogCapture {
public:
    LogCapture() {
        base::Log::SetThreadSink([this](const base::LogLine& line) { lines.push_back(line); });
    }
    ~LogCapture() { base::Log::SetThreadSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] bool Contains(std::string_view text) const {
        for (const base::LogLine& line : lines) {
            if (line.text.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<base::LogLine> lines;
};

/// Runs `frames` frames of 1/60 s on the client's manual clock.
inline void Frames(engine::Client& client, int frames) {
    for (int i = 0; i < frames; ++i) client.Advance(1.0 / 60.0);
}

}  // namespace kittest
