#pragma once

#include <base/Executor.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

/// Header lines in the order they are sent or were received; names compare case-insensitively.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
/// Fields of a URL-encoded form, in the order they are written.
using FormFields = std::vector<std::pair<std::string, std::string>>;

/// The outcome of one request.
struct HttpResult {
    /// The HTTP status of the final response; 0 when no response arrived.
    long status = 0;
    /// Nothing usable came back: refused or failed connection, name lookup, TLS, time-out,
    /// a body over the size limit, or a download file that could not be written.
    bool isNetworkError = false;
    /// A response arrived with status >= 400.
    bool isHttpError = false;
    /// Empty on success; the transport's text for a network error, the status line
    /// ("HTTP/1.1 500 Internal Server Error") for an HTTP error.
    std::string error;
    /// The response body. For a download to a file it holds only the body of an error response.
    std::string body;
    /// The headers of the final response (after redirects), as received.
    HttpHeaders headers;
    std::uint64_t uploadedBytes = 0;
    std::uint64_t downloadedBytes = 0;

    [[nodiscard]] bool IsSuccess() const noexcept { return !isNetworkError && !isHttpError; }
    /// The value of the first response header of that name (case-insensitive), if any.
    [[nodiscard]] std::optional<std::string_view> Header(std::string_view name) const;
};

/// Byte counts of a running request; a total is 0 while unknown.
struct HttpProgress {
    std::uint64_t uploaded = 0;
    std::uint64_t uploadTotal = 0;
    std::uint64_t downloaded = 0;
    std::uint64_t downloadTotal = 0;

    /// 0 to 1; 0 while the total is unknown.
    [[nodiscard]] float UploadFraction() const noexcept;
    [[nodiscard]] float DownloadFraction() const noexcept;
    friend bool operator==(const HttpProgress&, const HttpProgress&) = default;
};

/// Bounds on one request; zero means none for that bound.
struct HttpTimeouts {
    /// Until the connection (and TLS handshake) is up.
    std::chrono::milliseconds connect{10'000};
    /// The whole request, from start to the last byte.
    std::chrono::milliseconds total{60'000};
    /// Fails a transfer that moves no byte for this long, so a long download can run
    /// without a total bound yet never hang.
    std::chrono::milliseconds stall{30'000};
};

enum class HttpMethod { Get, Post };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    /// http or https only; other schemes fail as network errors.
    std::string url{};
    HttpHeaders headers{};
    /// Sent as is by a POST.
    std::string body{};
    /// When set, the body of a successful response is written to this file: first to a
    /// temporary name beside it, renamed over it at the end, so a failed or cancelled
    /// download leaves no partial file and an existing file is kept.
    std::filesystem::path downloadTo{};
    /// Empty: the client's defaults (HttpClientOptions::timeouts, or downloadTimeouts).
    std::optional<HttpTimeouts> timeouts{};
};

using HttpCompletion = std::function<void(HttpResult)>;
using HttpProgressHandler = std::function<void(const HttpProgress&)>;

namespace detail {
class HttpCall;
class HttpEngine;
}  // namespace detail

/// One started request. Copies share the request. Dropping the handle does not cancel it.
class HttpRequestHandle {
public:
    HttpRequestHandle() = default;
    explicit HttpRequestHandle(std::shared_ptr<detail::HttpCall> call) noexcept;

    /// Stops the request from any thread. Once Cancel returns, neither callback starts
    /// (one already running on the executor's thread finishes). Does nothing when finished.
    void Cancel();
    /// Started, and neither completed (callback run) nor cancelled.
    [[nodiscard]] bool IsActive() const noexcept;
    /// The latest byte counts, readable from any thread (for code that polls).
    [[nodiscard]] HttpProgress Progress() const noexcept;
    [[nodiscard]] explicit operator bool() const noexcept { return call_ != nullptr; }

private:
    std::shared_ptr<detail::HttpCall> call_;
};

struct HttpClientOptions {
    /// For requests kept in memory.
    HttpTimeouts timeouts{};
    /// For downloads to a file: no total bound, since a large file on a slow link may take
    /// long; the stall bound still ends one that stops moving.
    HttpTimeouts downloadTimeouts{std::chrono::milliseconds{10'000}, std::chrono::milliseconds{0},
                                  std::chrono::milliseconds{30'000}};
    /// Progress callbacks of one request are at least this far apart (the last one, at
    /// completion, excepted), and never more than one waits in the executor.
    std::chrono::milliseconds progressInterval{100};
    /// A bundle of trusted CA certificates in PEM; empty: the system's.
    std::filesystem::path caBundle;
    /// Kept in memory per response; a larger body fails the request.
    std::size_t maxBodyBytes = 64u * 1024u * 1024u;
    std::string userAgent = "squadfall";
};

/// HTTP and HTTPS over libcurl, on one network thread of its own. Requests may start from any
/// thread, and one client may serve several loops: each request's callbacks are posted through
/// the executor given when it started, never run on the network thread directly (unless that
/// executor runs jobs inline). Progress callbacks come before the completion, in order. Peers
/// are always verified against the trusted CAs; redirects are followed (http and https only).
class HttpClient final {
public:
    explicit HttpClient(HttpClientOptions options = {});
    /// Shuts down.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Starts a request. After shutdown it is refused: the handle is inactive and no
    /// callback runs. A header name or value with a line break fails the request
    /// (as a network error, through the executor) without sending anything; without an
    /// executor nothing starts (logged; empty handle). The callbacks are released where they
    /// ran, or on the cancelling thread; on the network thread only if the executor drops jobs.
    HttpRequestHandle Send(HttpRequest request, std::shared_ptr<base::Executor> executor, HttpCompletion onComplete,
                           HttpProgressHandler onProgress = {});

    /// POST of `fields` as "application/x-www-form-urlencoded", with extra headers.
    HttpRequestHandle PostForm(std::string url, const FormFields& fields, HttpHeaders headers,
                               std::shared_ptr<base::Executor> executor, HttpCompletion onComplete,
                               HttpProgressHandler onProgress = {});
    /// GET with the body kept in memory.
    HttpRequestHandle Get(std::string url, HttpHeaders headers, std::shared_ptr<base::Executor> executor,
                          HttpCompletion onComplete, HttpProgressHandler onProgress = {});
    /// GET with the body streamed to `target` (see HttpRequest::downloadTo).
    HttpRequestHandle Download(std::string url, std::filesystem::path target, HttpHeaders headers,
                               std::shared_ptr<base::Executor> executor, HttpCompletion onComplete,
                               HttpProgressHandler onProgress = {});

    /// Cancels every request (no callback runs after this returns, except one already
    /// running on another thread), stops the thread and removes temporary files. Idempotent.
    void Shutdown();

    /// The form encoding: letters, digits and "-._~" as they are, every other byte as %XX.
    [[nodiscard]] static std::string EncodeForm(const FormFields& fields);

private:
    std::shared_ptr<detail::HttpEngine> engine_;
};

/// The text with the values of secret headers ("APIKEY", "X-Api-Key", "Authorization",
/// "Cookie") replaced by "***", for logging.
[[nodiscard]] std::string DescribeHeaders(const HttpHeaders& headers);

}  // namespace net
