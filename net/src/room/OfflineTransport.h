#pragma once

#include <base/MonotonicClock.h>
#include <net/room/Ops.h>
#include <net/room/Transport.h>

#include <base/Log.h>

#include <map>
#include <memory>
#include <string>

namespace net::room {

/// A one-member room in this process, with no server: the client is actor 1 and master.
/// Answers each frame at once through the listener, as a relay would for a room of one:
/// calls and events that would reach the sender come back, those for others reach nobody.
class OfflineTransport final : public Transport {
public:
    explicit OfflineTransport(std::shared_ptr<const base::MonotonicClock> clock) : clock_(std::move(clock)) {}

    void Open(std::shared_ptr<TransportListener> listener) override;
    void Send(base::Bytes frame) override;
    void Close() override;

private:
    template <class R>
    void Reply(const R& answer) {
        if (listener_) listener_->OnFrame(ops::Write(answer));
    }
    /// The record `frame` holds; a frame that does not fit is logged and dropped.
    template <class R>
    static std::optional<R> Read(const Frame& frame) {
        std::string error;
        std::optional<R> record = ops::Decode<R>(frame, &error);
        if (!record) base::Log::Error("net.room", "offline room: dropped a bad frame: " + error);
        return record;
    }
    void EnterRoom(const std::string& name, const Dictionary* options, const Dictionary& playerProps, bool created);

    std::shared_ptr<const base::MonotonicClock> clock_;
    std::shared_ptr<TransportListener> listener_;
    bool inRoom_ = false;
    bool open_ = true;
    bool visible_ = true;
    std::string nickname_;
    std::map<ViewId, ActorNumber> owners_;
};

}  // namespace net::room
