#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Engine.IO protocol 4 over WebSocket: one packet per frame. A text frame is the packet type
/// digit followed by its data; a binary frame is a message packet whose data is the frame.
namespace net::eio {

enum class PacketType : char {
    Open = '0',
    Close = '1',
    Ping = '2',
    Pong = '3',
    Message = '4',
    Upgrade = '5',
    Noop = '6',
};

struct Packet {
    PacketType type = PacketType::Message;
    std::string data;
    bool binary = false;

    friend bool operator==(const Packet&, const Packet&) = default;
};

/// The text of a text frame, or the bytes of a binary frame when `binary` is set.
[[nodiscard]] std::string Encode(const Packet& packet);

/// Decodes one frame. Returns nothing, with the reason in `error`, for an empty text frame or
/// an unknown type digit; a binary frame always decodes as a binary message.
[[nodiscard]] std::optional<Packet> Decode(std::string_view frame, bool binary, std::string* error = nullptr);

/// The data of the open packet the server sends first.
struct Handshake {
    std::string sid;
    std::vector<std::string> upgrades;
    std::chrono::milliseconds pingInterval{25000};
    std::chrono::milliseconds pingTimeout{20000};
    std::uint64_t maxPayload = 1000000;

    friend bool operator==(const Handshake&, const Handshake&) = default;
};

[[nodiscard]] std::string EncodeHandshake(const Handshake& handshake);

/// Requires a non-empty text "sid", an "upgrades" array of texts and positive integer
/// "pingInterval", "pingTimeout" and "maxPayload" (the last may be absent: 1000000).
[[nodiscard]] std::optional<Handshake> DecodeHandshake(std::string_view json, std::string* error = nullptr);

}  // namespace net::eio
