// The open packet's JSON: decode, and what decodes must survive a round trip.
#include <net/EngineIoCodec.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto handshake = net::eio::DecodeHandshake(text);
    if (handshake) {
        const auto again = net::eio::DecodeHandshake(net::eio::EncodeHandshake(*handshake));
        if (!again || !(*again == *handshake)) {
            std::abort();
        }
    }
    return 0;
}
