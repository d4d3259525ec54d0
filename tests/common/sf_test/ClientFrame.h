// WebSocket frames as a client writes them (masked), for tests that write raw bytes to a server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sf_test {

/// One final frame of `opcode` (1 text, 2 binary, 9 ping) carrying `payload` (under 64 KiB),
/// masked with a fixed key.
inline std::string ClientFrame(std::string_view payload, unsigned opcode = 0x1) {
    std::string out{static_cast<char>(0x80 | opcode)};
    if (payload.size() < 126) {
        out.push_back(static_cast<char>(0x80 | payload.size()));
    } else {
        out.push_back(static_cast<char>(0x80 | 126));
        out.push_back(static_cast<char>(payload.size() >> 8));
        out.push_back(static_cast<char>(payload.size() & 0xff));
    }
    const char key[4] = {'\x5a', '\x01', '\x7f', '\x33'};
    out.append(key, 4);
    for (std::size_t i = 0; i < payload.size(); ++i) out.push_back(static_cast<char>(payload[i] ^ key[i & 3]));
    return out;
}

}  // namespace sf_test
