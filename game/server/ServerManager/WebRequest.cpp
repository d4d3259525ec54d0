/*
 * Sends one form POST to the current server and keeps its outcome for the caller. The constructor
 * completes the payload and wraps it in the envelope; Send posts that, waits on the main loop for
 * the reply, copies the result into the members and then reports refusals and logs. The HTTP
 * client and the waiting routine meet in a shared Transfer, whose done flag ends the wait.
 * Failures to start are written into the same Transfer, so they take the same path as a failed
 * reply.
 */
#include <game/server/ServerManager/WebRequest.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/server/ServerManager/NetworkServices.h>
#include <game/server/ServerManager/ServerManager.h>

#include <base/Log.h>
#include <engine/core/Clock.h>
#include <engine/core/MainLoopExecutor.h>
#include <net/HttpClient.h>

#include <algorithm>

namespace game {

namespace {

constexpr std::string_view kLog = "game.server";

std::string Bool(bool value) { return value ? "True" : "False"; }

// The first two are substring matches, so "OldPassword" and "NewPassword" are both covered; the
// last must match the whole key.
bool IsSecretKey(std::string_view key) {
    return key.find("Password") != std::string_view::npos || key.find("LoginToken") != std::string_view::npos ||
           key == "NotificationId";
}

}  // namespace

/// What the network thread hands back; shared so a late completion finds it alive.
struct WebRequest::Transfer {
    net::HttpRequestHandle handle;
    // The wait in Send ends on this flag, so it is set after the result has been filled in.
    bool done = false;
    net::HttpResult result;
};

// A payload that is not an object is replaced by an empty one, because the key lookups and the
// insertion below need an object.
WebRequest::WebRequest(std::string_view api, const base::Json& sendData, bool debugLog)
    : apiName(api), isLog(debugLog), payload_(sendData.is_object() ? sendData : base::Json::object()) {
    // A request that names the account proves it with the sign-in token (a user id with a
    // device id is a name, not a proof); the sign-ins carry their own.
    if (payload_.contains("UserId") && payload_.contains("DeviceId") && !payload_.contains("LoginToken")) {
        payload_["LoginToken"] = GameManager::LoginToken();
    }
    // Wrapped after the token is added, so the envelope carries it. payload_ stays unwrapped for
    // Send to mask when it logs.
    sendJson = ExtentionMethods::EncryptAPISendJson(payload_);
}

std::string WebRequest::Url() const { return ServerManager::serverManager().currentServer().serverBaseUrl + apiName; }

// Builds a masked copy by recursion and leaves the payload itself alone.
// {"User":{"Password":"x"},"Id":7} becomes {"User":{"Password":"********"},"Id":7}; arrays are
// walked item by item.
base::Json WebRequest::MaskSecrets(const base::Json& payload) {
    if (payload.is_object()) {
        base::Json masked = base::Json::object();
        for (const auto& [key, value] : payload.items()) {
            masked[key] = IsSecretKey(key) && !value.is_structured() ? base::Json("********") : MaskSecrets(value);
        }
        return masked;
    }
    if (payload.is_array()) {
        base::Json masked = base::Json::array();
        for (const auto& item : payload) masked.push_back(MaskSecrets(item));
        return masked;
    }
    return payload;
}

// Parses and unwraps the whole body on each call, so keep the result when several fields are
// needed.
ServiceResponse WebRequest::responseJson() const {
    return ServiceResponse(ExtentionMethods::DecryptAPIResponceJson(base::json::Parse(responseText_)));
}

// 0 before Send, the transport's fraction while waiting, and 1 once finished, even if the request
// failed.
float WebRequest::uploadProgress() const noexcept {
    if (isDone_) return 1.0f;
    return transfer_ ? transfer_->handle.Progress().UploadFraction() : 0.0f;
}

float WebRequest::downloadProgress() const noexcept {
    if (isDone_) return 1.0f;
    return transfer_ ? transfer_->handle.Progress().DownloadFraction() : 0.0f;
}

engine::Routine WebRequest::Send() {
    // The flag is set before the wait, so a second Send during the first one also ends at once.
    if (started_) co_return;
    started_ = true;
    const ServerManager& settings = ServerManager::serverManager();
    const ServerDetail& server = settings.currentServer();
    const std::string url = Url();
    if (settings.logSendData && isLog) {
        // The payload is masked before it is wrapped, so a plain server's envelope text
        // cannot carry a password into the log either.
        const base::Json masked = MaskSecrets(payload_);
        // For an enciphered server the masked payload itself is logged, as its envelope would be
        // unreadable; a plain server gets the envelope form.
        if (server.isEncrepted) {
            base::Log::Info(kLog, "API : " + apiName + "\nURL : " + url + "\n Send Data " + base::json::Dump(masked));
        } else {
            base::Log::Info(kLog, "API : " + apiName + "\nURL : " + url + "\n Send Data : " +
                                      base::json::Dump(ExtentionMethods::EncryptAPISendJson(masked)));
        }
    }

    net::FormFields fields;
    if (sendJson.is_object()) {
        // The envelope's keys become form fields, with their values turned into text.
        for (const auto& [key, value] : sendJson.items()) fields.emplace_back(key, MyStr(value));
    }
    const double start = engine::Clock::Current().RealTime();
    transfer_ = std::make_shared<Transfer>();
    // The reply callback is handed to this executor, so it writes the Transfer on the main loop,
    // where Send reads it, and no lock is needed.
    std::shared_ptr<base::Executor> executor = engine::MainLoopExecutor();
    if (executor == nullptr) {
        transfer_->done = true;
        transfer_->result.isNetworkError = true;
        transfer_->result.error = "no main loop to deliver the reply";
        base::Log::Error(kLog, "API : " + apiName + " cannot be sent: no main loop");
    } else {
        // A weak pointer keeps the callback from owning the Transfer: if the request and its
        // routine are gone when the reply comes, the result is dropped.
        std::weak_ptr<Transfer> weak = transfer_;
        transfer_->handle = SharedHttpClient().PostForm(url, fields, {{"APIKEY", server.GetEncryptionKey()}}, executor,
                                                        [weak](net::HttpResult result) {
                                                            if (auto transfer = weak.lock()) {
                                                                transfer->result = std::move(result);
                                                                transfer->done = true;
                                                            }
                                                        });
        // Without a handle no callback will come, so the outcome is filled in here; otherwise the
        // wait below would not end.
        if (!transfer_->handle) {
            transfer_->done = true;
            transfer_->result.isNetworkError = true;
            transfer_->result.error = "the request could not be started";
        }
    }
    // The routine and the wait condition hold their own shares, so the Transfer lives until the
    // outcome has been read.
    std::shared_ptr<Transfer> transfer = transfer_;
    auto finished = engine::Until([transfer] { return transfer->done; });
    // A request that failed to start is already done and goes on without suspending.
    if (!transfer->done) co_await std::move(finished);

    net::HttpResult& result = transfer->result;
    isNetworkError_ = result.isNetworkError;
    isHttpError_ = result.isHttpError;
    error_ = result.error;
    responseCode_ = result.status;
    // The body is moved, not copied. It must be in place before the responseJson() calls below,
    // which decode responseText_.
    responseText_ = std::move(result.body);
    uploadedBytes_ = result.uploadedBytes;
    downloadedBytes_ = result.downloadedBytes;
    // Set after the outcome fields, so code that polls isDone() finds them filled in.
    isDone_ = true;

    const std::string elapsed = base::json::NumberText(engine::Clock::Current().RealTime() - start);
    // An HTTP error may still carry a service reply: its message is noted when its status code is
    // not 0, else the transport's error text. A network error is not noted as a refusal, since the
    // body is then no reply.
    if (isHttpError_) {
        const ServiceResponse reply = responseJson();
        ServiceResponse::NoteRefusal(apiName, responseCode_, reply.StatusCode() != 0 ? reply.Message() : error_);
    } else if (!isNetworkError_) {
        ServiceResponse::NoteIfRefused(apiName, responseJson());
    }
    if (isNetworkError_ || isHttpError_) {
        if (settings.logStateData && isLog) base::Log::Info(kLog, "API : " + apiName + "\nTime : " + elapsed);
        if (settings.logResponceData && isLog) {
            base::Log::Info(kLog, "API : " + apiName + "\nIs Network : " + Bool(isNetworkError_) +
                                      "\nIs HTTP Error : " + Bool(isHttpError_) + "\nError : " + error_);
        }
        co_return;
    }
    if (settings.logStateData && isLog) {
        // Sizes are logged in units of 1024 bytes: 1536 bytes count as 1.5 KB.
        base::Log::Info(kLog, "API : " + apiName + "\nTime : " + elapsed + "\nUpload Size : " +
                                  base::json::NumberText(static_cast<double>(uploadedBytes_) / 1024.0) +
                                  " KB\nDownload Size : " +
                                  base::json::NumberText(static_cast<double>(downloadedBytes_) / 1024.0) + " KB");
    }
    if (settings.logResponceData && isLog) {
        if (server.isEncrepted) {
            // Decoded again from the body, then masked before it is written, as the sent payload
            // was.
            base::Log::Info(kLog, "API : " + apiName + "\n Decrepted Recived Data " +
                                      base::json::Dump(MaskSecrets(responseJson().Json())));
        } else {
            base::Log::Info(kLog, "API : " + apiName + "\n Recived Data : " + responseText_);
        }
    }
}

}  // namespace game
