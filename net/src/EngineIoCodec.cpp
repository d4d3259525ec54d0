/*
 * Turns Engine.IO packets into WebSocket-style frames and back, and the opening handshake into
 * JSON and back. A text frame starts with one type character, while a binary frame is the bare
 * data, so the caller has to pass on which kind arrived. Decoding yields nothing on bad input and
 * puts the reason in `error` when that is given. No state is kept between calls.
 */
#include <net/EngineIoCodec.h>

#include <net/SocketIoCodec.h>

namespace net::eio {

namespace {

void SetError(std::string* error, std::string_view text) {
    if (error) {
        *error = text;
    }
}

// Accepts whole numbers from 1 to 86400000 (24 hours): 25000 passes, while 0, -1, 2.5 and "25000"
// give nullopt. The type test comes first because `get` throws on a non-number.
std::optional<std::chrono::milliseconds> PositiveMilliseconds(const sio::Json& value) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0 ||
        value.get<std::uint64_t>() > 24ull * 3600 * 1000) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(value.get<std::uint64_t>());
}

}  // namespace

std::string Encode(const Packet& packet) {
    // The type is not written here, so `Decode` gives back a Message whatever `packet.type` was.
    if (packet.binary) {
        return packet.data;
    }
    std::string out;
    out.reserve(packet.data.size() + 1);
    out.push_back(static_cast<char>(packet.type));
    out += packet.data;
    return out;
}

std::optional<Packet> Decode(std::string_view frame, bool binary, std::string* error) {
    if (binary) {
        return Packet{PacketType::Message, std::string(frame), true};
    }
    if (frame.empty()) {
        SetError(error, "empty packet");
        return std::nullopt;
    }
    const char type = frame.front();
    // Checked before the cast below, which would accept any character. The enumerators are the
    // digit characters themselves, so "4hi" becomes type '4' with data "hi", and a lone "4" has
    // empty data.
    if (type < '0' || type > '6') {
        SetError(error, "unknown packet type");
        return std::nullopt;
    }
    return Packet{static_cast<PacketType>(type), std::string(frame.substr(1)), false};
}

// Checks nothing: an empty sid or a zero interval is written as it stands, and `DecodeHandshake`
// refuses it.
std::string EncodeHandshake(const Handshake& handshake) {
    // Keys in the order peers have always seen them (objects keep insertion order).
    sio::Json json = {
        {"maxPayload", handshake.maxPayload},
        {"pingInterval", handshake.pingInterval.count()},
        {"pingTimeout", handshake.pingTimeout.count()},
        {"sid", handshake.sid},
        {"upgrades", handshake.upgrades},
    };
    return sio::DumpJson(json);
}

std::optional<Handshake> DecodeHandshake(std::string_view json, std::string* error) {
    const auto parsed = sio::ParseJson(json);
    if (!parsed || !parsed->is_object()) {
        SetError(error, "handshake is not a JSON object");
        return std::nullopt;
    }
    const sio::Json& j = *parsed;
    Handshake out;
    const auto sid = j.find("sid");
    if (sid == j.end() || !sid->is_string() || sid->get_ref<const std::string&>().empty()) {
        SetError(error, "handshake has no sid");
        return std::nullopt;
    }
    out.sid = sid->get<std::string>();
    const auto upgrades = j.find("upgrades");
    if (upgrades == j.end() || !upgrades->is_array()) {
        SetError(error, "handshake has no upgrades list");
        return std::nullopt;
    }
    for (const auto& item : *upgrades) {
        if (!item.is_string()) {
            SetError(error, "handshake upgrades list holds a non-text item");
            return std::nullopt;
        }
        out.upgrades.push_back(item.get<std::string>());
    }
    const auto interval = j.find("pingInterval");
    const auto timeout = j.find("pingTimeout");
    // A missing key and an unusable value both end as nullopt, so one test below covers them.
    const auto intervalMs = interval == j.end() ? std::nullopt : PositiveMilliseconds(*interval);
    const auto timeoutMs = timeout == j.end() ? std::nullopt : PositiveMilliseconds(*timeout);
    if (!intervalMs || !timeoutMs) {
        SetError(error, "handshake has no valid pingInterval or pingTimeout");
        return std::nullopt;
    }
    out.pingInterval = *intervalMs;
    out.pingTimeout = *timeoutMs;
    const auto maxPayload = j.find("maxPayload");
    // Optional, unlike the other keys: when absent, the default in `Handshake` stays, but a
    // present zero, negative or non-integer value fails the whole handshake.
    if (maxPayload != j.end()) {
        if (!maxPayload->is_number_unsigned() || maxPayload->get<std::uint64_t>() == 0) {
            SetError(error, "handshake has an invalid maxPayload");
            return std::nullopt;
        }
        out.maxPayload = maxPayload->get<std::uint64_t>();
    }
    return out;
}

}  // namespace net::eio
