/*
 * Encodes small images in memory, so tests need no image files. The PNG has four different pixels,
 * which makes swapped rows, swapped channels or lost alpha visible; the JPEG is one flat colour at
 * a chosen size.
 */
#pragma once

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sf_test {

/// A 2 × 2 PNG made with libpng: top row red, green; bottom row blue, half-transparent white.
inline std::vector<std::uint8_t> TinyPng() {
    const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size needed; the second call writes. Row stride
    // 0 means tightly packed rows, here 8 bytes.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr));
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba, 0, nullptr));
    out.resize(size);
    return out;
}

/// A plain grey JPEG of the given size made with libjpeg.
inline std::vector<std::uint8_t> TinyJpeg(unsigned width, unsigned height) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    // The standard handler exits the process on a fatal error, such as a width of 0.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Three bytes per pixel, so width 4 needs 12; this one row serves every scanline.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3, 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    // Finishing flushes the last bytes and settles `buffer` and `size`, so the copy must come
    // after it.
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);  // NOLINT: allocated by libjpeg with malloc
    return out;
}

}  // namespace sf_test
