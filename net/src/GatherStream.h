// The gathered-write stream layer below the WebSocket: everything queued for one socket in one
// turn of its strand leaves in one system call.
#pragma once

#include "ExhaustingBuffers.h"

#include <net/StageTrace.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace net::gather {

namespace beast = boost::beast;
namespace asio = boost::asio;

/// One message's bytes and whoever keeps them alive; receivers of a fan-out share the owner.
struct Payload {
    std::shared_ptr<const void> owner;
    const char* data = nullptr;
    std::size_t size = 0;
};

/// Frames queued for one socket during a turn of its strand, written with one gathered write.
/// Data frames are framed here and keep a reference to their payload (no copy for the server
/// side); the WebSocket stream's own control frames (pings, pongs, close) pass through
/// `async_write_some`, are copied, and complete once written, in order with the data.
class GatherListener {
public:
    virtual ~GatherListener() = default;
    virtual void OnFlushStart() = 0;
    /// `dataBytes`: payload bytes of data frames the write carried.
    virtual void OnFlushDone(beast::error_code ec, std::size_t dataBytes) = 0;
    /// The write was dropped without finishing (its I/O thread shut down).
    virtual void OnAbandoned() = 0;
};

template <class Next>
class GatherStream {
public:
    using executor_type = typename Next::executor_type;

    template <class... Args>
    explicit GatherStream(Args&&... args) : next_(std::forward<Args>(args)...) {}

    Next& next_layer() noexcept { return next_; }
    const Next& next_layer() const noexcept { return next_; }
    executor_type get_executor() noexcept { return next_.get_executor(); }

    /// The client side masks its frames.
    void SetMasking(bool mask) {
        mask_ = mask;
        if (mask_) random_.seed(std::random_device{}());
    }
    void SetListener(std::weak_ptr<GatherListener> listener) { listener_ = std::move(listener); }
    /// The handshake is over: what the stream writes from now on are frames. Writes may now
    /// be tried at once, so the socket must never block (see `Flush`).
    void SetOpen() noexcept {
        open_ = true;
        if constexpr (kDirectWrites) {
            beast::error_code ec;
            next_.non_blocking(true, ec);
            direct_ = !ec;
        }
    }

