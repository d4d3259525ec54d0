/*
 * Sends HTTP requests without blocking the caller: one background thread drives the transfers
 * through a libcurl multi handle, and the callbacks run as jobs on the executor given with each
 * request. A request is checked and queued under the engine's lock, set up as a curl easy handle
 * on the curl thread, fed by curl's callbacks, turned into a result, and posted back as a
 * completion. The caller's handle, the curl thread and the executor jobs share one call object,
 * whose mutex decides whether cancellation or completion comes first. Shutdown cancels what is
 * still open, wakes the thread and joins it, and later requests are refused.
 */
#include <net/HttpClient.h>

#include <base/Check.h>
#include <base/Log.h>
#include <base/Text.h>

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace net {

namespace {

constexpr std::string_view kLogContext = "net.http";

// Folds ASCII letters only, so the result does not depend on the locale. The sizes are compared
// first because this form of std::equal reads as many characters from b as a has.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Decides which header values are masked in log text; the request itself is not affected. A new
// header that carries a credential has to be added here, or DescribeHeaders will print its value.
bool IsSecretHeader(std::string_view name) noexcept {
    constexpr std::string_view secrets[] = {"APIKEY", "X-Api-Key", "Authorization", "Proxy-Authorization", "Cookie"};
    return std::any_of(std::begin(secrets), std::end(secrets),
                       [name](std::string_view secret) { return EqualsIgnoreCase(name, secret); });
}

/// Why a header cannot be sent, or empty when it can; a line break would let a value
/// smuggle further headers into the request.
std::string CheckHeader(const std::pair<std::string, std::string>& header) {
    const auto& [name, value] = header;
    if (name.empty()) return "a header has an empty name";
    if (name.find_first_of(":\r\n \t") != std::string::npos) return "header name \"" + name + "\" is not a token";
    // The length 3 is given explicitly because the set contains a NUL, which would otherwise end
    // the literal after the line feed. A NUL in a value is therefore refused too, with the same
    // message.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return "header \"" + name + "\" has a line break in its value";
    return {};
}

const char* MethodName(HttpMethod method) noexcept { return method == HttpMethod::Post ? "POST" : "GET"; }

// curl counts in a signed type. Anything below zero becomes 0, since a plain cast would turn -1
// into the largest 64-bit count.
std::uint64_t ToCount(curl_off_t value) noexcept { return value > 0 ? static_cast<std::uint64_t>(value) : 0; }

// Zero and negative durations both become 0, because libcurl rejects negative timeouts. For the
// total timeout 0 means no limit; for the connect timeout it selects libcurl's own default.
long ToMilliseconds(std::chrono::milliseconds value) noexcept {
    return value.count() > 0 ? static_cast<long>(value.count()) : 0L;
}

// Appends to the full target name, so the file sits in the target's directory and the later rename
// does not have to cross filesystems. For "/data/a.bin" in process 4711 the first name is
// "/data/a.bin.4711-0.part"; the pid separates processes and the counter separates transfers
// within one.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    std::filesystem::path temp = target;
    temp += "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".part";
    return temp;
}

// An empty path means there is nothing to remove. Errors are dropped because this also runs in a
// destructor, and the file may never have been created.
void RemoveQuietly(const std::filesystem::path& path) {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared state of one request, between the caller's handle, the curl thread and the executor.

namespace detail {

// Holds the callbacks until exactly one of Cancel, Complete or Abandon takes them and marks the
// call finished; whichever comes later finds it finished and runs nothing. The counters are
// atomics, so the curl thread can write them while the caller reads.
class HttpCall {
public:
    HttpCall(HttpCompletion onComplete, HttpProgressHandler onProgress, std::weak_ptr<HttpEngine> owner,
             std::string description)
        : onComplete_(std::move(onComplete)),
          hasProgressHandler_(static_cast<bool>(onProgress)),
          owner_(std::move(owner)),
          description_(std::move(description)),
          started_(std::chrono::steady_clock::now()) {
        // The handler is shared so that a delivery can take its own reference under the lock and
        // run it after unlocking, even if Cancel drops the member meanwhile. The flag above was
        // read from the parameter before this move empties it.
        if (onProgress) onProgress_ = std::make_shared<const HttpProgressHandler>(std::move(onProgress));
    }

    [[nodiscard]] bool HasProgressHandler() const noexcept { return hasProgressHandler_; }
    [[nodiscard]] bool IsCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    [[nodiscard]] bool IsFinished() const noexcept { return finished_.load(std::memory_order_acquire); }
    [[nodiscard]] const std::string& Description() const noexcept { return description_; }

    /// Any thread. Returns false when the call had already finished.
    bool Cancel(bool wakeOwner);

    /// For a call refused before it started: no callback will ever run.
    void Abandon() {
        // Declared before the lock, so they are destroyed after it is released: whatever the
        // callbacks captured is then freed without the mutex held.
        HttpCompletion completion;
        std::shared_ptr<const HttpProgressHandler> progress;
        std::lock_guard lock(mutex_);
        finished_.store(true, std::memory_order_release);
        completion.swap(onComplete_);
        progress.swap(onProgress_);
    }

    // Reads four independent atomics, so a snapshot taken during a transfer may mix counts from
    // two updates. It suits display; nothing here uses it to decide whether a call is done.
    [[nodiscard]] HttpProgress Progress() const noexcept {
        return HttpProgress{uploaded_.load(std::memory_order_relaxed), uploadTotal_.load(std::memory_order_relaxed),
                            downloaded_.load(std::memory_order_relaxed),
                            downloadTotal_.load(std::memory_order_relaxed)};
    }

    /// Curl thread.
    void StoreProgress(const HttpProgress& progress) noexcept {
        uploaded_.store(progress.uploaded, std::memory_order_relaxed);
        uploadTotal_.store(progress.uploadTotal, std::memory_order_relaxed);
        downloaded_.store(progress.downloaded, std::memory_order_relaxed);
        downloadTotal_.store(progress.downloadTotal, std::memory_order_relaxed);
    }

    /// Set by the curl thread when it posts a progress job, cleared by that job, so at most
    /// one progress job per call waits in the executor.
    std::atomic<bool> progressPending{false};

    /// Executor thread.
    void DeliverProgress();
    void Complete(HttpResult result);

private:
    void LogOutcome(const HttpResult& result) const;

    // Guards the two callbacks and the step to finished. The callbacks are run outside it, so a
    // handler may cancel its own request without deadlocking.
    mutable std::mutex mutex_;
    HttpCompletion onComplete_;
    std::shared_ptr<const HttpProgressHandler> onProgress_;
    // Fixed at construction, so the curl thread can test it without the mutex, unlike onProgress_,
    // which is swapped out when the call ends.
    const bool hasProgressHandler_;
    // Set only by Cancel, together with finished_. A cancelled call is therefore also finished,
    // while a call that completed first never becomes cancelled.
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::uint64_t> uploaded_{0};
    std::atomic<std::uint64_t> uploadTotal_{0};
    std::atomic<std::uint64_t> downloaded_{0};
    std::atomic<std::uint64_t> downloadTotal_{0};
    HttpProgress lastDelivered_;  // executor thread only
    // Weak, so a request handle kept by the caller does not keep the engine alive; once the engine
    // is gone, Cancel just skips the wake-up.
    std::weak_ptr<HttpEngine> owner_;
    std::string description_;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace detail

using detail::HttpCall;

// ---------------------------------------------------------------------------------------------

namespace detail {

/// One transfer as the curl thread sees it.
struct HttpTransfer {
    std::shared_ptr<HttpCall> call;
    std::shared_ptr<base::Executor> executor;
    base::AwaitedReply awaited;  // until the reply is posted or the transfer ends
    // Stays here for the whole transfer because curl is given a pointer into the body and does not
    // copy it.
    HttpRequest request;
    HttpTimeouts timeouts;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // curl writes into this array while the easy handle exists, so the transfer must stay at one
    // address; it is held by unique_ptr, and moving that leaves the object in place.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HttpResult result;
    std::string statusLine;
    std::string localError;  // a failure of ours (file, size limit) that curl would only call a write error
    std::FILE* file = nullptr;
    // Empty when there is no temporary file to remove: no download, a file that could not be
    // opened, or one already renamed to its target.
    std::filesystem::path tempPath;
    std::size_t maxBodyBytes = 0;
    std::chrono::milliseconds progressInterval{0};
    std::chrono::steady_clock::time_point lastProgressPost{};
    HttpProgress lastPosted;

    // The easy handle goes first, since it still refers to the header list and the other members.
    // It must have left the multi handle by then, which Remove or the end of Run takes care of.
    // The file is closed before it is deleted.
    ~HttpTransfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (headerList != nullptr) curl_slist_free_all(headerList);
        if (file != nullptr) std::fclose(file);
        RemoveQuietly(tempPath);
    }
};

// The curl thread owns active_ and does all transfer work on multi_; other threads only queue into
// incoming_ and wake it. It has to be held by a shared_ptr before StartThread or Send is called,
// since both take references to itself.
class HttpEngine : public std::enable_shared_from_this<HttpEngine> {
public:
    explicit HttpEngine(HttpClientOptions options) : options_(std::move(options)) {
        static std::once_flag globalInit;
        // libcurl's global setup is wanted once per process and before any handle exists, however
        // many engines are created and from whichever threads.
        std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi_ = curl_multi_init();
    }

    ~HttpEngine() {
        if (multi_ != nullptr) curl_multi_cleanup(multi_);
    }

    HttpEngine(const HttpEngine&) = delete;
    HttpEngine& operator=(const HttpEngine&) = delete;

    void StartThread() {
        if (multi_ == nullptr) {
            base::Log::Error(kLogContext, "libcurl did not start; every request will fail");
            return;
        }
        // The thread holds a shared_ptr to the engine, so the engine cannot be destroyed while Run
        // is using it. This is also why the thread is not started in the constructor, where
        // shared_from_this is not yet usable.
        thread_ = std::thread([self = shared_from_this()] { self->Run(); });
    }

    HttpRequestHandle Send(HttpRequest request, std::shared_ptr<base::Executor> executor, HttpCompletion onComplete,
                           HttpProgressHandler onProgress);
    void Shutdown();

    // May be called from any thread: curl_multi_wakeup is made for that. A wake-up sent while the
    // thread is not polling makes the next poll return at once, so it is not lost.
    void Wake() {
        if (multi_ != nullptr) curl_multi_wakeup(multi_);
    }

private:
    void Run();
    void Begin(std::unique_ptr<HttpTransfer> transfer);
    void Finish(HttpTransfer& transfer, CURLcode code);
    void Post(HttpTransfer& transfer, HttpResult result);
    void Remove(HttpTransfer& transfer);

    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);
    static int OnTransferInfo(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                              curl_off_t uploaded);

    const HttpClientOptions options_;
    CURLM* multi_ = nullptr;

    // Guards incoming_, calls_ and stopping_. Testing stopping_ and queueing under one lock means
    // that Shutdown either finds a new call in the registry or Send sees the stop and refuses it.
    std::mutex mutex_;
    std::vector<std::unique_ptr<HttpTransfer>> incoming_;
    std::vector<std::weak_ptr<HttpCall>> calls_;  // every call not known to be finished, for shutdown
    bool stopping_ = false;

    // Separate from mutex_, because the thread being joined needs mutex_ to see stopping_; joining
    // with that one held would deadlock.
    std::mutex joinMutex_;
    std::thread thread_;

    std::vector<std::unique_ptr<HttpTransfer>> active_;  // curl thread only
};

}  // namespace detail

using detail::HttpEngine;

// ---------------------------------------------------------------------------------------------

bool HttpCall::Cancel(bool wakeOwner) {
    // Receive the callbacks under the lock and are destroyed on return, after it is released.
    HttpCompletion completion;
    std::shared_ptr<const HttpProgressHandler> progress;
    {
        std::lock_guard lock(mutex_);
        if (IsFinished()) return false;
        // Stored before finished_, and both under the mutex that Complete takes, so a completion
        // still waiting in the executor finds the call finished and returns without running
        // anything.
        cancelled_.store(true, std::memory_order_release);
        finished_.store(true, std::memory_order_release);
        completion.swap(onComplete_);
        progress.swap(onProgress_);
    }
    // The wake-up lets the curl thread drop the transfer now instead of at the end of its current
    // poll. Shutdown passes false and wakes the engine once for all calls.
    if (wakeOwner) {
        if (auto owner = owner_.lock()) owner->Wake();
    }
    return true;  // the callbacks are released here, on the cancelling thread
}

void HttpCall::DeliverProgress() {
    // Cleared before the counts are read, so an update that arrives while the handler runs can
    // queue another job instead of being held back by this one.
    progressPending.store(false, std::memory_order_release);
    std::shared_ptr<const HttpProgressHandler> handler;
    {
        std::lock_guard lock(mutex_);
        if (IsFinished()) return;
        handler = onProgress_;
    }
    if (!handler) return;
    const HttpProgress now = Progress();
    // Skips counts the handler has already seen, for instance when nothing changed between two
    // jobs.
    if (now == lastDelivered_) return;
    lastDelivered_ = now;
    (*handler)(now);
}

// Runs the last progress report, then the completion. The call is marked finished only between the
// two, so the progress handler can still cancel and thereby suppress the completion.
void HttpCall::Complete(HttpResult result) {
    // The final counts first, so a progress bar reaches its end before the completion.
    std::shared_ptr<const HttpProgressHandler> handler;
    {
        std::lock_guard lock(mutex_);
        if (IsFinished()) return;
        handler = onProgress_;
    }
    if (handler) {
        const HttpProgress now = Progress();
        if (!(now == lastDelivered_)) {
            lastDelivered_ = now;
            (*handler)(now);
        }
        handler.reset();
    }
    HttpCompletion completion;
    std::shared_ptr<const HttpProgressHandler> progress;
    {
        std::lock_guard lock(mutex_);
        if (IsFinished()) return;  // the progress handler cancelled
        finished_.store(true, std::memory_order_release);
        completion.swap(onComplete_);
        progress.swap(onProgress_);
    }
    // Logged before the completion runs, because the result is moved into it.
    LogOutcome(result);
    if (completion) completion(std::move(result));
}

// The time runs from the creation of the call in Send, so it includes the waits in the engine's
// queue and in the executor, not just the transfer.
void HttpCall::LogOutcome(const HttpResult& result) const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    const std::string timing = " (" + std::to_string(result.uploadedBytes) + " B up, " +
                               std::to_string(result.downloadedBytes) + " B down, " + std::to_string(elapsed.count()) +
                               " ms)";
    if (result.isNetworkError) {
        base::Log::Warning(kLogContext, description_ + " failed: " + base::RedactSecrets(result.error) + timing);
    } else if (result.isHttpError) {
        base::Log::Warning(kLogContext, description_ + ": " + result.error + timing);
    } else {
        base::Log::Info(kLogContext, description_ + ": " + std::to_string(result.status) + timing);
    }
}

// ---------------------------------------------------------------------------------------------

HttpRequestHandle HttpEngine::Send(HttpRequest request, std::shared_ptr<base::Executor> executor,
                                         HttpCompletion onComplete, HttpProgressHandler onProgress) {
    SF_FAIL_IF_V(executor == nullptr, HttpRequestHandle{}, "HTTP request without an executor; not sent");

    // Built while the request is still whole, as it is moved into the transfer below. The text is
    // used in later log lines, so the URL is redacted and secret headers are masked here.
    std::string description = std::string(MethodName(request.method)) + " " + base::RedactSecrets(request.url);
    if (!request.headers.empty()) description += " [" + DescribeHeaders(request.headers) + "]";
    auto call = std::make_shared<HttpCall>(std::move(onComplete), std::move(onProgress), weak_from_this(),
                                           std::move(description));

    // Holds the first reason found not to send. A refusal is not returned to the caller directly;
    // it arrives through the completion, like a failed transfer.
    std::string refusal = multi_ == nullptr ? "libcurl did not start" : "";
    for (const auto& header : request.headers) {
        if (!refusal.empty()) break;
        refusal = CheckHeader(header);
    }

    auto transfer = std::make_unique<HttpTransfer>();
    transfer->call = call;
    transfer->executor = executor;
    // Taken on the caller's thread before the transfer is queued, so it already covers the time
    // until the curl thread picks the transfer up.
    transfer->awaited = executor->Await();
    // The request's own timeouts win; otherwise the defaults depend on whether a download target
    // is set. This has to be read before the request is moved on the next statement.
    transfer->timeouts =
        request.timeouts.value_or(request.downloadTo.empty() ? options_.timeouts : options_.downloadTimeouts);
    transfer->request = std::move(request);
    transfer->maxBodyBytes = options_.maxBodyBytes;
    transfer->progressInterval = options_.progressInterval;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            call->Abandon();
            base::Log::Warning(kLogContext, call->Description() + " refused: the HTTP client is shut down");
            return HttpRequestHandle(call);
        }
        // Keep the registry from growing with finished calls.
        if (calls_.size() >= 64 && calls_.size() == calls_.capacity()) {
            std::erase_if(calls_, [](const std::weak_ptr<HttpCall>& weak) {
                auto strong = weak.lock();
                return !strong || strong->IsFinished();
            });
        }
        // Refused requests are registered too, so that Shutdown can still cancel a refusal that
        // waits in the executor.
        calls_.push_back(call);
        if (refusal.empty()) incoming_.push_back(std::move(transfer));
    }
    if (!refusal.empty()) {
        HttpResult result;
        result.isNetworkError = true;
        result.error = "request not sent: " + refusal;
        // Posted rather than run here, so the completion does not start inside Send unless the
        // executor itself runs jobs inline. The unused transfer lives until the return, so its
        // awaited reply is held until after this post.
        executor->Post([call, result = std::move(result)]() mutable { call->Complete(std::move(result)); });
        return HttpRequestHandle(call);
    }
    Wake();
    return HttpRequestHandle(call);
}

