// Room protocol frames: decode with the schema check, and what decodes must re-encode stably;
// a frame that passes its schema must also decode into its operation's record, byte for byte.
#include <net/room/Ops.h>
#include <net/room/Protocol.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <tuple>

namespace {

// the record of the frame's operation decodes it and writes the same bytes again
template <class R>
void CheckRecord(const net::room::Frame& frame, const base::Bytes& bytes) {
    if (frame.op != static_cast<std::uint16_t>(R::kOp)) return;
    const auto record = net::room::ops::Decode<R>(frame);
    if (!record || net::room::ops::Write(*record) != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const base::ByteView bytes(data, size);
    const auto frame = net::room::DecodeFrame(bytes);
    const bool fits = net::room::CheckSchema(frame ? *frame : net::room::Frame{});
    if (frame) {
        // compare bytes, not values: a NaN never equals itself
        const base::Bytes once = net::room::EncodeFrame(*frame);
        const auto again = net::room::DecodeFrame(once);
        if (!again || net::room::EncodeFrame(*again) != once) std::abort();
        if (fits) {
            std::apply([&](auto... record) { (CheckRecord<decltype(record)>(*frame, once), ...); },
                       net::room::ops::All{});
        }
    }
    return 0;
}
