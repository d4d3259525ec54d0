// Socket.IO packets: decode, and what decodes must re-encode to a stable text. The input
// read as JSON must give what the general parser gives, or be refused only for its nesting or
// for a NUL byte, where the general parser stops reading and ignores the rest.
#include <net/SocketIoCodec.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

/// Nesting of arrays and objects, counted up to `limit + 1`.
int Depth(const net::sio::Json& value, int limit) {
    if (!value.is_structured()) {
        return 0;
    }
    if (limit < 0) {
        return 1;
    }
    int deepest = 0;
    for (const auto& item : value) {
        deepest = std::max(deepest, Depth(item, limit - 1));
    }
    return deepest + 1;
}

void CheckJsonReader(std::string_view text) {
    const auto ours = net::sio::ParseJson(text);
    const auto general = net::sio::Json::parse(text.begin(), text.end(), nullptr, false);
    if (ours) {
        if (general.is_discarded() || net::sio::DumpJson(*ours) != net::sio::DumpJson(general)) {
            std::abort();
        }
    } else if (!general.is_discarded() && Depth(general, net::sio::kMaxJsonDepth) <= net::sio::kMaxJsonDepth &&
               text.find('\0') == std::string_view::npos) {
        // (the general parser stops reading at a NUL byte and takes what came before it)
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckJsonReader(text);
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
