#pragma once
// The connection state behind a WebSocket handle: the transport-independent interface and the
// stream over plain TCP or TLS. Shared by the handle's operations and the client's connect.

#include <net/WebSocket.h>

#include <net/HttpListener.h>
#include <net/IoThread.h>

#include <base/Log.h>

#include "GatherStream.h"
#include "HttpUpgrade.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/beast/core.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <array>
#include <atomic>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>

#include <unistd.h>



namespace net {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;

using tcp = asio::ip::tcp;

using gather::GatherListener;
using gather::GatherStream;
using gather::IsGather;
using gather::Payload;

namespace websocket_detail {

inline constexpr std::string_view kLog = "net.websocket";

/// The TCP socket at the bottom of a connection's stack: Beast's timed stream for TLS, the
/// socket itself below the gathered-write layer.
template <class Stream>
auto& LowestSocket(Stream& stream) {
    auto& lowest = beast::get_lowest_layer(stream);
    if constexpr (requires { lowest.socket(); }) {
        return lowest.socket();
    } else {
        return lowest;
    }
}



}  // namespace websocket_detail

/// What the handle needs, whatever the transport below the WebSocket.
class WebSocket::Impl {
public:
    virtual ~Impl() = default;
    virtual void Send(Payload message, bool binary) = 0;
    virtual void SendMany(std::vector<Payload> messages, bool binary) = 0;
    virtual void Close(std::uint16_t code, std::string reason) = 0;
    virtual void Abort() = 0;
    virtual void MoveTo(IoThread& io) = 0;
    /// The connection's state after it moved to another I/O thread; null while it is here.
    [[nodiscard]] Impl* Successor() const noexcept { return successor_.load(std::memory_order_acquire); }
    [[nodiscard]] std::size_t QueuedBytes() const noexcept {
        return queuedShared_.load(std::memory_order_relaxed) + inboxShared_.load(std::memory_order_relaxed);
    }
    [[nodiscard]] bool Ended() const noexcept { return ended_.load(std::memory_order_acquire); }
    std::string remote_;

protected:
    std::atomic<std::size_t> queuedShared_{0};  // read from other threads for back-pressure
    std::atomic<std::size_t> inboxShared_{0};   // sent from other threads, not yet on the strand
    std::atomic<bool> ended_{false};
    std::shared_ptr<Impl> successorKeep_;  // set once, before `successor_`
    std::atomic<Impl*> successor_{nullptr};
};

namespace websocket_detail {

/// A connection over plain TCP or over TLS.
template <class NextLayer>
class StreamImpl final : public WebSocket::Impl,
                         public GatherListener,
                         public std::enable_shared_from_this<StreamImpl<NextLayer>> {
public:
    /// Plain TCP frames its own data and writes a turn's frames at once; TLS writes one message
    /// at a time through the stream.
    static constexpr bool kGathered = IsGather<NextLayer>::value;
    using Handlers = WebSocket::Handlers;
    using OpenHandler = WebSocket::OpenHandler;
    using std::enable_shared_from_this<StreamImpl<NextLayer>>::shared_from_this;
    /// The I/O thread's own executor: its context runs on that one thread, so the connection's
    /// handlers already run one at a time and in order, and a strand would only add a lock and
    /// a queue to every handler.
    using Strand = asio::io_context::executor_type;

    /// `streamArgs` build the stream on `strand`: every operation on the connection and every
    /// completion runs there, in order.
    template <class... StreamArgs>
    StreamImpl(IoThread& io, Strand strand, WebSocketOptions options, std::shared_ptr<base::Executor> executor,
               Handlers handlers, std::shared_ptr<ssl::context> tls, StreamArgs&&... streamArgs)
        : io_(io),
          strand_(std::move(strand)),
          tls_(std::move(tls)),
          ws_(std::forward<StreamArgs>(streamArgs)...),
          writeTimer_(strand_),
          closeTimer_(strand_),
          options_(options),
          executor_(std::move(executor)),
          inlineHandlers_(dynamic_cast<base::InlineExecutor*>(executor_.get()) != nullptr),
          handlers_(std::move(handlers)) {
        ws_.read_message_max(options_.maxMessageSize);
        ws_.auto_fragment(false);
        beast::error_code ec;
        const auto endpoint = LowestSocket(ws_).remote_endpoint(ec);
        remote_ = ec ? std::string() : endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
        LowestSocket(ws_).set_option(tcp::no_delay(true), ec);
    }

    void SetTimeouts() {
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = options_.handshakeTimeout;
        if (options_.idleTimeout.count() > 0) {
            timeout.idle_timeout = options_.idleTimeout;
            timeout.keep_alive_pings = true;
        } else {
            timeout.idle_timeout = websocket::stream_base::none();
            timeout.keep_alive_pings = false;
        }
        ws_.set_option(timeout);
    }

    void Opened(const OpenHandler& onOpen, std::shared_ptr<WebSocket> handle) {
        open_ = true;
        if constexpr (kGathered) ws_.next_layer().SetOpen();
        executor_->Post([onOpen, handle] { onOpen(handle, {}); });
        DoRead();
    }

    void DoRead() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec == asio::error::operation_aborted && closeStarted_ && !finished_) {
            return;  // our close read the peer's answer; its handler reports the end
        }
        if (ec) {
            WebSocketClosed closed;
            if (ec == websocket::error::closed) {
                closed.code = static_cast<std::uint16_t>(ws_.reason().code);
                closed.reason = std::string(ws_.reason().reason.c_str());
                closed.clean = true;
            } else if (ec == websocket::error::message_too_big) {
                closed.code = close_code::kTooBig;
                closed.reason = "message too big";
            } else {
                closed.reason = ec.message();
            }
            Finish(closed);
            return;
        }
        SF_STAGE(Read);
        const bool binary = !ws_.got_text();
        if constexpr (kGathered) ws_.next_layer().MessageDelivered();
        if (inlineHandlers_) {
            // what the job below would do at once, without building the job
            inHandler_ = true;
            if (!finished_ && handlers_.onMessageView) {
                const auto data = buffer_.data();
                handlers_.onMessageView(std::string_view(static_cast<const char*>(data.data()), data.size()), binary);
            } else if (!finished_ && handlers_.onMessage) {
                handlers_.onMessage(beast::buffers_to_string(buffer_.data()), binary);
            }
            buffer_.consume(buffer_.size());
            inHandler_ = false;
            if constexpr (kGathered) {
                if (moveTarget_ != nullptr && !finished_ && !closing_) {
                    StartMove();
                    return;
                }
                moveTarget_ = nullptr;
            }
            DoRead();
            return;
        }
        std::string message = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        executor_->Post([self = shared_from_this(), message = std::move(message), binary]() mutable {
            if (self->finished_) return;
            if (self->handlers_.onMessageView) {
                self->handlers_.onMessageView(message, binary);
            } else if (self->handlers_.onMessage) {
                self->handlers_.onMessage(std::move(message), binary);
            }
        });
        DoRead();
    }

