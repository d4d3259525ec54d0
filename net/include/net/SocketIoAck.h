#pragma once

#include <net/SocketIoCodec.h>

#include <functional>
#include <memory>
#include <string>

namespace net {

/// What an emit with an acknowledgement gets back: the peer's arguments, or a failure (time-out,
/// lost connection, closed client) with its reason. Each callback runs exactly once, or never
/// when its owner was destroyed first.
struct SocketIoAckReply {
    bool ok = false;
    std::string error;
    sio::Json args = sio::Json::array();
};

using SocketIoAckCallback = std::function<void(const SocketIoAckReply& reply)>;

/// Handed to an event handler: answers the peer's acknowledgement request. Copies share one
/// answer; only the first call sends, and an ack the peer did not ask for sends nothing.
/// Callable from any thread.
class SocketIoAck final {
public:
    SocketIoAck() = default;
    explicit SocketIoAck(std::function<void(sio::Json args)> send);

    [[nodiscard]] bool IsWanted() const noexcept { return static_cast<bool>(state_); }
    /// `args` is the argument list (an array), or a single argument.
    void operator()(sio::Json args = sio::Json::array()) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

/// Answers to this event measure a round trip: our server acknowledges it before any handler.
inline constexpr std::string_view kRttProbeEvent = "sf:rtt";

}  // namespace net