    /// A read that empties the socket saves the next read's empty attempt (see
    /// `ExhaustingBuffers`).
    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        if (!unread_.empty()) {
            // what the stream before this one read ahead comes first
            const std::size_t n = asio::buffer_copy(buffers, asio::buffer(unread_));
            unread_.erase(0, n);
            if (tracking_) Track(buffers, n);
            return asio::post(next_.get_executor(), beast::bind_front_handler(std::forward<Handler>(handler),
                                                                              beast::error_code{}, n));
        }
        if (tracking_) {
            return ReadSome(buffers, [this, buffers, h = std::forward<Handler>(handler)](beast::error_code ec,
                                                                                         std::size_t n) mutable {
                if (n > 0) Track(buffers, n);
                h(ec, n);
            });
        }
        return ReadSome(buffers, std::forward<Handler>(handler));
    }

    /// Keeps a copy of the bytes read that are not yet part of a delivered message, so the
    /// connection can go on over a new stream (on another I/O thread) without losing what
    /// the stream above read ahead of its last message.
    void TrackReads() noexcept { tracking_ = true; }
    /// The stream above delivered a whole message: the bytes up to its end are used.
    void MessageDelivered() {
        if (!tracking_) return;
        if (messageEnds_.empty()) {
            lost_ = true;  // cannot happen with frames as the scanner reads them
            return;
        }
        const std::uint64_t end = messageEnds_.front();
        messageEnds_.pop_front();
        unreadTail_.erase(0, static_cast<std::size_t>(end - tailStart_));
        tailStart_ = end;
    }
    /// The bytes read past the last delivered message, for the stream that takes over; false
    /// when they are not known.
    [[nodiscard]] bool TakeReadAhead(std::string& out) {
        if (!tracking_ || lost_) return false;
        out = std::move(unreadTail_);
        unreadTail_.clear();
        return true;
    }
    /// A stream taking over a connection: these bytes are read before the socket's.
    void SetReadAhead(std::string bytes) { unread_ = std::move(bytes); }
    /// A stream taking over a connection whose handshake another stream did: the handshake
    /// it goes through to become open writes nothing.
    void SkipHandshake() noexcept { skipHandshake_ = true; }
    [[nodiscard]] bool HasPending() const noexcept { return !pending_.empty(); }

    template <class Buffers, class Token>
    auto async_write_some(const Buffers& buffers, Token&& token) {
        return asio::async_initiate<Token, void(beast::error_code, std::size_t)>(
            [this](auto handler, const Buffers& b) {
                if (skipHandshake_ && !open_) {
                    asio::post(next_.get_executor(),
                               beast::bind_front_handler(std::move(handler), beast::error_code{}, asio::buffer_size(b)));
                    return;
                }
                auto copy = std::make_shared<std::string>(asio::buffer_size(b), '\0');
                asio::buffer_copy(asio::buffer(*copy), b);
                Segment s;
                s.payload = asio::buffer(*copy);
                // a close frame of the stream ends the data: nothing may follow it (before the
                // connection is open these are the handshake's HTTP bytes)
                if (open_ && !copy->empty() && (static_cast<unsigned char>((*copy)[0]) & 0x0f) == 0x8) closed_ = true;
                s.owner = std::move(copy);
                s.waiter = std::make_unique<Waiter<decltype(handler)>>(std::move(handler), get_executor());
                pending_.push_back(std::move(s));
                Flush();
            },
            token, buffers);
    }

    /// Queues one data frame; false once the stream sent its close frame.
    bool AppendData(std::shared_ptr<const void> owner, const char* data, std::size_t size, bool binary) {
        if (closed_) return false;
        Segment s;
        auto& h = s.header;
        std::size_t n = 0;
        h[n++] = static_cast<char>(0x80 | (binary ? 0x2 : 0x1));
        const unsigned char maskBit = mask_ ? 0x80 : 0;
        if (size < 126) {
            h[n++] = static_cast<char>(maskBit | size);
        } else if (size <= 0xffff) {
            h[n++] = static_cast<char>(maskBit | 126);
            h[n++] = static_cast<char>((size >> 8) & 0xff);
            h[n++] = static_cast<char>(size & 0xff);
        } else {
            h[n++] = static_cast<char>(maskBit | 127);
            for (int shift = 56; shift >= 0; shift -= 8) h[n++] = static_cast<char>((static_cast<std::uint64_t>(size) >> shift) & 0xff);
        }
        if (mask_) {
            const std::uint32_t key = static_cast<std::uint32_t>(random_());
            char k[4];
            for (int i = 0; i < 4; ++i) h[n++] = k[i] = static_cast<char>((key >> (8 * i)) & 0xff);
            auto masked = std::make_shared<std::string>(data, size);
            for (std::size_t i = 0; i < size; ++i) (*masked)[i] = static_cast<char>((*masked)[i] ^ k[i & 3]);
            s.payload = asio::buffer(*masked);
            s.owner = std::move(masked);
        } else {
            s.payload = asio::const_buffer(data, size);
            s.owner = std::move(owner);
        }
        s.headerSize = static_cast<std::uint8_t>(n);
        s.dataBytes = size;
        pending_.push_back(std::move(s));
        return true;
    }

    /// Starts writing what is pending unless a write is in flight (its end writes the rest).
    void Flush() {
        if (writing_ || pending_.empty()) return;
        auto keep = listener_.lock();
        if (!keep) return;
        gather_.clear();
        std::size_t dataBytes = 0;
        std::size_t bytes = 0;
        bool waiters = false;
        for (const auto& s : pending_) {
            if (s.headerSize > 0) gather_.emplace_back(s.header.data(), s.headerSize);
            if (s.payload.size() > 0) gather_.push_back(s.payload);
            dataBytes += s.dataBytes;
            bytes += s.headerSize + s.payload.size();
            waiters = waiters || static_cast<bool>(s.waiter);
        }
        std::size_t written = 0;
        if constexpr (kDirectWrites) {
            // Nearly every write fits the socket's buffer: made here, it needs no operation and
            // no completion job. Data frames only; the stream's own frames complete as before.
            if (direct_ && !waiters) {
                beast::error_code ec;
                written = next_.write_some(gather_, ec);
                if (ec) written = 0;  // the write below meets the same and reports it
                if (written == bytes) {
                    SF_STAGE(Written);
                    pending_.clear();
                    keep->OnFlushDone({}, dataBytes);
                    return;
                }
            }
        }
        // The write owns what it carries, waiters included: dropped unfinished (the I/O thread
        // shutting down), it lets go of them and of what waits behind it.
        auto flight = std::make_shared<InFlight>();
        flight->keep = keep;
        flight->segments = std::move(pending_);  // the buffers gathered above stay where they are
        pending_ = std::move(spare_);  // the last write's list, emptied: its storage again
        pending_.clear();
        writing_ = true;
        keep->OnFlushStart();
        beast::buffers_suffix<std::span<const asio::const_buffer>> rest(gather_);
        rest.consume(written);
        WriteRest(rest, std::move(flight), dataBytes);
    }

    /// The write in flight was dropped unfinished: what waits behind it goes too.
    void Abandon() { pending_.clear(); }

    /// Forgets data frames not yet being written (the connection ended).
    void DropData() {
        std::erase_if(pending_, [](const Segment& s) { return !s.waiter; });
    }

    [[nodiscard]] bool Writing() const noexcept { return writing_; }

