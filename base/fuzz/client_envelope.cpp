// The client's reading of server replies and pushes: the "Data" envelope, plain and enciphered.
#include <base/Envelope.h>
#include <base/Json.h>
#include <base/Log.h>
#include <base/TextCipher.h>
#include <sf_test/EnvelopeVectors.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Input that does not parse as JSON is dropped early, so Unwrap sees only parsed values, though
// not necessarily objects.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static base::ScopedLogSink quiet([](const base::LogLine&) {});
    const auto reply = base::json::TryParse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply) return 0;
    // Null makes Unwrap read the reply as plain. The cast gives both list elements one type,
    // without which the loop's braced list cannot be deduced.
    for (const base::TextCipher* cipher : {&sf_test::EnvelopeVectorCipher(), static_cast<const base::TextCipher*>(nullptr)}) {
        (void)base::Envelope::Unwrap(*reply, base::EnvelopeForm::Web, cipher);
        (void)base::Envelope::Unwrap(*reply, base::EnvelopeForm::Socket, cipher);
    }
    // The unwrapped values are discarded, so only a crash or an escaping exception fails a run.
    return 0;
}
