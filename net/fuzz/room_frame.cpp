// Room protocol frames: decode with the schema check, and what decodes must re-encode stably.
#include <net/room/Protocol.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const base::ByteView bytes(data, size);
    const auto frame = net::room::DecodeFrame(bytes);
    (void)net::room::CheckSchema(frame ? *frame : net::room::Frame{});
    if (frame) {
        // compare bytes, not values: a NaN never equals itself
        const base::Bytes once = net::room::EncodeFrame(*frame);
        const auto again = net::room::DecodeFrame(once);
        if (!again || net::room::EncodeFrame(*again) != once) std::abort();
    }
    return 0;
}
