#pragma once
// Timestamps of a message's stages on its way through the relay (socket read, handled, hold
// released, socket write), for the relay benchmark's delay split. Compiled in only with the
// SF_STAGE_TRACE build option (a measuring build); otherwise `SF_STAGE` is nothing at all.

#if defined(SF_STAGE_TRACE)

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace net::stage_trace {

enum class Stage : std::uint8_t {
    Read,      ///< a whole WebSocket message was read from a socket
    Handled,   ///< the relay handled a frame (its fan-out queued or held)
    Released,  ///< a hold ended and its frames went to their sockets
    Written,   ///< a gathered write reached the socket
};

struct Mark {
    Stage stage;
    std::int64_t steadyNs;  ///< steady clock since its epoch
};

/// One thread's marks, under its own lock (only the owner writes; readers copy after a run).
struct ThreadMarks {
    std::mutex mutex;
    std::string threadName;
    std::vector<Mark> marks;
};

/// Marks are kept only while recording is on.
void SetRecording(bool on);
void Record(Stage stage);
/// Every thread's marks so far.
[[nodiscard]] std::vector<std::shared_ptr<ThreadMarks>> Threads();
void Clear();

}  // namespace net::stage_trace

#define SF_STAGE(s) ::net::stage_trace::Record(::net::stage_trace::Stage::s)

#else

#define SF_STAGE(s) ((void)0)

#endif
