// Engine.IO frames: text and binary, then re-encoding what decoded.
#include <net/EngineIoCodec.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view frame(reinterpret_cast<const char*>(data), size);
    for (const bool binary : {false, true}) {
        const auto packet = net::eio::Decode(frame, binary);
        if (packet && net::eio::Encode(*packet) != frame) {
            std::abort();  // every decodable frame re-encodes to itself
        }
    }
    return 0;
}
