// The client side of a WebSocket: the address, TLS trust, resolve, connect and handshake.
#include "WebSocketStream.h"

#include <optional>
#include <string>
#include <string_view>

namespace net {

using namespace websocket_detail;

namespace {

// Opens the client side of a WebSocket. An address is split into host, port and target, its scheme
// picks plain TCP or TLS, and a shared state object then resolves, connects, does the TLS
// handshake if needed and upgrades. Each asynchronous step starts the next from its completion
// handler on the I/O thread, and the first failure ends the chain. The opener's handler gets
// either a handle or a null handle with an error text, through the caller's executor.
struct ParsedUrl {
    std::string host;
    std::string port;
    std::string target;
    bool secure = false;
};

std::optional<ParsedUrl> ParseWsUrl(std::string_view url) {
    std::string_view rest;
    std::string defaultPort;
    bool secure = false;
    if (url.starts_with("ws://")) {
        rest = url.substr(5);
        defaultPort = "80";
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
        defaultPort = "80";
    } else if (url.starts_with("wss://")) {
        rest = url.substr(6);
        defaultPort = "443";
        secure = true;
    } else if (url.starts_with("https://")) {
        rest = url.substr(8);
        defaultPort = "443";
        secure = true;
    } else {
        return std::nullopt;
    }
    // With neither character present this is npos, and the substr below then takes the whole rest
    // as the authority.
    const auto slash = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, slash);
    ParsedUrl out;
    out.secure = secure;
    out.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    // A request target has to begin with a slash, so a query straight after the host gets one in
    // front.
    if (out.target.front() == '?') {
        out.target.insert(out.target.begin(), '/');
    }
    if (authority.empty()) {
        return std::nullopt;
    }
    // An IPv6 address has colons of its own, so the port is looked for only after the closing
    // bracket. The brackets are dropped because the resolver takes the bare address.
    if (authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        out.host = std::string(authority.substr(1, close - 1));
        authority.remove_prefix(close + 1);
        out.port = authority.starts_with(":") ? std::string(authority.substr(1)) : defaultPort;
    } else {
        const auto colon = authority.rfind(':');
        out.host = std::string(authority.substr(0, colon));
        out.port = colon == std::string_view::npos ? defaultPort : std::string(authority.substr(colon + 1));
    }
    if (out.host.empty() || out.port.empty()) {
        return std::nullopt;
    }
    return out;
}

// The configured CA file adds to the system's trusted certificates rather than replacing them. A
// failure of either load returns null and fills in the error.
std::shared_ptr<ssl::context> MakeClientTls(const WebSocketOptions& options, std::string* error) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    beast::error_code ec;
    context->set_default_verify_paths(ec);
    if (!ec && !options.caFile.empty()) {
        context->load_verify_file(options.caFile, ec);
    }
    if (ec) {
        *error = "cannot load trusted certificates: " + ec.message();
        return nullptr;
    }
    // Makes the handshake fail on a certificate chain that is not trusted. The host name is
    // checked per connection, in OnConnected.
    context->set_verify_mode(ssl::verify_peer);
    return context;
}

// One connection attempt. Each pending handler holds a shared pointer to this state, so it lives
// as long as a step is outstanding and goes away after the last one.
template <class ImplType>
struct Connecting {
    std::shared_ptr<ImplType> impl;
    tcp::resolver resolver;
    ParsedUrl url;
    WebSocket::OpenHandler onOpen;
    // The handshake writes into this while it runs, so it has to live in the state and not on a
    // stack.
    websocket::response_type response;

    void Fail(const std::string& error) {
        auto handler = std::move(onOpen);
        // The connection is not open yet, so Finish passes on no close handler: the caller hears
        // of the failure only through the open handler.
        impl->Finish(WebSocketClosed{close_code::kAbnormal, error, false});
        impl->executor_->Post([handler, error] { handler(nullptr, error); });
    }

    void Start() {
        // Connect may be called from another thread; posting keeps the resolver, socket and timer
        // on the I/O thread alone.
        asio::post(impl->strand_, [self = Self()] {
            self->resolver.async_resolve(self->url.host, self->url.port,
                                         asio::bind_executor(self->impl->strand_, [self](beast::error_code ec,
                                                                                          tcp::resolver::results_type results) {
                                             self->OnResolved(ec, std::move(results));
                                         }));
        });
    }

    std::shared_ptr<Connecting> Self() { return self.lock(); }
    // Weak, because a shared pointer to itself would keep the state alive for good. It must be set
    // before Start, which already captures Self().
    std::weak_ptr<Connecting> self;
    // plain TCP: the connect's deadline
    std::optional<asio::steady_timer> connectTimer;
    bool connectDone = false;
    bool connectTimedOut = false;

    void OnResolved(beast::error_code ec, tcp::resolver::results_type results) {
        if (ec) {
            Fail("cannot resolve " + url.host + ": " + ec.message());
            return;
        }
        if constexpr (std::is_same_v<ImplType, PlainImpl>) {
            connectTimer.emplace(impl->strand_);
            connectTimer->expires_after(impl->options_.handshakeTimeout);
            connectTimer->async_wait([self = Self()](beast::error_code ec) {
                // Cancelling cannot recall a timer handler that is already queued. Without the
                // connectDone check, such a late one would close a socket that has just connected.
                if (ec || self->connectDone) return;
                self->connectTimedOut = true;
                beast::error_code ignored;
                LowestSocket(self->impl->ws_).close(ignored);
            });
            asio::async_connect(LowestSocket(impl->ws_), results,
                                [self = Self()](beast::error_code ec, const tcp::endpoint& endpoint) {
                                    self->connectDone = true;
                                    self->connectTimer->cancel();
                                    // Closing the socket ends the connect as aborted, so the real
                                    // cause is put back here. It also covers a connect that
                                    // succeeded just before the timer closed its socket.
                                    if (self->connectTimedOut) ec = beast::error::timeout;
                                    self->OnConnected(ec, endpoint);
                                });
        } else {
            auto& tcpStream = beast::get_lowest_layer(impl->ws_);
            // This deadline is not renewed for the TLS handshake: connect and handshake share one
            // handshakeTimeout, until Upgrade switches it off.
            tcpStream.expires_after(impl->options_.handshakeTimeout);
            tcpStream.async_connect(results, [self = Self()](beast::error_code ec, const tcp::endpoint& endpoint) {
                self->OnConnected(ec, endpoint);
            });
        }
    }

