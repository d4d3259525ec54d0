// Socket reads that tell the reactor when they emptied the socket.
//
// After a stream read completes, the installed socket library tries the next read at once
// (a "speculative" read) and only then waits for readiness. With one message in flight per
// connection that second read nearly always finds nothing: one wasted `recvmsg` per message.
// Waiting for readiness without it is no cheaper there, since every such wait re-registers
// the socket with epoll. The reactor already knows the cure for writes: an operation that
// reports "done and exhausted" turns the next speculative attempt off until epoll reports the
// socket ready again (edge-triggered, so data arriving after the short read is still seen).
// Reads through `ExhaustingBuffers` report a short read that way.
#pragma once

#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/detail/reactive_socket_recv_op.hpp>
#include <boost/version.hpp>

namespace net::gather {

/// The reactor this relies on is the one of the installed release; another release reads as
/// before.
#if BOOST_VERSION == 107400 && !defined(BOOST_ASIO_HAS_IOCP) && !defined(BOOST_ASIO_HAS_IO_URING)
inline constexpr bool kExhaustingReads = true;
#else
inline constexpr bool kExhaustingReads = false;
#endif

/// A mutable buffer sequence whose stream reads, when they fill less than offered, mark the
/// socket as drained for the reactor.
template <class Buffers>
struct ExhaustingBuffers {
    Buffers inner;
    auto begin() const { return boost::asio::buffer_sequence_begin(inner); }
    auto end() const { return boost::asio::buffer_sequence_end(inner); }
};

}  // namespace net::gather

#if BOOST_VERSION == 107400 && !defined(BOOST_ASIO_HAS_IOCP) && !defined(BOOST_ASIO_HAS_IO_URING)
namespace boost::asio::detail {

/// The library's receive operation for `ExhaustingBuffers`: the same read, with a short stream
/// read reported as exhausting the socket (the library itself does so only for end of file).
template <class Buffers>
class reactive_socket_recv_op_base<net::gather::ExhaustingBuffers<Buffers>> : public reactor_op {
public:
    reactive_socket_recv_op_base(const boost::system::error_code& success_ec, socket_type socket,
                                 socket_ops::state_type state, const net::gather::ExhaustingBuffers<Buffers>& buffers,
                                 socket_base::message_flags flags, func_type complete_func)
        : reactor_op(success_ec, &reactive_socket_recv_op_base::do_perform, complete_func),
          socket_(socket),
          state_(state),
          buffers_(buffers.inner),
          flags_(flags) {}

    static status do_perform(reactor_op* base) {
        auto* o = static_cast<reactive_socket_recv_op_base*>(base);
        buffer_sequence_adapter<boost::asio::mutable_buffer, Buffers> bufs(o->buffers_);
        const bool stream = (o->state_ & socket_ops::stream_oriented) != 0;
        if (!socket_ops::non_blocking_recv(o->socket_, bufs.buffers(), bufs.count(), o->flags_, stream, o->ec_,
                                           o->bytes_transferred_)) {
            return not_done;
        }
        return stream && o->bytes_transferred_ < bufs.total_size() ? done_and_exhausted : done;
    }

private:
    socket_type socket_;
    socket_ops::state_type state_;
    Buffers buffers_;
    socket_base::message_flags flags_;
};

}  // namespace boost::asio::detail
#endif