private:
    template <class Buffers, class Handler>
    auto ReadSome(const Buffers& buffers, Handler&& handler) {
        if constexpr (kExhaustingReads && std::is_base_of_v<asio::socket_base, Next>) {
            return next_.async_read_some(ExhaustingBuffers<Buffers>{buffers}, std::forward<Handler>(handler));
        } else {
            return next_.async_read_some(buffers, std::forward<Handler>(handler));
        }
    }

    /// Copies the `n` bytes just read and follows the frames in them (client frames, masked).
    template <class Buffers>
    void Track(const Buffers& buffers, std::size_t n) {
        const std::size_t at = unreadTail_.size();
        unreadTail_.resize(at + n);
        asio::buffer_copy(asio::buffer(unreadTail_.data() + at, n), buffers, n);
        const auto* p = reinterpret_cast<const unsigned char*>(unreadTail_.data() + at);
        for (std::size_t left = n; left > 0;) {
            if (payloadLeft_ > 0) {
                const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(payloadLeft_, left));
                payloadLeft_ -= take;
                scanned_ += take;
                p += take;
                left -= take;
                if (payloadLeft_ == 0) FrameEnded();
                continue;
            }
            header_[headerHave_++] = *p++;
            --left;
            ++scanned_;
            if (headerHave_ == 2) {
                const unsigned len = header_[1] & 0x7f;
                headerNeed_ = 2 + (len == 126 ? 2 : len == 127 ? 8 : 0) + ((header_[1] & 0x80) != 0 ? 4 : 0);
            }
            if (headerHave_ < 2 || headerHave_ < headerNeed_) continue;
            std::uint64_t length = header_[1] & 0x7f;
            if (length == 126) {
                length = (std::uint64_t{header_[2]} << 8) | header_[3];
            } else if (length == 127) {
                length = 0;
                for (int i = 2; i < 10; ++i) length = (length << 8) | header_[i];
            }
            frameFinal_ = (header_[0] & 0x80) != 0;
            frameOpcode_ = header_[0] & 0x0f;
            headerHave_ = 0;
            headerNeed_ = 2;
            payloadLeft_ = length;
            if (length == 0) FrameEnded();
        }
    }
    void FrameEnded() {
        // a final data or continuation frame ends a message; control frames end none
        if (frameFinal_ && frameOpcode_ < 0x8) messageEnds_.push_back(scanned_);
    }

    struct WaiterBase {
        virtual ~WaiterBase() = default;
        virtual void Complete(beast::error_code ec, std::size_t n) = 0;
    };
    template <class Handler>
    struct Waiter final : WaiterBase {
        Waiter(Handler h, executor_type ex) : handler(std::move(h)), executor(std::move(ex)) {}
        void Complete(beast::error_code ec, std::size_t n) override {
            auto ex = asio::get_associated_executor(handler, executor);
            asio::dispatch(ex, beast::bind_front_handler(std::move(handler), ec, n));
        }
        Handler handler;
        executor_type executor;
    };
    struct Segment {
        std::array<char, 14> header{};
        std::uint8_t headerSize = 0;
        std::size_t dataBytes = 0;
        asio::const_buffer payload;
        std::shared_ptr<const void> owner;
        std::unique_ptr<WaiterBase> waiter;
    };
    struct InFlight {
        std::shared_ptr<GatherListener> keep;
        std::vector<Segment> segments;
        bool completed = false;
        ~InFlight() {
            if (!completed && keep) keep->OnAbandoned();
        }
    };

    /// The stream's own composed write gathers at most 16 buffers (8 frames) per system call;
    /// writing the socket directly hands it as many as it takes at once.
    void WriteRest(beast::buffers_suffix<std::span<const asio::const_buffer>> rest, std::shared_ptr<InFlight> flight,
                   std::size_t dataBytes) {
        next_.async_write_some(rest, [this, rest, flight = std::move(flight), dataBytes](beast::error_code ec,
                                                                                         std::size_t n) mutable {
            if (!ec) {
                rest.consume(n);
                if (beast::buffer_bytes(rest) > 0) {
                    if (n == 0) {
                        ec = asio::error::broken_pipe;  // never expected of a stream socket
                    } else {
                        WriteRest(rest, std::move(flight), dataBytes);
                        return;
                    }
                }
            }
            flight->completed = true;
            writing_ = false;
            if (!ec) SF_STAGE(Written);
            auto done = std::move(flight->segments);
            flight->keep->OnFlushDone(ec, dataBytes);
            for (auto& s : done) {
                if (s.waiter) s.waiter->Complete(ec, s.payload.size());
            }
            done.clear();
            spare_ = std::move(done);
            if (ec) {
                // the stream's own frames still hear of the failure; the data is dropped
                DropData();
                FailWaiters(ec);
                return;
            }
            Flush();
        });
    }

    void FailWaiters(beast::error_code ec) {
        auto rest = std::move(pending_);
        pending_.clear();
        for (auto& s : rest) {
            if (s.waiter) s.waiter->Complete(ec, 0);
        }
    }

    /// Writes straight from `Flush` on a socket that never blocks.
    static constexpr bool kDirectWrites = std::is_base_of_v<asio::socket_base, Next>;

    Next next_;
    std::weak_ptr<GatherListener> listener_;
    std::vector<Segment> pending_;
    std::vector<Segment> spare_;  // kept so a turn's list does not allocate again
    std::vector<asio::const_buffer> gather_;
    std::mt19937 random_;
    bool mask_ = false;
    bool open_ = false;
    bool writing_ = false;
    bool closed_ = false;
    bool skipHandshake_ = false;
    bool direct_ = false;  // the socket is non-blocking: writes may be tried at once
    std::string unread_;  // read ahead by the stream before this one
    // read tracking: the bytes from `tailStart_` on, and where the messages in them end
    bool tracking_ = false;
    bool lost_ = false;
    std::string unreadTail_;
    std::uint64_t tailStart_ = 0;
    std::uint64_t scanned_ = 0;
    std::deque<std::uint64_t> messageEnds_;
    std::array<unsigned char, 14> header_{};
    std::size_t headerHave_ = 0;
    std::size_t headerNeed_ = 2;
    std::uint64_t payloadLeft_ = 0;
    bool frameFinal_ = false;
    unsigned frameOpcode_ = 0;
};

template <class Next>
void teardown(beast::role_type role, GatherStream<Next>& stream, beast::error_code& ec) {
    using beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

template <class Next, class Handler>
void async_teardown(beast::role_type role, GatherStream<Next>& stream, Handler&& handler) {
    using beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

template <class T>
struct IsGather : std::false_type {};
template <class Next>
struct IsGather<GatherStream<Next>> : std::true_type {};

}  // namespace net::gather