    void OnConnected(beast::error_code ec, const tcp::endpoint& endpoint) {
        if (ec) {
            Fail("cannot connect to " + url.host + ":" + url.port + ": " + ec.message());
            return;
        }
        beast::error_code ignored;
        // The constructor's attempt at this option, and at the remote address below, came before
        // the socket was open, so both are done now.
        LowestSocket(impl->ws_).set_option(tcp::no_delay(true), ignored);
        impl->remote_ = endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
        if constexpr (std::is_same_v<ImplType, TlsImpl>) {
            auto& tlsStream = impl->ws_.next_layer();
            // The server name goes out for virtual hosting, and the certificate must name it.
            if (!SSL_set_tlsext_host_name(tlsStream.native_handle(), url.host.c_str())) {
                Fail("cannot set the TLS server name");
                return;
            }
            // Chain verification alone would accept a trusted certificate issued for some other
            // host. Like the server name, this must be set before the handshake starts.
            tlsStream.set_verify_callback(ssl::host_name_verification(url.host));
            tlsStream.async_handshake(ssl::stream_base::client, [self = Self()](beast::error_code ec) {
                if (ec) {
                    self->Fail("TLS handshake with " + self->url.host + " failed: " + ec.message());
                    return;
                }
                self->Upgrade();
            });
        } else {
            Upgrade();
        }
    }

    void Upgrade() {
        auto& ws = impl->ws_;
        // The WebSocket layer has its own timeouts, set next; left running, the connect deadline
        // would later cut an open connection.
        if constexpr (!std::is_same_v<ImplType, PlainImpl>) beast::get_lowest_layer(ws).expires_never();
        impl->SetTimeouts();
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::request_type& request) { request.set(beast::http::field::user_agent, "squadfall"); }));
        ws.async_handshake(response, url.host + ":" + url.port, url.target, [self = Self()](beast::error_code ec) {
            if (ec) {
                std::string error = "WebSocket handshake failed: " + ec.message();
                // When the server answered with another status, such as 403, that status and up to
                // 200 characters of the body join the error, which tells more than the error
                // code's text.
                if (self->response.result_int() != 0 && self->response.result_int() != 101) {
                    error += " (HTTP " + std::to_string(self->response.result_int()) + " " +
                             self->response.body().substr(0, 200) + ")";
                }
                self->Fail(error);
                return;
            }
            auto handle = std::make_shared<WebSocket>(self->impl);
            // Posts the open handler before it starts reading, so the opener's job is queued ahead
            // of any message's.
            self->impl->Opened(self->onOpen, handle);
            self->onOpen = {};
        });
    }
};

template <class ImplType>
void StartConnecting(std::shared_ptr<ImplType> impl, IoThread& io, const ParsedUrl& url, WebSocket::OpenHandler onOpen) {
    // The braces fill the members by position, so adding or reordering fields in Connecting means
    // changing this list too.
    auto state = std::make_shared<Connecting<ImplType>>(
        Connecting<ImplType>{std::move(impl), tcp::resolver(io.Context()), url, std::move(onOpen), {}, {}, {}, false, false});
    state->self = state;
    state->Start();
}


}  // namespace

// Returns without waiting for the connection. A bad address or unloadable certificates are
// reported through the open handler as well, before any connection object exists.
void WebSocket::Connect(IoThread& io, std::string_view url, WebSocketOptions options,
                        std::shared_ptr<base::Executor> executor, Handlers handlers, OpenHandler onOpen) {
    const auto parsed = ParseWsUrl(url);
    if (!parsed) {
        const std::string error = "unsupported WebSocket address \"" + std::string(url) + "\"";
        executor->Post([onOpen, error] { onOpen(nullptr, error); });
        return;
    }
    if (!parsed->secure) {
        auto strand = io.Context().get_executor();
        // The executor goes in twice: first for the connection's timers and posted work, last to
        // build the stream itself.
        auto impl = std::make_shared<PlainImpl>(io, strand, options, executor, std::move(handlers), nullptr, strand);
        impl->ws_.next_layer().SetListener(impl);
        // The WebSocket protocol requires a client to mask its frames, and over plain TCP this
        // layer does the framing.
        impl->ws_.next_layer().SetMasking(true);
        StartConnecting(std::move(impl), io, *parsed, std::move(onOpen));
        return;
    }
    std::string error;
    auto tls = MakeClientTls(options, &error);
    if (!tls) {
        executor->Post([onOpen, error] { onOpen(nullptr, error); });
        return;
    }
    auto& context = *tls;
    auto strand = io.Context().get_executor();
    // The context is passed both as a shared pointer, which keeps it alive, and as the reference
    // the TLS stream is built from.
    StartConnecting(std::make_shared<TlsImpl>(io, strand, options, executor, std::move(handlers), tls, strand, context),
                    io, *parsed, std::move(onOpen));
}

}  // namespace net