// Can be called repeatedly: a second call finds no registered calls and no thread left to join. It
// waits for the curl thread, but not for callbacks already running on an executor.
void HttpEngine::Shutdown() {
    std::vector<std::shared_ptr<HttpCall>> calls;
    std::vector<std::unique_ptr<HttpTransfer>> notStarted;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Strong references are collected under the lock and the calls cancelled after it, because
        // cancelling destroys the caller's callbacks, and their destructors may call back into the
        // client.
        for (const auto& weak : calls_) {
            if (auto call = weak.lock()) calls.push_back(std::move(call));
        }
        calls_.clear();
        notStarted.swap(incoming_);
    }
    std::size_t cancelled = 0;
    for (const auto& call : calls) {
        if (call->Cancel(false)) ++cancelled;
    }
    if (cancelled > 0) base::Log::Info(kLogContext, "shutdown cancelled " + std::to_string(cancelled) + " request(s)");
    notStarted.clear();
    Wake();
    std::lock_guard joinLock(joinMutex_);
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Shut down from a callback run inline on the curl thread: it ends by itself.
        thread_.detach();
    } else {
        thread_.join();
    }
}

// Each round takes new requests, drops cancelled ones, lets curl work, hands over finished
// transfers and then waits. Everything that touches an easy handle happens on this thread.
void HttpEngine::Run() {
    for (;;) {
        std::vector<std::unique_ptr<HttpTransfer>> fresh;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            // Swapped out so the lock is held only briefly; Send is not blocked while Begin opens
            // files and sets up handles.
            fresh.swap(incoming_);
        }
        for (auto& transfer : fresh) Begin(std::move(transfer));

        // The index stays put after a removal, because the next element has moved into its place.
        for (std::size_t i = 0; i < active_.size();) {
            if (active_[i]->call->IsCancelled()) {
                Remove(*active_[i]);
            } else {
                ++i;
            }
        }

        int running = 0;
        const CURLMcode performed = curl_multi_perform(multi_, &running);
        if (performed != CURLM_OK) {
            base::Log::Error(kLogContext, std::string("curl_multi_perform: ") + curl_multi_strerror(performed));
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            HttpTransfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            // Read before Finish, which removes the handle from multi_; the message is not valid
            // after that.
            const CURLcode code = message->data.result;
            if (transfer != nullptr) Finish(*transfer, code);
        }

        // Waits up to 1000 ms, less if a socket becomes ready, a curl timer is due or Wake is
        // called.
        const CURLMcode polled = curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        if (polled != CURLM_OK) {
            base::Log::Error(kLogContext, std::string("curl_multi_poll: ") + curl_multi_strerror(polled));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // never spin on a broken poll
        }
    }
    // Shutdown: the calls were cancelled by Shutdown; drop the transfers and their temp files.
    for (auto& transfer : active_) curl_multi_remove_handle(multi_, transfer->easy);
    // The handles have left multi_ in the loop above, so destroying the transfers may now clean
    // them up, close their files and delete the partial downloads.
    active_.clear();
}

