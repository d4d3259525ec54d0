/*
 * Serves HTTP from an Asio acceptor and hands parsed requests to the route with the longest
 * matching prefix. An accepted socket becomes an HttpSession, which cycles through DoRead, OnRead,
 * Respond and Write until an error or a response without keep-alive ends it, or its stream moves
 * into a WebSocketUpgrade. Acceptor and sessions run on the single thread of the IoThread, so
 * their socket work needs no strand. Routes and session closers can be reached from other threads
 * and sit behind a mutex. Stop closes the acceptor and the sessions still tracked; an upgraded
 * connection has left that list and belongs to its upgrade handler.
 */
#include <net/HttpListener.h>

#include <net/IoThread.h>

#include <base/FormDecode.h>
#include <base/Log.h>

#include "HttpUpgrade.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>


namespace net {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kLog = "net.http";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, hence the casts to
               // unsigned char.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}


}  // namespace

// Returns the first match in list order. A missing header and one with an empty value look the
// same to the caller.
std::string HttpServerRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoringCase(key, name)) {
            return value;
        }
    }
    return {};
}

std::string HttpServerRequest::Query(std::string_view name) const {
    const auto it = query.find(std::string(name));
    return it == query.end() ? std::string() : it->second;
}

// Only path and query are decoded; target stays as received. For "/a?x=1&y&=2&x=3" the path is
// "/a", x ends as "3" because a later pair overwrites, y is empty, and "=2" is dropped for its
// empty key.
HttpServerRequest ToHttpServerRequest(const http::request<http::string_body>& request, std::string remoteAddress) {
    HttpServerRequest out;
    out.method = std::string(request.method_string());
    out.target = std::string(request.target());
    const auto question = out.target.find('?');
    // Without a '?', question is npos and substr takes the whole target.
    out.path = base::FormDecode(std::string_view(out.target).substr(0, question));
    if (question != std::string::npos) {
        std::string_view rest = std::string_view(out.target).substr(question + 1);
        while (!rest.empty()) {
            const auto amp = rest.find('&');
            const std::string_view pair = rest.substr(0, amp);
            const auto eq = pair.find('=');
            // Pairs are split on the raw text and decoded afterwards, so an '&' or '=' that
            // appears through decoding stays part of its key or value.
            const std::string key = base::FormDecode(pair.substr(0, eq));
            if (!key.empty()) {
                out.query[key] = eq == std::string_view::npos ? std::string() : base::FormDecode(pair.substr(eq + 1));
            }
            if (amp == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(amp + 1);
        }
    }
    // Fields go into a list, not a map, so repeated headers all survive.
    for (const auto& field : request) {
        out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    out.body = request.body();
    out.remoteAddress = std::move(remoteAddress);
    return out;
}

http::response<http::string_body> ToBeastResponse(const HttpResponse& response, unsigned version, bool keepAlive) {
    http::response<http::string_body> out{static_cast<http::status>(response.status), version};
    out.set(http::field::server, "squadfall");
    out.set(http::field::content_type, response.contentType);
    // set() replaces a field of the same name, so a handler's headers can override the server and
    // content type set above, and the last of several equal names wins.
    for (const auto& [key, value] : response.headers) {
        out.set(key, value);
    }
    out.body() = response.body;
    out.keep_alive(keepAlive);
    // Derives the Content-Length from the body, so it has to come after the body is assigned.
    out.prepare_payload();
    return out;
}

// ---------------------------------------------------------------------------------------------

WebSocketUpgrade::WebSocketUpgrade(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete Impl, which
// HttpUpgrade.h supplies.
WebSocketUpgrade::WebSocketUpgrade(WebSocketUpgrade&&) noexcept = default;
WebSocketUpgrade& WebSocketUpgrade::operator=(WebSocketUpgrade&&) noexcept = default;
// An upgrade that nobody took or rejected closes its connection here. After Release, Reject or a
// move impl_ is null and the socket is left alone.
WebSocketUpgrade::~WebSocketUpgrade() {
    if (impl_) {
        beast::error_code ignored;
        impl_->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        impl_->stream.socket().close(ignored);
    }
}

// The empty request is static so that a reference can still be returned once impl_ is gone. A
// reference into a live impl_ ends with that Impl.
const HttpServerRequest& WebSocketUpgrade::Request() const {
    static const HttpServerRequest kEmpty;
    return impl_ ? impl_->request : kEmpty;
}

std::unique_ptr<WebSocketUpgrade::Impl> WebSocketUpgrade::Release() noexcept { return std::move(impl_); }

// Answers with a plain HTTP response in place of the handshake. Ownership leaves this object at
// once, so a second call, or one after Release, does nothing.
void WebSocketUpgrade::Reject(HttpResponse response) {
    if (!impl_) {
        return;
    }
    struct Pending {
        std::unique_ptr<Impl> impl;
        http::response<http::string_body> message;
    };
    // async_write only refers to the stream and message, so both live in a shared block that the
    // completion handler keeps until the write ends.
    auto pending = std::make_shared<Pending>();
    // Reads the version through impl_ and so must precede the move below.
    pending->message = ToBeastResponse(response, impl_->beastRequest.version(), false);
    pending->impl = std::move(impl_);
    // Bounds the write, so a peer that does not read cannot hold the connection open for longer
    // than this.
    pending->impl->stream.expires_after(std::chrono::seconds(5));
    http::async_write(pending->impl->stream, pending->message, [pending](beast::error_code, std::size_t) {
        beast::error_code ignored;
        pending->impl->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
}

// ---------------------------------------------------------------------------------------------

namespace {

// Either handler may be empty: OnRead tests upgrade before using it and answers 404 when http is
// empty.
struct RouteEntry {
    std::string prefix;
    HttpHandler http;
    UpgradeHandler upgrade;
};

}  // namespace

// Lives in a shared_ptr because pending accepts, posted jobs and sessions hold it, possibly for
// longer than the HttpListener itself.
class HttpListener::Impl : public std::enable_shared_from_this<HttpListener::Impl> {
public:
    Impl(IoThread& io, Options options) : io_(io), options_(options), acceptor_(io.Context()) {}

    void Route(RouteEntry entry) {
        std::lock_guard lock(mutex_);
        routes_.push_back(std::move(entry));
        // Longest prefix first lets Find stop at its first hit: with "/" and "/api" registered,
        // "/api/users" reaches "/api". The stable sort keeps registration order among equal
        // lengths, so of two identical prefixes the earlier one answers.
        std::stable_sort(routes_.begin(), routes_.end(),
                         [](const RouteEntry& a, const RouteEntry& b) { return a.prefix.size() > b.prefix.size(); });
    }

    // Returns a copy, so the handler runs without the mutex and a concurrent Route can reorder the
    // vector meanwhile.
    std::optional<RouteEntry> Find(std::string_view path) {
        std::lock_guard lock(mutex_);
        for (const auto& route : routes_) {
            // A plain character comparison: "/api" also matches "/apix". A path shorter than the
            // prefix compares unequal, and an empty prefix matches every path.
            if (path.substr(0, route.prefix.size()) == route.prefix) {
                return route;
            }
        }
        return std::nullopt;
    }

    bool Listen(const std::string& address, std::uint16_t port) {
        beast::error_code ec;
        const auto ip = asio::ip::make_address(address, ec);
        if (ec) {
            base::Log::Error(kLog, "invalid listen address \"" + address + "\": " + ec.message());
            return false;
        }
        const tcp::endpoint endpoint(ip, port);
        // Each step runs only if the one before succeeded, so ec holds the first failure. The
        // address reuse option has to be set before bind to have an effect on it.
        acceptor_.open(endpoint.protocol(), ec);
        if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acceptor_.bind(endpoint, ec);
        if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            base::Log::Error(kLog, "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message());
            beast::error_code ignored;
            // An acceptor left open would make the next open() fail, so closing it allows another
            // Listen, say on a different port.
            acceptor_.close(ignored);
            return false;
        }
        // Read back from the socket because port 0 lets the system choose one.
        port_ = acceptor_.local_endpoint(ec).port();
        // Listen may run on any thread; posting starts the accept loop on the io thread, where
        // OnAccept continues it.
        asio::post(acceptor_.get_executor(), [self = shared_from_this()] { self->DoAccept(); });
        return true;
    }

    void DoAccept() {
        acceptor_.async_accept(io_.Context(),
                               [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                                   self->OnAccept(ec, std::move(socket));
                               });
    }

    void OnAccept(beast::error_code ec, tcp::socket socket);

    // Blocks until the io thread has closed everything, for five seconds at most. A repeated call
    // finds the acceptor closed and no closers, which is what happens when the destructor follows
    // an explicit Stop.
    void Stop() {
        auto job = [self = shared_from_this()] {
            // Set before the close so that an accept already completed but still queued is dropped
            // by OnAccept.
            self->stopped_ = true;
            beast::error_code ignored;
            self->acceptor_.close(ignored);
            std::map<const void*, std::function<void()>> closers;
            {
                std::lock_guard lock(self->mutex_);
                // The closers are taken out and run without the mutex: one may hold the last
                // reference to its session, whose destructor calls Untrack and would lock the same
                // mutex again.
                closers.swap(self->closers_);
            }
            for (auto& [session, closer] : closers) {
                closer();
            }
        };
        // On the io thread, waiting for a posted job would wait on itself, and in a stopped
        // context the job would not run; both cases run it inline.
        if (io_.IsCurrent() || io_.Context().stopped()) {
            job();
            return;
        }
        // Shared with the job, which may still set the promise after this call has given up
        // waiting.
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        asio::post(io_.Context(), [job, done] {
            job();
            done->set_value();
        });
        if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            base::Log::Warning(kLog, "listener stop timed out");
        }
    }

    void Track(const void* session, std::function<void()> closer) {
        std::lock_guard lock(mutex_);
        closers_[session] = std::move(closer);
    }
    void Untrack(const void* session) {
        std::lock_guard lock(mutex_);
        closers_.erase(session);
    }

    // Held by reference, so the IoThread must outlive the listener.
    IoThread& io_;
    Options options_;
    tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    // Needs no lock: Stop's job writes it and OnAccept reads it on the io thread, or the context
    // is already stopped.
    bool stopped_ = false;
    std::mutex mutex_;
    std::vector<RouteEntry> routes_;
    std::map<const void*, std::function<void()>> closers_;
};

namespace {

/// One HTTP connection: reads requests in turn and answers each before reading the next.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, std::shared_ptr<HttpListener::Impl> listener)
        : stream_(std::move(socket)), listener_(std::move(listener)) {
        // Looked up once, while the peer is likely still connected; a failure leaves the address
        // empty and does not end the session.
        beast::error_code ec;
        const auto endpoint = stream_.socket().remote_endpoint(ec);
        remote_ = ec ? std::string() : endpoint.address().to_string();
    }

    // Separate from the constructor because weak_from_this yields nothing until a shared_ptr owns
    // the session.
    void Start() {
        // The closer holds a weak reference; a strong one in closers_ would keep the session from
        // ever reaching its destructor, which removes the entry.
        listener_->Track(this, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                beast::error_code ignored;
                self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                self->stream_.socket().close(ignored);
            }
        });
        DoRead();
    }

    ~HttpSession() { listener_->Untrack(this); }

    void DoRead() {
        // A Beast parser handles one message, so each request gets a new one. buffer_ stays, since
        // it may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(listener_->options_.maxHeaderBytes));
        parser_->body_limit(listener_->options_.maxBodyBytes);
        stream_.expires_after(listener_->options_.idleTimeout);
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->OnRead(ec);
        });
    }

    void OnRead(beast::error_code ec) {
        // Ordinary ends of a connection, such as an idle timeout or a close by Stop, get neither a
        // log entry nor an answer.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset) {
            Shutdown();
            return;
        }
        if (ec) {
            const bool tooLarge = ec == http::error::body_limit || ec == http::error::header_limit ||
                                  ec == http::error::buffer_overflow;
            base::Log::Warning(kLog, "bad request from " + remote_ + ": " + ec.message());
            HttpResponse response;
            response.status = tooLarge ? 413 : 400;
            response.body = tooLarge ? "Request too large" : "Bad request";
            // No complete request gives a version here, so the answer uses 11, Beast's form of
            // HTTP/1.1. Keep-alive is off because the start of a next request can no longer be
            // located.
            Write(response, 11, false);
            return;
        }
        auto request = parser_->release();
        const HttpServerRequest view = ToHttpServerRequest(request, remote_);
        const auto route = listener_->Find(view.path);
        if (route && route->upgrade && boost::beast::websocket::is_upgrade(request)) {
            // The idle deadline from DoRead would otherwise travel with the stream to its new
            // owner.
            stream_.expires_never();
            // Must precede the move, as the closer would act on the moved-from stream_.
            listener_->Untrack(this);
            auto impl = std::unique_ptr<WebSocketUpgrade::Impl>(
                new WebSocketUpgrade::Impl{std::move(stream_), std::move(request), view});
            route->upgrade(WebSocketUpgrade(std::move(impl)));
            return;
        }
        // Points into the local copy of the route, which stays alive through the call to Respond.
        const HttpHandler* handler = route ? &route->http : nullptr;
        if (!handler || !*handler) {
            Write(HttpResponse{404, "text/plain", {}, "Not found"}, request.version(), request.keep_alive());
            return;
        }
        // A handler may answer much later, so no deadline runs meanwhile; Write sets the next one.
        stream_.expires_never();
        Respond(*handler, view, request.version(), request.keep_alive());
    }

    void Respond(const HttpHandler& handler, HttpServerRequest view, unsigned version, bool keepAlive) {
        // Answers 500 when the handler drops every copy of the responder without answering.
        // Holds the session: while a handler answers later, no read or write keeps it alive.
        struct Pending {
            std::shared_ptr<HttpSession> session;
            unsigned version;
            bool keepAlive;
            std::atomic<bool> done{false};
            void Send(HttpResponse response) {
                // The first answer wins, whichever thread it comes from; later ones are ignored.
                if (done.exchange(true)) {
                    return;
                }
                // Moving the session out ends this object's hold on it, so a handler that keeps
                // its responder after answering does not keep the connection alive.
                if (auto self = std::move(session)) {
                    // The responder may be called from any thread, while the stream may only be
                    // used on its executor.
                    asio::post(self->stream_.get_executor(),
                               [self, response = std::move(response), v = version, k = keepAlive] {
                                   self->Write(response, v, k);
                               });
                }
            }
            ~Pending() {
                if (!done) {
                    Send(HttpResponse{500, "text/plain", {}, "Internal server error"});
                }
            }
        };
        auto pending = std::make_shared<Pending>();
        pending->session = shared_from_this();
        pending->version = version;
        pending->keepAlive = keepAlive;
        try {
            handler(std::move(view), [pending](HttpResponse response) { pending->Send(std::move(response)); });
        } catch (const std::exception& e) {
            // Nothing is sent here. If the handler kept no copy of the responder, the last
            // reference to pending goes when Respond returns and its destructor sends the 500.
            base::Log::Exception(kLog, std::string("route handler failed: ") + e.what());
        }
    }

    void Write(const HttpResponse& response, unsigned version, bool keepAlive) {
        // async_write does not copy the message, so the completion handler shares ownership of it.
        auto message = std::make_shared<http::response<http::string_body>>(ToBeastResponse(response, version, keepAlive));
        stream_.expires_after(listener_->options_.idleTimeout);
        http::async_write(stream_, *message, [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
            // The next read starts only after this write has finished, which keeps responses in
            // request order.
            if (ec || !message->keep_alive()) {
                self->Shutdown();
                return;
            }
            self->DoRead();
        });
    }

    // Ends only the sending side, so data already written still goes out; the socket closes when
    // the last reference to the session is dropped.
    void Shutdown() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