    void Send(Payload message, bool binary) override {
        // The I/O thread runs one handler at a time, the strand's among them: a send from any
        // code there goes straight into the queue, so sends keep the order they were made in.
        if (io_.IsCurrent() && !moving_ && !adopting_) {
            if (options_.sendOrder == SendOrder::Called) TakeInbox();
            Enqueue({std::move(message), binary}, true);
            return;
        }
        // Other threads' sends gather in an inbox that one posted turn empties, so a burst costs
        // one hand-over to the I/O thread and leaves in one write. While the connection moves
        // they wait there for its new thread.
        const std::size_t size = message.size;
        bool post = false;
        {
            std::unique_lock lock(inboxMutex_);
            if (Impl* next = successor_.load(std::memory_order_relaxed)) {
                lock.unlock();
                next->Send(std::move(message), binary);
                return;
            }
            inbox_.push_back({std::move(message), binary});
            post = !inboxPosted_;
            inboxPosted_ = true;
        }
        inboxShared_.fetch_add(size, std::memory_order_relaxed);
        if (post) asio::post(strand_, [self = shared_from_this()] { self->DrainInbox(); });
    }

    void SendMany(std::vector<Payload> messages, bool binary) override {
        if (messages.empty()) return;
        if (io_.IsCurrent() && !moving_ && !adopting_) {
            if (options_.sendOrder == SendOrder::Called) TakeInbox();
            for (auto& m : messages) Enqueue({std::move(m), binary}, true);
            return;
        }
        std::size_t size = 0;
        bool post = false;
        {
            std::unique_lock lock(inboxMutex_);
            if (Impl* next = successor_.load(std::memory_order_relaxed)) {
                lock.unlock();
                next->SendMany(std::move(messages), binary);
                return;
            }
            for (auto& m : messages) {
                size += m.size;
                inbox_.push_back({std::move(m), binary});
            }
            post = !inboxPosted_;
            inboxPosted_ = true;
        }
        inboxShared_.fetch_add(size, std::memory_order_relaxed);
        if (post) asio::post(strand_, [self = shared_from_this()] { self->DrainInbox(); });
    }