// Takes ownership. On each early return the transfer is destroyed here with whatever it had
// acquired; only one that curl accepted moves into active_.
void HttpEngine::Begin(std::unique_ptr<HttpTransfer> owned) {
    if (owned->call->IsCancelled()) return;
    HttpTransfer& t = *owned;

    auto fail = [&](std::string error) {
        HttpResult result;
        result.isNetworkError = true;
        result.error = std::move(error);
        Post(t, std::move(result));
    };

    if (!t.request.downloadTo.empty()) {
        t.tempPath = TemporaryPathFor(t.request.downloadTo);
        t.file = std::fopen(t.tempPath.c_str(), "wb");
        if (t.file == nullptr) {
            // Copied at once, since later calls may change errno. The path is cleared next so that
            // the destructor does not try to delete a file this transfer did not create.
            const std::string reason = std::strerror(errno);
            t.tempPath.clear();
            fail("cannot write " + t.request.downloadTo.string() + ": " + reason);
            return;
        }
    }

    t.easy = curl_easy_init();
    if (t.easy == nullptr) {
        fail("libcurl could not create a transfer");
        return;
    }
    CURL* e = t.easy;
    // Lets Run find the transfer again from curl's finished message. The pointer stays valid when
    // the owner moves into active_, as only the unique_ptr moves.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    // Limits both the first URL and redirect targets to HTTP and HTTPS; libcurl may be built with
    // other schemes, such as file.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for timeouts, which would affect the whole process and do
    // not suit a background thread.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name; the peer check above only
    // covers the chain of trust.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.caBundle.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caBundle.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ToMilliseconds(t.timeouts.connect));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ToMilliseconds(t.timeouts.total));
    if (t.timeouts.stall.count() > 0) {
        // libcurl counts the stall in whole seconds: round up, so a bound is never shortened.
        const long seconds = static_cast<long>((t.timeouts.stall.count() + 999) / 1000);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, seconds);
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpEngine::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpEngine::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &HttpEngine::OnTransferInfo);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    // curl calls the progress callback only when this is 0. It is needed even without a progress
    // handler, because that callback also notices cancellation and feeds Progress.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    if (t.request.method == HttpMethod::Post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // Given explicitly, so a body containing NUL bytes is sent in full; without it curl would
        // measure the data as a C string.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.data());  // the body lives in the transfer
        // No "100-continue" round trip: servers that do not answer it would stall each big form.
        t.headerList = curl_slist_append(t.headerList, "Expect:");
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    for (const auto& [name, value] : t.request.headers) {
        // "Name;" is libcurl's way to send a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    if (t.headerList != nullptr) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

    const CURLMcode added = curl_multi_add_handle(multi_, e);
    if (added != CURLM_OK) {
        fail(std::string("libcurl refused the transfer: ") + curl_multi_strerror(added));
        return;
    }
    active_.push_back(std::move(owned));
}

