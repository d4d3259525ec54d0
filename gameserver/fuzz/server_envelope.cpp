// The server's reading of requests: the form field of a web body and the "Data" envelope.
#include "transport/Envelopes.h"

#include <base/Json.h>
#include <base/Log.h>
#include <base/TextCipher.h>
#include <sf_test/EnvelopeVectors.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static base::ScopedLogSink quiet([](const base::LogLine&) {});
    namespace t = gameserver::transport;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    // a form body ("Data=...&..."), as the web route reads it
    if (auto field = t::FormField(body, "Data")) {
        const std::string restored = t::RestorePlus(*field);
        if (auto envelope = base::json::TryParse(restored)) {
            std::string why;
            (void)t::OpenEnvelope(*envelope, sf_test::EnvelopeVectorCipher(), why);
        }
    }
    // the JSON envelope itself, as a socket payload arrives
    if (auto envelope = base::json::TryParse(body)) {
        std::string why;
        (void)t::OpenEnvelope(*envelope, sf_test::EnvelopeVectorCipher(), why);
    }
    return 0;
}