    void DrainInbox() {
        if (moving_ || adopting_) return;  // the inbox waits for the connection's new thread
        {
            std::lock_guard lock(inboxMutex_);
            std::swap(draining_, inbox_);
            inboxPosted_ = false;
        }
        EnqueueDraining();
        if constexpr (kGathered) ws_.next_layer().Flush();
    }

    /// Call order, on the I/O thread: what other threads sent before this send goes first. The
    /// posted hand-over stays due (it finds the inbox empty or with later sends), so no second
    /// one is posted meanwhile; the caller's own send schedules the flush.
    void TakeInbox() {
        {
            std::lock_guard lock(inboxMutex_);
            if (inbox_.empty()) return;
            std::swap(draining_, inbox_);
        }
        EnqueueDraining();
    }

    void EnqueueDraining() {
        std::size_t bytes = 0;
        for (auto& out : draining_) {
            bytes += out.data.size;
            Enqueue(std::move(out), false);
        }
        draining_.clear();
        inboxShared_.fetch_sub(bytes, std::memory_order_relaxed);
    }

    struct Outgoing {
        Payload data;
        bool binary;
    };

    void Enqueue(Outgoing out, bool scheduleFlush) {
        if (!open_ || closing_ || finished_) {
            return;
        }
        const std::size_t size = out.data.size;
        if (queuedBytes_ + size > options_.maxQueuedBytes) {
            // A close frame would wait behind what the peer does not read: give up on it now.
            base::Log::Warning(kLog, "peer " + remote_ + " reads too slowly: closing");
            GiveUp("send queue full");
            return;
        }
        if constexpr (kGathered) {
            if (!ws_.next_layer().AppendData(std::move(out.data.owner), out.data.data, size, out.binary)) return;
            SetQueued(queuedBytes_ + size);
            if (scheduleFlush && !flushPosted_) {
                // what this turn sends after this joins the same write
                flushPosted_ = true;
                ScheduleFlush();
            }
        } else {
            SetQueued(queuedBytes_ + size);
            queue_.push_back(std::move(out));
            if (!writing_) {
                DoWrite();
            }
        }
    }

    /// On the connection's thread: one job flushes every connection of the thread that queued
    /// in this turn, rather than one job each.
    void ScheduleFlush() {
        auto& due = DueFlushes();
        due.push_back(shared_from_this());
        if (due.size() > 1) return;
        asio::post(strand_, [] { FlushDue(); });
    }
    /// Writes what this thread's connections queued so far in the turn (see
    /// `WebSocket::FlushQueued`); the posted flush then finds less or nothing to do.
    static void FlushDue() {
        auto flushing = std::move(DueFlushes());
        DueFlushes().clear();
        for (const auto& stream : flushing) {
            stream->flushPosted_ = false;
            stream->ws_.next_layer().Flush();
        }
    }
    static std::vector<std::shared_ptr<StreamImpl>>& DueFlushes() {
        thread_local std::vector<std::shared_ptr<StreamImpl>> due;
        return due;
    }

    void OnFlushStart() override {
        if constexpr (kGathered) {
            if (options_.writeTimeout.count() == 0) return;
            const std::uint64_t write = ++writeSeq_;
            writeTimer_.expires_after(options_.writeTimeout);
            writeTimer_.async_wait([self = shared_from_this(), write](beast::error_code ec) {
                if (ec || !self->ws_.next_layer().Writing() || self->writeSeq_ != write || self->finished_) return;
                base::Log::Warning(kLog, "peer " + self->remote_ + " stopped reading: closing");
                self->GiveUp("peer stopped reading");
            });
        }
    }

    void OnAbandoned() override {
        if constexpr (kGathered) ws_.next_layer().Abandon();
    }