// Settles the outcome in a fixed order: close the file, choose the error, rename the file, correct
// the counts, delete leftovers, post. The transfer is destroyed by the last call, so t must not be
// used after it.
void HttpEngine::Finish(HttpTransfer& t, CURLcode code) {
    // Closing flushes buffered data, so a full disk may show up only here; it must happen before
    // the rename. An earlier local error is kept, as it is closer to the cause.
    if (t.file != nullptr) {
        if (std::fclose(t.file) != 0 && t.localError.empty())
            t.localError = "cannot write " + t.request.downloadTo.string() + ": " + std::strerror(errno);
        t.file = nullptr;
    }
    HttpResult result = std::move(t.result);
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &result.status);
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    curl_easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    curl_easy_getinfo(t.easy, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
    result.uploadedBytes = ToCount(uploaded);
    result.downloadedBytes = ToCount(downloaded);

    // Our own failures come first, since curl reports them only as a write error. Then comes
    // curl's failure, and the HTTP status counts only when the transfer itself worked: a 404
    // reports its status line, or "HTTP 404" if there was none.
    if (!t.localError.empty()) {
        result.isNetworkError = true;
        result.error = t.localError;
    } else if (code != CURLE_OK) {
        result.isNetworkError = true;
        result.error = curl_easy_strerror(code);
        if (t.errorBuffer[0] != '\0') result.error += std::string(": ") + t.errorBuffer;
    } else if (result.status >= 400) {
        result.isHttpError = true;
        result.error = t.statusLine.empty() ? "HTTP " + std::to_string(result.status) : t.statusLine;
    }

    if (result.IsSuccess() && !t.tempPath.empty()) {
        std::error_code renamed;
        // The target appears only now, complete, so readers do not see a half-written file. An
        // existing file at that path is replaced.
        std::filesystem::rename(t.tempPath, t.request.downloadTo, renamed);
        if (renamed) {
            result.isNetworkError = true;
            result.error = "cannot write " + t.request.downloadTo.string() + ": " + renamed.message();
        } else {
            t.tempPath.clear();  // it is the target now
        }
    }

    if (result.IsSuccess()) {
        // A body without a length announced ends at what arrived: that is its total.
        HttpProgress last = t.call->Progress();
        last.downloaded = result.downloadedBytes;
        // If 500 bytes arrived and no length was announced, max(0, 500) makes the total 500, and
        // the final report shows a fraction of 1. A larger announced total is kept.
        last.downloadTotal = std::max(last.downloadTotal, result.downloadedBytes);
        last.uploaded = result.uploadedBytes;
        last.uploadTotal = std::max(last.uploadTotal, result.uploadedBytes);
        t.call->StoreProgress(last);
    }
    // A failed download leaves nothing behind by the time its caller hears of it.
    RemoveQuietly(t.tempPath);
    t.tempPath.clear();
    Post(t, std::move(result));
    Remove(t);
}