private:
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<HttpListener::Impl> listener_;
    std::string remote_;
};

}  // namespace

// Defined after HttpSession, which it constructs. Start's pending read then holds the session, so
// no reference is kept here.
void HttpListener::Impl::OnAccept(beast::error_code ec, tcp::socket socket) {
    if (stopped_ || ec == asio::error::operation_aborted) {
        return;
    }
    if (!ec) {
        beast::error_code ignored;
        // Turns off Nagle's algorithm so small responses are not held back; a failure is harmless
        // to the connection and ignored.
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<HttpSession>(std::move(socket), shared_from_this())->Start();
    } else {
        base::Log::Warning(kLog, "accept failed: " + ec.message());
    }
    // Accepts again after an error too, so one failed connection does not end the loop.
    DoAccept();
}

HttpListener::HttpListener(IoThread& io) : HttpListener(io, Options{}) {}
HttpListener::HttpListener(IoThread& io, Options options) : impl_(std::make_shared<Impl>(io, options)) {}
HttpListener::~HttpListener() { Stop(); }

void HttpListener::Route(std::string prefix, HttpHandler handler) {
    impl_->Route(RouteEntry{std::move(prefix), std::move(handler), {}});
}

// A request that is no WebSocket upgrade goes to fallback, or gets a 404 when fallback is empty.
void HttpListener::RouteUpgrade(std::string prefix, UpgradeHandler upgrade, HttpHandler fallback) {
    impl_->Route(RouteEntry{std::move(prefix), std::move(fallback), std::move(upgrade)});
}

bool HttpListener::Listen(const std::string& address, std::uint16_t port) { return impl_->Listen(address, port); }

// Gives 0 until a Listen has succeeded.
std::uint16_t HttpListener::Port() const noexcept { return impl_->port_; }

void HttpListener::Stop() { impl_->Stop(); }

}  // namespace net
