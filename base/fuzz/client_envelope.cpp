// The client's reading of server replies and pushes: the "Data" envelope, plain and enciphered.
#include <base/Envelope.h>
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
    const auto reply = base::json::TryParse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply) return 0;
    for (const base::TextCipher* cipher : {&VectorCipher(), static_cast<const base::TextCipher*>(nullptr)}) {
        (void)base::Envelope::Unwrap(*reply, base::EnvelopeForm::Web, cipher);
        (void)base::Envelope::Unwrap(*reply, base::EnvelopeForm::Socket, cipher);
    }
    return 0;
}