// Called on the curl thread. If a cancel slips in after this test, Complete finds the call
// finished and drops the result.
void HttpEngine::Post(HttpTransfer& t, HttpResult result) {
    if (t.call->IsCancelled()) return;
    t.executor->Post([call = t.call, result = std::move(result)]() mutable { call->Complete(std::move(result)); });
    // Only after the job is queued, so the executor has either an awaited reply or the job itself
    // at each moment.
    t.awaited.Release();  // the reply is in the owner's queue
}

// A transfer must leave the multi handle before erasing it destroys the easy handle. The reference
// is dangling once this returns.
void HttpEngine::Remove(HttpTransfer& t) {
    if (t.easy != nullptr) curl_multi_remove_handle(multi_, t.easy);
    auto found = std::find_if(active_.begin(), active_.end(), [&t](const auto& owned) { return owned.get() == &t; });
    if (found != active_.end()) active_.erase(found);  // closes and removes what the transfer still holds
}

std::size_t HttpEngine::OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    const std::size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    // The body of an error response goes into the result instead of the file, so the caller can
    // read the server's message and the download target is left alone.
    if (t.file != nullptr && status < 400) {
        if (std::fwrite(data, 1, length, t.file) != length) {
            t.localError = "cannot write " + t.request.downloadTo.string() + ": " + std::strerror(errno);
            return 0;  // aborts the transfer
        }
        return length;
    }
    // The limit is inclusive and is tested before appending: with a maximum of 10 and 8 bytes
    // stored, 2 more fit, while 3 more abort the transfer. Downloads written to a file are not
    // limited by it.
    if (t.result.body.size() + length > t.maxBodyBytes) {
        t.localError = "response body exceeds " + std::to_string(t.maxBodyBytes) + " bytes";
        return 0;
    }
    t.result.body.append(data, length);
    return length;
}

