#include <net/SocketIoCodec.h>

#include "JsonReader.h"

#include <array>
#include <charconv>

namespace net::sio {

namespace {

void SetError(std::string* error, std::string_view text) {
    if (error) {
        *error = text;
    }
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

/// Where this thread writes the packets it builds: one buffer kept between packets, and one
/// serialiser's output bound to it (made once, not once per value), so a packet costs one
/// allocation of its exact size whatever its length.
struct Scratch {
    std::string text;
    nlohmann::detail::output_adapter_t<char> output =
        std::make_shared<nlohmann::detail::output_string_adapter<char, std::string>>(text);
};

Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

/// Printable ASCII without a quote or a backslash: written as it is, inside quotes.
bool IsPlainText(std::string_view text) noexcept {
    return detail::PlainRun(text.data(), text.data() + text.size()) == text.size();
}

/// The library's serializer for what the plain path leaves to it (escapes, UTF-8 checks and
/// replacement, doubles), writing into the same buffer.
void AppendWithSerializer(Scratch& scratch, const Json& value) {
    nlohmann::detail::serializer<Json> serializer(scratch.output, ' ', Json::error_handler_t::replace);
    serializer.dump(value, false, false, 0);
}

void AppendQuoted(Scratch& scratch, const std::string& text) {
    if (IsPlainText(text)) {
        scratch.text.push_back('"');
        scratch.text += text;
        scratch.text.push_back('"');
    } else {
        AppendWithSerializer(scratch, Json(text));
    }
}

/// Compact JSON appended to the scratch buffer, the text the library's serializer writes
/// (invalid UTF-8 replaced, never thrown). Plain strings, integers and the containers are
/// written here in runs: the serializer goes through every string byte by byte.
void AppendJson(Scratch& scratch, const Json& value) {
    std::string& out = scratch.text;
    switch (value.type()) {
        case Json::value_t::null:
            out += "null";
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: {
            char digits[24];
            const auto end = value.is_number_unsigned()
                                 ? std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>()).ptr
                                 : std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>()).ptr;
            out.append(digits, end);
            return;
        }
        case Json::value_t::string:
            AppendQuoted(scratch, value.get_ref<const std::string&>());
            return;
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& item : value) {
                if (!first) out.push_back(',');
                first = false;
                AppendJson(scratch, item);
            }
            out.push_back(']');
            return;
        }
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) out.push_back(',');
                first = false;
                AppendQuoted(scratch, it.key());
                out.push_back(':');
                AppendJson(scratch, it.value());
            }
            out.push_back('}');
            return;
        }
        default:
            AppendWithSerializer(scratch, value);
            return;
    }
}

/// The built packet, and the buffer kept for the next one unless this one was unusually big.
std::string TakeScratch(Scratch& scratch) {
    std::string out(scratch.text);
    if (scratch.text.capacity() > 64 * 1024) {
        scratch.text.clear();
        scratch.text.shrink_to_fit();
    }
    return out;
}

/// The namespace (left out for "/") and the ack id of a packet whose type is already written.
void AppendHeader(std::string& out, std::string_view nsp, std::optional<std::uint64_t> ackId) {
    if (!nsp.empty() && nsp != "/") {
        out += nsp;
        out.push_back(',');
    }
    if (ackId) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, *ackId).ptr;
        out.append(digits, end);
    }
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

std::optional<Json> ParseJson(std::string_view text) { return detail::ReadJson(text, kMaxJsonDepth); }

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
        // read where the packet keeps it, not moved there after
        if (!detail::ReadJsonInto(text.substr(i), kMaxJsonDepth, packet.data) || !IsPayloadValid(packet.type, packet.data)) {
            SetError(error, "invalid payload");
            return std::nullopt;
        }
    } else if (packet.type != PacketType::Connect && packet.type != PacketType::Disconnect) {
        // An event needs its name and an acknowledgement its argument list.
        SetError(error, "invalid payload");
        return std::nullopt;
    }
    return packet;
}

namespace {

/// The event packet, built in the scratch buffer.
void BuildEvent(Scratch& scratch, std::string_view nsp, std::string_view event, const Json& args,
                std::optional<std::uint64_t> ackId, std::string_view prefix) {
    std::string& out = scratch.text;
    out.clear();
    out += prefix;
    out.push_back('0' + static_cast<char>(PacketType::Event));
    AppendHeader(out, nsp, ackId);
    out.push_back('[');
    AppendJson(scratch, Json(std::string(event)));
    if (args.is_array()) {
        for (const auto& item : args) {
            out.push_back(',');
            AppendJson(scratch, item);
        }
    } else if (!args.is_null() && !args.is_discarded()) {
        out.push_back(',');
        AppendJson(scratch, args);
    }
    out.push_back(']');
}

/// The acknowledgement packet, built in the scratch buffer.
void BuildAck(Scratch& scratch, std::string_view nsp, std::uint64_t ackId, const Json& args, std::string_view prefix) {
    std::string& out = scratch.text;
    out.clear();
    out += prefix;
    out.push_back('0' + static_cast<char>(PacketType::Ack));
    AppendHeader(out, nsp, ackId);
    if (args.is_array()) {
        AppendJson(scratch, args);
    } else if (args.is_null() || args.is_discarded()) {
        out += "[]";
    } else {
        out.push_back('[');
        AppendJson(scratch, args);
        out.push_back(']');
    }
}

/// Builds the packet right in `out` (its storage reused), through the scratch's serializer:
/// the scratch lends its place to the caller's buffer while the packet is built, so the
/// packet is not copied out after.
template <class Build>
void BuildInto(Scratch& scratch, std::string& out, const Build& build) {
    scratch.text.swap(out);
    struct Back {
        Scratch& scratch;
        std::string& out;
        ~Back() { scratch.text.swap(out); }
    } back{scratch, out};
    build();
}

}  // namespace

std::string EncodeEvent(std::string_view nsp, std::string_view event, const Json& args,
                        std::optional<std::uint64_t> ackId, std::string_view prefix) {
    Scratch& scratch = ThreadScratch();
    BuildEvent(scratch, nsp, event, args, ackId, prefix);
    return TakeScratch(scratch);
}

void EncodeEventInto(std::string& out, std::string_view nsp, std::string_view event, const Json& args,
                     std::optional<std::uint64_t> ackId, std::string_view prefix) {
    Scratch& scratch = ThreadScratch();
    BuildInto(scratch, out, [&] { BuildEvent(scratch, nsp, event, args, ackId, prefix); });
}

std::string EncodeAck(std::string_view nsp, std::uint64_t ackId, const Json& args, std::string_view prefix) {
    Scratch& scratch = ThreadScratch();
    BuildAck(scratch, nsp, ackId, args, prefix);
    return TakeScratch(scratch);
}

void EncodeAckInto(std::string& out, std::string_view nsp, std::uint64_t ackId, const Json& args,
                   std::string_view prefix) {
    Scratch& scratch = ThreadScratch();
    BuildInto(scratch, out, [&] { BuildAck(scratch, nsp, ackId, args, prefix); });
}

}  // namespace net::sio
