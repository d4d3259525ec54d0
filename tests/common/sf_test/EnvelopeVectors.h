#pragma once

#include <base/Files.h>
#include <base/Json.h>
#include <base/TextCipher.h>

#include <string>

namespace sf_test {

/// The cipher the envelope vectors (tests/vectors/envelope.json) were made with, so their
/// enciphered seeds open; a fixed key when the file cannot be read. Needs SF_SOURCE_DIR.
inline const base::TextCipher& EnvelopeVectorCipher() {
    static const base::TextCipher cipher = [] {
        const auto text = base::ReadWholeFile(std::string(SF_SOURCE_DIR) + "/tests/vectors/envelope.json");
        const auto vectors = text ? base::json::TryParse(*text) : std::nullopt;
        return base::TextCipher(vectors ? base::json::GetText(*vectors, "key_text") : std::string("fuzz"));
    }();
    return cipher;
}

}  // namespace sf_test