std::size_t HttpEngine::OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    const std::size_t length = size * count;
    const std::string_view line = base::Trim(std::string_view(data, length));
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or an interim 100): only the last one's headers count.
        t.statusLine.assign(line);
        t.result.headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        t.result.headers.emplace_back(std::string(base::Trim(line.substr(0, colon))), std::string(base::Trim(line.substr(colon + 1))));
    }
    // Returning the full length tells curl that the line was accepted; another value would abort
    // the transfer.
    return length;
}

int HttpEngine::OnTransferInfo(void* user, curl_off_t downloadTotal, curl_off_t downloaded,
                                     curl_off_t uploadTotal, curl_off_t uploaded) {
    auto& t = *static_cast<HttpTransfer*>(user);
    if (t.call->IsCancelled()) return 1;  // aborts at once; the transfer is dropped without a callback
    const HttpProgress now{ToCount(uploaded), ToCount(uploadTotal), ToCount(downloaded), ToCount(downloadTotal)};
    // Stored before the throttling below, so Progress on the handle stays current even when no job
    // is posted.
    t.call->StoreProgress(now);
    if (!t.call->HasProgressHandler() || now == t.lastPosted) return 0;
    const auto clock = std::chrono::steady_clock::now();
    // A change skipped here is not lost: lastPosted stays as it was, so a later call tries again,
    // and Complete delivers the final counts.
    if (clock - t.lastProgressPost < t.progressInterval) return 0;
    // Tested last, because the exchange sets the flag. Returning after that without posting would
    // leave it set, and no progress job would follow to clear it.
    if (t.call->progressPending.exchange(true, std::memory_order_acq_rel)) return 0;
    t.lastProgressPost = clock;
    t.lastPosted = now;
    t.executor->Post([call = t.call] { call->DeliverProgress(); });
    return 0;
}

