#pragma once

#include <engine/render/Color.h>

#include <base/Status.h>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

/// An image decoded from PNG or JPEG: 8-bit RGBA, the top row first (as files store it).
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<Color32> pixels;
};

/// Decodes a PNG or a JPEG (told apart by their signatures). A malformed, truncated or
/// oversized file gives none and a message in `error`; nothing is thrown.
[[nodiscard]] std::optional<DecodedImage> DecodeImage(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

/// An ARGB32 texture in memory, without mipmaps. Pixel (0, 0) is the bottom left corner and
/// rows go up, as texture coordinates do. Reads outside the texture give clear black and
/// writes outside are dropped.
class Texture final {
public:
    /// Largest width or height accepted, from files and from code alike.
    static constexpr int kMaxSize = 8192;

    Texture() = default;
    /// A texture of `width` × `height` clear pixels; sizes are clamped to [0, kMaxSize].
    Texture(int width, int height);

    [[nodiscard]] int Width() const noexcept { return width_; }
    [[nodiscard]] int Height() const noexcept { return height_; }
    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    [[nodiscard]] Color32 GetPixel(int x, int y) const noexcept;
    void SetPixel(int x, int y, Color32 color) noexcept;
    /// The block at (x, y) of `w` × `h`, row by row from the bottom; empty when it does not fit.
    [[nodiscard]] std::vector<Color32> GetPixels(int x, int y, int w, int h) const;
    /// Writes a block; false (and nothing written) when it does not fit or `pixels` is not w × h.
    bool SetPixels(int x, int y, int w, int h, std::span<const Color32> pixels);
    [[nodiscard]] std::span<const Color32> Pixels() const noexcept { return pixels_; }

    /// Marks the pixels as uploaded; counted so tests can see that a change was applied.
    void Apply() noexcept { ++applyCount_; }
    [[nodiscard]] int ApplyCount() const noexcept { return applyCount_; }

    /// Replaces size and pixels with a decoded PNG or JPEG. On failure the texture is left as
    /// it was and the error is logged and returned.
    [[nodiscard]] base::Status LoadImage(std::span<const std::uint8_t> bytes);

private:
    [[nodiscard]] bool Inside(int x, int y) const noexcept { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    std::string name_;
    std::vector<Color32> pixels_;
    int width_ = 0;
    int height_ = 0;
    int applyCount_ = 0;
};

/// A region of a texture shown by images, with its pivot (0..1 in the rect).
struct Sprite {
    std::shared_ptr<Texture> texture;
    glm::vec4 rect{0.0f};  ///< x, y, width, height in pixels
    glm::vec2 pivot{0.5f};
    float pixelsPerUnit = 100.0f;
    std::string name;

    /// A sprite over the whole texture with a centred pivot; an empty sprite for no texture.
    [[nodiscard]] static Sprite FromTexture(std::shared_ptr<Texture> texture);
};

}  // namespace engine
