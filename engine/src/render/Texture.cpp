/*
 * Decodes PNG and JPEG bytes to RGBA and holds pixels in a texture whose row 0 is the bottom.
 * DecodeImage picks the decoder by the leading bytes; both decoders deliver the top row first, and
 * LoadImage flips the rows while copying them in. A failed decode yields no image and a text in
 * `error`, and LoadImage then leaves the texture as it was. Pixel access outside the texture is
 * refused rather than clipped.
 */
#include <engine/render/Texture.h>

#include <base/Log.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace engine {
namespace {

constexpr std::string_view kContext = "engine.texture";

// Returns false in every case, so a failing function can report and return in one statement. A
// null `error` drops the text.
bool SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Wide parameters hold the unsigned sizes of both libraries without turning negative. Both
// decoders ask this before they allocate pixels, so a header cannot demand more than the limit.
bool SizeAccepted(long long w, long long h) {
    return w > 0 && h > 0 && w <= Texture::kMaxSize && h <= Texture::kMaxSize;
}

std::optional<DecodedImage> DecodePng(std::span<const std::uint8_t> bytes, std::string* error) {
    png_image image;
    // libpng's simplified reader expects a zeroed struct with its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Reads the header only; the pixels come with the finish call below.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        SetError(error, std::string("bad PNG: ") + image.message);
        png_image_free(&image);
        return std::nullopt;
    }
    if (!SizeAccepted(image.width, image.height)) {
        SetError(error, "PNG too large: " + std::to_string(image.width) + "x" + std::to_string(image.height));
        png_image_free(&image);
        return std::nullopt;
    }
    // Asking for RGBA makes libpng convert grey, palette and opaque images too, so four bytes per
    // pixel hold for any input.
    image.format = PNG_FORMAT_RGBA;
    DecodedImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    // libpng writes bytes straight into the Color32 array, so the type must have no padding.
    static_assert(sizeof(Color32) == 4);
    // A row stride of 0 means tightly packed rows: a 2x3 image fills 24 bytes.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        SetError(error, std::string("bad PNG: ") + image.message);
        png_image_free(&image);
        return std::nullopt;
    }
    png_image_free(&image);
    return out;
}

// libjpeg reports fatal errors through a callback that must not return: it jumps back to the
// decoder. Only plain C state lives between the jump and its target.
struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to the manager, and OnJpegError
    // casts it to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}  // warnings about recoverable damage stay quiet

// Runs after the jump target is set; may jump out, so it holds no C++ objects of its own:
// everything it fills belongs to `out`, which outlives the jump.
bool ReadJpeg(jpeg_decompress_struct& info, std::span<const std::uint8_t> bytes, DecodedImage& out,
              std::vector<std::uint8_t>& rgb, std::string* error) {
    jpeg_create_decompress(&info);
    // libjpeg reads from the caller's memory, so `bytes` must stay valid until decompression ends.
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return SetError(error, "bad JPEG: no image");
    if (!SizeAccepted(info.image_width, info.image_height))
        return SetError(error, "JPEG too large: " + std::to_string(info.image_width) + "x" +
                                   std::to_string(info.image_height));
    // Belongs between these two calls: reading the header sets a default color space, and starting
    // the decompression fixes the output format.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) return SetError(error, "bad JPEG: unexpected components");
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    const std::size_t stride = static_cast<std::size_t>(out.width) * 3;
    rgb.resize(stride * static_cast<std::size_t>(out.height));
    // libjpeg advances output_scanline itself, so the row pointer is worked out anew for each row.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

std::optional<DecodedImage> DecodeJpeg(std::span<const std::uint8_t> bytes, std::string* error) {
    DecodedImage out;
    std::vector<std::uint8_t> rgb;
    jpeg_decompress_struct info;
    JpegError jerr;
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = OnJpegError;
    jerr.manager.emit_message = OnJpegMessage;
    jerr.message[0] = '\0';
    // Gives 0 when the target is set and 1 when OnJpegError jumps back, by which time the message
    // is filled in.
    if (setjmp(jerr.jump) != 0) {
        jpeg_destroy_decompress(&info);
        SetError(error, std::string("bad JPEG: ") + jerr.message);
        return std::nullopt;
    }
    const bool ok = ReadJpeg(info, bytes, out, rgb, error);
    // Released before `ok` is looked at, so a rejected image frees the decoder as well.
    jpeg_destroy_decompress(&info);
    if (!ok) return std::nullopt;
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        // JPEG carries no alpha, so pixels become fully opaque.
        out.pixels[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255};
    }
    return out;
}

}  // namespace

