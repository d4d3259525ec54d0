// Socket.IO packets: decode, and what decodes must re-encode to a stable text. (JSON numbers out of
// range read as infinity and write as null, so the first re-encoding may normalise.)
#include <net/SocketIoCodec.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto packet = net::sio::Decode(text);
    if (!packet) {
        return 0;
    }
    const std::string encoded = net::sio::Encode(*packet);
    const auto again = net::sio::Decode(encoded);
    if (!again || again->type != packet->type || again->nsp != packet->nsp || again->id != packet->id ||
        again->attachments != packet->attachments || net::sio::Encode(*again) != encoded) {
        std::abort();
    }
    return 0;
}