// ---------------------------------------------------------------------------------------------

std::optional<std::string_view> HttpResult::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoreCase(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

// A total of 0 means it is not known and gives 0. The division is done in double to keep large
// counts precise, and the result is capped because the two counts may come from different updates:
// 150 of 100 gives 1.0.
float HttpProgress::UploadFraction() const noexcept {
    if (uploadTotal == 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(uploaded) / static_cast<double>(uploadTotal)));
}

float HttpProgress::DownloadFraction() const noexcept {
    if (downloadTotal == 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(downloaded) / static_cast<double>(downloadTotal)));
}

HttpRequestHandle::HttpRequestHandle(std::shared_ptr<detail::HttpCall> call) noexcept : call_(std::move(call)) {}

// Does nothing on an empty handle. Only the call that really cancels logs, so repeated calls or a
// late cancel stay silent.
void HttpRequestHandle::Cancel() {
    if (call_ && call_->Cancel(true)) base::Log::Info(kLogContext, call_->Description() + " cancelled");
}

bool HttpRequestHandle::IsActive() const noexcept { return call_ && !call_->IsFinished(); }

HttpProgress HttpRequestHandle::Progress() const noexcept { return call_ ? call_->Progress() : HttpProgress{}; }

// The engine must already be owned by the shared_ptr before its thread starts, hence the separate
// step in the body.
HttpClient::HttpClient(HttpClientOptions options) : engine_(std::make_shared<HttpEngine>(std::move(options))) {
    engine_->StartThread();
}

