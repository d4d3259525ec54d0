/*
 * Runs a small HTTP or HTTPS server on the loopback interface, with replies that can be split,
 * delayed, stalled or withheld. Accept() gives each connection its own Session, which reads one
 * request, records it, asks the handler for a reply and writes that piece by piece until Finish()
 * closes the socket. All network work runs on one server thread; the recorded requests are shared
 * with the test thread under a mutex, and the lists used at stop are touched on the server thread
 * alone. Helpers make a self-signed identity for TLS and decode form bodies.
 */
#include "TestHttpServer.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace net::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Compares without regard to ASCII case, as header names require. The size test comes first
// because std::equal reads as many characters from b as a has. The casts matter since std::tolower
// is undefined for negative char values.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string ReplyHead(const TestHttpReply& reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       std::string(http::obsolete_reason(static_cast<http::status>(reply.status))) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    // The length is that of the full body even when the reply will stall, so the client keeps
    // waiting for the rest. Without this header the client can tell the end of the body only by
    // the closing connection.
    if (reply.announceLength) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

}  // namespace

// Returns the first match when a header is repeated. A missing header gives nullopt, which differs
// from a header with an empty value.
std::optional<std::string> TestHttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (SameText(key, name)) return value;
    }
    return std::nullopt;
}

class TestHttpServer::Impl : public std::enable_shared_from_this<TestHttpServer::Impl> {
public:
    Impl(Handler handler, std::optional<TestTlsIdentity> tls)
        : handler_(std::move(handler)), tls_(tls.has_value()), sslContext_(asio::ssl::context::tls_server) {
        if (tls) {
            sslContext_.use_certificate_chain(asio::buffer(tls->certificatePem));
            sslContext_.use_private_key(asio::buffer(tls->privateKeyPem), asio::ssl::context::pem);
        }
        // Port 0 lets the system pick a free port, so servers can run side by side. The real
        // number is known only after bind(), which is why port_ is read back at the end.
        const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
    }

    void Start() {
        // The accept must be pending before the thread starts, since run() returns at once when
        // there is no work. Start() is separate from the constructor because shared_from_this()
        // needs an owning shared_ptr, which does not exist until make_shared has finished.
        Accept();
        thread_ = std::thread([this] { io_.run(); });
    }

    void Stop() {
        // The lock is held through the join, so a second caller returns only after the thread has
        // ended. Call this from outside the server thread, which cannot join itself.
        std::lock_guard lock(stopMutex_);
        if (stopped_) return;
        stopped_ = true;
        // Posting puts the closing on the server thread, the only one that uses the sockets and
        // both lists. Clearing held_ also breaks a cycle, since a held session owns a pointer back
        // to this Impl.
        asio::post(io_, [this] {
            beast::error_code ignored;
            acceptor_.close(ignored);
            for (auto& close : closers_) close();
            closers_.clear();
            held_.clear();
            // Every operation now ends with an error and starts no other, so run() returns
            // once their handlers (and the sessions they hold) are gone.
        });
        if (thread_.joinable()) thread_.join();
    }

    [[nodiscard]] unsigned short Port() const noexcept { return port_; }
    [[nodiscard]] bool IsTls() const noexcept { return tls_; }

    void Record(const TestHttpRequest& request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    // Returns a copy, so the caller can walk it while the server thread goes on appending.
    [[nodiscard]] std::vector<TestHttpRequest> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The handler runs on the server thread. While it blocks, no other connection makes progress,
    // and an exception from it would escape run() and end the process.
    [[nodiscard]] TestHttpReply Answer(const TestHttpRequest& request) const { return handler_(request); }

    /// Server thread: keeps a session alive until the server stops.
    void Hold(std::shared_ptr<void> session) { held_.push_back(std::move(session)); }
    /// Server thread: how to close a session's socket at stop.
    void OnStop(std::function<void()> close) { closers_.push_back(std::move(close)); }

    asio::io_context& Io() noexcept { return io_; }

private:
    void Accept();

    Handler handler_;
    bool tls_;
    asio::ssl::context sslContext_;
    // Must stay above acceptor_, which is constructed from it and has to be destroyed before it.
    asio::io_context io_;
    tcp::acceptor acceptor_{io_};
    unsigned short port_ = 0;
    std::thread thread_;
    std::mutex stopMutex_;
    bool stopped_ = false;
    mutable std::mutex mutex_;
    std::vector<TestHttpRequest> requests_;
    std::vector<std::function<void()>> closers_;  // server thread only
    std::vector<std::shared_ptr<void>> held_;     // server thread only
};

namespace {

// One connection, over plain TCP or TLS depending on Stream. Pending operations capture a
// shared_ptr to the session, so it lives as long as one of them is outstanding and disappears when
// a handler returns without starting another or calling Hold().
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(std::shared_ptr<TestHttpServer::Impl> server, Stream stream)
        : server_(std::move(server)), stream_(std::move(stream)), timer_(server_->Io()) {}