    void OnFlushDone(beast::error_code ec, std::size_t dataBytes) override {
        if (options_.writeTimeout.count() > 0) writeTimer_.cancel();
        if (moving_ && successor_.load(std::memory_order_relaxed) == nullptr) {
            SetQueued(ec || queuedBytes_ < dataBytes ? 0 : queuedBytes_ - dataBytes);
            if (ec) {
                MoveFailed("write failed: " + ec.message());
            } else {
                asio::post(strand_, [self = shared_from_this()] { self->ContinueMove(); });
            }
            return;
        }
        if (ec) {
            SetQueued(0);
            // The read side reports the close; make sure it ends.
            if (!finished_) CloseSocket();
            return;
        }
        SetQueued(queuedBytes_ >= dataBytes ? queuedBytes_ - dataBytes : 0);
    }

    void SetQueued(std::size_t bytes) {
        queuedBytes_ = bytes;
        queuedShared_.store(bytes, std::memory_order_relaxed);
    }

    /// The peer is beyond help (it stopped reading): the socket goes at once and the close
    /// handler hears of it now, not after a close handshake that cannot finish.
    void GiveUp(const std::string& reason) {
        if (finished_) return;
        Finish(WebSocketClosed{close_code::kPolicyViolation, reason, false});
        CloseSocket();
    }

    /// Tears the socket down; pending operations end as aborted, on the strand.
    void CloseSocket() {
        beast::error_code ignored;
        writeTimer_.cancel();
        closeTimer_.cancel();
        LowestSocket(ws_).shutdown(tcp::socket::shutdown_both, ignored);
        LowestSocket(ws_).close(ignored);
    }

