/*
 * Downloads a picture by GET and turns it into a texture and a sprite. Send starts the transfer,
 * waits on the main loop for its done flag, decodes the body and then marks the request finished.
 * The callback, the waiting routine and the object share a Transfer, which the callback holds
 * weakly. Start failures are stored there like a network error, so one path handles all outcomes.
 */
#include <game/server/ServerManager/WebRequestTexture.h>

#include <game/server/ServerManager/NetworkServices.h>
#include <game/server/ServerManager/ServerManager.h>

#include <base/Json.h>
#include <base/Log.h>
#include <engine/core/Clock.h>
#include <engine/core/MainLoopExecutor.h>
#include <net/HttpClient.h>

#include <span>

namespace game {

namespace {
constexpr std::string_view kLog = "game.server";
}  // namespace

/// What the network thread hands back; shared so a late completion finds it alive.
struct WebRequestTexture::Transfer {
    net::HttpRequestHandle handle;
    bool done = false;
    net::HttpResult result;
};

WebRequestTexture::WebRequestTexture(std::string imageUrl) : url_(std::move(imageUrl)) {}

// Both progress values are 1 after the end, whatever the outcome, and 0 before Send or when
// Dispose has dropped the transfer during the wait.
float WebRequestTexture::uploadProgress() const noexcept {
    if (isDone_) return 1.0f;
    return transfer_ ? transfer_->handle.Progress().UploadFraction() : 0.0f;
}

float WebRequestTexture::downloadProgress() const noexcept {
    if (isDone_) return 1.0f;
    return transfer_ ? transfer_->handle.Progress().DownloadFraction() : 0.0f;
}

// Gives up this object's share alone. A Send that is waiting holds another, so it still finishes
// and sets the texture.
void WebRequestTexture::Dispose() { transfer_.reset(); }

engine::Routine WebRequestTexture::Send() {
    if (started_) co_return;
    started_ = true;
    const double start = engine::Clock::Current().RealTime();
    auto transfer = std::make_shared<Transfer>();
    transfer_ = transfer;
    const std::shared_ptr<base::Executor> executor = engine::MainLoopExecutor();
    // With no main loop nothing is sent, as there would be nowhere to deliver the reply.
    if (executor) {
        std::weak_ptr<Transfer> weak = transfer;
        transfer->handle = SharedHttpClient().Get(url_, {}, executor, [weak](net::HttpResult result) {
            if (auto shared = weak.lock()) {
                shared->result = std::move(result);
                shared->done = true;
            }
        });
    }
    // The handle is also unset when there was no executor, so this one test covers both failures;
    // the error text tells them apart. Setting done here keeps the wait from hanging.
    if (!transfer->handle) {
        transfer->done = true;
        transfer->result.isNetworkError = true;
        transfer->result.error = executor ? "the request could not be started" : "no main loop to deliver the picture";
    }
    auto finished = engine::Until([transfer] { return transfer->done; });
    if (!transfer->done) co_await std::move(finished);

    // A reference into the routine's own share of the Transfer, valid to the end even after
    // Dispose; the log below reads the sizes through it.
    net::HttpResult& result = transfer->result;
    isNetworkError_ = result.isNetworkError;
    isHttpError_ = result.isHttpError;
    error_ = result.error;
    responseCode_ = result.status;
    if (!isNetworkError_ && !isHttpError_) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(result.body.data());
        auto decoded = std::make_shared<engine::Texture>(2, 2);
        // The members are assigned after a successful decode, so a bad picture does not leave a
        // half-made texture behind.
        if (decoded->LoadImage(std::span<const std::uint8_t>(bytes, result.body.size()))) {
            texture_ = std::move(decoded);
            sprite_ = engine::Sprite::FromTexture(texture_);
            sprite_.pivot = glm::vec2(0.0f);
            // At 100 pixels per unit, a picture 250 pixels wide spans 2.5 units.
            sprite_.pixelsPerUnit = 100.0f;
        } else {
            // Neither error flag is raised for this: the transfer itself worked. Callers have to
            // look at the error text or the texture to notice it.
            error_ = "the reply is not a picture";
        }
    }
    // Set after decoding, so whoever sees the request done also finds the texture and sprite in
    // place.
    isDone_ = true;
    // Nothing but logging follows, so leaving here loses no part of the outcome.
    if (!ServerManager::serverManager().logImageData) co_return;
    const std::string elapsed = base::json::NumberText(engine::Clock::Current().RealTime() - start);
    if (isNetworkError_ || isHttpError_) {
        base::Log::Info(kLog, "Url : " + url_ + "\nTime : " + elapsed);
    } else {
        base::Log::Info(kLog, "Url : " + url_ + "\nTime : " + elapsed + "\nUpload Size : " +
                                  base::json::NumberText(static_cast<double>(result.uploadedBytes) / 1024.0) +
                                  " KB\nDownload Size : " +
                                  base::json::NumberText(static_cast<double>(result.downloadedBytes) / 1024.0) + " KB");
    }
}

}  // namespace game
