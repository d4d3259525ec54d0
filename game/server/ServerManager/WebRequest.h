#pragma once

#include <game/server/ServerManager/WebSeviceData.h>

#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <base/Json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace game {

/// One call of the web service: a form POST of the request's envelope to the current server's
/// base address + `apiName`, with the "APIKEY" header. Build it, run `Send` from a routine and
/// wait for it, then read the outcome. Sent once, never reused; main loop only.
class WebRequest final : public engine::RefCounted {
public:
    WebRequest(std::string_view apiName, const base::Json& sendData, bool debugLog = true);
    [[nodiscard]] static engine::Ref<WebRequest> Create(std::string_view apiName, const base::Json& sendData,
                                                        bool debugLog = true) {
        return engine::MakeRef<WebRequest>(apiName, sendData, debugLog);
    }

    std::string apiName;
    /// The envelope as sent: one key "Data".
    base::Json sendJson;
    bool isLog = true;

    /// The current server's base address followed directly by `apiName`.
    [[nodiscard]] std::string Url() const;
    /// Sends, waits for the outcome and logs it as the server's switches say. Never retries,
    /// never shows anything. A second call does nothing.
    engine::Routine Send();

    /// The reply body decoded from its envelope, read anew on every call. Do not read it after
    /// a transport failure: the body is then not a reply.
    [[nodiscard]] ServiceResponse responseJson() const;
    [[nodiscard]] const std::string& responseText() const noexcept { return responseText_; }
    /// The transport's error text; empty on success.
    [[nodiscard]] const std::string& error() const noexcept { return error_; }
    [[nodiscard]] std::int64_t responseCode() const noexcept { return responseCode_; }
    [[nodiscard]] bool isNetworkError() const noexcept { return isNetworkError_; }
    [[nodiscard]] bool isHttpError() const noexcept { return isHttpError_; }
    [[nodiscard]] bool isDone() const noexcept { return isDone_; }
    [[nodiscard]] bool IsDone() const noexcept { return isDone_; }
    [[nodiscard]] float uploadProgress() const noexcept;
    [[nodiscard]] float downloadProgress() const noexcept;

    /// The payload as the log shows it: secret fields (passwords, login and push tokens)
    /// replaced by asterisks at any depth.
    [[nodiscard]] static base::Json MaskSecrets(const base::Json& payload);

private:
    struct Transfer;
    base::Json payload_;
    std::shared_ptr<Transfer> transfer_;
    bool started_ = false;
    bool isDone_ = false;
    bool isNetworkError_ = false;
    bool isHttpError_ = false;
    std::int64_t responseCode_ = 0;
    std::string responseText_;
    std::string error_;
    std::uint64_t uploadedBytes_ = 0;
    std::uint64_t downloadedBytes_ = 0;
};

}  // namespace game
