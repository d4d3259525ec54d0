#pragma once

#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/render/Texture.h>

#include <cstdint>
#include <memory>
#include <string>

namespace game {

/// One picture fetched by address: an HTTP GET whose body is decoded into a texture, with a
/// sprite over the whole of it (pivot at its lower-left corner, 100 pixels per unit). Build it,
/// run `Send` from a routine and wait for it, then read the outcome. Main loop only.
class WebRequestTexture final : public engine::RefCounted {
public:
    explicit WebRequestTexture(std::string imageUrl);
    [[nodiscard]] static engine::Ref<WebRequestTexture> Create(std::string imageUrl) {
        return engine::MakeRef<WebRequestTexture>(std::move(imageUrl));
    }

    /// Fetches and decodes once, logging as the server's image switch says; a second call does nothing.
    engine::Routine Send();
    /// Lets go of the transfer (a reply still on its way is dropped).
    void Dispose();

    [[nodiscard]] const std::string& url() const noexcept { return url_; }
    /// The picture; empty unless it came and decoded.
    [[nodiscard]] const std::shared_ptr<engine::Texture>& texture() const noexcept { return texture_; }
    [[nodiscard]] const engine::Sprite& sprite() const noexcept { return sprite_; }
    /// The transport's error text, or why the body is not a picture; empty on success.
    [[nodiscard]] const std::string& error() const noexcept { return error_; }
    [[nodiscard]] std::int64_t responseCode() const noexcept { return responseCode_; }
    [[nodiscard]] bool isNetworkError() const noexcept { return isNetworkError_; }
    [[nodiscard]] bool isHttpError() const noexcept { return isHttpError_; }
    [[nodiscard]] bool isDone() const noexcept { return isDone_; }
    [[nodiscard]] float uploadProgress() const noexcept;
    [[nodiscard]] float downloadProgress() const noexcept;

private:
    struct Transfer;
    std::string url_;
    std::shared_ptr<Transfer> transfer_;
    std::shared_ptr<engine::Texture> texture_;
    engine::Sprite sprite_;
    bool started_ = false;
    bool isDone_ = false;
    bool isNetworkError_ = false;
    bool isHttpError_ = false;
    std::int64_t responseCode_ = 0;
    std::string error_;
};

}  // namespace game
