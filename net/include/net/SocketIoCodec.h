#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <base/Json.h>

/// Socket.IO protocol 5 packets, carried in Engine.IO message packets. Text form:
/// `<type>[<attachments>-][<namespace>,][<ack id>][<JSON payload>]`, the default namespace "/"
/// left out.
namespace net::sio {

using Json = base::Json;

enum class PacketType : int {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6,
};

/// Ack ids above this are refused: peers keep them as double-precision numbers.
inline constexpr std::uint64_t kMaxAckId = (std::uint64_t{1} << 53) - 1;
/// JSON nested deeper than this is refused before it is parsed, so input cannot exhaust the stack.
inline constexpr int kMaxJsonDepth = 32;

struct Packet {
    PacketType type = PacketType::Event;
    std::string nsp = "/";
    std::optional<std::uint64_t> id;
    /// Absent payload is a discarded value (`Json(Json::value_t::discarded)`), not null.
    Json data = Json(Json::value_t::discarded);
    /// Binary packets only: how many attachment frames follow.
    int attachments = 0;

    [[nodiscard]] bool HasData() const noexcept { return !data.is_discarded(); }
};

/// Encodes a text packet. Invalid UTF-8 in texts is replaced, never thrown.
[[nodiscard]] std::string Encode(const Packet& packet);

/// Decodes a text packet with the reference parser's checks: a known type; for binary types an
/// attachment count followed by '-'; a namespace ended by ','; a decimal ack id up to kMaxAckId;
/// a JSON payload that fits the type (CONNECT: an object; DISCONNECT: none; EVENT: an array
/// whose first item is a non-reserved event name; ACK: an array; CONNECT_ERROR: an object or a
/// text). Returns nothing, with the reason in `error`, for anything else.
[[nodiscard]] std::optional<Packet> Decode(std::string_view text, std::string* error = nullptr);

/// Parses JSON text without exceptions, refusing nesting deeper than kMaxJsonDepth.
[[nodiscard]] std::optional<Json> ParseJson(std::string_view text);

/// Serialises JSON without exceptions (invalid UTF-8 is replaced).
[[nodiscard]] std::string DumpJson(const Json& value);

/// Event names the protocol keeps for itself; a peer cannot emit them.
[[nodiscard]] bool IsReservedEventName(std::string_view name) noexcept;

/// Builders for the packets both sides send, written straight from `args` (an array is the
/// argument list, anything else but null one argument). `prefix` goes before the packet: the
/// Engine.IO type of the frame that carries it.
[[nodiscard]] std::string EncodeEvent(std::string_view nsp, std::string_view event, const Json& args,
                                      std::optional<std::uint64_t> ackId = std::nullopt,
                                      std::string_view prefix = {});
[[nodiscard]] std::string EncodeAck(std::string_view nsp, std::uint64_t ackId, const Json& args,
                                    std::string_view prefix = {});
/// The same packets written into `out`, replacing what it held and reusing its storage.
void EncodeEventInto(std::string& out, std::string_view nsp, std::string_view event, const Json& args,
                     std::optional<std::uint64_t> ackId = std::nullopt, std::string_view prefix = {});
void EncodeAckInto(std::string& out, std::string_view nsp, std::uint64_t ackId, const Json& args,
                   std::string_view prefix = {});

}  // namespace net::sio