std::optional<DecodedImage> DecodeImage(std::span<const std::uint8_t> bytes, std::string* error) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length is tested before the bytes, so empty or short input ends at the error below.
    if (bytes.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), bytes.begin()))
        return DecodePng(bytes, error);
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return DecodeJpeg(bytes, error);
    SetError(error, "not a PNG or JPEG image");
    return std::nullopt;
}

// Negative sizes become 0 and give a texture without pixels; sizes over the limit are cut to it.
// The pixels start as transparent black.
Texture::Texture(int width, int height)
    : width_(std::clamp(width, 0, kMaxSize)), height_(std::clamp(height, 0, kMaxSize)) {
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Color32{0, 0, 0, 0});
}

Color32 Texture::GetPixel(int x, int y) const noexcept {
    // The answer for a point outside looks the same as a transparent black pixel.
    if (!Inside(x, y)) return {0, 0, 0, 0};
    // Rows lie one after another: in a texture 4 wide, (1, 2) is index 2 * 4 + 1 = 9.
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void Texture::SetPixel(int x, int y, Color32 color) noexcept {
    if (!Inside(x, y)) return;
    pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = color;
}

std::vector<Color32> Texture::GetPixels(int x, int y, int w, int h) const {
    std::vector<Color32> out;
    // A rectangle over the edge gives an empty list. With width 4, x = 2 and w = 3 end at column
    // 4, which is outside.
    if (w <= 0 || h <= 0 || !Inside(x, y) || !Inside(x + w - 1, y + h - 1)) return out;
    out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int row = y; row < y + h; ++row) {
        const auto start = pixels_.begin() + static_cast<std::ptrdiff_t>(row) * width_ + x;
        out.insert(out.end(), start, start + w);
    }
    return out;
}

bool Texture::SetPixels(int x, int y, int w, int h, std::span<const Color32> pixels) {
    if (w <= 0 || h <= 0 || !Inside(x, y) || !Inside(x + w - 1, y + h - 1)) return false;
    // The count must match exactly, and the checks precede the first write, so a refused call
    // changes nothing.
    if (pixels.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) return false;
    for (int row = 0; row < h; ++row) {
        // Source rows are `w` apart, while rows in the texture are width_ apart.
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(row) * w, w,
                    pixels_.begin() + static_cast<std::ptrdiff_t>(y + row) * width_ + x);
    }
    return true;
}

base::Status Texture::LoadImage(std::span<const std::uint8_t> bytes) {
    std::string error;
    auto image = DecodeImage(bytes, &error);
    if (!image) {
        base::Log::Error(kContext, "LoadImage failed for '" + name_ + "': " + error + "; texture unchanged");
        return base::Status::Failed(error);
    }
    // The texture takes the size of the image, whatever size it had before.
    width_ = image->width;
    height_ = image->height;
    pixels_.resize(image->pixels.size());
    // Files store the top row first; ours is the bottom row.
    const auto w = static_cast<std::size_t>(width_);
    // With height 3, file row 0 goes to row 2, row 1 stays and row 2 goes to row 0.
    for (std::size_t row = 0; row < static_cast<std::size_t>(height_); ++row) {
        std::copy_n(image->pixels.begin() + static_cast<std::ptrdiff_t>(row * w), w,
                    pixels_.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(height_) - 1 - row) * w));
    }
    return base::Status::Ok();
}

Sprite Sprite::FromTexture(std::shared_ptr<Texture> texture) {
    Sprite sprite;
    if (!texture) return sprite;
    // Size and name are read before the pointer is moved away. The rectangle is a snapshot and
    // does not follow a later change of the texture's size.
    sprite.rect = {0.0f, 0.0f, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    sprite.name = texture->Name();
    sprite.texture = std::move(texture);
    return sprite;
}

}  // namespace engine