    void DoWrite() {
        writing_ = true;
        const auto& front = queue_.front();
        if (options_.writeTimeout.count() > 0) {
            const std::uint64_t write = ++writeSeq_;
            writeTimer_.expires_after(options_.writeTimeout);
            writeTimer_.async_wait([self = shared_from_this(), write](beast::error_code ec) {
                if (ec || !self->writing_ || self->writeSeq_ != write || self->finished_) return;
                base::Log::Warning(kLog, "peer " + self->remote_ + " stopped reading: closing");
                self->GiveUp("peer stopped reading");
            });
        }
        ws_.text(!front.binary);
        ws_.async_write(asio::const_buffer(front.data.data, front.data.size), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->OnWrite(ec);
        });
    }

    void OnWrite(beast::error_code ec) {
        writing_ = false;
        if (options_.writeTimeout.count() > 0) writeTimer_.cancel();
        if (ec) {
            queue_.clear();
            SetQueued(0);
            // The read side reports the close; make sure it ends.
            if (!finished_) CloseSocket();
            return;
        }
        if (finished_ || queue_.empty()) {  // given up meanwhile
            queue_.clear();
            SetQueued(0);
            return;
        }
        SetQueued(queuedBytes_ - queue_.front().data.size);
        queue_.pop_front();
        if (!queue_.empty() && !closeStarted_) {
            DoWrite();
        } else if (closing_ && !closeStarted_) {
            DoClose();
        }
    }

    void Close(std::uint16_t code, std::string reason) override {
        if (Impl* next = successor_.load(std::memory_order_acquire)) {
            next->Close(code, std::move(reason));
            return;
        }
        asio::post(strand_, [self = shared_from_this(), code, reason = std::move(reason)] {
            self->StartClose(code, reason);
        });
    }

    void StartClose(std::uint16_t code, const std::string& reason) {
        if (Impl* next = successor_.load(std::memory_order_acquire)) {
            next->Close(code, reason);
            return;
        }
        if (moving_ || adopting_) {
            // the connection's new stream closes once it is open
            if (!deferredClose_) deferredClose_ = std::make_pair(code, reason);
            return;
        }
        if (closing_ || finished_) {
            return;
        }
        closing_ = true;
        closeCode_ = code;
        closeReason_ = reason.substr(0, 120);
        if (!open_) {
            Abort();
            return;
        }
        if (!writing_) {
            DoClose();
        }
    }

    /// The one close of the connection: after the last queued write, never beside another write.
    /// The pending read reads the peer's answer and ends; Beast's own timer is switched off
    /// first, because its expiry during a close races the suspended read, and a timer of
    /// ours tears the socket down instead when the peer never answers.
    void DoClose() {
        if (closeStarted_ || finished_) return;
        closeStarted_ = true;
        websocket::stream_base::timeout off{};
        off.handshake_timeout = websocket::stream_base::none();
        off.idle_timeout = websocket::stream_base::none();
        off.keep_alive_pings = false;
        ws_.set_option(off);
        closeTimer_.expires_after(options_.handshakeTimeout);
        closeTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec && !self->finished_) self->CloseSocket();
        });
        ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(closeCode_), closeReason_),
                        [self = shared_from_this()](beast::error_code ec) {
                            if (ec) {
                                self->CloseSocket();
                                self->Finish(WebSocketClosed{close_code::kAbnormal, "close failed: " + ec.message(), false});
                                return;
                            }
                            const auto& answer = self->ws_.reason();
                            WebSocketClosed closed;
                            closed.code = answer.code != 0 ? static_cast<std::uint16_t>(answer.code) : self->closeCode_;
                            closed.reason = answer.code != 0 ? std::string(answer.reason.c_str()) : self->closeReason_;
                            closed.clean = true;
                            self->Finish(closed);
                        });
    }

    void Abort() override {
        if (Impl* next = successor_.load(std::memory_order_acquire)) {
            next->Abort();
            return;
        }
        auto job = [self = shared_from_this()] {
            if (Impl* next = self->successor_.load(std::memory_order_acquire)) {
                next->Abort();
                return;
            }
            if (self->moving_ || self->adopting_) {
                self->deferredAbort_ = true;
                return;
            }
            self->CloseSocket();
            if (!self->open_) {
                self->Finish(WebSocketClosed{close_code::kAbnormal, "aborted", false});
            }
        };
        if (io_.IsCurrent()) {
            job();
        } else {
            asio::post(strand_, job);
        }
    }

    /// Only from the connection's own message handler run inline on its I/O thread (see
    /// `WebSocket::MoveTo`); anywhere else it changes nothing.
    void MoveTo(IoThread& io) override {
        if constexpr (kGathered) {
            if (!inHandler_ || !io_.IsCurrent() || upgradeRequest_ == nullptr || &io == &io_) return;
            moveTarget_ = &io;
        }
    }

    /// Reads have stopped after a whole message; what was queued before the move leaves from
    /// here, what is sent from now on waits in the inbox for the new thread.
    void StartMove() {
        moving_ = true;
        {
            std::lock_guard lock(inboxMutex_);
            inboxPosted_ = true;  // no hand-over to this thread any more
        }
        writeTimer_.cancel();
        // Beast's idle timer must not ping through a stream that is about to let go of its socket
        websocket::stream_base::timeout off{};
        off.handshake_timeout = websocket::stream_base::none();
        off.idle_timeout = websocket::stream_base::none();
        off.keep_alive_pings = false;
        ws_.set_option(off);
        ContinueMove();
    }

    void ContinueMove() {
        if constexpr (kGathered) {
            if (finished_ || successor_.load(std::memory_order_relaxed) != nullptr) return;
            auto& gather = ws_.next_layer();
            if (gather.Writing() || gather.HasPending()) {
                gather.Flush();  // its end continues the move
                return;
            }
            Handover();
        }
    }

    /// The socket and what was read ahead go to a new stream on the target thread, which goes
    /// through the handshake without writing it, then reads on where this one stopped.
    void Handover() {
        if constexpr (kGathered) {
            IoThread& target = *moveTarget_;
            std::string readAhead;
            if (!ws_.next_layer().TakeReadAhead(readAhead)) {
                MoveFailed("what was read ahead is not known");
                return;
            }
            using Socket = std::remove_reference_t<decltype(ws_.next_layer().next_layer())>;
            beast::error_code ec;
            auto& old = ws_.next_layer().next_layer();
            const auto protocol = old.local_endpoint(ec).protocol();
            const auto handle = ec ? typename Socket::native_handle_type(-1) : old.release(ec);
            Socket socket(target.Context().get_executor());
            if (!ec) socket.assign(protocol, handle, ec);
            if (ec) {
                if (handle >= 0 && !socket.is_open()) ::close(handle);
                MoveFailed("cannot hand the socket over: " + ec.message());
                return;
            }
            auto next = std::make_shared<StreamImpl>(target, target.Context().get_executor(), options_, executor_,
                                                     std::move(handlers_), nullptr, std::move(socket));
            next->ws_.next_layer().SetListener(next);
            next->ws_.next_layer().TrackReads();
            next->ws_.next_layer().SkipHandshake();
            next->ws_.next_layer().SetReadAhead(std::move(readAhead));
            next->SetTimeouts();
            next->upgradeRequest_ = upgradeRequest_;
            next->remote_ = remote_;
            next->adopting_ = true;
            next->deferredClose_ = std::move(deferredClose_);
            next->deferredAbort_ = deferredAbort_;
            {
                std::lock_guard lock(inboxMutex_);
                next->inbox_ = std::move(inbox_);
                inbox_.clear();
                next->inboxPosted_ = true;  // its open hands the inbox over
                next->inboxShared_.store(inboxShared_.exchange(0, std::memory_order_relaxed), std::memory_order_relaxed);
                successorKeep_ = next;
                successor_.store(next.get(), std::memory_order_release);
            }
            SetQueued(0);
            asio::post(next->strand_, [next] {
                next->ws_.async_accept(*next->upgradeRequest_, [next](beast::error_code ec) {
                    if (ec) {
                        next->adopting_ = false;
                        next->Finish(WebSocketClosed{close_code::kAbnormal, "cannot take the connection over: " + ec.message(), false});
                        next->CloseSocket();
                        return;
                    }
                    next->Adopted();
                });
            });
        }
    }

    void Adopted() {
        adopting_ = false;
        open_ = true;
        if constexpr (kGathered) ws_.next_layer().SetOpen();
        DrainInbox();
        DoRead();
        if (deferredAbort_) {
            Abort();
        } else if (deferredClose_) {
            const auto [code, reason] = *deferredClose_;
            deferredClose_.reset();
            StartClose(code, reason);
        }
    }

    /// The connection is lost on the way (its socket failed): it ends here.
    void MoveFailed(const std::string& why) {
        base::Log::Warning(kLog, "peer " + remote_ + ": the connection could not move to its new thread: " + why);
        moving_ = false;
        Finish(WebSocketClosed{close_code::kAbnormal, why, false});
        CloseSocket();
    }

    void Finish(const WebSocketClosed& closed) {
        if (finished_) {
            return;
        }
        finished_ = true;
        ended_.store(true, std::memory_order_release);
        // a write in flight still reads its buffer until it completes
        if (writing_ && !queue_.empty()) {
            queue_.erase(std::next(queue_.begin()), queue_.end());
        } else {
            queue_.clear();
        }
        if constexpr (kGathered) ws_.next_layer().DropData();
        SetQueued(0);
        closeTimer_.cancel();
        // The close handler belongs to an open connection; a failed open reports to its opener.
        auto onClose = open_ ? std::move(handlers_.onClose) : nullptr;
        executor_->Post([self = shared_from_this(), onClose = std::move(onClose), closed] {
            // Handlers may hold whoever holds this connection: let go of them.
            self->handlers_ = {};
            if (onClose) {
                onClose(closed);
            }
        });
    }

    IoThread& io_;
    Strand strand_;
    std::shared_ptr<ssl::context> tls_;  // outlives the stream that refers to it
    websocket::stream<NextLayer> ws_;
    asio::steady_timer writeTimer_;
    asio::steady_timer closeTimer_;
    std::uint64_t writeSeq_ = 0;
    WebSocketOptions options_;
    std::shared_ptr<base::Executor> executor_;
    const bool inlineHandlers_;  // the executor runs each job where it is posted
    Handlers handlers_;
    beast::flat_buffer buffer_;
    std::deque<Outgoing> queue_;
    std::mutex inboxMutex_;
    std::vector<Outgoing> inbox_;     // guarded by inboxMutex_
    bool inboxPosted_ = false;        // guarded by inboxMutex_
    std::vector<Outgoing> draining_;  // the strand's
    bool flushPosted_ = false;
    std::size_t queuedBytes_ = 0;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool closeStarted_ = false;
    bool finished_ = false;
    std::uint16_t closeCode_ = close_code::kNormal;
    std::string closeReason_;
    // moving to another I/O thread (plain server connections that track their reads)
    std::shared_ptr<const beast::http::request<beast::http::string_body>> upgradeRequest_;
    bool inHandler_ = false;
    IoThread* moveTarget_ = nullptr;
    bool moving_ = false;    // this stream is handing the connection over
    bool adopting_ = false;  // this stream takes a connection over and is not open yet
    std::optional<std::pair<std::uint16_t, std::string>> deferredClose_;
    bool deferredAbort_ = false;
};

/// Plain TCP: the gathered-write layer sits on the socket itself, typed with the I/O thread's
/// executor. Beast's timed stream would wrap every read and write in a timer check and copy
/// its shared state into each operation; connections keep their deadlines in the WebSocket
/// layer's own timers, and the client times its connect itself.
using PlainSocket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;
using PlainImpl = StreamImpl<GatherStream<PlainSocket>>;
using TlsImpl = StreamImpl<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace websocket_detail

}  // namespace net