HttpClient::~HttpClient() { Shutdown(); }

HttpRequestHandle HttpClient::Send(HttpRequest request, std::shared_ptr<base::Executor> executor,
                                   HttpCompletion onComplete, HttpProgressHandler onProgress) {
    return engine_->Send(std::move(request), std::move(executor), std::move(onComplete), std::move(onProgress));
}

HttpRequestHandle HttpClient::PostForm(std::string url, const FormFields& fields, HttpHeaders headers,
                                       std::shared_ptr<base::Executor> executor, HttpCompletion onComplete,
                                       HttpProgressHandler onProgress) {
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = std::move(url);
    request.headers = std::move(headers);
    // A content type supplied by the caller wins, in any letter case; adding the default as well
    // would send two.
    const bool hasContentType = std::any_of(request.headers.begin(), request.headers.end(), [](const auto& header) {
        return EqualsIgnoreCase(header.first, "Content-Type");
    });
    if (!hasContentType) request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = EncodeForm(fields);
    return Send(std::move(request), std::move(executor), std::move(onComplete), std::move(onProgress));
}

HttpRequestHandle HttpClient::Get(std::string url, HttpHeaders headers, std::shared_ptr<base::Executor> executor,
                                  HttpCompletion onComplete, HttpProgressHandler onProgress) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return Send(std::move(request), std::move(executor), std::move(onComplete), std::move(onProgress));
}

// Differs from Get only in setting downloadTo, which is what selects the file, the rename and the
// download timeouts. With an empty target the body is collected in memory like that of a plain
// request.
HttpRequestHandle HttpClient::Download(std::string url, std::filesystem::path target, HttpHeaders headers,
                                       std::shared_ptr<base::Executor> executor, HttpCompletion onComplete,
                                       HttpProgressHandler onProgress) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.downloadTo = std::move(target);
    return Send(std::move(request), std::move(executor), std::move(onComplete), std::move(onProgress));
}

void HttpClient::Shutdown() { engine_->Shutdown(); }

std::string HttpClient::EncodeForm(const FormFields& fields) {
    constexpr char hex[] = "0123456789ABCDEF";
    auto append = [&](std::string& out, std::string_view text) {
        for (const char c : text) {
            // Made unsigned first: as a signed char a byte such as 0xE9 would be negative and give
            // a bad table index. Here it becomes "%E9", from 14 and 9. A space becomes "%20", not
            // "+".
            const auto byte = static_cast<unsigned char>(c);
            const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                               (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                               byte == '~';
            if (plain) {
                out.push_back(c);
            } else {
                out.push_back('%');
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0x0F]);
            }
        }
    };
    std::string out;
    for (const auto& [name, value] : fields) {
        // Each field writes at least its "=", so the text is empty only before the first one. The
        // fields a="b c" and d="" give "a=b%20c&d=".
        if (!out.empty()) out.push_back('&');
        append(out, name);
        out.push_back('=');
        append(out, value);
    }
    return out;
}

std::string DescribeHeaders(const HttpHeaders& headers) {
    std::string out;
    for (const auto& [name, value] : headers) {
        if (!out.empty()) out += ", ";
        out += name + ": " + (IsSecretHeader(name) ? std::string("***") : value);
    }
    return out;
}

}  // namespace net
