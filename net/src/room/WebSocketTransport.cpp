/*
 * Carries relay frames over a WebSocket and reports its events to a TransportListener. Open starts
 * the connect, whose outcome arrives later through handlers; Send and Close may be called
 * meanwhile. Both sides meet in a shared Link, whose mutex guards the listener, the socket and the
 * closed flag. The handlers hold the Link weakly, so they do not keep it alive after the transport
 * is gone. Closing is final: a transport opens once and is not reused.
 */
#include <net/room/WebSocketTransport.h>

#include <net/IoThread.h>

#include <base/Log.h>

#include <mutex>

namespace net::room {
namespace {

/// State shared with the socket's handlers, which run on the I/O thread.
struct Link {
    std::mutex mutex;
    std::shared_ptr<TransportListener> listener;  // reset once closed: no call after that
    std::shared_ptr<WebSocket> socket;
    bool closed = false;

    std::shared_ptr<TransportListener> Listener() {
        std::lock_guard lock(mutex);
        return closed ? nullptr : listener;
    }
    /// Ends the link once; returns the listener to tell, if it was still open.
    std::shared_ptr<TransportListener> Finish() {
        // closed is tested and set under one lock, so a failed connect and a close event cannot
        // both obtain the listener. OnClosed therefore reaches it at most once.
        std::lock_guard lock(mutex);
        if (closed) return nullptr;
        closed = true;
        socket.reset();
        return std::move(listener);
    }
};

class WebSocketTransport final : public Transport {
public:
    WebSocketTransport(IoThread& io, std::string url, WebSocketOptions options)
        : io_(io), url_(std::move(url)), options_(std::move(options)) {}
    ~WebSocketTransport() override { Close(); }

    void Open(std::shared_ptr<TransportListener> listener) override {
        {
            std::lock_guard lock(link_->mutex);
            // A second Open, or one after Close, does nothing. The listener is stored before
            // Connect because the connect callback reads it from the Link.
            if (link_->listener || link_->closed) return;
            link_->listener = std::move(listener);
        }
        std::weak_ptr<Link> weak = link_;
        WebSocket::Handlers handlers;
        handlers.onMessage = [weak](std::string message, bool binary) {
            auto link = weak.lock();
            if (!link) return;
            auto listener = link->Listener();
            if (!listener) return;
            if (!binary) {
                base::Log::Warning("net.room", "ignored a text message on the relay connection");
                return;
            }
            listener->OnFrame(base::Bytes(message.begin(), message.end()));
        };
        handlers.onClose = [weak](const WebSocketClosed& closed) {
            auto link = weak.lock();
            if (!link) return;
            if (auto listener = link->Finish()) {
                // A normal or going-away close counts as the server's decision; another code, such
                // as 1006 for a lost connection, becomes TransportError.
                listener->OnClosed(closed.code == close_code::kGoingAway || closed.code == close_code::kNormal
                                       ? DisconnectCause::ServerClosed
                                       : DisconnectCause::TransportError,
                                   "closed " + std::to_string(closed.code) + " " + closed.reason);
            }
        };
        WebSocket::Connect(io_, url_, options_, std::make_shared<base::InlineExecutor>(), std::move(handlers),
                           [weak](std::shared_ptr<WebSocket> socket, std::string error) {
                               auto link = weak.lock();
                               if (!link) return;
                               if (!socket) {
                                   if (auto listener = link->Finish()) listener->OnClosed(DisconnectCause::ConnectFailed, error);
                                   return;
                               }
                               std::shared_ptr<TransportListener> listener;
                               {
                                   std::lock_guard lock(link->mutex);
                                   if (link->closed) {
                                       socket->Close();
                                       return;
                                   }
                                   link->socket = socket;
                                   listener = link->listener;
                               }
                               listener->OnOpened();
                           });
    }

    void Send(base::Bytes frame) override {
        std::shared_ptr<WebSocket> socket;
        {
            std::lock_guard lock(link_->mutex);
            if (link_->closed) return;
            // The socket is copied out so that its Send runs without the mutex. Until the connect
            // succeeds it is null and the frame is dropped, not queued, so callers should wait for
            // OnOpened.
            socket = link_->socket;
        }
        if (socket) socket->Send(std::string(frame.begin(), frame.end()), true);
    }

    // The listener is released before the socket is closed, so a local close brings no OnClosed. A
    // caller must do its own bookkeeping, as HandleProbe does by setting done first.
    void Close() override {
        std::shared_ptr<WebSocket> socket;
        {
            std::lock_guard lock(link_->mutex);
            if (link_->closed) return;
            link_->closed = true;
            link_->listener.reset();
            socket = std::move(link_->socket);
        }
        if (socket) socket->Close();
    }

private:
    // Held by reference, so the I/O thread object must outlive the transport.
    IoThread& io_;
    std::string url_;
    WebSocketOptions options_;
    std::shared_ptr<Link> link_ = std::make_shared<Link>();
};

}  // namespace

// Nothing connects until Open is called on the result.
std::shared_ptr<Transport> MakeWebSocketTransport(IoThread& io, std::string url, WebSocketOptions options) {
    return std::make_shared<WebSocketTransport>(io, std::move(url), std::move(options));
}

TransportFactory WebSocketTransports(IoThread& io, std::function<std::string(const std::string&)> urlForRegion,
                                     WebSocketOptions options) {
    // io is captured by reference and must outlive the factory as well as its transports. The
    // factory can be called repeatedly, so options is copied for each transport and not moved.
    return [&io, urlForRegion = std::move(urlForRegion), options](const std::string& region) -> std::shared_ptr<Transport> {
        std::string url = urlForRegion ? urlForRegion(region) : std::string();
        // No URL means no transport for that region; StartProbes skips such a null result.
        if (url.empty()) return nullptr;
        return MakeWebSocketTransport(io, std::move(url), options);
    };
}

}  // namespace net::room
