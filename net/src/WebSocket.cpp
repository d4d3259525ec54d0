/*
 * Turns an accepted upgrade request into a WebSocket on a chosen I/O thread and forwards the
 * public calls to the implementation now in charge of the connection. Accepting moves the native
 * socket first, then runs the handshake on the new thread; failures reach the open handler as a
 * null socket with an error text. The send overloads end in payloads that pair a shared owner with
 * a pointer and size, so message bytes aren't copied here.
 */
#include "WebSocketStream.h"

namespace net {

using namespace websocket_detail;

void WebSocket::Accept(IoThread& io, WebSocketUpgrade upgrade, WebSocketOptions options,
                       std::shared_ptr<base::Executor> executor, Handlers handlers, OpenHandler onOpen) {
    auto released = upgrade.Release();
    if (!released) {
        executor->Post([onOpen] { onOpen(nullptr, "no upgrade request"); });
        return;
    }
    auto shared = std::shared_ptr<WebSocketUpgrade::Impl>(std::move(released));
    // The connection moves to its I/O thread (the listener's or another): the socket is handed
    // over to it.
    auto strand = io.Context().get_executor();
    PlainSocket socket(strand);
    {
        beast::error_code ec;
        auto& old = shared->stream.socket();
        // The protocol has to be read before the release, which leaves the old socket without a
        // handle to ask. If reading it fails, the release is skipped and the error branch below
        // reports it.
        const auto protocol = old.local_endpoint(ec).protocol();
        const auto handle = ec ? tcp::socket::native_handle_type(-1) : old.release(ec);
        if (!ec) {
            socket.assign(protocol, handle, ec);
        }
        if (ec) {
            const std::string error = "cannot hand the connection to its I/O thread: " + ec.message();
            executor->Post([onOpen, error] { onOpen(nullptr, error); });
            return;
        }
    }
    auto impl = std::make_shared<PlainImpl>(io, strand, options, executor, std::move(handlers), nullptr,
                                            std::move(socket));
    impl->ws_.next_layer().SetListener(impl);
    if (options.movable) {
        impl->ws_.next_layer().TrackReads();
        impl->upgradeRequest_ = std::make_shared<const beast::http::request<beast::http::string_body>>(shared->beastRequest);
    }
    impl->SetTimeouts();
    // Set before the accept starts, because the decorator is applied to the handshake response.
    impl->ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(beast::http::field::server, "squadfall"); }));
    // The caller may be on another thread, so the handshake is started from the strand. The
    // captures keep the implementation and the request alive until it completes.
    asio::post(impl->strand_, [impl, shared, onOpen = std::move(onOpen)]() mutable {
        impl->ws_.async_accept(shared->beastRequest, [impl, shared, onOpen = std::move(onOpen)](beast::error_code ec) {
            if (ec) {
                const std::string error = "WebSocket accept failed: " + ec.message();
                impl->Finish(WebSocketClosed{close_code::kAbnormal, error, false});
                impl->executor_->Post([onOpen, error] { onOpen(nullptr, error); });
                return;
            }
            impl->Opened(onOpen, std::make_shared<WebSocket>(impl));
        });
    });
}

WebSocket::WebSocket(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Each thread's list holds its own connections only; TLS connections write as they send.
void WebSocket::FlushQueued() { PlainImpl::FlushDue(); }

// Dropping the last reference to an open socket therefore closes it with the going-away code.
WebSocket::~WebSocket() {
    if (impl_) {
        Current().Close(close_code::kGoingAway, {});
    }
}

void WebSocket::Send(std::string message, bool binary) {
    Send(std::make_shared<const std::string>(std::move(message)), binary);
}

void WebSocket::Send(std::shared_ptr<const std::string> message, bool binary) {
    if (!message) return;
    // Pointer and size are taken before the move: a braced list is evaluated left to right, so
    // reading them inside it would go through an emptied pointer.
    const char* data = message->data();
    const std::size_t size = message->size();
    Current().Send(Payload{std::move(message), data, size}, binary);
}

void WebSocket::Send(std::shared_ptr<const base::Bytes> message, bool binary) {
    if (!message) return;
    const char* data = reinterpret_cast<const char*>(message->data());
    const std::size_t size = message->size();
    Current().Send(Payload{std::move(message), data, size}, binary);
}

void WebSocket::Send(const std::vector<std::shared_ptr<const base::Bytes>>& messages, bool binary) {
    std::vector<Payload> payloads;
    payloads.reserve(messages.size());
    for (const auto& m : messages) {
        // Null entries are skipped and the rest keep their order: {a, null, b} queues a, then b.
        if (m) payloads.push_back(Payload{m, reinterpret_cast<const char*>(m->data()), m->size()});
    }
    Current().SendMany(std::move(payloads), binary);
}

void WebSocket::Close(std::uint16_t code, std::string reason) { Current().Close(code, std::move(reason)); }

void WebSocket::Abort() { Current().Abort(); }

void WebSocket::MoveTo(IoThread& io) { Current().MoveTo(io); }

// Read from the first implementation, so the same string is returned before and after a move.
const std::string& WebSocket::RemoteAddress() const noexcept { return impl_->remote_; }

std::size_t WebSocket::QueuedBytes() const noexcept { return Current().QueuedBytes(); }

bool WebSocket::Ended() const noexcept { return Current().Ended(); }

// Follows the chain to its end: after two moves, A to B to C, this returns C.
WebSocket::Impl& WebSocket::Current() const noexcept {
    Impl* impl = impl_.get();
    while (Impl* next = impl->Successor()) impl = next;
    return *impl;
}

// One deadline covers the whole list: with a limit of 100 ms, a first socket that takes 80 leaves
// about 20 for the others. Null entries count as ended. The calling thread sleeps between checks,
// so it must not be one that these sockets need in order to end.
bool WebSocket::WaitEnded(const std::vector<std::shared_ptr<WebSocket>>& sockets, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (const auto& socket : sockets) {
        while (socket && !socket->Ended()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}


}  // namespace net
