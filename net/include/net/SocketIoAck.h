#pragma once

#include <net/SocketIoCodec.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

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
    /// Writes the answer from `args` as given (an array is the argument list, null none,
    /// anything else one argument) while the call lasts; it keeps no reference to them.
    using Writer = std::function<void(const sio::Json& args)>;

    SocketIoAck() = default;
    /// `send` gets the arguments as an array.
    explicit SocketIoAck(std::function<void(sio::Json args)> send);
    /// An answer written straight from the caller's arguments, so answering with a handler's
    /// own arguments copies nothing. `write` is any callable a `Writer` could hold; it is kept
    /// in the answer's one shared block, with no allocation of its own.
    template <class Write>
        requires std::is_invocable_v<Write&, const sio::Json&>
    [[nodiscard]] static SocketIoAck Writing(Write write) {
        SocketIoAck ack;
        ack.state_ = std::make_shared<WriterState<Write>>(std::move(write));
        return ack;
    }

    [[nodiscard]] bool IsWanted() const noexcept { return static_cast<bool>(state_); }
    /// `args` is the argument list (an array), or a single argument.
    void operator()() const;
    void operator()(const sio::Json& args) const;
    void operator()(sio::Json&& args) const;

private:
    struct State {
        virtual ~State() = default;
        /// `args` as the caller gave them (see `Writer`).
        virtual void Answer(const sio::Json& args) = 0;
        virtual void Answer(sio::Json&& args) = 0;
        std::atomic<bool> sent{false};
    };
    template <class Write>
    struct WriterState final : State {
        explicit WriterState(Write w) : write(std::move(w)) {}
        void Answer(const sio::Json& args) override { write(args); }
        void Answer(sio::Json&& args) override { write(static_cast<const sio::Json&>(args)); }
        Write write;
    };
    struct SendState;
    std::shared_ptr<State> state_;
};

/// Answers to this event measure a round trip: our server acknowledges it before any handler.
inline constexpr std::string_view kRttProbeEvent = "sf:rtt";

}  // namespace net