    void Run() {
        // The closer gets a weak pointer, so the list in the server does not keep finished
        // sessions alive until the stop.
        std::weak_ptr<Session> weak = this->shared_from_this();
        server_->OnStop([weak] {
            if (auto self = weak.lock()) {
                beast::error_code ignored;
                self->timer_.cancel();
                beast::get_lowest_layer(self->stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
                beast::get_lowest_layer(self->stream_).socket().close(ignored);
            }
        });
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        // A failed handshake, for example when the client rejects
                                        // the certificate, drops the session. Nothing is recorded
                                        // then, so the request count stays as it was.
                                        if (!error) self->Read();
                                    });
        } else {
            Read();
        }
    }

private:
    void Read() {
        // Raises the parser's limit to 64 MiB, since Beast's default for requests is far smaller.
        // A longer body ends the read with an error, and the session goes away without a reply.
        parser_.body_limit(64u * 1024u * 1024u);
        http::async_read(stream_, buffer_, parser_,
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             if (!error) self->Respond();
                         });
    }

    void Respond() {
        const auto& message = parser_.get();
        TestHttpRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        request.body = message.body();
        // Recorded before the handler is asked, so a request that never gets an answer still
        // counts.
        server_->Record(request);
        reply_ = server_->Answer(request);
        if (reply_.neverAnswer) {
            // No operation is pending here. Without Hold() the session would be destroyed and its
            // socket closed, and the client would see a dropped connection and not silence.
            server_->Hold(this->shared_from_this());
            return;
        }
        // Head and body share one buffer, and bodyStart_ marks the border. out_ must stay
        // unchanged while a write is pending, because asio::buffer only points into it.
        out_ = ReplyHead(reply_);
        bodyStart_ = out_.size();
        out_ += reply_.body;
        WriteNext();
    }

    // Sends the next piece, or stalls, or finishes. With a 100-byte head, a 10-byte body,
    // chunkSize 4 and stallAfter 6, the writes are 100, 4 and 2 bytes, and then the session is
    // held.
    void WriteNext() {
        const std::size_t sentBody = sent_ > bodyStart_ ? sent_ - bodyStart_ : 0;
        // The test against bodyStart_ lets the head out first even when stallAfter is 0. Stalling
        // is checked before the end of the data, so a stallAfter equal to the body length sends
        // everything and still leaves the connection open.
        if (reply_.stallAfter && sent_ >= bodyStart_ && sentBody >= *reply_.stallAfter) {
            server_->Hold(this->shared_from_this());
            return;
        }
        if (sent_ >= out_.size()) {
            Finish();
            return;
        }
        std::size_t piece = out_.size() - sent_;
        if (sent_ < bodyStart_) {
            piece = bodyStart_ - sent_;  // the head goes in one piece
        } else {
            if (reply_.chunkSize > 0) piece = std::min(piece, reply_.chunkSize);
            // The subtraction cannot wrap: the check at the top has already returned once sentBody
            // reached stallAfter, so at least one byte remains.
            if (reply_.stallAfter) piece = std::min(piece, *reply_.stallAfter - sentBody);
        }
        asio::async_write(stream_, asio::buffer(out_.data() + sent_, piece),
                          [self = this->shared_from_this()](beast::error_code error, std::size_t written) {
                              if (error) return;
                              // Taken before sent_ moves on, so that the delay follows body pieces
                              // and not the head. It also follows the last body piece, which puts
                              // off the close by the same time.
                              const bool wasBody = self->sent_ >= self->bodyStart_;
                              self->sent_ += written;
                              if (wasBody && self->reply_.chunkDelay.count() > 0) {
                                  self->timer_.expires_after(self->reply_.chunkDelay);
                                  self->timer_.async_wait([self](beast::error_code waitError) {
                                      if (!waitError) self->WriteNext();
                                  });
                              } else {
                                  self->WriteNext();
                              }
                          });
    }

    void Finish() {
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            // The socket is closed whatever the result, since a client may hang up without
            // answering the TLS shutdown.
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored;
                beast::get_lowest_layer(self->stream_).socket().close(ignored);
            });
        } else {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            stream_.socket().close(ignored);
        }
    }

    // Declared first and so destroyed last: the timer and the stream depend on the io_context that
    // the server owns.
    std::shared_ptr<TestHttpServer::Impl> server_;
    Stream stream_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
    TestHttpReply reply_;
    std::string out_;
    std::size_t bodyStart_ = 0;
    std::size_t sent_ = 0;
};

}  // namespace

