#pragma once

#include <net/room/Protocol.h>

#include <base/Bytes.h>

#include <functional>
#include <memory>
#include <string>

namespace net::room {

/// What a transport reports. Each call may come from any thread (an I/O thread, the relay's
/// strand, the caller's own thread); the room and chat clients queue them and handle them only
/// inside their own service step.
class TransportListener {
public:
    virtual ~TransportListener() = default;
    virtual void OnOpened() = 0;
    virtual void OnFrame(base::Bytes frame) = 0;
    /// The connection is gone; no further call follows.
    virtual void OnClosed(DisconnectCause cause, std::string detail) = 0;
};

/// One connection to a relay, or to the in-process offline room. Frames are whole messages,
/// delivered in order.
class Transport {
public:
    virtual ~Transport() = default;
    /// Starts connecting; reports OnOpened or OnClosed(ConnectFailed) later. Called once.
    virtual void Open(std::shared_ptr<TransportListener> listener) = 0;
    /// Queues one frame; frames sent before the connection is open or after it closed are dropped.
    virtual void Send(base::Bytes frame) = 0;
    /// Closes from this side; the listener gets no further call.
    virtual void Close() = 0;
};

/// Makes a transport for a region code ("eu", "us"...). Returning null fails the connect.
using TransportFactory = std::function<std::shared_ptr<Transport>(const std::string& region)>;

}  // namespace net::room
