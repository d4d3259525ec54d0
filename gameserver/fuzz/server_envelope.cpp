// The server's reading of requests: the form field of a web body and the "Data" envelope.
#include "transport/Envelopes.h"

#include <base/Json.h>
#include <base/Log.h>
#include <base/TextCipher.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The key the envelope vectors were made with, so the seeds decipher.
const base::TextCipher& VectorCipher() {
    static const base::TextCipher cipher = [] {
        std::ifstream in(std::string(SF_SOURCE_DIR) + "/tests/vectors/envelope.json");
        std::stringstream text;
        text << in.rdbuf();
        const auto vectors = base::json::TryParse(text.str());
        return base::TextCipher(vectors ? base::json::GetText(*vectors, "key_text") : std::string("fuzz"));
    }();
    return cipher;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static base::ScopedLogSink quiet([](const base::LogLine&) {});
    namespace t = gameserver::transport;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    // a form body ("Data=...&..."), as the web route reads it
    if (auto field = t::FormField(body, "Data")) {
        const std::string restored = t::RestorePlus(*field);
        if (auto envelope = base::json::TryParse(restored)) {
            std::string why;
            (void)t::OpenEnvelope(*envelope, VectorCipher(), why);
        }
    }
    // the JSON envelope itself, as a socket payload arrives
    if (auto envelope = base::json::TryParse(body)) {
        std::string why;
        (void)t::OpenEnvelope(*envelope, VectorCipher(), why);
    }
    return 0;
}