// Starts the next accept only after a success, so the error from closing the acceptor ends the
// chain. The handler's self pointer keeps the Impl alive while an accept is pending.
void TestHttpServer::Impl::Accept() {
    acceptor_.async_accept(io_, [self = shared_from_this()](beast::error_code error, tcp::socket socket) {
        if (error) return;  // closed at stop
        if (self->tls_) {
            using Stream = beast::ssl_stream<beast::tcp_stream>;
            std::make_shared<Session<Stream>>(self, Stream(beast::tcp_stream(std::move(socket)), self->sslContext_))
                ->Run();
        } else {
            std::make_shared<Session<beast::tcp_stream>>(self, beast::tcp_stream(std::move(socket)))->Run();
        }
        self->Accept();
    });
}

TestHttpServer::TestHttpServer(Handler handler, std::optional<TestTlsIdentity> tls)
    : impl_(std::make_shared<Impl>(std::move(handler), std::move(tls))) {
    impl_->Start();
}

// Dropping impl_ alone would not end the server, because the pending accept holds its own pointer
// to it. Stop() closes everything and joins the thread.
TestHttpServer::~TestHttpServer() { Stop(); }

unsigned short TestHttpServer::Port() const noexcept { return impl_->Port(); }

// The path is appended as given, so it has to bring its own leading slash.
std::string TestHttpServer::Url(std::string_view path) const {
    return std::string(impl_->IsTls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port()) +
           std::string(path);
}

std::vector<TestHttpRequest> TestHttpServer::Requests() const { return impl_->Requests(); }

std::size_t TestHttpServer::RequestCount() const { return impl_->Requests().size(); }

void TestHttpServer::Stop() { impl_->Stop(); }

// Makes a new P-256 key and a certificate signed with that same key, both returned as PEM text.
// The certificate is valid from one hour ago, which tolerates a slightly slow clock, until 24
// hours from now.
TestTlsIdentity TestTlsIdentity::GenerateSelfSigned() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (key == nullptr || certificate == nullptr) throw std::runtime_error("cannot create a test key");
    // The field counts from zero, so 2 means X.509 version 3, the version that allows the
    // extensions added below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // Clients check an IP address against the alternative name, so the common name would not be
    // enough. CA:TRUE lets a client load this certificate as its own trust root.
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above; a later change would make it invalid.
    X509_sign(certificate, key, EVP_sha256());

    // Takes over the BIO. The data pointer refers to memory the BIO owns, so the text is copied
    // before the BIO is freed.
    auto toText = [](BIO* bio) {
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        std::string text(data, static_cast<std::size_t>(length));
        BIO_free(bio);
        return text;
    };
    BIO* certificateBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certificateBio, certificate);
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    TestTlsIdentity identity{toText(certificateBio), toText(keyBio)};
    X509_free(certificate);
    EVP_PKEY_free(key);
    return identity;
}

// Splits the body at each ampersand first and decodes afterwards, so an encoded %26 inside a value
// does not cut it. For example, a=1&b=x%20y+z gives a with 1 and b with x y z. Order and repeated
// names are kept.
std::vector<std::pair<std::string, std::string>> DecodeForm(std::string_view body) {
    auto decode = [](std::string_view text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                out.push_back(' ');
            } else if (text[i] == '%' && i + 2 < text.size()) {
                out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> fields;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view field = body.substr(0, amp);
        // A field without an equals sign becomes a name with an empty value. Only the first equals
        // sign separates, so a=b=c gives a with b=c.
        const std::size_t equals = field.find('=');
        fields.emplace_back(decode(field.substr(0, equals)),
                            equals == std::string_view::npos ? std::string() : decode(field.substr(equals + 1)));
        if (amp == std::string_view::npos) break;
        // A trailing ampersand leaves the body empty and adds no field, whereas a doubled one in
        // the middle yields a pair with empty name and value.
        body.remove_prefix(amp + 1);
    }
    return fields;
}

}  // namespace net::test
