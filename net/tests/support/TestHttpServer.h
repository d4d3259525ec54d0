#pragma once

// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for the HTTP client's tests:
// it records every request and answers what the test's handler returns, optionally slowly,
// partly or never. One connection per request (the reply closes it). Optional TLS.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net::test {

using TestHeaders = std::vector<std::pair<std::string, std::string>>;

struct TestHttpRequest {
    std::string method;
    std::string target;
    TestHeaders headers;
    std::string body;

    /// The first header of that name, case-insensitive.
    [[nodiscard]] std::optional<std::string> Header(std::string_view name) const;
};

struct TestHttpReply {
    unsigned status = 200;
    TestHeaders headers{};
    std::string body{};
    /// Send "Content-Length"; without it the body ends when the connection closes.
    bool announceLength = true;
    /// Send the body in pieces of this size with a pause between them (0: at once).
    std::size_t chunkSize = 0;
    std::chrono::milliseconds chunkDelay{0};
    /// Send the head and this many body bytes, then hold the connection open until the
    /// server stops.
    std::optional<std::size_t> stallAfter{};
    /// Read the request and never answer (the connection stays open until the server stops).
    bool neverAnswer = false;
};

/// A certificate and its key in PEM, self-signed for the address 127.0.0.1.
struct TestTlsIdentity {
    std::string certificatePem;
    std::string privateKeyPem;

    [[nodiscard]] static TestTlsIdentity GenerateSelfSigned();
};

class TestHttpServer final {
public:
    using Handler = std::function<TestHttpReply(const TestHttpRequest&)>;

    /// Listens at once; the handler runs on the server's thread. With `tls`, speaks HTTPS.
    explicit TestHttpServer(Handler handler, std::optional<TestTlsIdentity> tls = std::nullopt);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    [[nodiscard]] unsigned short Port() const noexcept;
    /// "http://127.0.0.1:<port>" + path (or https).
    [[nodiscard]] std::string Url(std::string_view path) const;
    [[nodiscard]] std::vector<TestHttpRequest> Requests() const;
    [[nodiscard]] std::size_t RequestCount() const;
    /// Closes every connection and stops the thread. Idempotent.
    void Stop();

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

/// Decodes a URL-encoded form ("+" is a blank, %XX a byte); for checking what arrived.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> DecodeForm(std::string_view body);

}  // namespace net::test
