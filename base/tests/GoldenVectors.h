/*
 * Supplies tests with expected cipher and envelope values by parsing one JSON file from the source
 * tree, and turns hex text into bytes.
 */
#pragma once

#include <base/Bytes.h>
#include <base/Json.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace test {

/// The shared golden vectors of the cipher and the envelope (tests/vectors/envelope.json).
inline const base::Json& EnvelopeVectors() {
    // The lambda runs once, on first use, and every later caller shares the same parsed value.
    static const base::Json vectors = [] {
        const std::string path = std::string(SF_SOURCE_DIR) + "/tests/vectors/envelope.json";
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        base::Json parsed = base::json::Parse(text.str());
        EXPECT_TRUE(parsed.is_object()) << "cannot read the golden vectors at " << path;
        return parsed;
    }();
    return vectors;
}

inline base::Bytes FromHex(std::string_view hex) {
    auto nibble = [](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
        return static_cast<std::uint8_t>(c - 'A' + 10);
    };
    base::Bytes bytes;
    // Digits are taken in pairs, so an odd last one is dropped: "abc" gives the single byte 0xab.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    }
    return bytes;
}

}  // namespace test
