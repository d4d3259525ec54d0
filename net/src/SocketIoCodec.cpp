#include <net/SocketIoCodec.h>

#include <array>

namespace net::sio {

namespace {

void SetError(std::string* error, std::string_view text) {
    if (error) {
        *error = text;
    }
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

/// Deepest bracket nesting outside strings; stops counting once past the limit.
int NestingDepth(std::string_view text) noexcept {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > kMaxJsonDepth) {
                return deepest;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

bool IsPayloadValid(PacketType type, const Json& payload) {
    switch (type) {
        case PacketType::Connect:
            return payload.is_object();
        case PacketType::Disconnect:
            return false;
        case PacketType::ConnectError:
            return payload.is_object() || payload.is_string();
        case PacketType::Event:
        case PacketType::BinaryEvent:
            return payload.is_array() && !payload.empty() && payload[0].is_string() &&
                   !IsReservedEventName(payload[0].get_ref<const std::string&>());
        case PacketType::Ack:
        case PacketType::BinaryAck:
            return payload.is_array();
    }
    return false;
}

}  // namespace

bool IsReservedEventName(std::string_view name) noexcept {
    static constexpr std::array<std::string_view, 6> kReserved = {
        "connect", "connect_error", "disconnect", "disconnecting", "newListener", "removeListener"};
    for (const auto reserved : kReserved) {
        if (name == reserved) {
            return true;
        }
    }
    return false;
}

std::optional<Json> ParseJson(std::string_view text) {
    if (NestingDepth(text) > kMaxJsonDepth) {
        return std::nullopt;
    }
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

std::string DumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string Encode(const Packet& packet) {
    std::string out = std::to_string(static_cast<int>(packet.type));
    if (packet.type == PacketType::BinaryEvent || packet.type == PacketType::BinaryAck) {
        out += std::to_string(packet.attachments);
        out.push_back('-');
    }
    if (!packet.nsp.empty() && packet.nsp != "/") {
        out += packet.nsp;
        out.push_back(',');
    }
    if (packet.id) {
        out += std::to_string(*packet.id);
    }
    if (packet.HasData()) {
        out += DumpJson(packet.data);
    }
    return out;
}

std::optional<Packet> Decode(std::string_view text, std::string* error) {
    if (text.empty() || !IsDigit(text[0]) || text[0] > '6') {
        SetError(error, "unknown packet type");
        return std::nullopt;
    }
    Packet packet;
    packet.type = static_cast<PacketType>(text[0] - '0');
    std::size_t i = 1;
    if (packet.type == PacketType::BinaryEvent || packet.type == PacketType::BinaryAck) {
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
        }
        if (i == start || i >= text.size() || text[i] != '-' || i - start > 6) {
            SetError(error, "illegal attachments");
            return std::nullopt;
        }
        packet.attachments = std::stoi(std::string(text.substr(start, i - start)));
        ++i;
    }
    if (i < text.size() && text[i] == '/') {
        const std::size_t start = i;
        while (i < text.size() && text[i] != ',') {
            ++i;
        }
        packet.nsp = std::string(text.substr(start, i - start));
        if (i < text.size()) {
            ++i;  // the ','
        }
    }
    if (i < text.size() && IsDigit(text[i])) {
        const std::size_t start = i;
        std::uint64_t id = 0;
        while (i < text.size() && IsDigit(text[i])) {
            if (i - start >= 16) {
                SetError(error, "ack id too large");
                return std::nullopt;
            }
            id = id * 10 + static_cast<std::uint64_t>(text[i] - '0');
            ++i;
        }
        if (id > kMaxAckId) {
            SetError(error, "ack id too large");
            return std::nullopt;
        }
        packet.id = id;
    }
    if (i < text.size()) {
        auto payload = ParseJson(text.substr(i));
        if (!payload || !IsPayloadValid(packet.type, *payload)) {
            SetError(error, "invalid payload");
            return std::nullopt;
        }
        packet.data = std::move(*payload);
    } else if (packet.type != PacketType::Connect && packet.type != PacketType::Disconnect) {
        // An event needs its name and an acknowledgement its argument list.
        SetError(error, "invalid payload");
        return std::nullopt;
    }
    return packet;
}

std::string EncodeEvent(std::string_view nsp, std::string_view event, const Json& args,
                        std::optional<std::uint64_t> ackId) {
    Packet packet;
    packet.type = PacketType::Event;
    packet.nsp = std::string(nsp);
    packet.id = ackId;
    Json data = Json::array();
    data.push_back(std::string(event));
    if (args.is_array()) {
        for (const auto& item : args) {
            data.push_back(item);
        }
    } else if (!args.is_null() && !args.is_discarded()) {
        data.push_back(args);
    }
    packet.data = std::move(data);
    return Encode(packet);
}

std::string EncodeAck(std::string_view nsp, std::uint64_t ackId, const Json& args) {
    Packet packet;
    packet.type = PacketType::Ack;
    packet.nsp = std::string(nsp);
    packet.id = ackId;
    if (args.is_array()) {
        packet.data = args;
    } else if (args.is_null() || args.is_discarded()) {
        packet.data = Json::array();
    } else {
        packet.data = Json::array({args});
    }
    return Encode(packet);
}

}  // namespace net::sio
